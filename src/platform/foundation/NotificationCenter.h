#pragma once

// Named notifications, posted synchronously: post() runs every observer of
// the name on the posting thread before it returns, in the order they were
// added.
//
// Observers may be added and removed from any thread, also from inside a
// callback. Callbacks run outside the centre's lock. Once removeObserver()
// has returned, the observer is not called again; when a call of it is under
// way on another thread, removeObserver() waits for that call to end (so an
// owner may remove its observer in its destructor), unless it is called from
// inside that very callback.

#include <QString>
#include <QVariantMap>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {

struct Notification {
    QString name;
    // The sender, compared by address only; null when there is none.
    const void* object = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    // Identifies one observer for removeObserver(); 0 is never handed out.
    using ObserverToken = std::uint64_t;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Lives until the process ends, so observers may be removed from it at
    // any point of the exit, whatever was made first.
    static NotificationCenter& defaultCenter();
    // Removes every observer of the default centre.
    static void resetDefaultForTesting();

    // Observes `name`; with a sender only the notifications that sender posts.
    ObserverToken addObserver(const QString& name, Callback callback, const void* sender = nullptr);
    void removeObserver(ObserverToken token);
    void removeAllObservers();

    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

    int observerCount() const;

private:
    struct Observer {
        ObserverToken token = 0;
        QString name;
        const void* sender = nullptr;
        Callback callback;
        bool removed = false;
        // Threads inside the callback right now (one entry per call).
        std::vector<std::thread::id> callers;
    };

    void waitForOtherCallers(std::unique_lock<std::mutex>& lock,
                             const std::shared_ptr<Observer>& observer);

    mutable std::mutex m_mutex;
    std::condition_variable m_callEnded;
    std::vector<std::shared_ptr<Observer>> m_observers;
    ObserverToken m_nextToken = 1;
};

}  // namespace foundation
