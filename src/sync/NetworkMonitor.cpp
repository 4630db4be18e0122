/*
 * Turns the system's reachability reports into path statuses and keeps the last one on the main
 * thread. startMonitoringNetwork connects to QNetworkInformation once, maps each report with
 * pathStatus and sends it through the monitor's serial operation queue to the main queue, where
 * handlePathUpdate stores a changed status and posts the change notification. A weak copy of
 * m_alive travels with each hand-over, so a report never reaches a destroyed monitor.
 * shouldSyncAfterNetworkStatusChange is a separate decision over facts the store gathers.
 */
#include "sync/NetworkMonitor.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"

#include <QNetworkInformation>
#include <QObject>

namespace {

// Unknown gives none, and callers drop it, so it is never recorded or posted.
std::optional<NetworkMonitor::PathStatus> pathStatus(
    QNetworkInformation::Reachability reachability) {
    switch (reachability) {
        case QNetworkInformation::Reachability::Online:
            return NetworkMonitor::PathStatus::satisfied;
        case QNetworkInformation::Reachability::Disconnected:
            return NetworkMonitor::PathStatus::unsatisfied;
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
            return NetworkMonitor::PathStatus::requiresConnection;
        case QNetworkInformation::Reachability::Unknown:
            break;
    }
    return std::nullopt;
}

}  // namespace

QString NetworkMonitor::networkStatusDidChangeNotification() {
    return QStringLiteral("tovquel.networkStatusDidChangeNotification");
}

NetworkMonitor& NetworkMonitor::shared() {
    static NetworkMonitor* monitor = new NetworkMonitor();  // lives for the whole run
    return *monitor;
}

NetworkMonitor::NetworkMonitor()
    : m_monitorQueue(
          std::make_unique<foundation::OperationQueue>(QStringLiteral("tovquel.network-monitor"))),
      m_context(std::make_unique<QObject>()) {}

NetworkMonitor::~NetworkMonitor() = default;

void NetworkMonitor::startMonitoringNetwork() {
    // A second call would connect a second handler and deliver each report twice; m_started is set
    // before the backend check, so a failed load is not retried.
    if (m_started) {
        return;
    }
    m_started = true;
    // An instance loaded elsewhere is reused; when no backend loads, no status ever arrives and
    // isConnectedToNetwork keeps taking its fallback.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    const auto report = [this](QNetworkInformation::Reachability reachability) {
        const std::optional<PathStatus> status = pathStatus(reachability);
        if (!status) {
            return;
        }
        // The lock on the main thread fails once the monitor, and with it m_alive, is destroyed.
        const std::weak_ptr<int> alive = m_alive;
        m_monitorQueue->addOperation(QStringLiteral("pathUpdate"), [this, status, alive] {
            foundation::MainQueue::async([this, status, alive] {
                if (alive.lock()) {
                    handlePathUpdate(*status);
                }
            });
        });
    };
    // m_context is the receiver, so destroying it with the monitor ends the connection.
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, m_context.get(),
                     report);
    // The current reachability is reported at once, since reachabilityChanged fires only on a
    // change.
    report(information->reachability());
}

void NetworkMonitor::handlePathUpdate(PathStatus status) {
    // A repeated report posts nothing; the first report always posts, because m_lastKnownStatus
    // starts empty.
    if (m_lastKnownStatus == status) {
        return;
    }
    m_lastKnownStatus = status;
    foundation::NotificationCenter::defaultCenter().post(networkStatusDidChangeNotification());
}

bool NetworkMonitor::isConnectedToNetwork() const {
    // Before any report the answer is true after logging, so callers proceed as if connected.
    if (!m_lastKnownStatus) {
        LOG_ERROR(QStringLiteral("Call startMonitoringNetwork before checking network status"),
                  QStringLiteral("isConnectedToNetwork"));
        return true;
    }
    switch (*m_lastKnownStatus) {
        case PathStatus::satisfied:
        // A local or site network counts as connected.
        case PathStatus::requiresConnection:
            return true;
        case PathStatus::unsatisfied:
            return false;
    }
    // Reached only for a value outside the enum.
    LOG_ERROR(QStringLiteral("Unexpected path status"), QStringLiteral("isConnectedToNetwork"));
    return true;
}

bool shouldSyncAfterNetworkStatusChange(const NetworkSyncFacts& facts) {
    if (!facts.isConnectedToNetwork || !facts.storeIsIdle) {
        return false;
    }
    if (facts.hasNetworkSyncError || facts.hasPendingSyncRequest) {
        return true;
    }
    // Without a last correct pass, only an error or a pending request starts one.
    if (!facts.lastCorrectSyncDate) {
        return false;
    }
    // With the last correct pass at now minus 90 seconds, 90 is past 60 and a pass starts; at now
    // minus 30 it does not.
    return *facts.lastCorrectSyncDate + 60.0 < facts.now;
}
