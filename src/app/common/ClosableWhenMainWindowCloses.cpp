#include "app/common/ClosableWhenMainWindowCloses.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

ClosableWhenMainWindowCloses* ClosableWhenMainWindowCloses::contentOf(QWidget* window) {
    if (!window) {
        return nullptr;
    }
    if (auto* closable = dynamic_cast<ClosableWhenMainWindowCloses*>(window)) {
        return closable;
    }
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        if (auto* closable =
                dynamic_cast<ClosableWhenMainWindowCloses*>(mainWindow->centralWidget())) {
            return closable;
        }
    }
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* closable = dynamic_cast<ClosableWhenMainWindowCloses*>(child)) {
            return closable;
        }
    }
    return nullptr;
}

QList<ClosableWhenMainWindowCloses*> ClosableWhenMainWindowCloses::inWindowList(
    const QWidget* except) {
    QList<ClosableWhenMainWindowCloses*> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == except) {
            continue;
        }
        if (ClosableWhenMainWindowCloses* closable = contentOf(window)) {
            found << closable;
        }
    }
    return found;
}

bool ClosableWhenMainWindowCloses::closeAll(const QWidget* except) {
    // Every window is asked before any closes.
    const QList<ClosableWhenMainWindowCloses*> closables = inWindowList(except);
    for (ClosableWhenMainWindowCloses* closable : closables) {
        if (!closable->mayCloseWithMainWindow()) {
            return false;
        }
    }
    // A window closing may delete another: close only those still listed.
    for (ClosableWhenMainWindowCloses* closable : closables) {
        if (inWindowList(except).contains(closable)) {
            closable->closeWithMainWindow();
        }
    }
    return true;
}
