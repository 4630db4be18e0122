/*
 * Drives the amount, date and text combo-box cells as a user would, by typing into the line edit,
 * choosing list entries and leaving the field, and checks what each cell shows and reports. The
 * Editor test controller fills cells when they are configured, hands amount cells a fresh
 * configuration, answers every commit and records each report so tests can count them. Amount
 * validation is also tested directly, with its rounding and range check.
 */
#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"
#include "ui/ComboBoxTableViewCells.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace {

using namespace Qt::Literals::StringLiterals;
using foundation::Date;
using foundation::Decimal;

Decimal dec(const char* text) { return *Decimal::parse(text); }

// A row of the given kind with no fixed height and "Amount" as its title, which amount cells show
// in their label.
GenericTableItemPtr row(CellViewIdentifier kind) {
    return makeTableItem(kind, std::nullopt, u"row"_s, QVariant(), u"Amount"_s);
}

// Types into the field as the user does, then optionally leaves it.
void type(ComboBoxTableViewCellBase& cell, const QString& text) {
    // setText alone never emits textEdited, which Qt raises only for user edits, so the signal is
    // emitted by hand to reach the cell's change handling.
    cell.valueComboBox->lineEdit()->setText(text);
    emit cell.valueComboBox->lineEdit()->textEdited(text);
}
void leave(ComboBoxTableViewCellBase& cell) {
    emit cell.valueComboBox->lineEdit()->editingFinished();
}

TEST(AmountValidation, RoundsHalfToEvenAndChecksTheRoundedValue) {
    const AmountInputCellConfiguration configuration;
    const struct {
        const char* amount;
        std::optional<const char*> expected;
    } cases[] = {
        {"12.345", "12.34"},
        {"12.355", "12.36"},
        {"12.3451", "12.35"},
        {"0.005", std::nullopt},
        {"0.01", "0.01"},
        {"0", std::nullopt},
        {"9999999.99", "9999999.99"},
        {"9999999.995", std::nullopt},
        {"10000000", std::nullopt},
    };
    for (const auto& entry : cases) {
        const std::optional<Decimal> answer = configuration.validatedAmount(dec(entry.amount));
        ASSERT_EQ(answer.has_value(), entry.expected.has_value()) << entry.amount;
        if (answer) {
            EXPECT_EQ(*answer, dec(*entry.expected)) << entry.amount;
        }
    }
    // The text overload trims surrounding whitespace, newlines included, before parsing; words and
    // NaN give no amount.
    EXPECT_EQ(configuration.validatedAmount(u"  5 \n"_s), dec("5"));
    EXPECT_EQ(configuration.validatedAmount(u"five"_s), std::nullopt);
    EXPECT_EQ(configuration.validatedAmount(Decimal::nan()), std::nullopt);

    AmountInputCellConfiguration whole;
    auto formatter = std::make_shared<foundation::NumberFormatter>(*whole.numberFormatter);
    formatter->setMinimumFractionDigits(0);
    formatter->setMaximumFractionDigits(0);
    whole.numberFormatter = formatter;
    // A copy of the default formatter narrowed to whole numbers: ties still go to the even number,
    // so 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(whole.validatedAmount(dec("2.5")), dec("2"));
    EXPECT_EQ(whole.validatedAmount(dec("3.5")), dec("4"));
}

// A controller that owns one amount, date and text and records the cells'
// reports.
class Editor : public QObject,
               public AmountComboBoxTableViewCellDelegate,
               public DateComboBoxTableViewCellDelegate,
               public TextComboBoxTableViewCellDelegate,
               public TableViewCellDynamicConfigurator {
public:
    Decimal amount = dec("12.5");
    // When set, answers every amount commit in place of the committed value; empty means the
    // commit is accepted as it is.
    std::optional<Decimal> amountAnswer;
    std::vector<Decimal> committedAmounts;
    int amountChanges = 0;

    // Passed to date cells on each fill; left empty, date cells log that the formatter is missing
    // and cannot parse or show dates.
    std::optional<foundation::DateFormatter> formatter;
    Date date = Date(818852400.0);
    std::optional<Date> dateAnswer;
    std::vector<Date> reportedDates;

    std::optional<QString> textAnswer;
    std::vector<QString> reportedTexts;
    QStringList proposedTexts = {u"Dentist"_s, u"School play"_s};

    void configureCell(GenericTableViewCell* cell, const GenericTableItem&) override {
        if (auto* dates = qobject_cast<DateComboBoxTableViewCell*>(cell)) {
            dates->dateFormatter = formatter;
            dates->inputDate = date;
        }
        if (auto* texts = qobject_cast<TextComboBoxTableViewCell*>(cell)) {
            texts->inputText = u"Dentist"_s;
            texts->proposedTexts = proposedTexts;
        }
    }
    // Builds a new configuration on each call, so every fill of an amount cell starts again from
    // amount with the proposals 10 and 25.5.
    AmountInputCellConfiguration amountComboBoxTableViewCellConfiguration(
        AmountComboBoxTableViewCell*) override {
        AmountInputCellConfiguration configuration;
        configuration.inputAmount = amount;
        configuration.proposedAmounts = {dec("10"), dec("25.5")};
        return configuration;
    }
    // Records each commit and returns amountAnswer if set, else the committed amount.
    Decimal amountComboBoxTableViewCell(AmountComboBoxTableViewCell*,
                                        const Decimal& committed) override {
        committedAmounts.push_back(committed);
        return amountAnswer.value_or(committed);
    }
    void amountComboBoxTableViewCellDidChangeAmount(AmountComboBoxTableViewCell*) override {
        ++amountChanges;
    }
    void dateComboBoxTableViewCellDidChangeDate(DateComboBoxTableViewCell*, Date changed) override {
        reportedDates.push_back(changed);
    }
    Date dateComboBoxTableViewCellCommitDateChange(DateComboBoxTableViewCell*,
                                                   Date committed) override {
        return dateAnswer.value_or(committed);
    }
    void textComboBoxTableViewCellDidChangeText(TextComboBoxTableViewCell*,
                                                const QString& text) override {
        reportedTexts.push_back(text);
    }
    QString textComboBoxTableViewCellCommitTextChange(TextComboBoxTableViewCell*,
                                                      const QString& text) override {
        return textAnswer.value_or(text);
    }
};

class ComboBoxCells : public ::testing::Test {
protected:
    foundation::ScopedEnvironment environment;  // en_US, Europe/Berlin
    Editor editor;
};

TEST_F(ComboBoxCells, AmountShowsFormattedValuesAndCommitsTypedAmounts) {
    AmountComboBoxTableViewCell cell;
    cell.configure(&editor, *row(CellViewIdentifier::amountComboBox));
    EXPECT_EQ(cell.labelTextField->text(), u"Amount"_s);
    EXPECT_EQ(cell.text(), u"12.50"_s);
    ASSERT_EQ(cell.valueComboBox->count(), 2);
    EXPECT_EQ(cell.valueComboBox->itemText(1), u"25.50"_s);

    // Spaces are trimmed, so " 5 " is valid: inputAmount becomes 5 while typing and one change is
    // reported before any commit.
    type(cell, u" 5 "_s);
    EXPECT_FALSE(cell.invalidInput);
    EXPECT_EQ(cell.configuration.inputAmount, dec("5"));
    EXPECT_EQ(editor.amountChanges, 1);
    // Leaving commits 5, then the field is rewritten as 5.00, which counts as the second change.
    leave(cell);
    EXPECT_EQ(editor.committedAmounts, std::vector<Decimal>{dec("5")});
    EXPECT_EQ(cell.text(), u"5.00"_s);
    EXPECT_EQ(editor.amountChanges, 2);

    // Choosing from the list is typing the chosen text.
    cell.comboBoxSelectionDidChange(1);
    EXPECT_EQ(cell.configuration.inputAmount, dec("25.5"));
    EXPECT_EQ(editor.amountChanges, 3);
    // A commit answered unchanged over an already formatted text reports nothing.
    leave(cell);
    // The commit still reaches the editor, but its answer equals the amount and the text already
    // reads 25.50, so the count stays at 3.
    EXPECT_EQ(editor.committedAmounts.back(), dec("25.5"));
    EXPECT_EQ(editor.amountChanges, 3);
}

// Each text marks the input invalid and keeps 12.5; "0.001" parses but rounds to 0.00, which
// validation refuses. Leaving clears the flag, commits the kept 12.5 and shows 12.50 again.
TEST_F(ComboBoxCells, AmountTextThatIsNoAmountKeepsThePreviousAmount) {
    for (const QString& garbage : {u"12,3,4x"_s, u""_s, u"0.001"_s}) {
        AmountComboBoxTableViewCell cell;
        cell.configure(&editor, *row(CellViewIdentifier::amountComboBox));
        editor.committedAmounts.clear();
        type(cell, garbage);
        EXPECT_TRUE(cell.invalidInput) << garbage.toStdString();
        EXPECT_EQ(cell.configuration.inputAmount, dec("12.5"));
        leave(cell);
        EXPECT_FALSE(cell.invalidInput);
        EXPECT_EQ(editor.committedAmounts, std::vector<Decimal>{dec("12.5")});
        EXPECT_EQ(cell.text(), u"12.50"_s);
    }
}

// A parent implementing none of the delegate interfaces gives no configuration: configure logs it,
// and later typing is ignored rather than marked invalid.
TEST_F(ComboBoxCells, AmountWithoutDelegateLogsAndIgnoresEdits) {
    LogCapture log;
    AmountComboBoxTableViewCell cell;
    QObject plain;
    cell.configure(&plain, *row(CellViewIdentifier::amountComboBox));
    EXPECT_TRUE(log.contains("configure(for:item:) [#"));
    EXPECT_TRUE(log.contains("] No delegate. Unable to get configuation\n"));
    type(cell, u"x"_s);
    EXPECT_FALSE(cell.invalidInput);
}

// The short US style shows two-digit years; "25" and "2025" must both mean 2025, which the long
// form with its full year confirms.
TEST_F(ComboBoxCells, DatesParseTwoDigitYearsIntoTheUsersCentury) {
    foundation::DateFormatter formatter;
    formatter.setDateStyle(foundation::DateFormatter::Style::shortStyle);
    editor.formatter = formatter;
    DateComboBoxTableViewCell cell;
    cell.configure(&editor, *row(CellViewIdentifier::dateComboBox));
    EXPECT_EQ(cell.text(), u"12/13/26"_s);
    for (const QString& typed : {u"1/2/25"_s, u"1/2/2025"_s}) {
        type(cell, typed);
        EXPECT_FALSE(cell.invalidInput) << typed.toStdString();
        EXPECT_EQ(formatter.string(cell.inputDate), u"1/2/25"_s);
        EXPECT_EQ(foundation::DateFormatter::localizedString(
                      cell.inputDate, foundation::DateFormatter::Style::longStyle,
                      foundation::DateFormatter::Style::noStyle),
                  u"January 2, 2025"_s);
    }
}

// Unparsable text marks the input invalid and at once reports the last good date; leaving clears
// the flag, shows that date again and reports it a second time.
TEST_F(ComboBoxCells, DateTextThatIsNoDateReportsAndRestoresTheLastDate) {
    foundation::DateFormatter formatter;
    formatter.setDateStyle(foundation::DateFormatter::Style::shortStyle);
    editor.formatter = formatter;
    DateComboBoxTableViewCell cell;
    cell.configure(&editor, *row(CellViewIdentifier::dateComboBox));
    type(cell, u"next friday"_s);
    EXPECT_TRUE(cell.invalidInput);
    EXPECT_EQ(editor.reportedDates, std::vector<Date>{editor.date});
    leave(cell);
    EXPECT_FALSE(cell.invalidInput);
    EXPECT_EQ(cell.text(), u"12/13/26"_s);
    EXPECT_EQ(editor.reportedDates.size(), 2u);

    // A controller that moves the committed date makes the row show it.
    editor.reportedDates.clear();
    // The editor now answers each commit with the next day, 86400 seconds on, so the typed 12/1/26
    // is replaced and that answer is the second report.
    editor.dateAnswer = Date(818852400.0 + 86400);
    type(cell, u"12/1/26"_s);
    leave(cell);
    EXPECT_EQ(cell.text(), u"12/14/26"_s);
    EXPECT_EQ(editor.reportedDates.size(), 2u);
    EXPECT_EQ(editor.reportedDates.back(), *editor.dateAnswer);
}

// Without a formatter the cell keeps the text it had, reports nothing, and logs the missing
// formatter from configure, each text change and the end of editing.
TEST_F(ComboBoxCells, DateRowWithoutFormatterKeepsWhatItShowed) {
    LogCapture log;
    DateComboBoxTableViewCell cell;
    cell.valueComboBox->setEditText(u"earlier"_s);
    cell.configure(&editor, *row(CellViewIdentifier::dateComboBox));
    type(cell, u"1/2/25"_s);
    leave(cell);
    EXPECT_TRUE(editor.reportedDates.empty());
    const std::string entries = log.entries();
    for (const char* function :
         {"configure(for:item:)", "controlTextDidChange(_:)", "controlTextDidEndEditing(_:)"}) {
        EXPECT_NE(
            entries.find(std::string(function) +
                         " [#] No dateFormatter. Must be set by controller in configureCell()"),
            std::string::npos)
            << function;
    }
}

// A text cell reports choices and typed text as they stand; on leaving, an answer equal to the
// text changes nothing, while a different one replaces the text and is reported too.
TEST_F(ComboBoxCells, TextCommitAnswerReplacesTheTextOnce) {
    TextComboBoxTableViewCell cell;
    cell.configure(&editor, *row(CellViewIdentifier::textComboBox));
    EXPECT_EQ(cell.text(), u"Dentist"_s);
    EXPECT_EQ(cell.valueComboBox->count(), 2);

    cell.comboBoxSelectionDidChange(1);
    EXPECT_EQ(cell.inputText, u"School play"_s);
    leave(cell);  // answered unchanged: nothing more
    EXPECT_EQ(editor.reportedTexts, std::vector<QString>{u"School play"_s});

    editor.textAnswer = u"School play (cut)"_s;
    type(cell, u"School play  "_s);
    leave(cell);
    EXPECT_EQ(cell.text(), u"School play (cut)"_s);
    EXPECT_EQ(editor.reportedTexts,
              (std::vector<QString>{u"School play"_s, u"School play  "_s, u"School play (cut)"_s}));
}

// The row is filled again after every step of its editor: the list shows
// the proposals of the last fill, whatever it showed, and the text stays.
TEST_F(ComboBoxCells, EachFillListsItsProposalsAndKeepsTheText) {
    TextComboBoxTableViewCell cell;
    // The fills repeat, reorder, swap, shrink to one and to none, then grow again, so any entry
    // left over from an earlier fill would show.
    const QStringList fills[] = {
        {u"Dentist"_s, u"School play"_s},
        {u"Dentist"_s, u"School play"_s},
        {u"Dentist"_s, u"Swimming"_s},
        {u"Swimming"_s, u"Dentist"_s},
        {u"Swimming"_s},
        {},
        {u"Dentist"_s},
    };
    for (const QStringList& proposals : fills) {
        SCOPED_TRACE(proposals.join(u", "_s).toStdString());
        editor.proposedTexts = proposals;
        cell.configure(&editor, *row(CellViewIdentifier::textComboBox));
        QStringList listed;
        for (int index = 0; index < cell.valueComboBox->count(); ++index) {
            listed << cell.valueComboBox->itemText(index);
        }
        EXPECT_EQ(listed, proposals);
        EXPECT_EQ(cell.text(), u"Dentist"_s);
        // No entry is current after a fill, so the list does not replace the text with one of its
        // items.
        EXPECT_EQ(cell.valueComboBox->currentIndex(), -1);
    }
    EXPECT_TRUE(editor.reportedTexts.empty());
}

}  // namespace
