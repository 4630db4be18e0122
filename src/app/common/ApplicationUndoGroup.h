#pragma once

// The application's one undo group: every window that keeps an undo stack
// adds it here and makes it active when the window becomes active, so that
// the menu bar's Undo and Redo follow the active window. Main thread only.

class QUndoGroup;

QUndoGroup& applicationUndoGroup();
