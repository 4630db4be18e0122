#include "app/preferences/CloudSyncViewController.h"

#include "app/common/AppLinks.h"
#include "app/preferences/PreferencesAlerts.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/NetworkMonitor.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using foundation::DateFormatter;
using foundation::NotificationCenter;

namespace {

QLabel* makeMessageLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    label->setFocusPolicy(Qt::NoFocus);
    label->setMinimumWidth(340);
    return label;
}

}  // namespace

CloudSyncViewController::CloudSyncViewController(PreferencesServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("CloudSyncPrefs"));
    m_lastSyncDateFromatter.setDateStyle(DateFormatter::Style::mediumStyle);
    m_lastSyncDateFromatter.setTimeStyle(DateFormatter::Style::shortStyle);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(12);

    m_retryButton = new QPushButton(this);
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    m_retryMessageTextField = makeMessageLabel(this, QStringLiteral("retryMessageTextField"));
    m_syncProgressIndicator = new QProgressBar(this);
    m_syncProgressIndicator->setObjectName(QStringLiteral("syncProgressIndicator"));
    m_syncProgressIndicator->setRange(0, 0);
    m_syncProgressIndicator->setTextVisible(false);
    m_syncProgressIndicator->setMaximumWidth(80);
    m_syncProgressIndicator->setAccessibleName(
        localized(QStringLiteral("SYNC IN PROGRESS / SENTENCE")));
    m_turnOnOffButton = new QPushButton(this);
    m_turnOnOffButton->setObjectName(QStringLiteral("turnOnOffButton"));
    m_turnOnOffMessageTextField =
        makeMessageLabel(this, QStringLiteral("turnOnOffMessageTextField"));
    m_linkedUserNameTextField = makeMessageLabel(this, QStringLiteral("linkedUserNameTextField"));
    m_shareButton = new QPushButton(localized(QStringLiteral("SHARE...")), this);
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    m_shareButton->setAccessibleName(localized(QStringLiteral("SHARE...")));
    m_accountButton = new QPushButton(localized(QStringLiteral("CLOUD ACCOUNT…")), this);
    m_accountButton->setObjectName(QStringLiteral("accountButton"));
    m_accountButton->setAccessibleName(m_accountButton->text());

    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_retryButton);
    statusRow->addWidget(m_syncProgressIndicator);
    statusRow->addStretch();
    statusRow->addWidget(m_accountButton);
    layout->addLayout(statusRow, 0, 0);
    layout->addWidget(m_retryMessageTextField, 1, 0);
    layout->addWidget(m_linkedUserNameTextField, 2, 0);
    auto* turnRow = new QHBoxLayout;
    turnRow->addWidget(m_turnOnOffButton);
    turnRow->addWidget(m_shareButton);
    turnRow->addStretch();
    layout->addLayout(turnRow, 3, 0);
    layout->addWidget(m_turnOnOffMessageTextField, 4, 0);
    layout->setRowStretch(5, 1);
    setTabOrder(m_retryButton, m_accountButton);
    setTabOrder(m_accountButton, m_turnOnOffButton);
    setTabOrder(m_turnOnOffButton, m_shareButton);

    connect(m_retryButton, &QPushButton::clicked, this, [this] { handleRetryButton(); });
    connect(m_turnOnOffButton, &QPushButton::clicked, this, [this] { handleTurnOnOffButton(); });
    connect(m_shareButton, &QPushButton::clicked, this,
            [this] { presentPrivateMasterSharingService(); });
    connect(m_accountButton, &QPushButton::clicked, this, [this] { handleSignIn(); });

    updateControls();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = m_alive;
    m_observers.push_back(
        center.addObserver(CloudKitStore::didChangeNotification(), [this, alive](const auto&) {
            if (!alive.expired()) {
                handleCloudKitStoreDidChange();
            }
        }));
    m_observers.push_back(center.addObserver(NetworkMonitor::networkStatusDidChangeNotification(),
                                             [this, alive](const auto&) {
                                                 if (!alive.expired()) {
                                                     updateControls();
                                                 }
                                             }));
}

CloudSyncViewController::~CloudSyncViewController() {
    for (const auto token : m_observers) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

CloudSyncPaneFacts CloudSyncViewController::currentFacts() const {
    CloudKitStore& store = CloudKitStore::shared();
    CloudKitStoreSync sync(store);
    CloudSyncPaneFacts facts;
    facts.synchronizationTurnedOff = sync.synchronizationTurnedOff();
    facts.lockedForSyncLoop = store.isLockedForSyncLoop();
    facts.connectedToNetwork = NetworkMonitor::shared().isConnectedToNetwork();
    facts.storeStatus = store.storeStatus();
    if (const auto& error = store.lastSyncError()) {
        facts.lastSyncErrorDescription = error->localizedDescription();
    }
    facts.quotaExceededSyncError = sync.hasQuotaExceededSyncError();
    if (const std::optional<foundation::Date> date = sync.lastCorrectSyncDate()) {
        facts.lastCorrectSyncDateText = m_lastSyncDateFromatter.string(*date);
    }
    facts.linkedUserName = sync.linkedUserName();
    facts.uploadableObjectsCount = store.persistentContainer() ? sync.uploadableObjectsCount() : 0;
    return facts;
}

void CloudSyncViewController::updateControls() {
    m_state = cloudSyncPaneState(currentFacts());
    m_syncProgressIndicator->setVisible(m_state.progressIndicatorVisible);
    m_retryButton->setText(m_state.retryTitle);
    m_retryButton->setAccessibleName(m_state.retryTitle);
    m_retryButton->setEnabled(m_state.retryEnabled);
    m_retryMessageTextField->setText(m_state.retryMessage);
    m_retryMessageTextField->setAccessibleName(m_state.retryMessage);
    m_turnOnOffButton->setText(m_state.turnOnOffTitle);
    m_turnOnOffButton->setAccessibleName(m_state.turnOnOffTitle);
    m_turnOnOffButton->setEnabled(m_state.turnOnOffEnabled);
    m_turnOnOffMessageTextField->setText(m_state.turnOnOffMessage);
    m_turnOnOffMessageTextField->setAccessibleName(m_state.turnOnOffMessage);
    if (m_linkedUserNameTextField) {
        m_linkedUserNameTextField->setText(m_state.linkedUserLine);
        m_linkedUserNameTextField->setAccessibleName(m_state.linkedUserLine);
    }
    m_shareButton->setEnabled(m_state.sharingEnabled);
}

void CloudSyncViewController::handleRetryButton() {
    if (!m_retryButton->isEnabled()) {
        return;
    }
    switch (m_state.retryAction) {
        case CloudSyncRetryAction::initializeSync:
            handleInitializeSync();
            break;
        case CloudSyncRetryAction::signIn:
            handleSignIn();
            break;
        case CloudSyncRetryAction::openAppStore:
            handleOpenAppStore();
            break;
        case CloudSyncRetryAction::cloudDataLost:
            handleCloudDataLost();
            break;
    }
}

void CloudSyncViewController::handleTurnOnOffButton() {
    if (!m_turnOnOffButton->isEnabled()) {
        return;
    }
    if (m_state.turnOnOffAction == CloudSyncTurnAction::turnOn) {
        confirmTurnOnSynchronization();
    } else {
        confirmTurnOffSynchronization();
    }
}

void CloudSyncViewController::handleInitializeSync() { CloudKitStore::shared().startStoreSync(); }

void CloudSyncViewController::handleSignIn() {
    if (m_services.presentAccountDialog) {
        m_services.presentAccountDialog(window());
    }
}

void CloudSyncViewController::handleOpenAppStore() {
    if (m_services.openURL) {
        m_services.openURL(appLinkURL(AppLink::desktopAppStore));
    }
}

void CloudSyncViewController::handleCloudDataLost() {
    PreferencesAlert alert;
    alert.icon = QMessageBox::Critical;
    alert.message = localized(QStringLiteral("FIX ISSUE"));
    alert.informativeText = localized(
        QStringLiteral("ICLOUD DATABASE LOST. CHOOSE WHAT TO DO WITH DATA STORED ON THIS DEVICE"));
    alert.buttons = {localized(QStringLiteral("UPLOAD TO ICLOUD")),
                     localized(QStringLiteral("DELETE")), localized(QStringLiteral("CANCEL"))};
    const int answer = runModalAlert(window(), alert, m_dismissableWhenLockedForSyncLoopModalAlert);
    std::optional<CloudKitStore::UserDecision> decision;
    if (answer == 0) {
        decision = CloudKitStore::UserDecision::uploadDeviceData;
    } else if (answer == 1) {
        decision = CloudKitStore::UserDecision::deleteDeviceData;
    }
    if (!decision) {
        return;
    }
    CloudKitStoreSync sync = CloudKitStoreSync::shared();
    if (!sync.canExecuteUserDecision(*decision)) {
        if (m_services.beep) {
            m_services.beep();
        }
        return;
    }
    // Checked again by the store, which starts the pass that carries it out.
    if (sync.canExecuteUserDecision(*decision)) {
        sync.store().startStoreSync(*decision);
    } else {
        LOG_ERROR(QStringLiteral("Not permitted"), QStringLiteral("handleUserDecision(_:)"));
    }
}

void CloudSyncViewController::confirmTurnOnSynchronization() {
    CloudKitStoreSync sync = CloudKitStoreSync::shared();
    const TurnOnAlertTexts texts =
        turnOnAlertTexts(sync.store().persistentContainer() && sync.hasOwnedContent());
    PreferencesAlert alert;
    alert.icon = QMessageBox::Warning;
    alert.message = localized(QStringLiteral("TURN ON ICLOUD SYNC?"));
    alert.informativeText = texts.informativeText;
    alert.buttons = {texts.confirmTitle, localized(QStringLiteral("CANCEL"))};
    if (runModalAlert(window(), alert, m_dismissableWhenLockedForSyncLoopModalAlert) == 0) {
        commitTurnOnSynchronization();
    }
}

void CloudSyncViewController::commitTurnOnSynchronization() {
    CloudKitStoreSync sync = CloudKitStoreSync::shared();
    if (!sync.store().isLockedForSyncLoop() && sync.synchronizationTurnedOff() &&
        allowsTurningOn(sync.store().storeStatus())) {
        sync.handleTurnOnSynchronization();
    } else {
        LOG_ERROR(QStringLiteral("Not permitted"), QStringLiteral("commitTurnOnSynchronization()"));
    }
}

void CloudSyncViewController::confirmTurnOffSynchronization() {
    PreferencesAlert alert;
    alert.icon = QMessageBox::Warning;
    alert.message = localized(QStringLiteral("TURN OFF ICLOUD SYNC?"));
    alert.informativeText =
        localized(QStringLiteral(
            "TURNING OFF SYNCHRONIZATION PAUSES SYNCING CHANGES BETWEEN ICLOUD AND THIS DEVICE")) +
        QLatin1Char(' ') + localized(QStringLiteral("DATA STORED IN ICLOUD WILL NOT BE DELETED"));
    alert.buttons = {localized(QStringLiteral("TURN OFF")), localized(QStringLiteral("CANCEL"))};
    if (runModalAlert(window(), alert, m_dismissableWhenLockedForSyncLoopModalAlert) == 0) {
        commitTurnOffSynchronization();
    }
}

void CloudSyncViewController::commitTurnOffSynchronization() {
    CloudKitStoreSync sync = CloudKitStoreSync::shared();
    if (!sync.store().isLockedForSyncLoop()) {
        sync.handleTurnOffSynchronization();
    } else {
        LOG_ERROR(QStringLiteral("Not permitted"),
                  QStringLiteral("commitTurnOffSynchronization()"));
    }
}

void CloudSyncViewController::presentPrivateMasterSharingService() {
    if (!allowsSharing(CloudKitStore::shared().storeStatus())) {
        LOG_ERROR(QStringLiteral("Store status does not permit sharing"),
                  QStringLiteral("presentPrivateMasterSharingService(_:)"));
        return;
    }
    if (!m_services.presentSharing || !m_services.presentSharing(window(), m_shareButton)) {
        if (m_services.beep) {
            m_services.beep();
        }
    }
}

void CloudSyncViewController::handleCloudKitStoreDidChange() {
    // A pass that starts ends the pane's open confirmation; nothing follows
    // from it, and the next notification refreshes the pane.
    if (CloudKitStore::shared().isLockedForSyncLoop() &&
        abortModalAlert(m_dismissableWhenLockedForSyncLoopModalAlert)) {
        return;
    }
    updateControls();
}
