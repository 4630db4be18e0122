#pragma once

// Waits for a window's first frame. The watcher looks at every event of the
// application from its making on, so a window that is made and shown inside
// the measured call is caught too: the frame is there once a paint event has
// reached a top-level widget the predicate accepts (its children are drawn
// in the same pass, so the whole frame is done when waitForFirstFrame
// returns). False after the time limit without a frame.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

class FirstFrameWatcher : public QObject {
public:
    explicit FirstFrameWatcher(std::function<bool(QWidget*)> isTheWindow)
        : m_isTheWindow(std::move(isTheWindow)) {
        qApp->installEventFilter(this);
    }
    ~FirstFrameWatcher() override { qApp->removeEventFilter(this); }
    bool painted() const { return m_painted; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && m_isTheWindow(widget)) {
                m_painted = true;
            }
        }
        return false;
    }

    // Processes events until the frame is there.
    bool waitForFirstFrame(int limitMilliseconds = 10000) {
        QElapsedTimer limit;
        limit.start();
        while (!m_painted) {
            if (limit.elapsed() > limitMilliseconds) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

private:
    std::function<bool(QWidget*)> m_isTheWindow;
    bool m_painted = false;
};
