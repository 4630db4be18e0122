/*
 * Serves an outline view as data source and delegate over a tree of shared GenericOutlineItem
 * nodes rooted in contentArray, and keeps those nodes as the same objects across rebuilds.
 * reusableItem hands out one node per identifier, reviving a cached node from
 * reusableItemsByIdentifier and recording each identifier asked for in reusedItemIdentifiers.
 * discardStaleItems then drops every cached node not asked for since its last call. The outline's
 * questions are answered from the nodes, with a null item meaning the root, and a selection change
 * is routed to the virtual outlineViewDidSelectRow.
 */
#include "ui/GenericOutlineViewController.h"

#include "platform/foundation/Log.h"
#include "ui/GenericOutlineViewCell.h"

#include <QSet>

GenericOutlineViewController::GenericOutlineViewController(QObject* parent) : QObject(parent) {}

GenericOutlineViewController::~GenericOutlineViewController() = default;

// Does nothing here; a subclass overrides it to act on the row that outlineViewSelectionDidChange
// resolves.
void GenericOutlineViewController::outlineViewDidSelectRow(OutlineView*, int, GenericOutlineItem&) {
}

GenericOutlineItemPtr GenericOutlineViewController::reusableItem(
    CellViewIdentifier cellViewIdentifier, bool isExpandable, std::optional<double> height,
    const QString& itemIdentifier, const QVariant& context, const QString& title,
    const std::optional<QImage>& image) {
    // Recorded before the lookup, so discardStaleItems keeps both revived and new nodes; asking
    // for one identifier twice in a build returns the same object twice.
    reusedItemIdentifiers.append(itemIdentifier);
    // A hit overwrites every field the caller passes and empties children, so the caller must
    // append the children again; the object itself stays, so the outline sees the same pointer.
    if (const GenericOutlineItemPtr found = reusableItemsByIdentifier.value(itemIdentifier)) {
        found->cellViewIdentifier = cellViewIdentifier;
        found->isLeaf = !isExpandable;
        found->height = height;
        found->context = context;
        found->title = title;
        found->image = image;
        found->children.clear();
        return found;
    }
    auto item = std::make_shared<GenericOutlineItem>(cellViewIdentifier, isExpandable, height,
                                                     itemIdentifier, context, title, image);
    reusableItemsByIdentifier.insert(itemIdentifier, item);
    return item;
}

void GenericOutlineViewController::discardStaleItems() {
    // A set gives constant-time lookups; e.g. asked {a, b} against cache {a, b, c} erases c and
    // keeps a and b.
    const QSet<QString> asked(reusedItemIdentifiers.cbegin(), reusedItemIdentifiers.cend());
    for (auto it = reusableItemsByIdentifier.begin(); it != reusableItemsByIdentifier.end();) {
        if (asked.contains(it.key())) {
            ++it;
        } else {
            // erase returns the following iterator, so the loop only advances by hand in the keep
            // branch.
            it = reusableItemsByIdentifier.erase(it);
        }
    }
    // The next build starts with an empty record; a second call with nothing asked in between
    // empties the whole cache.
    reusedItemIdentifiers.clear();
}

void GenericOutlineViewController::registerCellViews(
    const std::vector<CellViewIdentifier>& identifiers) {
    OutlineView* outline = outlineView();
    if (!outline) {
        return;
    }
    for (CellViewIdentifier identifier : identifiers) {
        if (std::optional<CellNib> nib = cellnibs::nibFor(identifier)) {
            outline->registerNib(*nib, rawValue(identifier));
        }
    }
}

void GenericOutlineViewController::awakeFromNib() {
    if (OutlineView* outline = outlineView()) {
        // Reloads first so the rows exist, then expands from the root (null) with children
        // included.
        outline->reloadData();
        outline->expandItem(nullptr, true);
    }
}

void GenericOutlineViewController::viewDidLoad() {
    if (!outlineView()) {
        LOG_ERROR(QStringLiteral("No outlineView outlet"), QStringLiteral("viewDidLoad()"));
    }
}

int GenericOutlineViewController::numberOfChildren(const GenericOutlineItem* item) const {
    if (!item) {
        // The root's children are contentArray; a leaf reports none even if its children list is
        // not empty.
        return static_cast<int>(contentArray.size());
    }
    return item->isLeaf ? 0 : static_cast<int>(item->children.size());
}

GenericOutlineItemPtr GenericOutlineViewController::child(int index,
                                                          const GenericOutlineItem* item) const {
    // A null item picks the root list; an index out of range gives null instead of touching the
    // vector.
    const std::vector<GenericOutlineItemPtr>& list = item ? item->children : contentArray;
    if (index < 0 || index >= static_cast<int>(list.size())) {
        return nullptr;
    }
    return list[static_cast<size_t>(index)];
}

bool GenericOutlineViewController::isItemExpandable(const GenericOutlineItem* item) const {
    return item && !item->isLeaf;
}

GenericOutlineViewCell* GenericOutlineViewController::viewForItem(
    const GenericOutlineItem* item, const std::optional<QString>& tableColumn) {
    const QString operation = QStringLiteral("outlineView(_:viewFor:item:)");
    if (!item) {
        LOG_ERROR(QStringLiteral("Invalid item class"), operation);
        return nullptr;
    }
    OutlineView* outline = outlineView();
    // The cell is asked for under the raw value of the item's kind; a widget that is not a
    // GenericOutlineViewCell is deleted rather than returned.
    QWidget* view = outline ? outline->makeView(rawValue(item->cellViewIdentifier)) : nullptr;
    auto* cell = qobject_cast<GenericOutlineViewCell*>(view);
    if (!cell) {
        delete view;
        LOG_ERROR(QStringLiteral("No cellView"), operation);
        return nullptr;
    }
    // Set before configure, so the cell can read its column while filling itself.
    cell->columnIdentifier = tableColumn;
    cell->configure(this, *item);
    return cell;
}

double GenericOutlineViewController::heightOfRow(const GenericOutlineItem* item) const {
    if (!item) {
        LOG_ERROR(QStringLiteral("Unsupported item class"),
                  QStringLiteral("outlineView(_:heightOfRowByItem:)"));
        return 24;
    }
    // The item's own height wins; e.g. a nullopt height takes defaultRowHeight of its kind.
    return item->height.value_or(defaultRowHeight(item->cellViewIdentifier));
}

bool GenericOutlineViewController::shouldSelectItem(const GenericOutlineItem* item) const {
    if (!item) {
        LOG_ERROR(QStringLiteral("Unsupported item class"),
                  QStringLiteral("outlineView(_:shouldSelectItem:)"));
        return false;
    }
    return item->selectionEnabled;
}

void GenericOutlineViewController::outlineViewSelectionDidChange() {
    OutlineView* outline = outlineView();
    if (!outline) {
        return;
    }
    const int row = outline->selectedRow();
    // A negative row means nothing is selected, so no callback is made.
    if (row < 0) {
        return;
    }
    // A row without an item is logged with its number instead of calling outlineViewDidSelectRow.
    if (GenericOutlineItem* item = outline->itemAtRow(row)) {
        outlineViewDidSelectRow(outline, row, *item);
    } else {
        LOG_ERROR(QStringLiteral("No genericOutlineItem for index: ") + QString::number(row),
                  QStringLiteral("outlineViewSelectionDidChange(_:)"));
    }
}
