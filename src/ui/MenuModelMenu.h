#pragma once

// Turns a toolkit-neutral MenuModel into a QMenu: titles, shortcuts,
// enablement, check states, tool tips, colour swatches, images, separators
// and submenus; choosing an action calls the item's handler with a copy of the
// item as it was when the menu was made. A model with validateItem has its
// items' enabling and check states set again each time the menu is about to
// show.

#include "core/MenuModel.h"

#include <QMenu>

// A new menu; the caller owns it (or gives it a parent).
QMenu* makeMenu(const MenuModel& model, QWidget* parent = nullptr);
// Replaces the actions of an existing menu with the model's.
void fillMenu(QMenu* menu, const MenuModel& model);
