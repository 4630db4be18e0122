/*
 * Mirrors the controller's item tree as a Qt item model and shows it in a tree view whose rows
 * carry cell widgets made by the controller. The model reads the whole tree into nodes at each
 * reset, keeps a per-item lookup for indexForItem, and caches what each row last showed so
 * announceDataChanged reports only real changes. reloadData either refreshes cells in place when
 * the tree is unchanged, or resets the model, expands remembered identifiers again and builds new
 * cells, recycling released cells through a per-kind pool. m_reloading marks that window: it mutes
 * selection notifications and is the only time released cells are pooled.
 */
#include "ui/GenericOutlineView.h"

#include "core/Localization.h"
#include "ui/GenericOutlineViewCell.h"
#include "ui/GenericOutlineViewController.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

// What the views were last told of an item: a row whose item still matches
// needs no change announced.
struct GenericOutlineItemModel::Shown {
    QString title;
    std::optional<QImage> image;
    int height = 0;
    Qt::ItemFlags flags;

    // Defaulted, so any difference in title, image, rounded height or flags counts as a change
    // worth a dataChanged.
    bool operator==(const Shown&) const = default;
};

// One row of the read tree. The root node has a null item and a null parent, so the controller is
// asked about top-level items with a null parent item; row is the node's place among its parent's
// kept children and becomes the index row.
struct GenericOutlineItemModel::Node {
    GenericOutlineItemPtr item;
    const Node* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
    Shown shown;
};

// Must agree with data() and flags(), which compute the same values for the views; a controller
// height of 23.6 is stored and reported as 24, and 24 is used when there is no controller.
GenericOutlineItemModel::Shown GenericOutlineItemModel::shownOf(
    const GenericOutlineItem& item) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (m_controller && m_controller->shouldSelectItem(&item)) {
        flags |= Qt::ItemIsSelectable;
    }
    return {item.title, item.image, m_controller ? qRound(m_controller->heightOfRow(&item)) : 24,
            flags};
}

// The root exists from the start so nodeOf never returns null, even before a controller is set.
GenericOutlineItemModel::GenericOutlineItemModel(QObject* parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) {}

GenericOutlineItemModel::~GenericOutlineItemModel() = default;

void GenericOutlineItemModel::setController(GenericOutlineViewController* controller) {
    m_controller = controller;
    // Always a full reset, whatever the tree holds.
    rebuild();
}

void GenericOutlineItemModel::readChildren(Node& node) {
    if (!m_controller) {
        return;
    }
    const int count = m_controller->numberOfChildren(node.item.get());
    for (int row = 0; row < count; ++row) {
        GenericOutlineItemPtr item = m_controller->child(row, node.item.get());
        if (!item || m_nodes.contains(item.get())) {
            // A repeated item would make the tree a graph; it is shown once.
            continue;
        }
        auto child = std::make_unique<Node>();
        child->item = std::move(item);
        child->parent = &node;
        // Row counts only kept children, so skipped entries leave no gaps: controller children A,
        // null, B become rows 0 and 1.
        child->row = static_cast<int>(node.children.size());
        child->shown = shownOf(*child->item);
        // Registered before recursing, so an item that turns up again among its own descendants is
        // skipped instead of recursing without end.
        m_nodes.insert(child->item.get(), child.get());
        readChildren(*child);
        node.children.push_back(std::move(child));
    }
}

void GenericOutlineItemModel::rebuild() {
    // The old nodes are freed inside the reset, after the views were told to drop their indexes,
    // whose internal pointers refer to those nodes.
    beginResetModel();
    m_nodes.clear();
    m_root = std::make_unique<Node>();
    readChildren(*m_root);
    endResetModel();
}

// Needs a controller. Compares items by pointer identity, depth first; any entry readChildren
// skipped makes the counts differ, so such a tree is always judged changed and rebuilt.
bool GenericOutlineItemModel::holdsSameChildren(const Node& node) const {
    const int count = m_controller->numberOfChildren(node.item.get());
    if (count != static_cast<int>(node.children.size())) {
        return false;
    }
    for (int row = 0; row < count; ++row) {
        const Node& child = *node.children[static_cast<size_t>(row)];
        if (m_controller->child(row, node.item.get()) != child.item || !holdsSameChildren(child)) {
            return false;
        }
    }
    return true;
}

bool GenericOutlineItemModel::holdsSameTree() const {
    // Without a controller the answer is false, so reloadData takes the reset path.
    return m_controller && holdsSameChildren(*m_root);
}

void GenericOutlineItemModel::announceDataChanged(const QModelIndex& parent) {
    // nodeOf hands out const nodes; the shown cache is the only part changed here.
    Node& node = const_cast<Node&>(*nodeOf(parent));
    for (const std::unique_ptr<Node>& child : node.children) {
        Shown shown = shownOf(*child->item);
        if (shown != child->shown) {
            child->shown = std::move(shown);
            const QModelIndex changed = createIndex(child->row, 0, child.get());
            emit dataChanged(changed, changed);
        }
        // Recurses into every child, changed or not, since a descendant can change while its
        // parent stays the same.
        announceDataChanged(createIndex(child->row, 0, child.get()));
    }
}

const GenericOutlineItemModel::Node* GenericOutlineItemModel::nodeOf(
    const QModelIndex& index) const {
    // An invalid index stands for the root; otherwise the internal pointer is the node given to
    // createIndex.
    return index.isValid() ? static_cast<const Node*>(index.internalPointer()) : m_root.get();
}

GenericOutlineItem* GenericOutlineItemModel::itemForIndex(const QModelIndex& index) const {
    // Null for the root, so the root's empty item never reaches data() or flags().
    return index.isValid() ? nodeOf(index)->item.get() : nullptr;
}

QModelIndex GenericOutlineItemModel::indexForItem(const GenericOutlineItem* item) const {
    // Invalid for items not in the last read tree; a repeated item maps to the place where it was
    // first read.
    const Node* node = m_nodes.value(item);
    return node ? createIndex(node->row, 0, node) : QModelIndex();
}

QModelIndex GenericOutlineItemModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex checks row and column against rowCount and columnCount, which keeps the vector
    // access below in range.
    if (!hasIndex(row, column, parent)) {
        return {};
    }
    const Node* node = nodeOf(parent);
    return createIndex(row, column, node->children[static_cast<size_t>(row)].get());
}

QModelIndex GenericOutlineItemModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    const Node* parent = nodeOf(child)->parent;
    // Top-level rows have the root as parent and so report an invalid parent, as Qt expects.
    if (!parent || parent == m_root.get()) {
        return {};
    }
    return createIndex(parent->row, 0, parent);
}

int GenericOutlineItemModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, by tree-model convention.
    if (parent.column() > 0) {
        return 0;
    }
    return static_cast<int>(nodeOf(parent)->children.size());
}

int GenericOutlineItemModel::columnCount(const QModelIndex&) const { return 1; }

bool GenericOutlineItemModel::hasChildren(const QModelIndex& parent) const {
    // Based on the children read, not on isLeaf: an expandable item with no children gets no
    // expander.
    return rowCount(parent) > 0;
}

QVariant GenericOutlineItemModel::data(const QModelIndex& index, int role) const {
    const GenericOutlineItem* item = itemForIndex(index);
    if (!item) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return item->title;
        case Qt::DecorationRole:
            return item->image ? QVariant(*item->image) : QVariant();
        case Qt::SizeHintRole:
            // Width 0 leaves the width to the view; the height matches the fixed height makeCells
            // gives the row's cell.
            return QSize(0, m_controller ? qRound(m_controller->heightOfRow(item)) : 24);
        default:
            return {};
    }
}

Qt::ItemFlags GenericOutlineItemModel::flags(const QModelIndex& index) const {
    const GenericOutlineItem* item = itemForIndex(index);
    if (!item) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (m_controller && m_controller->shouldSelectItem(item)) {
        flags |= Qt::ItemIsSelectable;
    }
    return flags;
}

namespace {

// Paints the row's selection only: the row's cell widget shows its content.
// The cells a reload releases go back to the view for reuse.
class CellBackgroundDelegate : public QStyledItemDelegate {
public:
    explicit CellBackgroundDelegate(GenericOutlineView* view)
        : QStyledItemDelegate(view), m_view(view) {}

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // A cell is pooled only while the view exists and accepts it (during a reload, with a
        // reuse identifier); otherwise the base class destroys it.
        if (!m_view || !m_view->enqueueReusableCell(editor)) {
            QStyledItemDelegate::destroyEditor(editor, index);
        }
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // Text, icon and their feature flags are cleared so the base painting draws only
        // background and selection; the cell widget over the row draws title and image, which
        // would otherwise show twice.
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.clear();
        option->icon = QIcon();
        option->features &= ~QStyleOptionViewItem::HasDecoration;
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    }

private:
    QPointer<GenericOutlineView> m_view;
};

}  // namespace

GenericOutlineView::GenericOutlineView(QWidget* parent)
    : QTreeView(parent), m_model(new GenericOutlineItemModel(this)) {
    setModel(m_model);
    setItemDelegate(new CellBackgroundDelegate(this));
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE OUTLINE")));
    // The expanded and collapsed signals keep the identifier set in step with the tree, including
    // the expansions reloadData makes itself.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (const GenericOutlineItem* item = m_model->itemForIndex(index)) {
            m_expandedIdentifiers.insert(item->itemIdentifier());
        }
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (const GenericOutlineItem* item = m_model->itemForIndex(index)) {
            m_expandedIdentifiers.remove(item->itemIdentifier());
        }
    });
    // Connected after setModel, which gives the view a new selection model; a connection made
    // before it would stay on the old one. Changes made while reloading are not passed on.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_controller && !m_reloading) {
            m_controller->outlineViewSelectionDidChange();
        }
    });
}

GenericOutlineView::~GenericOutlineView() = default;

void GenericOutlineView::setController(GenericOutlineViewController* controller) {
    m_controller = controller;
    reloadData();
}

void GenericOutlineView::registerNib(const CellNib& nib, const QString& identifier) {
    // A second registration for the same identifier replaces the first.
    m_nibs.insert(identifier, nib);
}

bool GenericOutlineView::enqueueReusableCell(QWidget* view) {
    auto* cell = qobject_cast<GenericOutlineViewCell*>(view);
    // Outside a reload, or for a widget that is not a cell made by makeView (empty reuse
    // identifier), false: the caller then destroys the widget.
    if (!m_reloading || !cell || cell->reuseIdentifier.isEmpty()) {
        return false;
    }
    m_reusableCells[cell->reuseIdentifier].append(cell);
    return true;
}

QWidget* GenericOutlineView::makeView(const QString& identifier) {
    QList<QPointer<GenericOutlineViewCell>>& waiting = m_reusableCells[identifier];
    while (!waiting.isEmpty()) {
        // Last in, first out; entries whose cell was deleted meanwhile are null and dropped.
        if (QPointer<GenericOutlineViewCell> cell = waiting.takeLast()) {
            // A reused cell keeps nothing of its last row's wiring.
            if (cell->genericButton) {
                // disconnect() with no arguments removes every connection from the button's
                // signals, so the next configurator's handlers are not added to the last row's.
                cell->genericButton->disconnect();
            }
            // Returned as is: title, image and state are set when it is configured for its new
            // row.
            return cell;
        }
    }
    const auto nib = m_nibs.constFind(identifier);
    // No nib, or an empty one, for this identifier gives no view.
    if (nib == m_nibs.cend() || !*nib) {
        return nullptr;
    }
    QWidget* view = (*nib)(identifier, nullptr);
    if (auto* cell = qobject_cast<GenericOutlineViewCell*>(view)) {
        // Tagged with its kind so it can be pooled when released and handed out again only for
        // that kind.
        cell->reuseIdentifier = identifier;
    }
    return view;
}

void GenericOutlineView::reloadData() {
    // Held for the whole reload: released cells are pooled and selection changes are not reported.
    m_reloading = true;
    if (m_model->holdsSameTree()) {
        // Same items in the same places: no reset, so expansion and selection stay; cells are
        // refreshed in place and the views told which rows changed.
        refreshCells(QModelIndex());
        m_model->announceDataChanged();
        m_reloading = false;
        return;
    }
    // Copied before the reset; the live set is cleared and refilled by the expanded signal of each
    // expand below, so identifiers no longer in the tree drop out, e.g. {A, B} with B gone leaves
    // {A}.
    const QSet<QString> wereExpanded = m_expandedIdentifiers;
    m_model->setController(m_controller);
    m_expandedIdentifiers.clear();
    // Parents before children, so that a node's ancestors are expanded
    // before it is.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            const GenericOutlineItem* item = m_model->itemForIndex(index);
            if (item && wereExpanded.contains(item->itemIdentifier())) {
                expand(index);
            }
            // Every row is queued, whether or not it was expanded, so the whole tree is searched.
            pending.push_back(index);
        }
    }
    // Made after the reset released the old cells, so the pool holds them while new cells are
    // made.
    makeCells(QModelIndex());
    // Cells that no row took again go.
    for (QList<QPointer<GenericOutlineViewCell>>& waiting : m_reusableCells) {
        for (const QPointer<GenericOutlineViewCell>& cell : waiting) {
            if (cell) {
                cell->deleteLater();
            }
        }
        waiting.clear();
    }
    m_reloading = false;
}

void GenericOutlineView::makeCells(const QModelIndex& parent) {
    if (!m_controller) {
        return;
    }
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        const GenericOutlineItem* item = m_model->itemForIndex(index);
        // A null cell leaves the row with no widget, and the delegate draws no title for it.
        if (GenericOutlineViewCell* cell = m_controller->viewForItem(item, m_columnIdentifier)) {
            // setFixedHeight pins both minimum and maximum height, matching the row's size hint;
            // refreshCells later checks both against the controller's height.
            cell->setFixedHeight(qRound(m_controller->heightOfRow(item)));
            setIndexWidget(index, cell);
        }
        // Recurses into every row, collapsed or not, so each row has its cell before it is shown.
        makeCells(index);
    }
}

void GenericOutlineView::refreshCells(const QModelIndex& parent) {
    if (!m_controller) {
        return;
    }
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        const GenericOutlineItem* item = m_model->itemForIndex(index);
        auto* cell = qobject_cast<GenericOutlineViewCell*>(indexWidget(index));
        const int height = qRound(m_controller->heightOfRow(item));
        // Three cases: a cell of the item's kind, already at the right height and showing the
        // item, is left alone; a cell of the right kind is configured again; otherwise the
        // controller makes a new one. A height of 30.4 rounds to 30 and matches a cell whose
        // minimum and maximum are both 30.
        if (cell && cell->reuseIdentifier == rawValue(item->cellViewIdentifier) &&
            cell->minimumHeight() == height && cell->maximumHeight() == height &&
            cell->showsItem(m_controller, *item)) {
            // Unchanged: neither configured nor repainted.
        } else if (cell && cell->reuseIdentifier == rawValue(item->cellViewIdentifier)) {
            if (cell->genericButton) {
                // Dropped before configure so the configurator's new connections replace the old
                // ones instead of adding to them.
                cell->genericButton->disconnect();
            }
            cell->configure(m_controller, *item);
            cell->setFixedHeight(qRound(m_controller->heightOfRow(item)));
        } else if (GenericOutlineViewCell* made =
                       m_controller->viewForItem(item, m_columnIdentifier)) {
            made->setFixedHeight(qRound(m_controller->heightOfRow(item)));
            // setIndexWidget replaces whatever cell the row had.
            setIndexWidget(index, made);
        }
        refreshCells(index);
    }
}

void GenericOutlineView::expandItem(GenericOutlineItem* item, bool expandChildren) {
    // A null item stands for the whole outline: its top-level rows, or every row with
    // expandChildren.
    if (!item) {
        if (expandChildren) {
            expandAll();
        } else {
            for (int row = 0; row < m_model->rowCount(); ++row) {
                expand(m_model->index(row, 0));
            }
        }
        return;
    }
    const QModelIndex index = m_model->indexForItem(item);
    // Items not in the read tree are ignored.
    if (!index.isValid()) {
        return;
    }
    if (expandChildren) {
        expandRecursively(index);
    } else {
        expand(index);
    }
}

bool GenericOutlineView::isItemExpanded(const GenericOutlineItem* item) const {
    const QModelIndex index = m_model->indexForItem(item);
    // False for items not in the read tree.
    return index.isValid() && isExpanded(index);
}

int GenericOutlineView::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return -1;
    }
    int row = 0;
    // Counts rows in display order through indexBelow, which visits only rows whose ancestors are
    // expanded: with A expanded over A1 and A2, then B, selecting B gives 3. A selected row inside
    // a collapsed item is never met, giving -1.
    for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = indexBelow(index)) {
        if (index == selected.first()) {
            return row;
        }
        ++row;
    }
    return -1;
}

GenericOutlineItem* GenericOutlineView::itemAtRow(int row) const {
    if (row < 0) {
        return nullptr;
    }
    QModelIndex index = m_model->index(0, 0);
    // Same display order as selectedRow; a row past the last visible one ends on an invalid index
    // and gives null.
    for (int step = 0; step < row && index.isValid(); ++step) {
        index = indexBelow(index);
    }
    return m_model->itemForIndex(index);
}
