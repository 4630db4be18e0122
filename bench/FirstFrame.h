#pragma once

// Waits for a window's first painted frame in the widget benchmarks. The
// offscreen platform exposes a window as it is shown and paints it at once,
// so the watch starts before the window is asked for: it sees every paint
// event of the application and keeps those of windows of one class.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

template <class Window>
class FirstFrame : public QObject {
public:
    FirstFrame() { qApp->installEventFilter(this); }
    ~FirstFrame() override { qApp->removeEventFilter(this); }

    // The window of the class that was painted first; null until then.
    Window* painted() const { return m_painted; }

    // Runs the event loop until a window of the class was painted and is
    // exposed; answers it, or null after the limit.
    Window* wait(int limitMilliseconds = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (!m_painted || !m_painted->windowHandle() ||
               !m_painted->windowHandle()->isExposed()) {
            if (timer.elapsed() > limitMilliseconds) {
                return nullptr;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return m_painted;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_painted = qobject_cast<Window*>(static_cast<QWidget*>(watched)->window());
        }
        return false;
    }

private:
    Window* m_painted = nullptr;
};
