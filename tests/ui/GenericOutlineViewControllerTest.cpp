/*
 * Tests the outline controller's item reuse, its data-source answers, the outline cell, and a
 * shown outline view with its item model. Trees are built through reusableItem, which returns the
 * same object for an identifier kept by the previous discardStaleItems, and discardStaleItems then
 * drops every identifier not asked for since; stable objects let expansion and cell widgets
 * survive rebuilds. The widget fixture links view and controller both ways, attaches a model
 * tester, registers two cell kinds and shows the view.
 */
#include "support/LogCapture.h"
#include "ui/GenericOutlineView.h"
#include "ui/GenericOutlineViewCell.h"
#include "ui/GenericOutlineViewController.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

using namespace Qt::Literals::StringLiterals;

// An outline screen that builds its tree from a list of nodes, each listing
// the identifiers of its children.
class SampleOutline : public GenericOutlineViewController,
                      public OutlineViewCellDynamicConfigurator {
public:
    // A node to build: the identifiers of its children are looked up among the nodes given to
    // build.
    struct Node {
        QString identifier;
        QStringList children;
        bool selectable = false;
    };
    std::vector<Node> topLevel;
    std::vector<std::pair<int, QString>> selections;
    int configured = 0;

    // Identifiers not among the nodes become leaves; items with children use the node kind and
    // others the generic kind, titled with the upper-cased identifier. Stale items are discarded
    // only after the whole tree is made, so every identifier of this build survives, and the view
    // reloads only once it is attached.
    void build(const std::vector<Node>& nodes, const QStringList& topIdentifiers) {
        QHash<QString, Node> byIdentifier;
        for (const Node& node : nodes) byIdentifier.insert(node.identifier, node);
        // A std::function rather than a plain lambda, so make can call itself for the children.
        std::function<GenericOutlineItemPtr(const QString&)> make = [&](const QString& identifier) {
            const Node node = byIdentifier.value(identifier, Node{identifier, {}, false});
            const bool expandable = !node.children.isEmpty();
            auto item = reusableItem(
                expandable ? CellViewIdentifier::outlineNode : CellViewIdentifier::outlineGeneric,
                expandable, std::nullopt, identifier, QVariant(), identifier.toUpper(),
                std::nullopt);
            // Only switches selection on; reusableItem leaves an existing item's setting as it
            // was.
            if (node.selectable) item->selectionEnabled = true;
            for (const QString& child : node.children) item->children.push_back(make(child));
            return item;
        };
        contentArray.clear();
        for (const QString& identifier : topIdentifiers) contentArray.push_back(make(identifier));
        discardStaleItems();
        if (outlineView()) outlineView()->reloadData();
    }
    void outlineViewDidSelectRow(OutlineView*, int row, GenericOutlineItem& item) override {
        selections.emplace_back(row, item.itemIdentifier());
    }
    void configureCell(GenericOutlineViewCell*, const GenericOutlineItem&) override {
        ++configured;
    }
    // Whether the screen reports its cells as still current.
    bool cellsStayCurrent = false;
    // Lets tests choose whether a reload may skip refilling cells that still show their item.
    bool cellShowsItem(const GenericOutlineViewCell&, const GenericOutlineItem&) const override {
        return cellsStayCurrent;
    }
};

TEST(OutlineItems, ItemsAreReusedByIdentifierAndStaleOnesDropped) {
    SampleOutline outline;
    auto a = outline.reusableItem(CellViewIdentifier::outlineNode, true, 30.0, u"a"_s, 1, u"A"_s,
                                  QImage(4, 4, QImage::Format_ARGB32));
    a->selectionEnabled = true;
    a->children.push_back(outline.reusableItem(CellViewIdentifier::outlineGeneric, false, {},
                                               u"b"_s, {}, u"B"_s, {}));
    outline.discardStaleItems();

    auto again = outline.reusableItem(CellViewIdentifier::outlineOption, false, std::nullopt,
                                      u"a"_s, 2, u"A2"_s, std::nullopt);
    auto c =
        outline.reusableItem(CellViewIdentifier::outlineGeneric, false, {}, u"c"_s, {}, u"C"_s, {});
    // Asking again for "a" returns the same object but rebuilds kind, leafness, height, context,
    // title, image and children from the new arguments; only selectionEnabled carries over.
    EXPECT_EQ(again.get(), a.get());
    EXPECT_TRUE(again->children.empty());
    EXPECT_TRUE(again->isLeaf);
    EXPECT_EQ(again->cellViewIdentifier, CellViewIdentifier::outlineOption);
    EXPECT_EQ(again->height, std::nullopt);
    EXPECT_EQ(again->context, 2);
    EXPECT_EQ(again->title, u"A2"_s);
    EXPECT_EQ(again->image, std::nullopt);
    // Selectability is the builder's to set again.
    EXPECT_TRUE(again->selectionEnabled);
    EXPECT_FALSE(c->selectionEnabled);
    // Identifiers asked for since the last discard; the next discard keeps just these, dropping
    // "b", and empties the list.
    EXPECT_EQ(outline.reusedItemIdentifiers, (QStringList{u"a"_s, u"c"_s}));

    outline.discardStaleItems();
    QStringList kept = outline.reusableItemsByIdentifier.keys();
    kept.sort();
    EXPECT_EQ(kept, (QStringList{u"a"_s, u"c"_s}));
    EXPECT_TRUE(outline.reusedItemIdentifiers.isEmpty());
}

TEST(OutlineItems, TheDataSourceAnswersFromTheItems) {
    SampleOutline outline;
    auto leaf = outline.reusableItem(CellViewIdentifier::outlineButton, false, std::nullopt,
                                     u"leaf"_s, {}, u"Leaf"_s, {});
    for (int index = 0; index < 3; ++index) {
        leaf->children.push_back(outline.reusableItem(CellViewIdentifier::outlineGeneric, false, {},
                                                      u"c%1"_s.arg(index), {}, {}, {}));
    }
    auto option = outline.reusableItem(CellViewIdentifier::outlineOption, true, std::nullopt,
                                       u"o"_s, {}, u"O"_s, {});
    auto fixed =
        outline.reusableItem(CellViewIdentifier::outlineNode, true, 30.0, u"n"_s, {}, u"N"_s, {});
    outline.contentArray = {leaf, option, fixed};
    EXPECT_EQ(outline.numberOfChildren(nullptr), 3);
    // leaf was made not expandable, so its three children are not counted.
    EXPECT_EQ(outline.numberOfChildren(leaf.get()), 0);
    EXPECT_FALSE(outline.isItemExpandable(leaf.get()));
    EXPECT_TRUE(outline.isItemExpandable(option.get()));
    EXPECT_EQ(outline.child(1, nullptr), option);
    // Rows without a fixed height get their kind's default, such as 41 for a button row and 18 for
    // an option row; a set height like 30 wins.
    EXPECT_EQ(outline.heightOfRow(leaf.get()), 41);
    EXPECT_EQ(outline.heightOfRow(option.get()), 18);
    EXPECT_EQ(outline.heightOfRow(fixed.get()), 30);
    // option never had selectionEnabled set, so it cannot be selected.
    EXPECT_FALSE(outline.shouldSelectItem(option.get()));

    LogCapture log;
    // A null item gets a fallback height of 24, is not selectable and gets no view, and each case
    // is logged with its function name.
    EXPECT_EQ(outline.heightOfRow(nullptr), 24);
    EXPECT_FALSE(outline.shouldSelectItem(nullptr));
    EXPECT_EQ(outline.viewForItem(nullptr, std::nullopt), nullptr);
    EXPECT_TRUE(log.contains("> outlineView(_:heightOfRowByItem:) [#"));
    EXPECT_TRUE(log.contains("> outlineView(_:shouldSelectItem:) [#"));
    EXPECT_TRUE(log.contains("] Unsupported item class\n"));
    EXPECT_TRUE(log.contains("> outlineView(_:viewFor:item:) [#"));
    EXPECT_TRUE(log.contains("] Invalid item class\n"));
}

TEST(OutlineItems, AMissingOutlineIsLogged) {
    SampleOutline outline;
    LogCapture log;
    outline.viewDidLoad();
    EXPECT_TRUE(log.contains("> viewDidLoad() [#"));
    EXPECT_TRUE(log.contains("] No outlineView outlet\n"));
}

// A second fill clears the image left by the first instead of keeping it, and title and accessible
// name follow the new item; each fill calls the configurator once.
TEST(OutlineCells, EveryFillingSetsTitleAndImageAfresh) {
    SampleOutline outline;
    GenericOutlineViewCell cell(GenericOutlineViewCell::Parts::imageAndText);
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    GenericOutlineItem withImage(CellViewIdentifier::outlineGeneric, false, std::nullopt, u"a"_s,
                                 {}, u"Anna"_s, picture);
    GenericOutlineItem without(CellViewIdentifier::outlineGeneric, false, std::nullopt, u"b"_s, {},
                               u"Ben"_s, std::nullopt);
    cell.configure(&outline, withImage);
    EXPECT_FALSE(cell.shownImage().isNull());
    cell.configure(&outline, without);
    EXPECT_TRUE(cell.shownImage().isNull());
    EXPECT_TRUE(cell.imageView->pixmap().isNull());
    EXPECT_EQ(cell.textField->text(), u"Ben"_s);
    EXPECT_EQ(cell.accessibleName(), u"Ben"_s);
    EXPECT_EQ(outline.configured, 2);
}

// A shown outline over the sample screen.
class OutlineWidget : public ::testing::Test {
protected:
    // The controller gets its view and the view its controller before the model tester attaches;
    // cell kinds are registered before viewDidLoad.
    void SetUp() override {
        outline.setOutlineView(&view);
        view.setController(&outline);
        // Fatal mode aborts on the first broken model rule, so every reload below is also checked
        // against the item model contract.
        tester = std::make_unique<QAbstractItemModelTester>(
            view.outlineModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        outline.registerCellViews(
            {CellViewIdentifier::outlineNode, CellViewIdentifier::outlineGeneric});
        outline.viewDidLoad();
        view.resize(300, 400);
        view.show();
    }
    // Gives nullptr for an identifier the last discard dropped.
    GenericOutlineItem* item(const QString& identifier) {
        return outline.reusableItemsByIdentifier.value(identifier).get();
    }

    GenericOutlineView view;
    SampleOutline outline;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Only caregivers and children have children, and only anna is selectable; with both expanded the
// rows are caregivers, mum, dad, children, anna and ben, putting anna at row 4.
const std::vector<SampleOutline::Node> family = {
    {u"caregivers"_s, {u"mum"_s, u"dad"_s}},
    {u"children"_s, {u"anna"_s, u"ben"_s}},
    {u"anna"_s, {}, true},
};

TEST_F(OutlineWidget, AnExpandedNodeSurvivesARebuild) {
    outline.build(family, {u"caregivers"_s, u"children"_s});
    outline.awakeFromNib();
    EXPECT_TRUE(view.isItemExpanded(item(u"caregivers"_s)));
    view.collapse(view.outlineModel()->indexForItem(item(u"caregivers"_s)));

    GenericOutlineItem* children = item(u"children"_s);
    outline.build(family, {u"caregivers"_s, u"children"_s});
    // Expansion is kept per item object: children comes back as the same object and stays
    // expanded, while caregivers stays collapsed.
    EXPECT_EQ(item(u"children"_s), children);
    EXPECT_TRUE(view.isItemExpanded(children));
    EXPECT_FALSE(view.isItemExpanded(item(u"caregivers"_s)));

    // Missing from one build: made anew in the next, collapsed.
    outline.build(family, {u"caregivers"_s});
    // children was dropped by the previous build, so this one makes a new object, which starts
    // collapsed.
    outline.build(family, {u"caregivers"_s, u"children"_s});
    EXPECT_NE(item(u"children"_s), nullptr);
    EXPECT_FALSE(view.isItemExpanded(item(u"children"_s)));
}

TEST_F(OutlineWidget, ARebuildReusesCellsAndResetsOnlyForANewShape) {
    outline.build(family, {u"caregivers"_s, u"children"_s});
    outline.awakeFromNib();
    const auto cells = [this] {
        QSet<QObject*> shown;
        for (auto* cell : view.viewport()->findChildren<GenericOutlineViewCell*>()) {
            shown.insert(cell);
        }
        return shown;
    };
    const QSet<QObject*> before = cells();
    // One cell per row of the fully expanded tree.
    ASSERT_EQ(before.size(), 6);
    // The same tree again: no reset, the same cells filled anew.
    int resets = 0;
    QObject::connect(view.outlineModel(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    outline.build(family, {u"caregivers"_s, u"children"_s});
    item(u"ben"_s)->title = u"Benjamin"_s;
    view.reloadData();
    // Deferred deletes are flushed so any cell the reload dropped would be gone before the
    // comparison.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The same tree gives no model reset, and the same six cells are filled again with the new
    // title.
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(cells(), before);
    const QModelIndex ben = view.outlineModel()->indexForItem(item(u"ben"_s));
    EXPECT_EQ(qobject_cast<GenericOutlineViewCell*>(view.indexWidget(ben))->textField->text(),
              u"Benjamin"_s);
    EXPECT_EQ(view.outlineModel()->data(ben, Qt::AccessibleTextRole), u"Benjamin"_s);
    // A smaller tree: the cells no row took go.
    outline.build(family, {u"caregivers"_s});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A smaller tree resets the model once and leaves cells for caregivers, mum and dad only,
    // refilled for their rows and visible.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(cells().size(), 3);
    const QModelIndex mum = view.outlineModel()->indexForItem(item(u"mum"_s));
    auto* cell = qobject_cast<GenericOutlineViewCell*>(view.indexWidget(mum));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textField->text(), u"MUM"_s);
    EXPECT_TRUE(cell->isVisible());
}

// With cells reported current, rebuilding the same tree fills nothing and announces nothing; a
// changed title refills and announces only that row.
TEST_F(OutlineWidget, ASameTreeReloadFillsAndAnnouncesOnlyTheRowsThatChanged) {
    outline.cellsStayCurrent = true;
    outline.build(family, {u"caregivers"_s, u"children"_s});
    outline.awakeFromNib();
    std::vector<std::pair<QModelIndex, QModelIndex>> announced;
    QObject::connect(view.outlineModel(), &QAbstractItemModel::dataChanged,
                     [&announced](const QModelIndex& from, const QModelIndex& to) {
                         announced.emplace_back(from, to);
                     });
    outline.configured = 0;
    outline.build(family, {u"caregivers"_s, u"children"_s});
    EXPECT_EQ(outline.configured, 0);
    EXPECT_TRUE(announced.empty());

    item(u"ben"_s)->title = u"Benjamin"_s;
    view.reloadData();
    const QModelIndex ben = view.outlineModel()->indexForItem(item(u"ben"_s));
    EXPECT_EQ(outline.configured, 1);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], std::make_pair(ben, ben));
    auto* cell = qobject_cast<GenericOutlineViewCell*>(view.indexWidget(ben));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textField->text(), u"Benjamin"_s);
    EXPECT_EQ(cell->accessibleName(), u"Benjamin"_s);

    // A selectable row that becomes plain is announced; a screen whose cells
    // are out of date gets every cell filled again.
    announced.clear();
    // Once cells are reported out of date every row is filled again, but only anna is announced:
    // her flags changed, while ben's new title was already shown.
    item(u"anna"_s)->selectionEnabled = false;
    outline.cellsStayCurrent = false;
    outline.configured = 0;
    view.reloadData();
    EXPECT_EQ(outline.configured, 6);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].first, view.outlineModel()->indexForItem(item(u"anna"_s)));
    EXPECT_FALSE(view.outlineModel()->flags(announced[0].first) & Qt::ItemIsSelectable);
}

// The cell carries the outline's column identifier, and the model reports the cell's title as
// accessible text.
TEST_F(OutlineWidget, RowsShowTheirCellsAtTheirHeights) {
    outline.build(family, {u"caregivers"_s, u"children"_s});
    outline.awakeFromNib();
    const QModelIndex anna = view.outlineModel()->indexForItem(item(u"anna"_s));
    auto* cell = qobject_cast<GenericOutlineViewCell*>(view.indexWidget(anna));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textField->text(), u"ANNA"_s);
    EXPECT_EQ(cell->columnIdentifier, u"Outline"_s);
    EXPECT_EQ(view.visualRect(anna).height(), 17);
    EXPECT_EQ(view.outlineModel()->data(anna, Qt::AccessibleTextRole), u"ANNA"_s);
}

TEST_F(OutlineWidget, OnlySelectableRowsAreSelectedAndReported) {
    outline.build(family, {u"caregivers"_s, u"children"_s});
    outline.awakeFromNib();
    const QModelIndex mum = view.outlineModel()->indexForItem(item(u"mum"_s));
    const QModelIndex anna = view.outlineModel()->indexForItem(item(u"anna"_s));

    // mum is not selectable, so clicking it selects nothing and reports nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(mum).center());
    EXPECT_EQ(view.selectedRow(), -1);
    EXPECT_TRUE(outline.selections.empty());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(anna).center());
    ASSERT_EQ(outline.selections.size(), 1u);
    EXPECT_EQ(outline.selections[0], std::make_pair(4, u"anna"_s));
    EXPECT_EQ(view.itemAtRow(4), item(u"anna"_s));

    // Clearing the selection reports nothing further.
    view.clearSelection();
    EXPECT_EQ(outline.selections.size(), 1u);
}

TEST_F(OutlineWidget, AnItemRepeatedInsideItselfIsShownOnce) {
    // "loop" lists itself as its own child: the builder's mistake must not
    // make the outline endless.
    outline.build({{u"loop"_s, {u"child"_s}}}, {u"loop"_s});
    // loop now lists child and itself, yet the model gives loop one row and that row none, so the
    // repetition does not go on without end.
    item(u"loop"_s)->children.push_back(outline.reusableItemsByIdentifier.value(u"loop"_s));
    outline.awakeFromNib();
    GenericOutlineItemModel* model = view.outlineModel();
    const QModelIndex loop = model->indexForItem(item(u"loop"_s));
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->rowCount(loop), 1);
    EXPECT_EQ(model->rowCount(model->index(0, 0, loop)), 0);
    item(u"loop"_s)->children.clear();  // breaks the cycle the builder made
}

// outlineButton was not registered, so the row logs that it has no cell view and gets no widget.
TEST_F(OutlineWidget, AKindWithoutCellsLeavesItsRowEmpty) {
    auto odd = outline.reusableItem(CellViewIdentifier::outlineButton, false, std::nullopt,
                                    u"odd"_s, {}, u"Odd"_s, {});
    outline.contentArray = {odd};
    outline.discardStaleItems();
    LogCapture log;
    view.reloadData();
    EXPECT_TRUE(log.contains("] No cellView\n"));
    EXPECT_EQ(view.indexWidget(view.outlineModel()->indexForItem(odd.get())), nullptr);
}

}  // namespace
