#pragma once

// The content of a window that closes with the main window (the welcome
// window, the editors, the report, preferences, persons and device-event
// windows). Closing the main window first asks every such window whether it
// may close; one refusal keeps every window open and the application
// running. Only when all agree are they closed, in the order of Qt's list
// of top-level windows.

#include <QList>

class QWidget;

class ClosableWhenMainWindowCloses {
public:
    virtual ~ClosableWhenMainWindowCloses() = default;

    // Whether the window may close now. A window with unsaved changes asks
    // its user (save, discard or cancel) and answers false on cancel.
    virtual bool mayCloseWithMainWindow() { return true; }
    // Closes the window that shows this content.
    virtual void closeWithMainWindow() = 0;

    // The window's content that closes with the main window: the window
    // itself, the central widget of a main window, or a direct child.
    static ClosableWhenMainWindowCloses* contentOf(QWidget* window);
    // Those of the top-level windows, in Qt's window-list order, without
    // the given window.
    static QList<ClosableWhenMainWindowCloses*> inWindowList(const QWidget* except = nullptr);
    // Asks each of the top-level windows (without `except`) and, when none
    // refuses, closes them all; false, with nothing closed, on a refusal.
    static bool closeAll(const QWidget* except = nullptr);
};
