// What a click on the calendar selects or opens, and new events made from
// the calendar.

#include "app/shell/MainCalendarViewController.h"

bool MainCalendarViewController::commitSelection(const std::vector<DrawingElement>& elements) {
    // Until clicks select: a press beside the bars clears the selection, a
    // press with nothing selected lets the view offer its menu.
    bool hasEntry = false;
    for (const DrawingElement& element : elements) {
        hasEntry = hasEntry || std::any_cast<CalendarEntryPtr>(&element.representedObject);
    }
    if (hasEntry) {
        return true;
    }
    if (m_selection.isEmpty()) {
        return false;
    }
    updateSelection({});
    return true;
}

void MainCalendarViewController::handleCreateCustodyEvent(CustodyEventType) { beep(); }
