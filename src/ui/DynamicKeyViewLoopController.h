#pragma once

// Runs the keyboard focus loop (Tab, Shift-Tab) across the controls of a
// table's rows, which the toolkit's own focus chain cannot link.

class QWidget;

class DynamicKeyViewLoopController {
public:
    virtual ~DynamicKeyViewLoopController() = default;
    // The control to focus after (or, backwards, before) the focused one; none
    // when no other control can take the focus.
    virtual QWidget* nextDynamicKeyView(QWidget* focused, bool backwards) = 0;
    // Scrolls the row of a control that is about to take the focus into view.
    virtual void revealDynamicKeyView(QWidget* view) = 0;
};
