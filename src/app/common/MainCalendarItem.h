#pragma once

// What the main window and the month calendar know of each other. The
// calendar reads the events that open editors changed and have not saved;
// the window forwards the menu's navigation, the toolbar's new events and
// the editors' changes to the calendar.

#include "app/common/ShellInterfaces.h"

#include "core/CustodyEvent.h"
#include "core/CustodyEventType.h"

#include <QHash>
#include <QString>

class QWidget;

// The unsaved version of each event an open editor has changed, by
// identifier. Main thread only.
class UnsavedCustodyEventsSource {
public:
    virtual ~UnsavedCustodyEventsSource() = default;
    virtual QHash<QString, CustodyEvent> modifiedCustodyEventsByIdentifier() const = 0;
};

// The month calendar in the main window's middle pane.
class MainCalendarItem : public NavigableCalendarController {
public:
    // The navigation strip and the calendar, placed by the window.
    virtual QWidget* calendarPane() = 0;
    // The unsaved edits changed: close an open calendar menu and redraw.
    virtual void modifiedCustodyEventsDidChange() = 0;
    // The toolbar's add-event menu: forgets the pointed date, then starts a
    // new event of the type at the current time.
    virtual void createCustodyEventFromToolbar(CustodyEventType type) = 0;
};
