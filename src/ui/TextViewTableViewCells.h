#pragma once

// Multi-line text rows (an event's notes, its link) and the link field of the
// timelines. The text rows report every change the user makes and commit the
// text when the view gives up the focus; Tab and Shift-Tab move the focus
// across the table (GenericTextView) and never insert a tab character.
//
// The link row shows its text in the link colour, underlined, with the
// automatic text services off, and drops every character a URL cannot hold
// as soon as it is typed or pasted.

#include "ui/GenericTableViewCell.h"
#include "ui/KeyViewLoopControls.h"
#include "ui/WeakInterface.h"

#include <QLabel>

// The text view and the commit on focus loss the two rows share.
class TextViewTableViewCellBase : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit TextViewTableViewCellBase(QWidget* parent = nullptr);

    GenericTextView* valueTextView;

    QString inputText() const;
    // Replaces the text without reporting a change.
    void setInputText(const QString& text);

    // The user changed the text.
    virtual void textDidChange() = 0;
    // The text view gave up the focus.
    virtual void textDidEndEditing() = 0;

    // None when the text view is the focused view; otherwise the text view
    // when it is editable.
    QWidget* dynamicKeyView(QWidget* focused) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The steps of configure before the controller fills the row.
    void prepare(QObject* controller, bool linkLook);
    bool isEditable() const;

private:
    bool m_settingText = false;
};

class TextViewTableViewCell;

class TextViewTableViewCellDelegate {
public:
    virtual ~TextViewTableViewCellDelegate() = default;
    virtual void textViewTableViewCellDidChangeText(TextViewTableViewCell* cell,
                                                    const QString& text) = 0;
    // The text to show after the user committed `text`.
    virtual QString textViewTableViewCellCommitTextChange(TextViewTableViewCell* cell,
                                                          const QString& text) = 0;
};

class TextViewTableViewCell : public TextViewTableViewCellBase {
    Q_OBJECT
public:
    explicit TextViewTableViewCell(QWidget* parent = nullptr);
    void configure(QObject* controller, const GenericTableItem& item) override;
    void textDidChange() override;
    void textDidEndEditing() override;
    TextViewTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    WeakInterface<TextViewTableViewCellDelegate> m_delegate;
};

class URLTextViewTableViewCell;

class URLTextViewTableViewCellDelegate {
public:
    virtual ~URLTextViewTableViewCellDelegate() = default;
    virtual void urlTextViewTableViewCellDidChangeURLText(URLTextViewTableViewCell* cell,
                                                          const QString& text) = 0;
    // The text to show after the user committed `text`.
    virtual QString urlTextViewTableViewCellCommitURLTextChange(URLTextViewTableViewCell* cell,
                                                                const QString& text) = 0;
};

class URLTextViewTableViewCell : public TextViewTableViewCellBase {
    Q_OBJECT
public:
    explicit URLTextViewTableViewCell(QWidget* parent = nullptr);
    void configure(QObject* controller, const GenericTableItem& item) override;
    void textDidChange() override;
    void textDidEndEditing() override;
    URLTextViewTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    WeakInterface<URLTextViewTableViewCellDelegate> m_delegate;
};

// The text without the characters a URL cannot hold.
QString urlAllowedCharacters(const QString& text);

// --- link field ----------------------------------------------------------

class URLTextField;

class URLTextFieldDelegate {
public:
    virtual ~URLTextFieldDelegate() = default;
    virtual bool urlTextFieldShouldAcceptURLTextClick(URLTextField* field, const QString& text) = 0;
    virtual void urlTextFieldDidClickURLText(URLTextField* field, const QString& text) = 0;
};

// A read-only link in a timeline row: a click the delegate accepts acts on
// the link and goes no further; every other click goes on to the row (which
// selects it). The field never selects or edits its text.
class URLTextField : public QLabel {
    Q_OBJECT
public:
    explicit URLTextField(QWidget* parent = nullptr);

    void setURLTextDelegate(URLTextFieldDelegate* delegate) { m_delegate.reset(delegate); }
    URLTextFieldDelegate* urlTextDelegate() const { return m_delegate.get(); }

    // The row is selected: the pointing hand shows over the field only then.
    void setEmphasized(bool emphasized);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    WeakInterface<URLTextFieldDelegate> m_delegate;
};
