#include "ui/ComboBoxTableViewCells.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Environment.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>

using foundation::Date;
using foundation::Decimal;

namespace {

const QString configureOperation = QStringLiteral("configure(for:item:)");

}  // namespace

// MARK: - Shared row

ComboBoxTableViewCellBase::ComboBoxTableViewCellBase(QWidget* parent)
    : GenericTableViewCell(parent), labelTextField(new QLabel), valueComboBox(new GenericComboBox) {
    labelTextField->setTextFormat(Qt::PlainText);
    labelTextField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelTextField->setAccessibleName(localized(QStringLiteral("ACCESSIBLE LABEL")));
    valueComboBox->setEditable(true);
    // The list holds proposals only: Return never adds the typed text to it.
    valueComboBox->setInsertPolicy(QComboBox::NoInsert);
    valueComboBox->completer()->setCompletionMode(QCompleter::InlineCompletion);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    row->addWidget(labelTextField);
    row->addWidget(valueComboBox, 1);

    QLineEdit* editor = valueComboBox->lineEdit();
    connect(editor, &QLineEdit::textEdited, this, [this] {
        m_processedText = text();
        controlTextDidChange();
    });
    connect(editor, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(); });
    connect(valueComboBox, &QComboBox::activated, this,
            [this](int index) { comboBoxSelectionDidChange(index); });
}

QString ComboBoxTableViewCellBase::text() const { return valueComboBox->currentText(); }

void ComboBoxTableViewCellBase::comboBoxSelectionDidChange(int index) {
    if (index < 0 || index >= valueComboBox->count()) {
        return;
    }
    // The combo box also reports leaving the field with a text of the list as
    // a choice of it; a text already handled is no new choice.
    const QString chosen = valueComboBox->itemText(index);
    if (chosen == m_processedText) {
        return;
    }
    showText(chosen);
    controlTextDidChange();
}

QWidget* ComboBoxTableViewCellBase::dynamicKeyView(QWidget* focused) {
    if (focused == valueComboBox) {
        return nullptr;
    }
    return valueComboBox->isEnabled() ? valueComboBox : nullptr;
}

void ComboBoxTableViewCellBase::prepare(QObject* controller, const GenericTableItem& item) {
    labelTextField->setText(item.title.value_or(QString()));
    labelTextField->setForegroundRole(QPalette::WindowText);
    if (auto* loop = dynamic_cast<DynamicKeyViewLoopController*>(controller)) {
        valueComboBox->setDynamicKeyViewLoopController(loop);
    }
}

void ComboBoxTableViewCellBase::showText(const QString& text) {
    // Showing a text that the list holds must not count as a choice.
    const QSignalBlocker blocker(valueComboBox);
    valueComboBox->setEditText(text);
    m_processedText = text;
}

void ComboBoxTableViewCellBase::showList(const QStringList& texts) {
    // Refilling the list must not replace what the row shows.
    const QString shown = text();
    const QSignalBlocker blocker(valueComboBox);
    valueComboBox->clear();
    valueComboBox->addItems(texts);
    valueComboBox->setCurrentIndex(-1);
    showText(shown);
}

// MARK: - Amounts

std::shared_ptr<const foundation::NumberFormatter> makeAmountNumberFormatter() {
    auto formatter = std::make_shared<foundation::NumberFormatter>();
    formatter->setNumberStyle(foundation::NumberFormatter::Style::decimal);
    formatter->setMinimumFractionDigits(2);
    formatter->setMaximumFractionDigits(2);
    formatter->setUsesGroupingSeparator(false);
    return formatter;
}

std::optional<Decimal> AmountInputCellConfiguration::validatedAmount(const Decimal& amount) const {
    if (amount.isNaN() || !numberFormatter) {
        return std::nullopt;
    }
    const Decimal rounded =
        amount.rounded(numberFormatter->maximumFractionDigits(), Decimal::RoundingMode::bankers);
    if (rounded < minAmount || maxAmount < rounded) {
        return std::nullopt;
    }
    return rounded;
}

std::optional<Decimal> AmountInputCellConfiguration::validatedAmount(const QString& text) const {
    if (!numberFormatter) {
        return std::nullopt;
    }
    const std::optional<Decimal> number = numberFormatter->number(text.trimmed());
    if (!number) {
        return std::nullopt;
    }
    return validatedAmount(*number);
}

QString AmountInputCellConfiguration::text(const Decimal& amount) const {
    return numberFormatter ? numberFormatter->string(amount) : QString();
}

AmountComboBoxTableViewCell::AmountComboBoxTableViewCell(QWidget* parent)
    : ComboBoxTableViewCellBase(parent) {
    valueComboBox->lineEdit()->setAlignment(Qt::AlignRight);
    valueComboBox->setAccessibleName(localized(QStringLiteral("ACCESSIBLE VALUE")));
}

void AmountComboBoxTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    if (auto* candidate = dynamic_cast<AmountComboBoxTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    prepare(controller, item);
    GenericTableViewCell::configure(controller, item);
    if (AmountComboBoxTableViewCellDelegate* target = m_delegate.get()) {
        configuration = target->amountComboBoxTableViewCellConfiguration(this);
    } else {
        LOG_ERROR(QStringLiteral("No delegate. Unable to get configuation"), configureOperation);
    }
    m_committedAmount = configuration.inputAmount;
    QStringList proposals;
    for (const Decimal& amount : configuration.proposedAmounts) {
        const QString shown = configuration.text(amount);
        if (!shown.isEmpty()) {
            proposals.append(shown);
        }
    }
    showText(configuration.text(configuration.inputAmount));
    showList(proposals);
    valueComboBox->setEnabled(configuration.isEnabled);
}

void AmountComboBoxTableViewCell::controlTextDidChange() {
    AmountComboBoxTableViewCellDelegate* target = m_delegate.get();
    if (!valueComboBox->isEditable() || !target) {
        return;
    }
    if (const std::optional<Decimal> amount = configuration.validatedAmount(text())) {
        configuration.inputAmount = *amount;
        invalidInput = false;
    } else {
        invalidInput = true;
    }
    target->amountComboBoxTableViewCellDidChangeAmount(this);
}

void AmountComboBoxTableViewCell::controlTextDidEndEditing() {
    AmountComboBoxTableViewCellDelegate* target = m_delegate.get();
    if (!valueComboBox->isEditable() || !target) {
        return;
    }
    configuration.inputAmount = configuration.validatedAmount(text()).value_or(m_committedAmount);
    invalidInput = false;
    configuration.inputAmount =
        target->amountComboBoxTableViewCell(this, configuration.inputAmount);
    m_committedAmount = configuration.inputAmount;
    const QString shown = configuration.text(configuration.inputAmount);
    if (shown != text()) {
        showText(shown);
        target->amountComboBoxTableViewCellDidChangeAmount(this);
    }
}

// MARK: - Dates

namespace {

const QString noDateFormatter =
    QStringLiteral("No dateFormatter. Must be set by controller in configureCell()");

}  // namespace

DateComboBoxTableViewCell::DateComboBoxTableViewCell(QWidget* parent)
    : ComboBoxTableViewCellBase(parent), inputDate(foundation::now()) {
    valueComboBox->setAccessibleName(localized(QStringLiteral("ACCESSIBLE DATE")));
}

QString DateComboBoxTableViewCell::formatted(Date date) const {
    return dateFormatter ? dateFormatter->string(date) : QString();
}

void DateComboBoxTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    if (auto* candidate = dynamic_cast<DateComboBoxTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    prepare(controller, item);
    GenericTableViewCell::configure(controller, item);
    if (!dateFormatter) {
        LOG_ERROR(noDateFormatter, configureOperation);
        return;
    }
    QStringList proposals;
    for (Date date : proposedDates) {
        proposals.append(formatted(date));
    }
    showText(formatted(inputDate));
    showList(proposals);
    valueComboBox->setEnabled(isEnabled);
}

void DateComboBoxTableViewCell::controlTextDidChange() {
    DateComboBoxTableViewCellDelegate* target = m_delegate.get();
    if (!valueComboBox->isEditable() || !target) {
        return;
    }
    if (!dateFormatter) {
        LOG_ERROR(noDateFormatter, QStringLiteral("controlTextDidChange(_:)"));
        return;
    }
    if (const std::optional<Date> date = dateFormatter->date(text())) {
        inputDate = *date;
        invalidInput = false;
    } else {
        invalidInput = true;
    }
    target->dateComboBoxTableViewCellDidChangeDate(this, inputDate);
}

void DateComboBoxTableViewCell::controlTextDidEndEditing() {
    DateComboBoxTableViewCellDelegate* target = m_delegate.get();
    if (!valueComboBox->isEditable() || !target) {
        return;
    }
    if (!dateFormatter) {
        LOG_ERROR(noDateFormatter, QStringLiteral("controlTextDidEndEditing(_:)"));
        return;
    }
    if (const std::optional<Date> date = dateFormatter->date(text())) {
        inputDate = *date;
    }
    invalidInput = false;
    inputDate = target->dateComboBoxTableViewCellCommitDateChange(this, inputDate);
    const QString shown = formatted(inputDate);
    if (shown != text()) {
        showText(shown);
        target->dateComboBoxTableViewCellDidChangeDate(this, inputDate);
    }
}

// MARK: - Texts

TextComboBoxTableViewCell::TextComboBoxTableViewCell(QWidget* parent)
    : ComboBoxTableViewCellBase(parent) {}

void TextComboBoxTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    if (auto* candidate = dynamic_cast<TextComboBoxTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    prepare(controller, item);
    GenericTableViewCell::configure(controller, item);
    showText(inputText);
    showList(proposedTexts);
    valueComboBox->setEnabled(isEnabled);
}

void TextComboBoxTableViewCell::controlTextDidChange() {
    TextComboBoxTableViewCellDelegate* target = m_delegate.get();
    if (!valueComboBox->isEditable() || !target) {
        return;
    }
    inputText = text();
    target->textComboBoxTableViewCellDidChangeText(this, inputText);
}

void TextComboBoxTableViewCell::controlTextDidEndEditing() {
    TextComboBoxTableViewCellDelegate* target = m_delegate.get();
    if (!valueComboBox->isEditable() || !target) {
        return;
    }
    inputText = target->textComboBoxTableViewCellCommitTextChange(this, text());
    if (inputText != text()) {
        showText(inputText);
        target->textComboBoxTableViewCellDidChangeText(this, inputText);
    }
}
