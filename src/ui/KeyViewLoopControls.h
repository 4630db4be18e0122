#pragma once

// The value controls of the editing cells. Each hands Tab and Shift-Tab to
// its table controller's focus loop (DynamicKeyViewLoopController) when it
// has one, so the focus walks across the rows in order with wrap-around, and
// asks the controller to scroll its row into view when it takes the focus.
// Without a controller each behaves as its plain Qt control.

#include "ui/DynamicKeyViewLoopController.h"
#include "ui/WeakInterface.h"

#include <QByteArray>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QPointer>

// The part the three controls share: the weak link to the loop controller.
class KeyViewLoopLink {
public:
    DynamicKeyViewLoopController* dynamicKeyViewLoopController() const { return m_link.get(); }
    void setDynamicKeyViewLoopController(DynamicKeyViewLoopController* controller) {
        m_link.reset(controller);
    }

    // The next (or previous) control to focus: the controller's answer with
    // a controller, else the next widget of the window's focus chain that
    // takes Tab focus.
    QWidget* validKeyView(QWidget* self, bool backwards) const;
    // Moves the focus for Tab or Shift-Tab; false when the plain control
    // should handle it.
    bool moveFocus(QWidget* self, bool next) const;
    // Reveals the control's row before it takes the focus.
    void reveal(QWidget* self) const;

private:
    WeakInterface<DynamicKeyViewLoopController> m_link;
};

class GenericDatePicker : public QDateTimeEdit, public KeyViewLoopLink {
    Q_OBJECT
public:
    explicit GenericDatePicker(QWidget* parent = nullptr);

    QWidget* nextValidKeyView() const {
        return validKeyView(const_cast<GenericDatePicker*>(this), false);
    }
    QWidget* previousValidKeyView() const {
        return validKeyView(const_cast<GenericDatePicker*>(this), true);
    }

    // The object that receives `didEndEditingAction` when the picker gives
    // up the focus; the method is looked up on it and then on its parents.
    QPointer<QObject> target;
    // The name of an invokable method taking the picker
    // (`void dateDidEndEditing(GenericDatePicker*)`); empty for none.
    QByteArray didEndEditingAction;

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sendDidEndEditingAction();
};

class GenericTextView : public QPlainTextEdit, public KeyViewLoopLink {
    Q_OBJECT
public:
    explicit GenericTextView(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
};

class GenericComboBox : public QComboBox, public KeyViewLoopLink {
    Q_OBJECT
public:
    explicit GenericComboBox(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
};
