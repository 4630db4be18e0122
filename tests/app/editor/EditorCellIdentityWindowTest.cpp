// A cell reports for the row it names: a commit or a set-up from a cell that
// names no row, or another row than the one its delegate serves, changes
// nothing and says so under the delegate's own name.

#include "EditorWindowFixture.h"

using namespace Qt::StringLiterals;

namespace editorfixture {
namespace {

using I = EditorItemIdentifier;

// Whether the log holds the entry of the function with the message.
bool logged(const LogCapture& log, const QString& function, const QString& message) {
    // The needle "> function [#] message" is matched as a substring of the raw log, so a message
    // such as "Unsupported itemIdentifier" also matches one followed by ": " and a row name.
    return log.entries().find(("> " + function + " [#] " + message).toStdString()) !=
           std::string::npos;
}

// Presents a stored care event with persons, notes and a link already set, so a commit that
// wrongly reached the notes or link row would differ from the stored event.
class EditorCellIdentity : public EditorWindowTest {
protected:
    CustodyEventViewController* openStoredCare() {
        CustodyEvent event = withPersons(newEvent(CustodyEventType::care));
        event.notes = u"Stored notes"_s;
        event.urlString = u"https://school.example/plan"_s;
        return present(stored(event));
    }
};

// Commits the text through a new cell of the class naming the identifier.
template <typename Cell>
QString commitThrough(const std::optional<QString>& identifier,
                      const std::function<QString(Cell*)>& commit) {
    // The cell lives only on this stack frame, for the duration of commit.
    Cell cell;
    cell.itemIdentifier = identifier;
    return commit(&cell);
}

// For each text delegate, a cell with no identifier, or with the identifier of a row that another
// delegate serves, gets the typed text back. It logs under that delegate's name and adds no change
// and no undo step. Only the delegate's own row commits.
TEST_F(EditorCellIdentity, TextCommitsFromAnotherRowsCellChangeNothing) {
    using Commit = std::function<QString(CustodyEventViewController*, const std::optional<QString>&,
                                         const QString&)>;
    struct Case {
        const char* name;
        Commit commit;
        QString function;
        I row;  // the row the commit serves
        // A row that exists in the editor but belongs to a different text delegate.
        I wrongRow;
    };
    const std::vector<Case> cases = {
        {"title",
         [](CustodyEventViewController* e, const std::optional<QString>& id, const QString& text) {
             return commitThrough<TextComboBoxTableViewCell>(id, [&](auto* cell) {
                 return e->textComboBoxTableViewCellCommitTextChange(cell, text);
             });
         },
         u"textComboBoxTableViewCell(_:commitTextChange:)"_s, I::title, I::notes},
        {"notes",
         [](CustodyEventViewController* e, const std::optional<QString>& id, const QString& text) {
             return commitThrough<TextViewTableViewCell>(id, [&](auto* cell) {
                 return e->textViewTableViewCellCommitTextChange(cell, text);
             });
         },
         u"textViewTableViewCell(_:commitTextChange:)"_s, I::notes, I::urlText},
        {"url",
         [](CustodyEventViewController* e, const std::optional<QString>& id, const QString& text) {
             return commitThrough<URLTextViewTableViewCell>(id, [&](auto* cell) {
                 return e->urlTextViewTableViewCellCommitURLTextChange(cell, text);
             });
         },
         u"urlTextViewTableViewCell(_:commitURLTextChange:)"_s, I::urlText, I::notes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh editor and closes it at the end, so the commit from one case
        // cannot show up in the next case's before.
        CustodyEventViewController* editor = openStoredCare();
        ASSERT_NE(editor, nullptr);
        const CustodyEvent before = editor->model()->custodyEvent();
        const int steps = editor->model()->undoStack()->count();
        const QString typed = u"typed-elsewhere"_s;

        LogCapture log;
        // Even a refused commit hands the typed text back unchanged.
        EXPECT_EQ(c.commit(editor, std::nullopt, typed), typed);
        EXPECT_TRUE(logged(log, c.function, u"No itemIdentifier"_s)) << log.text();
        EXPECT_EQ(c.commit(editor, rawValue(c.wrongRow), typed), typed);
        EXPECT_TRUE(
            logged(log, c.function, u"Unsupported itemIdentifier: "_s + rawValue(c.wrongRow)))
            << log.text();
        EXPECT_EQ(editor->model()->custodyEvent(), before);
        // Neither refused commit pushed an undo step.
        EXPECT_EQ(editor->model()->undoStack()->count(), steps);

        // The row's own cell commits.
        c.commit(editor, rawValue(c.row), typed);
        EXPECT_NE(editor->model()->custodyEvent(), before);
        // The row's own cell adds exactly one undo step.
        EXPECT_EQ(editor->model()->undoStack()->count(), steps + 1);
        editor->closeProgrammatically();
        // Lets the close finish before the next case presents another editor.
        settle();
    }
}

TEST_F(EditorCellIdentity, CellsWithoutARowLogUnderTheirDelegateFunction) {
    CustodyEvent expense =
        withPersons(newEvent(CustodyEventType::expense, CustodyEventStatus::actual));
    CustodyEventViewController* editor = present(stored(expense));
    ASSERT_NE(editor, nullptr);
    const CustodyEvent before = editor->model()->custodyEvent();
    LogCapture log;

    AmountComboBoxTableViewCell amount;
    const AmountInputCellConfiguration fallback =
        editor->amountComboBoxTableViewCellConfiguration(&amount);
    // With no row, the amount configuration falls back to zero and stays enabled.
    EXPECT_EQ(fallback.inputAmount, foundation::Decimal(0));
    EXPECT_TRUE(fallback.isEnabled);
    EXPECT_TRUE(
        logged(log, u"amountComboBoxTableViewCellConfiguration(_:)"_s, u"No itemIdentifier"_s));
    EXPECT_EQ(editor->amountComboBoxTableViewCell(&amount, foundation::Decimal(5)),
              foundation::Decimal(5));
    EXPECT_TRUE(logged(log, u"amountComboBoxTableViewCell(_:commitAmountChange:)"_s,
                       u"No itemIdentifier"_s));

    DateComboBoxTableViewCell date;
    // An identifier that names no row is logged the same way as a missing one, "No
    // itemIdentifier".
    date.itemIdentifier = u"noSuchRow"_s;
    EXPECT_EQ(editor->dateComboBoxTableViewCellCommitDateChange(&date, berlin(2026, 12, 1)),
              berlin(2026, 12, 1));
    EXPECT_TRUE(
        logged(log, u"dateComboBoxTableViewCell(_:commitDateChange:)"_s, u"No itemIdentifier"_s));

    DurationPickerTableViewCell duration;
    EXPECT_EQ(editor->durationPickerTableViewCell(&duration, 60.0), 60.0);
    EXPECT_TRUE(logged(log, u"durationPickerTableViewCell(_:commitDurationChange:)"_s,
                       u"No itemIdentifier"_s));

    // None of these calls leaves an entry naming firstResponderEdits().
    EXPECT_FALSE(log.contains("firstResponderEdits()"));
    EXPECT_EQ(editor->model()->custodyEvent(), before);
}

TEST_F(EditorCellIdentity, CheckboxCellsNeedTheirRow) {
    CustodyEvent monthly = withPersons(newEvent(CustodyEventType::care));
    // A weeks-of-month rule makes the week check boxes part of the editor.
    monthly.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeksOfMonth;
    monthly.recurrenceRule.normalize();
    CustodyEventViewController* editor = present(stored(monthly));
    ASSERT_NE(editor, nullptr);
    const CustodyEvent before = editor->model()->custodyEvent();
    const QString function = u"buttonTableViewCell(_:commitStateChange:)"_s;
    struct Case {
        const char* name;
        std::optional<QString> identifier;
        std::optional<int> madeForRow;
        Qt::CheckState answer;
        QString message;
    };
    // A week identifier whose row is missing, past the end or negative answers PartiallyChecked
    // with "No item". A missing identifier or a row without a check box answers Unchecked.
    const Case cases[] = {
        {"week without a row", rawValue(I::recurrenceWeekOfMonth), std::nullopt,
         Qt::PartiallyChecked, u"No item"_s},
        {"week with a row past the list", rawValue(I::recurrenceWeekOfMonth), 100000,
         Qt::PartiallyChecked, u"No item"_s},
        {"week with a negative row", rawValue(I::recurrenceWeekOfMonth), -1, Qt::PartiallyChecked,
         u"No item"_s},
        {"no identifier", std::nullopt, 0, Qt::Unchecked, u"Unsupported itemIdentifier"_s},
        {"a row of no check box", rawValue(I::notes), 0, Qt::Unchecked,
         u"Unsupported itemIdentifier"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ButtonTableViewCell cell(ButtonTableViewCell::ButtonKind::checkbox);
        cell.itemIdentifier = c.identifier;
        cell.madeForRow = c.madeForRow;
        // Every case commits Unchecked; the return value is the state the cell is given back.
        EXPECT_EQ(editor->buttonTableViewCell(&cell, Qt::Unchecked), c.answer);
        EXPECT_TRUE(logged(log, function, c.message)) << log.text();
        EXPECT_EQ(editor->model()->custodyEvent(), before);
    }
}

TEST_F(EditorCellIdentity, ACellOfAnotherClassIsLeftAsItWas) {
    CustodyEventViewController* editor = openStoredCare();
    ASSERT_NE(editor, nullptr);
    LogCapture log;
    ValueTableViewCell value;
    value.valueTextField->setText(u"before"_s);
    const GenericTableItem title(CellViewIdentifier::textComboBox, std::nullopt,
                                 rawValue(I::title));
    // The item names a text combo box but the cell is a value cell, so configureCell leaves the
    // text as it was and logs.
    editor->configureCell(&value, title);
    EXPECT_EQ(value.valueTextField->text(), u"before"_s);
    EXPECT_TRUE(logged(log, u"configureCell(_:withItem:)"_s, u"Unsupported cell class"_s));
}

}  // namespace
}  // namespace editorfixture
