/*
 * Runs the controller against a real `GenericTableView` shown in a window, so focus, mouse clicks,
 * layout and deferred deletion behave as on screen. The fixture's `load` attaches a controller and
 * fills six editable 40-high rows. It then shows the window and waits until it is active, because
 * the focus and typing steps need an active window. The cases cover edits surviving a refresh, row
 * selection, accessible names, dropping views for rows far from sight, column layout under a
 * header, and which cell kinds are reused across reloads.
 */
#include "TableFixtures.h"

#include "ui/DetailsTableViewController.h"
#include "ui/GenericTableView.h"
#include "ui/PlainTableViewCells.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace Qt::Literals::StringLiterals;

// A list that lets the user select its even rows.
class SelectingController : public SampleTableController {
public:
    // Only even rows, such as 0, 2 and 4, may be selected.
    bool shouldSelectRow(int row) override { return row % 2 == 0; }
};

// A shown window with a real table of six rows over the given controller.
class TableWidget : public ::testing::Test {
protected:
    // Nibs are registered for both kinds the cases use, before any controller registers its cell
    // views.
    void SetUp() override {
        cellnibs::registerNib(rawValue(CellViewIdentifier::textView), recordingNib());
        cellnibs::registerNib(rawValue(CellViewIdentifier::timeline), recordingNib());
        table = new GenericTableView(&window);
        (new QVBoxLayout(&window))->addWidget(table);
        window.resize(300, 400);
    }
    void TearDown() override { cellnibs::reset(); }

    void load(SampleTableController& controller, CellViewIdentifier kind) {
        controller.setTableView(table);
        controller.viewDidLoad();
        controller.registerCellViews({kind});
        for (int row = 0; row < 6; ++row) {
            controller.items.push_back(
                makeTableItem(kind, 40.0, u"r%1"_s.arg(row), QVariant(true)));
        }
        controller.reloadContent(false);
        window.show();
        QApplication::setActiveWindow(&window);
        // Typing and focus checks below depend on the window being active, so the run stops here
        // if it never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    RecordingCell* cell(int row) {
        // `static_cast` assumes the row's view exists and is a `RecordingCell`. A null view stays
        // null.
        return static_cast<RecordingCell*>(table->existingView(row, 0));
    }

    QWidget window;
    GenericTableView* table = nullptr;
};

TEST_F(TableWidget, RefreshingAllRowsLeavesTheEditedRowAlone) {
    SampleTableController controller;
    load(controller, CellViewIdentifier::textView);
    cell(3)->control->setFocus(Qt::MouseFocusReason);
    // Puts row 3 into editing with typed text that a refill would overwrite.
    QTest::keyClicks(cell(3)->control, u"Dentist"_s);

    controller.refreshContent(GenericTableViewController::RefreshMode::reconfigureAllItems());
    for (int row = 0; row < 6; ++row) {
        // Every row was filled once at load. The refresh adds a second fill to all rows except the
        // edited row 3.
        EXPECT_EQ(cell(row)->fillings, row == 3 ? 1 : 2) << row;
    }
    EXPECT_TRUE(cell(3)->control->hasFocus());
    EXPECT_EQ(cell(3)->control->toPlainText(), u"Dentist"_s);

    // A reload ends the edit.
    controller.reloadContent(false);
    // `reloadContent` rebuilds every row, so no widget keeps focus.
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(TableWidget, AListThatSelectsRowsHighlightsThem) {
    SelectingController controller;
    load(controller, CellViewIdentifier::textView);
    QSignalSpy changes(table, &GenericTableView::selectionDidChange);

    // The click goes to the row widget that hosts the cell, the cell view's parent.
    QTest::mouseClick(table->existingView(2, 0)->parentWidget(), Qt::LeftButton);
    EXPECT_EQ(table->selectedRow(), 2);
    EXPECT_TRUE(cell(2)->isEmphasized());
    // Row 1 is odd, so the click is refused and row 2 stays selected. Only the first click emits
    // `selectionDidChange`.
    QTest::mouseClick(table->existingView(1, 0)->parentWidget(), Qt::LeftButton);
    EXPECT_EQ(table->selectedRow(), 2);
    EXPECT_FALSE(cell(1)->isEmphasized());
    EXPECT_EQ(changes.count(), 1);

    // The selection outlives a reload of the same rows.
    controller.reloadContent(true);
    // A reload that keeps its content leaves the selection on row 2 and row 2 still emphasized.
    EXPECT_EQ(table->selectedRow(), 2);
    EXPECT_TRUE(cell(2)->isEmphasized());
}

TEST_F(TableWidget, TheTableAndItsRowsAreNamedForAssistiveTechnology) {
    SampleTableController controller;
    load(controller, CellViewIdentifier::textView);
    EXPECT_EQ(table->accessibleName(), u"Table"_s);
    // Row names count from 1, so row index 2 is announced as "Row 3".
    EXPECT_EQ(table->existingView(2, 0)->parentWidget()->accessibleName(), u"Row 3"_s);
    EXPECT_EQ(cell(2)->control->accessibleName(), u"Text"_s);
}

TEST_F(TableWidget, RowsFarOutOfSightHaveNoViews) {
    SampleTableController controller;
    // Rows more than 200 pixels beyond the visible area get no view.
    table->setRowViewMargin(200);
    for (int row = 0; row < 200; ++row) {
        controller.items.push_back(
            makeTableItem(CellViewIdentifier::textView, 40.0, u"r%1"_s.arg(row), QVariant(true)));
    }
    load(controller, CellViewIdentifier::textView);
    EXPECT_NE(cell(10), nullptr);
    EXPECT_EQ(cell(150), nullptr);
    // `load` appends six more rows to the 200 added here, and 206 rows at 40 each give 8240.
    EXPECT_EQ(table->fittingHeight(), 206 * 40);

    cell(1)->control->setFocus(Qt::OtherFocusReason);
    table->scrollRowToVisible(150);
    ASSERT_NE(cell(150), nullptr);
    // First visible row plus visible count minus 1 is the last visible row, so row 150 ends at the
    // bottom edge.
    EXPECT_EQ(table->rowsInVisibleRect().first + table->rowsInVisibleRect().second - 1, 150);
    EXPECT_EQ(cell(10), nullptr);
    // The row being edited keeps its view.
    ASSERT_NE(cell(1), nullptr);
    EXPECT_TRUE(cell(1)->control->hasFocus());
    // Tab reaches the nearest row that has a view.
    int nearest = 2;
    while (!cell(nearest)) ++nearest;
    // All rows near row 1 lost their views, so the nearest row that still has one is over 100 rows
    // away. Tab goes straight to that row.
    EXPECT_GT(nearest, 100);
    EXPECT_EQ(controller.nextDynamicKeyView(cell(1)->control, false), cell(nearest)->control);
}

// A record list of people: a fixed-width name column and a stretching note
// column, both of value cells.
class PeopleList : public RecordTableViewController {
public:
    // Two rows, each carrying the display name in its context.
    std::vector<GenericTableItemPtr> newTableItems() override {
        return {makeTableItem(CellViewIdentifier::value, 24.0, u"anna"_s, u"Anna"_s),
                makeTableItem(CellViewIdentifier::value, 24.0, u"ben"_s, u"Ben"_s)};
    }
    std::optional<QString> cellViewIdentifier(const QString&) const override {
        return rawValue(CellViewIdentifier::value);
    }
    void configureCellView(GenericTableViewCell* cell, const GenericTableItem& item) override {
        auto* value = static_cast<ValueTableViewCell*>(cell);
        // The Name column shows the item's context and every other column shows a dash.
        value->valueTextField->setText(cell->columnIdentifier == u"Name"_s ? item.context.toString()
                                                                           : u"–"_s);
    }
};

TEST_F(TableWidget, RecordListsLayTheirColumnsOutUnderAHeader) {
    // The Note column is given width 0, so it stretches to take the viewport width left after
    // Name's 120.
    table->setColumns({{u"Name"_s, 120, u"Name"_s}, {u"Note"_s, 0, u"Note"_s}});
    PeopleList people;
    people.setTableView(table);
    people.viewDidLoad();
    people.registerCellViews({CellViewIdentifier::value});
    people.reloadContent(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* name = qobject_cast<ValueTableViewCell*>(table->existingView(1, 0));
    auto* note = qobject_cast<ValueTableViewCell*>(table->existingView(1, 1));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(name->valueTextField->text(), u"Ben"_s);
    EXPECT_EQ(name->width(), 120);
    EXPECT_EQ(note->x(), 120);
    EXPECT_EQ(note->width(), table->scrollArea()->viewport()->width() - 120);
    // One visible header label must carry the accessible name "Note".
    const QList<QLabel*> titles = table->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](QLabel* title) {
        return title->isVisible() && title->accessibleName() == u"Note"_s;
    }));
}

TEST_F(TableWidget, OnlyTimelineCellsAreReused) {
    SampleTableController timeline;
    load(timeline, CellViewIdentifier::timeline);
    std::vector<QWidget*> before;
    // The pointers are only compared, never dereferenced, after the reload.
    for (int row = 0; row < 6; ++row) before.push_back(cell(row));
    timeline.reloadContent(false);
    for (int row = 0; row < 6; ++row) {
        // Each timeline cell after the reload is one of the six widgets from before, possibly for
        // another row.
        EXPECT_NE(std::find(before.begin(), before.end(), cell(row)), before.end()) << row;
    }
}

TEST_F(TableWidget, OtherCellsAreFreshForEveryReload) {
    SampleTableController editor;
    load(editor, CellViewIdentifier::textView);
    QPointer<QWidget> first = cell(0);
    // A text-view reload replaces every cell widget.
    editor.reloadContent(false);
    EXPECT_NE(cell(0), first.data());
    // The replaced cell is removed by deferred deletion, so the `QPointer` clears only after the
    // pending delete events are processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

}  // namespace
