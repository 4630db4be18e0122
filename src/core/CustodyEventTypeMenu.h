#pragma once

// The "ADD EVENT" menu item: a submenu with one item per event type, shared by
// the month calendar's day menu and the event editor.

#include "core/CustodyEventType.h"
#include "core/MenuModel.h"

#include <QString>

// An item titled "ADD EVENT" (localised), without action of its own, whose
// submenu holds care, call, expense and memo in that order, each titled with
// its type's title, representing its CustodyEventType and calling the
// handler.
MenuItem addEventMenuItem(const MenuItem::Handler& handler, const QString& action = {});
