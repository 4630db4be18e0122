/*
 * Checks the controller that fills a table's rows from `items`, against a `FakeTableView` and a
 * `SampleTableController`. The fixture wires the table and advice view in before `viewDidLoad`,
 * then registers the cell kind. `load` builds numbered rows and performs the initial fill, so
 * later expectations on `filled` count only refills. The cases cover row heights, out-of-range
 * rows, which rows each refresh mode refills while one row is being edited, and tab order across
 * editable rows. They also cover scrolling a control into view and the weak table reference.
 */
#include "TableFixtures.h"

#include "support/LogCapture.h"
#include "ui/CellNibs.h"
#include "ui/PlainTableViewCells.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using Mode = GenericTableViewController::RefreshMode;

// Each row is 30 high and stores its editable flag in the item's context; the kind defaults to the
// text-view cell.
GenericTableItemPtr row(const QString& identifier, bool editable = false,
                        CellViewIdentifier kind = CellViewIdentifier::textView) {
    return makeTableItem(kind, 30.0, std::optional<QString>(identifier), QVariant(editable));
}

class TableController : public ::testing::Test {
protected:
    // The recording nib must be registered before `registerCellViews`, or text-view rows get no
    // cell. The table must be set before `viewDidLoad`, which otherwise logs an unconnected
    // outlet.
    void SetUp() override {
        cellnibs::registerNib(rawValue(CellViewIdentifier::textView), recordingNib());
        controller.setTableView(&table);
        controller.setAdviceView(&advice);
        controller.viewDidLoad();
        controller.registerCellViews({CellViewIdentifier::textView});
    }
    void TearDown() override { cellnibs::reset(); }

    // Rows "r0" … "r<n-1>", editable where listed.
    void load(int count, std::initializer_list<int> editable = {}) {
        // Replaces any earlier rows, so `load` can be called again inside a loop.
        controller.items.clear();
        for (int index = 0; index < count; ++index) {
            const bool canEdit =
                std::find(editable.begin(), editable.end(), index) != editable.end();
            controller.items.push_back(row(u"r%1"_s.arg(index), canEdit));
        }
        controller.reloadContent(false);
        // The first fill of every row is discarded here, so each case sees only what a refresh
        // refills.
        controller.filled.clear();
    }
    RecordingCell* cell(int index) {
        // Yields null for a row that has no view, or whose view is not a `RecordingCell`.
        return dynamic_cast<RecordingCell*>(table.existingView(index, 0));
    }

    FakeTableView table;
    AdviceView advice;
    SampleTableController controller;
};

// With no height of its own, a row takes its kind's default height. An explicit height, as in the
// last case (44), overrides the kind's default of 10.
TEST_F(TableController, RowHeightsFollowTheItemOrItsKind) {
    const struct {
        CellViewIdentifier kind;
        std::optional<double> height;
        double expected;
    } cases[] = {
        {CellViewIdentifier::separatorSwitch, std::nullopt, 10},
        {CellViewIdentifier::custom, std::nullopt, 18},
        {CellViewIdentifier::value, std::nullopt, 18},
        {CellViewIdentifier::outlineNode, std::nullopt, 17},
        {CellViewIdentifier::outlineGeneric, std::nullopt, 17},
        {CellViewIdentifier::outlineButton, std::nullopt, 41},
        {CellViewIdentifier::textView, std::nullopt, 150},
        {CellViewIdentifier::separatorSwitch, 44.0, 44},
    };
    for (const auto& entry : cases) {
        // Sets `contentArray` directly, without `reloadContent`, so only the height lookup is
        // exercised.
        controller.contentArray = {makeTableItem(entry.kind, entry.height, std::nullopt)};
        EXPECT_EQ(controller.heightOfRow(0), entry.expected) << rawValue(entry.kind).toStdString();
    }
}

// With two rows, index 2 is one past the end, and -1 and 5 are out of range too. Each call returns
// 0, false or null instead of failing.
TEST_F(TableController, BadRowIndexesLogAndAnswerNeutrally) {
    load(2);
    LogCapture log;
    EXPECT_EQ(controller.heightOfRow(2), 0);
    EXPECT_FALSE(controller.isGroupRow(-1));
    EXPECT_EQ(controller.objectValue(5), nullptr);
    EXPECT_EQ(controller.viewForRow(2, u"Details"_s), nullptr);
    // Each bad lookup logs its own operation name after "> ", followed by a "[#" tag.
    for (const char* operation :
         {"tableView(_:heightOfRow:)", "tableView(_:isGroupRow:)",
          "tableView(_:objectValueFor:row:)", "tableView(_:viewFor:row:)"}) {
        EXPECT_TRUE(log.contains(std::string("> ") + operation + " [#")) << operation;
    }
    EXPECT_TRUE(log.contains("] Invalid item row\n"));
    // Row 0 exists, yet the base controller still declines to select it.
    EXPECT_FALSE(controller.shouldSelectRow(0));
}

TEST_F(TableController, CellsKnowTheirRowAndAreFilledOnce) {
    controller.items = {row(u"title"_s), row(u"notes"_s)};
    controller.reloadContent(false);
    ASSERT_EQ(table.numberOfRows(), 2);
    RecordingCell* second = cell(1);
    ASSERT_NE(second, nullptr);
    // The cell records the row and column it was made for. Its reuse identifier is empty, and it
    // was filled exactly once during the reload.
    EXPECT_EQ(second->madeForRow, 1);
    EXPECT_EQ(second->itemIdentifier, u"notes"_s);
    EXPECT_EQ(second->columnIdentifier, u"Details"_s);
    EXPECT_TRUE(second->reuseIdentifier.isEmpty());
    EXPECT_EQ(second->fillings, 1);
    EXPECT_EQ(controller.filledIdentifiers(), (QStringList{u"title"_s, u"notes"_s}));
}

TEST_F(TableController, AKindThatCannotBeMadeLeavesTheRowEmpty) {
    // No nib was registered for the person kind, so making its cell fails. The row stays empty and
    // two log lines explain why.
    controller.items = {makeTableItem(CellViewIdentifier::person, std::nullopt, u"p"_s)};
    LogCapture log;
    controller.reloadContent(false);
    EXPECT_EQ(table.existingView(0, 0), nullptr);
    EXPECT_TRUE(log.contains("makeCellView(_:viewFor:tableColumn:) [#"));
    EXPECT_TRUE(log.contains("] No cellView for: PersonTableViewCell\n"));
    EXPECT_TRUE(log.contains("] Unable to obtain cell view\n"));
}

TEST_F(TableController, AKindWithoutANibOfItsOwnComesFromTheSharedNib) {
    // Only the value kind gets a nib of its own. The footnote kind is still made, as a
    // `FootnoteTableViewCell`, from the shared nib.
    cellnibs::registerNib(rawValue(CellViewIdentifier::value),
                          [](const QString&, QObject*) { return new RecordingCell(false); });
    controller.registerCellViews({CellViewIdentifier::value, CellViewIdentifier::footnote});
    controller.items = {makeTableItem(CellViewIdentifier::value, std::nullopt, u"v"_s),
                        makeTableItem(CellViewIdentifier::footnote, std::nullopt, u"f"_s)};
    controller.reloadContent(false);
    EXPECT_NE(dynamic_cast<RecordingCell*>(table.existingView(0, 0)), nullptr);
    EXPECT_NE(dynamic_cast<FootnoteTableViewCell*>(table.existingView(1, 0)), nullptr);
}

TEST_F(TableController, AnEmptyTableRefreshesNothingAndKeepsTheCounter) {
    load(0);
    EXPECT_EQ(table.numberOfRows(), 0);
    // Both refresh calls run on zero rows: the resetting counter must return to 0 and nothing may
    // be filled.
    controller.reconfigureCellsExcept(true, {});
    controller.reconfigureCells({u"r0"_s});
    EXPECT_EQ(controller.isResettingContent, 0);
    EXPECT_TRUE(controller.filled.empty());
}

// Six rows with row 3 editable and focused. The reconfigure-all modes skip r3, while
// `reconfigureItems` refills a named row even when it is being edited. A name no row carries
// refills nothing but still renews the advice.
TEST_F(TableController, RefreshModesRefillTheRightRows) {
    const struct {
        const char* name;
        Mode mode;
        QStringList refilled;
        bool adviceRenewed;
    } cases[] = {
        {"none", Mode::none(), {}, false},
        {"all but the edited row",
         Mode::reconfigureAllItems(),
         {u"r0"_s, u"r1"_s, u"r2"_s, u"r4"_s, u"r5"_s},
         true},
        {"all but the edited and the named rows",
         Mode::reconfigureAllItemsExcept({u"r1"_s}),
         {u"r0"_s, u"r2"_s, u"r4"_s, u"r5"_s},
         true},
        {"named rows, the edited row too",
         Mode::reconfigureItems({u"r3"_s, u"r5"_s}),
         {u"r3"_s, u"r5"_s},
         true},
        {"names no row carries", Mode::reconfigureItems({u"x"_s}), {}, true},
    };
    for (const auto& entry : cases) {
        load(6, {3});
        // Row 3's control takes focus, marking that row as the one being edited.
        table.focus = cell(3)->control;  // row 3 is being edited
        const int adviceBefore = controller.adviceRequests;
        controller.refreshContent(entry.mode);
        EXPECT_EQ(controller.filledIdentifiers(), entry.refilled) << entry.name;
        EXPECT_EQ(controller.adviceRequests > adviceBefore, entry.adviceRenewed) << entry.name;
        // `table.reloads` is zeroed at the end of each pass, so every case's count starts fresh.
        EXPECT_EQ(table.reloads, 1) << entry.name;
        // The edited control keeps focus whichever mode ran.
        EXPECT_EQ(table.focus, cell(3)->control) << entry.name;
        // No row may be filled twice in one refresh.
        for (const auto& filling : controller.filled) {
            EXPECT_EQ(filling.second, 1) << entry.name;
        }
        EXPECT_EQ(controller.isResettingContent, 0) << entry.name;
        table.reloads = 0;
    }
}

TEST_F(TableController, ReloadEndsTheEditAndRebuildsEverything) {
    load(3, {1});
    table.focus = cell(1)->control;
    // A fourth row is added before the reload, so the rebuilt table must show 4 rows and the new
    // advice item.
    controller.items.push_back(row(u"r3"_s));
    controller.advice = {AdviceItem::make(AdviceItemStyle::critical, u"Read only"_s)};
    controller.refreshContent(Mode::reloadContent());
    EXPECT_EQ(table.focusTakenAway, 2);
    EXPECT_EQ(table.numberOfRows(), 4);
    EXPECT_EQ(advice.items().size(), 1u);
    for (const auto& filling : controller.filled) {
        EXPECT_EQ(filling.second, 1);
    }

    // The focus-taken count stays at 2 across this second reload.
    controller.reloadContent(true);
    EXPECT_EQ(table.focusTakenAway, 2);
}

TEST_F(TableController, RowsSharingAnIdentifierAreRefilledOrSkippedTogether) {
    // Two rows share "same", and the last row has no identifier. `filledIdentifiers` lists that
    // last row as "-".
    controller.items = {row(u"same"_s), row(u"other"_s), row(u"same"_s),
                        makeTableItem(CellViewIdentifier::textView, 20.0, std::nullopt)};
    controller.reloadContent(false);
    controller.filled.clear();
    controller.refreshContent(Mode::reconfigureItems({u"same"_s}));
    // Naming "same" once refills both rows that carry it.
    EXPECT_EQ(controller.filledIdentifiers(), (QStringList{u"same"_s, u"same"_s}));
    controller.filled.clear();
    controller.refreshContent(Mode::reconfigureAllItemsExcept({u"same"_s}));
    // A row without identifier is always refilled.
    EXPECT_EQ(controller.filledIdentifiers(), (QStringList{u"other"_s, u"-"_s}));
}

TEST_F(TableController, RowsWithoutViewsAreNotMade) {
    // The fake table gives views only to rows 0 and 1, so rows 2 and 3 are neither made nor
    // refilled.
    table.rowsWithViews = 2;
    load(4);
    controller.refreshContent(Mode::reconfigureAllItems());
    EXPECT_EQ(controller.filledIdentifiers(), (QStringList{u"r0"_s, u"r1"_s}));
}

TEST_F(TableController, TabWalksTheEditableRowsWithWrapAround) {
    // Editable rows 1, 4 and 6 form the tab cycle. Forward from 6 wraps to 1, and backward from 1
    // wraps to 6.
    load(8, {1, 4, 6});
    const struct {
        int from;
        bool backwards;
        int to;
    } cases[] = {{6, false, 1}, {1, true, 6}, {1, false, 4}, {4, false, 6}, {4, true, 1}};
    for (const auto& entry : cases) {
        QWidget* next = controller.nextDynamicKeyView(cell(entry.from)->control, entry.backwards);
        EXPECT_EQ(next, cell(entry.to)->control)
            << entry.from << (entry.backwards ? " back" : " forward");
    }
}

TEST_F(TableController, TabFindsNothingWithASingleControlOrOutsideTheTable) {
    load(5, {2});
    // With row 2 the only editable row, there is no other control to move to in either direction.
    EXPECT_EQ(controller.nextDynamicKeyView(cell(2)->control, false), nullptr);
    EXPECT_EQ(controller.nextDynamicKeyView(cell(2)->control, true), nullptr);
    QWidget stranger;
    // A widget outside the table is not part of any row, so no next view is found.
    EXPECT_EQ(controller.nextDynamicKeyView(&stranger, false), nullptr);
}

TEST_F(TableController, TabSkipsRowsWithoutViews) {
    // Rows 0 to 4 have views, so editable row 6 has none. Tab forward from 3 therefore wraps back
    // to 1.
    table.rowsWithViews = 5;
    load(8, {1, 3, 6});
    EXPECT_EQ(controller.nextDynamicKeyView(cell(3)->control, false), cell(1)->control);
}

TEST_F(TableController, RevealScrollsOnlyRowsOutOfSight) {
    load(20, {2, 15});
    // Row 2 lies within the visible range that starts at 0, and row 15 lies outside it. Only row
    // 15 asks the table to scroll.
    table.visibleRows = {0, 10};
    controller.revealDynamicKeyView(cell(2)->control);
    EXPECT_TRUE(table.scrolledTo.empty());
    controller.revealDynamicKeyView(cell(15)->control);
    EXPECT_EQ(table.scrolledTo, std::vector<int>{15});
}

TEST(TableControllerSetUp, AMissingTableIsLogged) {
    SampleTableController controller;
    LogCapture log;
    // No table was set, so `viewDidLoad` logs the missing outlet. A later reload must still leave
    // the resetting counter at 0.
    controller.viewDidLoad();
    EXPECT_TRUE(log.contains("> viewDidLoad() [#"));
    EXPECT_TRUE(log.contains("] Unconnected tableView outlet\n"));
    controller.reloadContent(false);
    EXPECT_EQ(controller.isResettingContent, 0);
}

TEST(TableControllerSetUp, TheTableReferenceIsWeak) {
    SampleTableController controller;
    {
        FakeTableView table;
        // The controller does not keep the table alive: once the table is destroyed, `tableView()`
        // returns null.
        controller.setTableView(&table);
        EXPECT_EQ(controller.tableView(), &table);
    }
    EXPECT_EQ(controller.tableView(), nullptr);
}

}  // namespace
