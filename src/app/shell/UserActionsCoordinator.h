#pragma once

// The events that open editors have changed and not saved, by identifier,
// and the main window's split view that redraws the calendar when they
// change. One shared instance for the run; the calendar reads the edits
// through UnsavedCustodyEventsSource. Main thread only; never saved.

#include "app/shell/MainCalendarItem.h"

#include "core/CustodyEvent.h"

#include <QHash>
#include <QPointer>
#include <QString>

class MainSplitViewController;

class UserActionsCoordinator : public UnsavedCustodyEventsSource {
public:
    static UserActionsCoordinator& shared();
    // Forgets the edits and the split view.
    static void resetSharedForTesting();

    QHash<QString, CustodyEvent> modifiedCustodyEventsByIdentifier() const override {
        return m_modifiedCustodyEventsByIdentifier;
    }
    // Keeps a copy under the event's identifier, replacing an earlier one,
    // then tells the split view.
    void setModifiedCustodyEvent(const CustodyEvent& event);
    // Drops the entry (if any) and tells the split view in either case.
    void removeModifiedCustodyEvent(const CustodyEvent& event);

    MainSplitViewController* mainSplitViewController() const;
    void setMainSplitViewController(MainSplitViewController* controller);

private:
    UserActionsCoordinator() = default;
    void modifiedCustodyEventsDidChange();

    QHash<QString, CustodyEvent> m_modifiedCustodyEventsByIdentifier;
    QPointer<MainSplitViewController> m_mainSplitViewController;
};
