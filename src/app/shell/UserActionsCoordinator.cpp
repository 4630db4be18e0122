#include "app/shell/UserActionsCoordinator.h"

#include "app/shell/MainSplitViewController.h"

#include "core/Log.h"

UserActionsCoordinator& UserActionsCoordinator::shared() {
    static UserActionsCoordinator coordinator;
    return coordinator;
}

void UserActionsCoordinator::resetSharedForTesting() {
    UserActionsCoordinator& coordinator = shared();
    coordinator.m_modifiedCustodyEventsByIdentifier.clear();
    coordinator.m_mainSplitViewController = nullptr;
}

void UserActionsCoordinator::setModifiedCustodyEvent(const CustodyEvent& event) {
    m_modifiedCustodyEventsByIdentifier.insert(event.identifier, event);
    modifiedCustodyEventsDidChange();
}

void UserActionsCoordinator::removeModifiedCustodyEvent(const CustodyEvent& event) {
    m_modifiedCustodyEventsByIdentifier.remove(event.identifier);
    modifiedCustodyEventsDidChange();
}

MainSplitViewController* UserActionsCoordinator::mainSplitViewController() const {
    return m_mainSplitViewController.data();
}

void UserActionsCoordinator::setMainSplitViewController(MainSplitViewController* controller) {
    m_mainSplitViewController = controller;
}

void UserActionsCoordinator::modifiedCustodyEventsDidChange() {
    if (!m_mainSplitViewController) {
        LOG_ERROR(QStringLiteral("No mainSplitViewController"),
                  QStringLiteral("modifiedCustodyEventsDidChange()"));
        return;
    }
    m_mainSplitViewController->modifiedCustodyEventsDidChange();
}
