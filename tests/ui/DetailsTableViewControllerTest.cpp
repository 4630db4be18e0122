/*
 * Tests where the details controller places new windows and how it sizes its view to rows and
 * advice, plus how the record controller picks cell views by column. Placement is checked as
 * arithmetic on rectangles and against real widgets on the primary screen. SampleDetails loads in
 * the order the controller needs: view, cell registration, viewDidLoad, then content and height.
 */
#include "TableFixtures.h"

#include "support/LogCapture.h"
#include "ui/CellNibs.h"
#include "ui/DetailsTableViewController.h"
#include "ui/PlainTableViewCells.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace {

using namespace Qt::Literals::StringLiterals;

// Places are tried 80 points in from the frame's left, then 400 further on, as 1440 + 80 = 1520 on
// the second screen shows: a window open at 80 blocks only the first place, 480 being exactly 400
// away, while one at 100 blocks both, so 880 is used. A later place must have room in the frame;
// the first is taken without that test.
TEST(FreeWindowOrigin, NewDetailsWindowsStepRightUntilOneIsFree) {
    const QRect screen(0, 0, 1000, 800);
    const QRect secondScreen(1440, 0, 1920, 1080);
    const struct {
        const char* name;
        QRect frame;
        QList<QPoint> open;
        int width;
        std::optional<int> expected;
    } cases[] = {
        {"nothing open", screen, {}, 400, 80},
        {"on a second screen", secondScreen, {}, 400, 1520},
        {"exactly 400 away is free", screen, {{80, 50}}, 400, 480},
        {"380 away is taken", QRect(0, 0, 1600, 800), {{100, 50}}, 400, 880},
        {"both places taken", screen, {{80, 0}, {480, 0}}, 400, std::nullopt},
        {"the second place must fit", screen, {{80, 0}}, 500, std::nullopt},
        {"the first place needs no room test", QRect(0, 0, 300, 800), {}, 400, 80},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(
            DetailsTableViewController::freeWindowOriginX(entry.frame, entry.open, entry.width),
            entry.expected)
            << entry.name;
    }
    // Centred below the frame's top: 25 + (775 - 300) / 2 = 262.5, kept as 262.
    EXPECT_EQ(DetailsTableViewController::centeredWindowOriginY(QRect(0, 25, 1000, 775), 300), 262);
}

// A details screen with rows of fixed heights.
class SampleDetails : public DetailsTableViewController, public TableViewCellDynamicConfigurator {
public:
    std::vector<GenericTableItemPtr> items;
    std::vector<AdviceItem> advice;
    std::vector<GenericTableItemPtr> newTableItems() override { return items; }
    std::vector<AdviceItem> newAdviceItems() override { return advice; }
    void configureCell(GenericTableViewCell*, const GenericTableItem&) override {}

    // Registration must come before viewDidLoad and the rows must exist before the height is
    // adjusted; each height becomes one value row of that fixed height.
    void load(const std::vector<int>& heights) {
        loadView();
        registerCellViews({CellViewIdentifier::value});
        viewDidLoad();
        items.clear();
        for (int height : heights) {
            items.push_back(makeTableItem(CellViewIdentifier::value, double(height), u"v"_s));
        }
        reloadContent(false);
        adjustViewHeight();
    }
};

TEST(DetailsController, TheViewIsBuiltToTheContentWidth) {
    SampleDetails details;
    details.load({30});
    ASSERT_NE(details.view(), nullptr);
    EXPECT_EQ(details.view()->width(), 400);
    EXPECT_EQ(details.detailsTableView()->columns().front().identifier, u"Details"_s);
    EXPECT_EQ(details.detailsTableView()->width(), 400);
    EXPECT_NE(details.adviceView(), nullptr);
    EXPECT_EQ(details.tableView(), details.detailsTableView());
}

// Three rows of 100 give 300 plus 4 between rows, 20 of insets and 30, so 354; twelve rows would
// need 1272 and are cut to 800, and one row's 150 is raised to 200.
TEST(DetailsController, TheHeightFitsTheRowsWithinItsBounds) {
    const struct {
        const char* name;
        std::vector<int> heights;
        int expected;
    } cases[] = {
        // rows + 2 points between rows + 10 above and below + 30
        {"cut to the content height", std::vector<int>(12, 100), 800},
        {"rows and insets", {100, 100, 100}, 304 + 20 + 30},
        {"never below the table's minimum", {100}, 200},
    };
    for (const auto& entry : cases) {
        SampleDetails details;
        details.load(entry.heights);
        EXPECT_EQ(details.view()->height(), entry.expected) << entry.name;
    }
}

TEST(DetailsController, AdviceAddsToTheHeight) {
    SampleDetails details;
    details.advice = {AdviceItem::make(AdviceItemStyle::critical, u"Read only"_s)};
    details.load({100, 100, 100});
    // The advice view's size hint height is added to the 354 the same rows give without advice.
    EXPECT_EQ(details.view()->height(), 354 + details.advice.front().view->sizeHint().height());
}

// Runs on the real primary screen, where only visible details windows count: the plain widget at
// 480 never blocks a place, and hiding the window at 80 frees the first place.
TEST(DetailsController, OnlyVisibleDetailsWindowsOnTheScreenCount) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int left = screen->availableGeometry().x();
    SampleDetails shown;
    shown.load({30});
    SampleDetails hidden;
    hidden.load({30});
    QWidget other;
    shown.view()->move(left + 80, 0);
    shown.view()->show();
    other.move(left + 480, 0);
    other.show();
    const std::optional<int> x = DetailsTableViewController::freeWindowOriginX(screen, 300);
    // The guard mirrors the room test for the second place, so narrow screens skip this check.
    if (screen->availableGeometry().width() > 480 + 300 + 80) {
        EXPECT_EQ(x, left + 480);
    }
    shown.view()->hide();
    EXPECT_EQ(DetailsTableViewController::freeWindowOriginX(screen, 300), left + 80);
}

// A record list with a name column of value cells and a column without cells.
class SampleRecords : public RecordTableViewController {
public:
    std::vector<GenericTableItemPtr> items;
    std::vector<QString> filledColumns;
    std::vector<GenericTableItemPtr> newTableItems() override { return items; }
    std::optional<QString> cellViewIdentifier(const QString& column) const override {
        if (column == u"Name"_s) return rawValue(CellViewIdentifier::value);
        return std::nullopt;
    }
    void configureCellView(GenericTableViewCell* cell, const GenericTableItem&) override {
        filledColumns.push_back(cell->columnIdentifier.value_or(u"?"_s));
    }
};

TEST(RecordController, CellsAreChosenByColumn) {
    FakeTableView table;
    table.columns = {u"Name"_s, u"Extra"_s};
    SampleRecords records;
    records.setTableView(&table);
    records.viewDidLoad();
    records.registerCellViews({CellViewIdentifier::value});
    // The row's own kind does not matter.
    records.items = {makeTableItem(CellViewIdentifier::footnote, std::nullopt, u"a"_s),
                     makeTableItem(CellViewIdentifier::person, std::nullopt, u"b"_s)};
    LogCapture log;
    // Each row gets a value cell in the Name column whatever its own kind and nothing in Extra,
    // with one log line per row for the missing kind.
    records.reloadContent(false);
    EXPECT_NE(qobject_cast<ValueTableViewCell*>(table.existingView(1, 0)), nullptr);
    EXPECT_EQ(table.existingView(1, 1), nullptr);
    EXPECT_EQ(records.filledColumns, (std::vector<QString>{u"Name"_s, u"Name"_s}));
    const std::string text = log.text();
    size_t count = 0;
    for (size_t at = text.find("] No cellViewIdentifier\n"); at != std::string::npos;
         at = text.find("] No cellViewIdentifier\n", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(log.contains("> makeCellView(_:viewFor:tableColumn:) [#"));

    log.clear();
    // A row asked for without a column gets no view and logs the unknown column.
    EXPECT_EQ(records.viewForRow(0, std::nullopt), nullptr);
    EXPECT_TRUE(log.contains("] Unknown tableColumn\n"));
}

// A kind given for a column but never registered leaves the controller unable to build a cell,
// which it logs.
TEST(RecordController, AColumnKindWithoutCellsIsLogged) {
    FakeTableView table;
    table.columns = {u"Name"_s};
    SampleRecords records;
    records.setTableView(&table);
    records.viewDidLoad();
    records.items = {makeTableItem(CellViewIdentifier::value, std::nullopt, u"a"_s)};
    LogCapture log;
    records.reloadContent(false);  // nothing registered for the name column
    EXPECT_TRUE(log.contains("] Unable to make cell view\n"));
}

}  // namespace
