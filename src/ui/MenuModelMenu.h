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

// A menu in which the user ticks several items without it closing: a click,
// Space or Return on a checkable item toggles its check mark and runs its
// action while the menu stays open (Escape or a click outside closes it).
class KeepOpenMenu : public QMenu {
    Q_OBJECT
public:
    explicit KeepOpenMenu(QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Toggles a checkable, enabled item without a submenu; false otherwise.
    bool toggle(QAction* action);
};

// The model as a KeepOpenMenu (its submenus too) in which every item with
// an action is checkable and shows the item's state.
KeepOpenMenu* makeKeepOpenMenu(const MenuModel& model, QWidget* parent = nullptr);
