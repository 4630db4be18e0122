#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: objects that end at exit (static stores, whichever was
    // made first) remove their observers from it in their destructors.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

void NotificationCenter::resetDefaultForTesting() { defaultCenter().removeAllObservers(); }

NotificationCenter::ObserverToken NotificationCenter::addObserver(const QString& name,
                                                                  Callback callback,
                                                                  const void* sender) {
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->callback = std::move(callback);
    std::lock_guard lock(m_mutex);
    observer->token = m_nextToken++;
    m_observers.push_back(observer);
    return observer->token;
}

void NotificationCenter::waitForOtherCallers(std::unique_lock<std::mutex>& lock,
                                             const std::shared_ptr<Observer>& observer) {
    const std::thread::id self = std::this_thread::get_id();
    m_callEnded.wait(lock, [&] {
        return std::all_of(observer->callers.begin(), observer->callers.end(),
                           [&](std::thread::id caller) { return caller == self; });
    });
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::unique_lock lock(m_mutex);
    const auto found =
        std::find_if(m_observers.begin(), m_observers.end(),
                     [token](const auto& observer) { return observer->token == token; });
    if (found == m_observers.end()) {
        return;
    }
    std::shared_ptr<Observer> observer = *found;
    observer->removed = true;
    m_observers.erase(found);
    waitForOtherCallers(lock, observer);
}

void NotificationCenter::removeAllObservers() {
    std::unique_lock lock(m_mutex);
    std::vector<std::shared_ptr<Observer>> observers;
    observers.swap(m_observers);
    for (const auto& observer : observers) {
        observer->removed = true;
    }
    for (const auto& observer : observers) {
        waitForOtherCallers(lock, observer);
    }
}

void NotificationCenter::post(const QString& name, const void* object,
                              const QVariantMap& userInfo) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& observer : m_observers) {
            if (observer->name == name && (!observer->sender || observer->sender == object)) {
                matching.push_back(observer);
            }
        }
    }
    const Notification notification{name, object, userInfo};
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& observer : matching) {
        {
            std::lock_guard lock(m_mutex);
            if (observer->removed) {
                continue;
            }
            observer->callers.push_back(self);
        }
        // Leaves the callers list even when the callback throws.
        struct CallEnd {
            NotificationCenter* center;
            Observer* observer;
            std::thread::id self;
            ~CallEnd() {
                {
                    std::lock_guard lock(center->m_mutex);
                    observer->callers.erase(
                        std::find(observer->callers.begin(), observer->callers.end(), self));
                }
                center->m_callEnded.notify_all();
            }
        } callEnd{this, observer.get(), self};
        observer->callback(notification);
    }
}

int NotificationCenter::observerCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_observers.size());
}

}  // namespace foundation
