#include "ui/TextViewTableViewCells.h"

#include "core/CustodyEvent.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

// MARK: - Shared text row

TextViewTableViewCellBase::TextViewTableViewCellBase(QWidget* parent)
    : GenericTableViewCell(parent), valueTextView(new GenericTextView) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 2, 20, 2);
    column->addWidget(valueTextView);
    valueTextView->installEventFilter(this);
    connect(valueTextView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText) {
            textDidChange();
        }
    });
}

QString TextViewTableViewCellBase::inputText() const { return valueTextView->toPlainText(); }

void TextViewTableViewCellBase::setInputText(const QString& text) {
    m_settingText = true;
    valueTextView->setPlainText(text);
    valueTextView->moveCursor(QTextCursor::End);
    m_settingText = false;
}

bool TextViewTableViewCellBase::isEditable() const { return !valueTextView->isReadOnly(); }

QWidget* TextViewTableViewCellBase::dynamicKeyView(QWidget* focused) {
    if (focused == valueTextView) {
        return nullptr;
    }
    return isEditable() ? valueTextView : nullptr;
}

bool TextViewTableViewCellBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == valueTextView && event->type() == QEvent::FocusOut) {
        // Leaving the window or opening a menu keeps the edit going.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            textDidEndEditing();
        }
    }
    return GenericTableViewCell::eventFilter(watched, event);
}

void TextViewTableViewCellBase::prepare(QObject* controller, bool linkLook) {
    QFont font = QApplication::font();
    font.setUnderline(linkLook);
    valueTextView->setFont(font);
    QPalette palette = valueTextView->palette();
    palette.setColor(QPalette::Text, linkLook ? palette.color(QPalette::Link)
                                              : palette.color(QPalette::WindowText));
    valueTextView->setPalette(palette);
    valueTextView->document()->setDocumentMargin(3);
    setInputText(QString());
    valueTextView->setTextInteractionFlags(valueTextView->textInteractionFlags() |
                                           Qt::TextSelectableByMouse);
    if (linkLook) {
        valueTextView->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                           Qt::ImhUrlCharactersOnly);
    }
    // The controller keeps its own undo.
    valueTextView->setUndoRedoEnabled(false);
    if (auto* loop = dynamic_cast<DynamicKeyViewLoopController*>(controller)) {
        valueTextView->setDynamicKeyViewLoopController(loop);
    }
}

// MARK: - Notes

TextViewTableViewCell::TextViewTableViewCell(QWidget* parent) : TextViewTableViewCellBase(parent) {}

void TextViewTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    prepare(controller, false);
    if (auto* candidate = dynamic_cast<TextViewTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    GenericTableViewCell::configure(controller, item);
}

void TextViewTableViewCell::textDidChange() {
    if (TextViewTableViewCellDelegate* target = m_delegate.get(); target && isEditable()) {
        target->textViewTableViewCellDidChangeText(this, inputText());
    }
}

void TextViewTableViewCell::textDidEndEditing() {
    TextViewTableViewCellDelegate* target = m_delegate.get();
    if (!target || !isEditable()) {
        return;
    }
    const QString answer = target->textViewTableViewCellCommitTextChange(this, inputText());
    if (answer != inputText()) {
        setInputText(answer);
        target->textViewTableViewCellDidChangeText(this, answer);
    }
}

// MARK: - Link

QString urlAllowedCharacters(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const char32_t codePoint : text.toUcs4()) {
        if (isURLAllowedCharacter(codePoint)) {
            kept.append(QChar(static_cast<char16_t>(codePoint)));
        }
    }
    return kept;
}

URLTextViewTableViewCell::URLTextViewTableViewCell(QWidget* parent)
    : TextViewTableViewCellBase(parent) {}

void URLTextViewTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    prepare(controller, true);
    if (auto* candidate = dynamic_cast<URLTextViewTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    GenericTableViewCell::configure(controller, item);
}

void URLTextViewTableViewCell::textDidChange() {
    URLTextViewTableViewCellDelegate* target = m_delegate.get();
    if (!target || !isEditable()) {
        return;
    }
    const QString filtered = urlAllowedCharacters(inputText());
    if (filtered != inputText()) {
        setInputText(filtered);
    }
    target->urlTextViewTableViewCellDidChangeURLText(this, filtered);
}

void URLTextViewTableViewCell::textDidEndEditing() {
    URLTextViewTableViewCellDelegate* target = m_delegate.get();
    if (!target || !isEditable()) {
        return;
    }
    const QString answer = target->urlTextViewTableViewCellCommitURLTextChange(this, inputText());
    if (answer != inputText()) {
        setInputText(answer);
        target->urlTextViewTableViewCellDidChangeURLText(this, answer);
    }
}

// MARK: - Link field

URLTextField::URLTextField(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void URLTextField::setEmphasized(bool emphasized) {
    if (emphasized) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void URLTextField::mousePressEvent(QMouseEvent* event) {
    const QString urlText = text();
    URLTextFieldDelegate* target = m_delegate.get();
    if (!urlText.isEmpty() && target &&
        target->urlTextFieldShouldAcceptURLTextClick(this, urlText)) {
        target->urlTextFieldDidClickURLText(this, urlText);
        event->accept();
        return;
    }
    // The row under the field takes the click.
    event->ignore();
}
