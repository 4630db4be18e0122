#pragma once

// The table rows in which the user types a value or picks one of the proposed
// values from a combo box list: amounts, dates and short texts. Each keeps the
// value it shows, reports every change and commits the value at the end of
// editing through the delegate interface of its kind, then shows what the
// controller answered, so a controller refuses an edit by answering the old
// value.
//
// Typing reports a text change, leaving the field (or Return) ends the
// editing, and choosing from the list behaves exactly like typing the
// chosen text.

#include "core/CustodyEvent.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Decimal.h"
#include "platform/foundation/NumberFormatter.h"
#include "ui/GenericTableViewCell.h"
#include "ui/KeyViewLoopControls.h"
#include "ui/WeakInterface.h"

#include <QLabel>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

// The label and the editable combo box the three rows share, and the wiring
// of the combo box's edits to the row's handlers.
class ComboBoxTableViewCellBase : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit ComboBoxTableViewCellBase(QWidget* parent = nullptr);

    QLabel* labelTextField;
    GenericComboBox* valueComboBox;

    // The combo box's text.
    QString text() const;

    // The user changed the text.
    virtual void controlTextDidChange() = 0;
    // The user left the field or pressed Return.
    virtual void controlTextDidEndEditing() = 0;
    // The user chose the list's entry at the index: it becomes the text, then
    // the text-change steps run.
    void comboBoxSelectionDidChange(int index);

    // None when the combo box is the focused view; otherwise the combo box
    // when it is enabled.
    QWidget* dynamicKeyView(QWidget* focused) override;

protected:
    // The common first steps of configure: the label from the item's title
    // and the focus loop of the controller.
    void prepare(QObject* controller, const GenericTableItem& item);
    // Replaces the text without reporting a change.
    void showText(const QString& text);
    void showList(const QStringList& texts);

private:
    // The text the row last showed or reported.
    QString m_processedText;
};

// --- amounts -------------------------------------------------------------

// A new formatter for amounts of money: decimal style, exactly 2 fraction
// digits, no grouping separator, in the environment's locale.
std::shared_ptr<const foundation::NumberFormatter> makeAmountNumberFormatter();

struct AmountInputCellConfiguration {
    foundation::Decimal inputAmount = 0;
    QList<foundation::Decimal> proposedAmounts;
    bool isEnabled = true;
    std::shared_ptr<const foundation::NumberFormatter> numberFormatter =
        makeAmountNumberFormatter();
    foundation::Decimal minAmount = CustodyEvent::minimumAmount();
    foundation::Decimal maxAmount = CustodyEvent::maximumAmount();

    // The amount rounded half to even to the formatter's maximum fraction
    // digits, when the rounded value lies within the bounds.
    std::optional<foundation::Decimal> validatedAmount(const foundation::Decimal& amount) const;
    // The same for typed text, trimmed; absent for a text that is no number.
    std::optional<foundation::Decimal> validatedAmount(const QString& text) const;
    // The formatter's text of the amount; empty when it gives none.
    QString text(const foundation::Decimal& amount) const;
};

class AmountComboBoxTableViewCell;

class AmountComboBoxTableViewCellDelegate {
public:
    virtual ~AmountComboBoxTableViewCellDelegate() = default;
    virtual AmountInputCellConfiguration amountComboBoxTableViewCellConfiguration(
        AmountComboBoxTableViewCell* cell) = 0;
    // The amount to show after the user committed `amount`.
    virtual foundation::Decimal amountComboBoxTableViewCell(AmountComboBoxTableViewCell* cell,
                                                            const foundation::Decimal& amount) = 0;
    virtual void amountComboBoxTableViewCellDidChangeAmount(AmountComboBoxTableViewCell* cell) = 0;
};

class AmountComboBoxTableViewCell : public ComboBoxTableViewCellBase {
    Q_OBJECT
public:
    explicit AmountComboBoxTableViewCell(QWidget* parent = nullptr);

    void configure(QObject* controller, const GenericTableItem& item) override;
    void controlTextDidChange() override;
    // Text that gives no valid amount keeps the amount the row held before
    // the edit and shows it again, so stray typing never wipes an amount.
    void controlTextDidEndEditing() override;

    AmountInputCellConfiguration configuration;
    // True while the text typed since the last commit gives no valid amount.
    bool invalidInput = false;
    AmountComboBoxTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    WeakInterface<AmountComboBoxTableViewCellDelegate> m_delegate;
    // The amount the row held when the edit began.
    foundation::Decimal m_committedAmount = 0;
};

// --- dates ---------------------------------------------------------------

class DateComboBoxTableViewCell;

class DateComboBoxTableViewCellDelegate {
public:
    virtual ~DateComboBoxTableViewCellDelegate() = default;
    virtual void dateComboBoxTableViewCellDidChangeDate(DateComboBoxTableViewCell* cell,
                                                        foundation::Date date) = 0;
    // The date to show after the user committed `date`.
    virtual foundation::Date dateComboBoxTableViewCellCommitDateChange(
        DateComboBoxTableViewCell* cell, foundation::Date date) = 0;
};

class DateComboBoxTableViewCell : public ComboBoxTableViewCellBase {
    Q_OBJECT
public:
    explicit DateComboBoxTableViewCell(QWidget* parent = nullptr);

    void configure(QObject* controller, const GenericTableItem& item) override;
    void controlTextDidChange() override;
    void controlTextDidEndEditing() override;

    // Must be set by the controller in its configureCell.
    std::optional<foundation::DateFormatter> dateFormatter;
    foundation::Date inputDate;
    QList<foundation::Date> proposedDates;
    bool isEnabled = true;
    bool invalidInput = false;
    DateComboBoxTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    QString formatted(foundation::Date date) const;
    WeakInterface<DateComboBoxTableViewCellDelegate> m_delegate;
};

// --- texts ---------------------------------------------------------------

class TextComboBoxTableViewCell;

class TextComboBoxTableViewCellDelegate {
public:
    virtual ~TextComboBoxTableViewCellDelegate() = default;
    virtual void textComboBoxTableViewCellDidChangeText(TextComboBoxTableViewCell* cell,
                                                        const QString& text) = 0;
    // The text to show after the user committed `text`.
    virtual QString textComboBoxTableViewCellCommitTextChange(TextComboBoxTableViewCell* cell,
                                                              const QString& text) = 0;
};

class TextComboBoxTableViewCell : public ComboBoxTableViewCellBase {
    Q_OBJECT
public:
    explicit TextComboBoxTableViewCell(QWidget* parent = nullptr);

    void configure(QObject* controller, const GenericTableItem& item) override;
    void controlTextDidChange() override;
    void controlTextDidEndEditing() override;

    QString inputText;
    QStringList proposedTexts;
    bool isEnabled = true;
    TextComboBoxTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    WeakInterface<TextComboBoxTableViewCellDelegate> m_delegate;
};
