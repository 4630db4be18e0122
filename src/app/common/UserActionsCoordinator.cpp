#include "app/common/UserActionsCoordinator.h"

#include "platform/foundation/Log.h"

UserActionsCoordinator& UserActionsCoordinator::shared() {
    static UserActionsCoordinator coordinator;
    return coordinator;
}

void UserActionsCoordinator::resetSharedForTesting() {
    UserActionsCoordinator& coordinator = shared();
    coordinator.m_modifiedCustodyEventsByIdentifier.clear();
    coordinator.m_mainSplitViewController = nullptr;
    coordinator.m_observer = nullptr;
}

void UserActionsCoordinator::setModifiedCustodyEvent(const CustodyEvent& event) {
    m_modifiedCustodyEventsByIdentifier.insert(event.identifier, event);
    modifiedCustodyEventsDidChange();
}

void UserActionsCoordinator::removeModifiedCustodyEvent(const CustodyEvent& event) {
    m_modifiedCustodyEventsByIdentifier.remove(event.identifier);
    modifiedCustodyEventsDidChange();
}

QObject* UserActionsCoordinator::mainSplitViewController() const {
    return m_mainSplitViewController.data();
}

void UserActionsCoordinator::setMainSplitViewController(QObject* controller) {
    m_mainSplitViewController = controller;
    m_observer = dynamic_cast<ModifiedCustodyEventsObserver*>(controller);
}

void UserActionsCoordinator::modifiedCustodyEventsDidChange() {
    if (!m_mainSplitViewController || !m_observer) {
        LOG_ERROR(QStringLiteral("No mainSplitViewController"),
                  QStringLiteral("modifiedCustodyEventsDidChange()"));
        return;
    }
    m_observer->modifiedCustodyEventsDidChange();
}
