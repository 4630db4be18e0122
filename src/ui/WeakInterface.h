#pragma once

// A weak reference to an object through one of its interfaces: it reads as
// null once the object (a QObject) is destroyed. Objects that are not
// QObjects are held as plain pointers.

#include <QObject>
#include <QPointer>

template <typename Interface>
class WeakInterface {
public:
    WeakInterface() = default;
    explicit WeakInterface(Interface* target) { reset(target); }

    void reset(Interface* target) {
        m_target = target;
        m_object = dynamic_cast<QObject*>(target);
        m_guarded = m_object != nullptr;
    }

    Interface* get() const {
        if (m_guarded && m_object.isNull()) {
            return nullptr;
        }
        return m_target;
    }
    explicit operator bool() const { return get() != nullptr; }
    Interface* operator->() const { return get(); }

private:
    Interface* m_target = nullptr;
    QPointer<QObject> m_object;
    bool m_guarded = false;
};
