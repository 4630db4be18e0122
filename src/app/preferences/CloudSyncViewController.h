#pragma once

// The cloud sync pane: whether synchronisation is on, whether a pass runs,
// the outcome of the last pass with the button that fixes or retries it, the
// linked account with the records waiting for upload, turning
// synchronisation on and off after a confirmation, the decision when the
// cloud database was lost, and sharing. Everything it shows comes from
// cloudSyncPaneState, refreshed on every store and network notification.
// The pane owns no synchronisation logic: it calls the store.
//
// The account button opens the sync-account dialog in every state (to
// change the server or the user, or to accept an invitation): on this
// desktop that dialog stands where the system's own account settings would.

#include "app/preferences/CloudSyncPaneModel.h"
#include "app/preferences/PreferencesServices.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <vector>

class CloudSyncViewController : public QWidget {
    Q_OBJECT
public:
    explicit CloudSyncViewController(PreferencesServices services, QWidget* parent = nullptr);
    ~CloudSyncViewController() override;

    QSize sizeHint() const override { return {560, 300}; }

    // The facts of the store, the settings and the network monitor now.
    CloudSyncPaneFacts currentFacts() const;
    void updateControls();
    const CloudSyncPaneState& shownState() const { return m_state; }

    QPushButton* turnOnOffButton() const { return m_turnOnOffButton; }
    QLabel* turnOnOffMessageTextField() const { return m_turnOnOffMessageTextField; }
    QPushButton* retryButton() const { return m_retryButton; }
    QLabel* retryMessageTextField() const { return m_retryMessageTextField; }
    QProgressBar* syncProgressIndicator() const { return m_syncProgressIndicator; }
    QLabel* linkedUserNameTextField() const { return m_linkedUserNameTextField; }
    QPushButton* shareButton() const { return m_shareButton; }
    QPushButton* accountButton() const { return m_accountButton; }
    // The alert the pane runs now, if any.
    QMessageBox* runningAlert() const { return m_dismissableWhenLockedForSyncLoopModalAlert; }

    // The actions.
    void handleRetryButton();
    void handleTurnOnOffButton();
    void handleInitializeSync();
    void handleSignIn();
    void handleOpenAppStore();
    void handleCloudDataLost();
    void confirmTurnOnSynchronization();
    void confirmTurnOffSynchronization();
    void presentPrivateMasterSharingService();
    void commitTurnOnSynchronization();
    void commitTurnOffSynchronization();

    void handleCloudKitStoreDidChange();

private:
    PreferencesServices m_services;
    QPointer<QPushButton> m_turnOnOffButton;
    QPointer<QLabel> m_turnOnOffMessageTextField;
    QPointer<QPushButton> m_retryButton;
    QPointer<QLabel> m_retryMessageTextField;
    QPointer<QProgressBar> m_syncProgressIndicator;
    QPointer<QLabel> m_linkedUserNameTextField;
    QPointer<QPushButton> m_shareButton;
    QPointer<QPushButton> m_accountButton;
    foundation::DateFormatter m_lastSyncDateFromatter;
    QPointer<QMessageBox> m_dismissableWhenLockedForSyncLoopModalAlert;
    CloudSyncPaneState m_state;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
