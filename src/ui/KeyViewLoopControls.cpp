#include "ui/KeyViewLoopControls.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QFocusEvent>
#include <QKeyEvent>

QWidget* KeyViewLoopLink::validKeyView(QWidget* self, bool backwards) const {
    if (DynamicKeyViewLoopController* controller = m_link.get()) {
        return controller->nextDynamicKeyView(self, backwards);
    }
    for (QWidget* candidate = backwards ? self->previousInFocusChain() : self->nextInFocusChain();
         candidate && candidate != self; candidate = backwards ? candidate->previousInFocusChain()
                                                               : candidate->nextInFocusChain()) {
        if ((candidate->focusPolicy() & Qt::TabFocus) && candidate->isEnabled() &&
            candidate->isVisibleTo(self->window()) && !candidate->focusProxy()) {
            return candidate;
        }
    }
    return nullptr;
}

bool KeyViewLoopLink::moveFocus(QWidget* self, bool next) const {
    if (!m_link.get()) {
        return false;
    }
    // With a controller the focus goes where it says, or stays.
    if (QWidget* target = validKeyView(self, !next)) {
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

void KeyViewLoopLink::reveal(QWidget* self) const {
    if (DynamicKeyViewLoopController* controller = m_link.get()) {
        controller->revealDynamicKeyView(self);
    }
}

GenericDatePicker::GenericDatePicker(QWidget* parent) : QDateTimeEdit(parent) {
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE DATE")));
}

bool GenericDatePicker::focusNextPrevChild(bool next) {
    // Tab first walks the picker's own fields, as the plain control does.
    if (dynamicKeyViewLoopController()) {
        const int index = currentSectionIndex();
        const bool withinFields = next ? index + 1 < sectionCount() : index > 0;
        if (withinFields && hasFocus()) {
            return QDateTimeEdit::focusNextPrevChild(next);
        }
    }
    return moveFocus(this, next) || QDateTimeEdit::focusNextPrevChild(next);
}

void GenericDatePicker::focusInEvent(QFocusEvent* event) {
    reveal(this);
    QDateTimeEdit::focusInEvent(event);
}

void GenericDatePicker::focusOutEvent(QFocusEvent* event) {
    QDateTimeEdit::focusOutEvent(event);
    // Leaving the window or opening a pop-up keeps the picker's focus.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    sendDidEndEditingAction();
}

void GenericDatePicker::sendDidEndEditingAction() {
    if (!target || didEndEditingAction.isEmpty()) {
        return;
    }
    for (QObject* receiver = target.data(); receiver; receiver = receiver->parent()) {
        if (QMetaObject::invokeMethod(receiver, didEndEditingAction.constData(),
                                      Qt::DirectConnection, Q_ARG(GenericDatePicker*, this))) {
            return;
        }
    }
    LOG_ERROR(QStringLiteral("Unable to perform didEndEditingAction action"),
              QStringLiteral("resignFirstResponder()"));
}

void GenericDatePicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return) {
        // Return commits by moving on, which ends the edit.
        if (QWidget* next = nextValidKeyView()) {
            next->setFocus(Qt::TabFocusReason);
        } else {
            clearFocus();
        }
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

GenericTextView::GenericTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE TEXT")));
}

bool GenericTextView::focusNextPrevChild(bool next) {
    return moveFocus(this, next) || QPlainTextEdit::focusNextPrevChild(next);
}

void GenericTextView::focusInEvent(QFocusEvent* event) {
    reveal(this);
    QPlainTextEdit::focusInEvent(event);
}

GenericComboBox::GenericComboBox(QWidget* parent) : QComboBox(parent) {
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE CHOICE")));
}

bool GenericComboBox::focusNextPrevChild(bool next) {
    return moveFocus(this, next) || QComboBox::focusNextPrevChild(next);
}

void GenericComboBox::focusInEvent(QFocusEvent* event) {
    reveal(this);
    QComboBox::focusInEvent(event);
}
