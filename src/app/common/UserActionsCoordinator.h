#pragma once

// The events that open editors have changed and not saved, by identifier,
// and the main window's split view that redraws the calendar when they
// change. One shared instance for the run; the calendar reads the edits
// through UnsavedCustodyEventsSource. Main thread only; never saved.

#include "app/common/MainCalendarItem.h"

#include "core/CustodyEvent.h"

#include <QHash>
#include <QPointer>
#include <QString>

// The main window's split view as the coordinator sees it: told when the
// unsaved edits change. The split view lives in the main window's target,
// which the editors never link.
class ModifiedCustodyEventsObserver {
public:
    virtual ~ModifiedCustodyEventsObserver() = default;
    virtual void modifiedCustodyEventsDidChange() = 0;
};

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

    // The split view: a QObject that is a ModifiedCustodyEventsObserver
    // (held weakly), or null.
    QObject* mainSplitViewController() const;
    void setMainSplitViewController(QObject* controller);

private:
    UserActionsCoordinator() = default;
    void modifiedCustodyEventsDidChange();

    QHash<QString, CustodyEvent> m_modifiedCustodyEventsByIdentifier;
    QPointer<QObject> m_mainSplitViewController;
    ModifiedCustodyEventsObserver* m_observer = nullptr;
};
