#pragma once

// Watches the machine's network path and keeps its last known status, so
// that a synchronisation pass can stop early without a network and the store
// can start one when the network comes back.
//
// The system's reachability (QNetworkInformation) is read as a path status:
// online is satisfied, disconnected is unsatisfied, a local or site network
// only requires a connection; an unknown reachability is no report at all.
// Reports go through the serial queue "tovquel.network-monitor" to the main
// thread, where handlePathUpdate records a changed status and posts
// "tovquel.networkStatusDidChangeNotification".

#include "platform/foundation/Date.h"

#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace foundation {
class OperationQueue;
}

class NetworkMonitor {
public:
    enum class PathStatus { satisfied, unsatisfied, requiresConnection };

    // "tovquel.networkStatusDidChangeNotification"
    static QString networkStatusDidChangeNotification();

    static NetworkMonitor& shared();

    NetworkMonitor();
    virtual ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    // Starts watching; called once at launch, on the main thread. Without a
    // reachability backend nothing is ever reported.
    void startMonitoringNetwork();

    // Main thread: records a changed status and posts the notification.
    virtual void handlePathUpdate(PathStatus status);

    // True unless the last report was unsatisfied; before the first report it
    // logs "Call startMonitoringNetwork before checking network status".
    bool isConnectedToNetwork() const;
    std::optional<PathStatus> lastKnownStatus() const { return m_lastKnownStatus; }

private:
    std::unique_ptr<foundation::OperationQueue> m_monitorQueue;
    // Ends the reachability connection and pending hand-overs with the monitor.
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::optional<PathStatus> m_lastKnownStatus;
    bool m_started = false;
};

// What the store knows when the network status changes.
struct NetworkSyncFacts {
    bool isConnectedToNetwork = true;
    bool storeIsIdle = false;
    // The last pass ended with network unavailable (3) or network failure (4).
    bool hasNetworkSyncError = false;
    std::optional<foundation::Date> lastCorrectSyncDate;
    foundation::Date now;
    // A pass was asked for while the last one ran, and that one ended with
    // an error before serving it.
    bool hasPendingSyncRequest = false;
};

// Whether a changed network status starts a pass: only while connected and
// idle, at once after a network error or with a request still pending, otherwise when the last
// correct pass ended more than 60 seconds ago.
bool shouldSyncAfterNetworkStatusChange(const NetworkSyncFacts& facts);
