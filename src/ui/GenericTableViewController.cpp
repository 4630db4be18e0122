/*
 * Base controller of the generic tables: it holds contentArray, the rows built by the virtual
 * newTableItems, and answers the table's questions about count, heights, group rows, selection and
 * cells from it. reloadContent rebuilds rows and reloads the table; reloadContentKeepingRowViews
 * refills existing cells in place when the new rows match the old; refreshContent refills some or
 * all existing cells without rebuilding rows. Each of these raises isResettingContent for its
 * duration. Key navigation walks rows in wrap-around order, asking each first-column cell for its
 * next key view.
 */
#include "ui/GenericTableViewController.h"

#include "platform/foundation/Log.h"
#include "ui/GenericTableViewCell.h"

#include <algorithm>

namespace {

// Raises a controller's reset counter for one scope.
class ResettingScope {
public:
    // A counter, not a flag, so nested scopes keep it raised until the outermost one ends.
    explicit ResettingScope(qint64& counter) : m_counter(counter) { ++m_counter; }
    ~ResettingScope() { --m_counter; }
    ResettingScope(const ResettingScope&) = delete;
    ResettingScope& operator=(const ResettingScope&) = delete;

private:
    qint64& m_counter;
};

void logInvalidRow(const char* operation) {
    LOG_ERROR(QStringLiteral("Invalid item row"), QString::fromLatin1(operation));
}

}  // namespace

GenericTableViewController::GenericTableViewController(QObject* parent) : QObject(parent) {}

GenericTableViewController::~GenericTableViewController() = default;

std::vector<GenericTableItemPtr> GenericTableViewController::newTableItems() { return {}; }

std::vector<AdviceItem> GenericTableViewController::newAdviceItems() { return {}; }

void GenericTableViewController::viewDidLoad() {
    TableView* table = tableView();
    if (!table) {
        LOG_ERROR(QStringLiteral("Unconnected tableView outlet"), QStringLiteral("viewDidLoad()"));
        return;
    }
    table->setAllowsEmptySelection(true);
    // The table keeps this controller and asks it for rows, heights and cells from then on.
    table->setController(this);
}

void GenericTableViewController::registerCellViews(
    const std::vector<CellViewIdentifier>& identifiers) {
    TableView* table = tableView();
    if (!table) {
        return;
    }
    for (CellViewIdentifier identifier : identifiers) {
        if (std::optional<CellNib> nib = cellnibs::nibFor(identifier)) {
            table->registerNib(*nib, rawValue(identifier));
        }
    }
}

void GenericTableViewController::renewAdvice() {
    // Without an advice view the advice items are not even built.
    if (m_adviceView) {
        m_adviceView->setItems(newAdviceItems());
    }
}

void GenericTableViewController::reloadContent(bool keepFocus) {
    ResettingScope resetting(isResettingContent);
    TableView* table = tableView();
    if (!keepFocus && table) {
        // Focus is dropped before the rows are replaced, unless the caller keeps it.
        table->makeFirstResponderNone();
    }
    // Replaced before reloadData, because the table reads the new count and heights from this
    // controller.
    contentArray = newTableItems();
    if (table) {
        table->reloadData();
    }
    renewAdvice();
}

namespace {

// The table shows both rows with the same kind of cell in the same place.
bool hasSameRowView(const GenericTableItem& a, const GenericTableItem& b) {
    return a.cellViewIdentifier == b.cellViewIdentifier && a.itemIdentifier == b.itemIdentifier &&
           a.isGroupRow == b.isGroupRow && a.height == b.height;
}

}  // namespace

void GenericTableViewController::reloadContentKeepingRowViews(bool keepFocus) {
    ResettingScope resetting(isResettingContent);
    TableView* table = tableView();
    if (!keepFocus && table) {
        table->makeFirstResponderNone();
    }
    std::vector<GenericTableItemPtr> items = newTableItems();
    // The views stay when the counts match and every pair passes hasSameRowView; e.g. a changed
    // title keeps them, a changed height forces a reload.
    const bool sameRows =
        table && table->numberOfRows() == static_cast<int>(contentArray.size()) &&
        std::equal(items.begin(), items.end(), contentArray.begin(), contentArray.end(),
                   [](const GenericTableItemPtr& a, const GenericTableItemPtr& b) {
                       return hasSameRowView(*a, *b);
                   });
    contentArray = std::move(items);
    // Only first-column cells that have views are refilled; rows without views are filled when
    // they are made.
    if (table && sameRows) {
        // A copy: filling a cell may make the subclass replace the rows.
        const std::vector<GenericTableItemPtr> shown = contentArray;
        for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
            if (auto* cell = qobject_cast<GenericTableViewCell*>(table->existingView(row, 0))) {
                cell->configure(this, *shown[static_cast<size_t>(row)]);
            }
        }
    } else if (table) {
        table->reloadData();
    }
    renewAdvice();
}

void GenericTableViewController::reconfigureCellsExcept(bool skipFocusRow,
                                                        const QStringList& identifiers) {
    ResettingScope resetting(isResettingContent);
    TableView* table = tableView();
    if (!table || contentArray.empty()) {
        return;
    }
    int focusRow = -1;
    if (skipFocusRow) {
        if (QWidget* focused = table->firstResponder()) {
            // A focused view outside the table gives -1, so no row is skipped.
            focusRow = table->rowForView(focused);
        }
    }
    // A copy: filling a cell may make the subclass replace the rows.
    const std::vector<GenericTableItemPtr> items = contentArray;
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        const GenericTableItem& item = *items[static_cast<size_t>(row)];
        if (row == focusRow) {
            continue;
        }
        // Rows with a listed identifier are skipped; rows without an identifier are always
        // refilled.
        if (item.itemIdentifier && identifiers.contains(*item.itemIdentifier)) {
            continue;
        }
        if (auto* cell = qobject_cast<GenericTableViewCell*>(table->existingView(row, 0))) {
            cell->configure(this, item);
        }
    }
}

void GenericTableViewController::reconfigureCells(const QStringList& identifiers) {
    ResettingScope resetting(isResettingContent);
    TableView* table = tableView();
    if (!table || contentArray.empty()) {
        return;
    }
    const std::vector<GenericTableItemPtr> items = contentArray;
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        const GenericTableItem& item = *items[static_cast<size_t>(row)];
        // Here the list selects, so rows without an identifier are never refilled.
        if (!item.itemIdentifier || !identifiers.contains(*item.itemIdentifier)) {
            continue;
        }
        if (auto* cell = qobject_cast<GenericTableViewCell*>(table->existingView(row, 0))) {
            cell->configure(this, item);
        }
    }
}

void GenericTableViewController::refreshContent(const RefreshMode& mode) {
    switch (mode.kind) {
        case RefreshMode::Kind::reconfigureItems:
            reconfigureCells(mode.identifiers);
            renewAdvice();
            break;
        case RefreshMode::Kind::reconfigureAllItemsExcept:
            reconfigureCellsExcept(true, mode.identifiers);
            renewAdvice();
            break;
        case RefreshMode::Kind::none:
            break;
        case RefreshMode::Kind::reloadContent:
            // reloadContent renews the advice itself; the reconfigure cases renew it after
            // refilling.
            reloadContent(false);
            break;
        case RefreshMode::Kind::reconfigureAllItems:
            // An empty list leaves only the focused row out.
            reconfigureCellsExcept(true, {});
            renewAdvice();
            break;
    }
}

bool GenericTableViewController::isValidRow(int row) const {
    return row >= 0 && row < static_cast<int>(contentArray.size());
}

int GenericTableViewController::numberOfRows() const {
    return static_cast<int>(contentArray.size());
}

GenericTableItemPtr GenericTableViewController::objectValue(int row) const {
    if (!isValidRow(row)) {
        logInvalidRow("tableView(_:objectValueFor:row:)");
        return nullptr;
    }
    return contentArray[static_cast<size_t>(row)];
}

bool GenericTableViewController::isGroupRow(int row) const {
    if (!isValidRow(row)) {
        logInvalidRow("tableView(_:isGroupRow:)");
        return false;
    }
    return contentArray[static_cast<size_t>(row)]->isGroupRow;
}

double GenericTableViewController::heightOfRow(int row) const {
    if (!isValidRow(row)) {
        logInvalidRow("tableView(_:heightOfRow:)");
        return 0;
    }
    const GenericTableItem& item = *contentArray[static_cast<size_t>(row)];
    return item.height.value_or(defaultRowHeight(item.cellViewIdentifier));
}

// No row is selectable unless a subclass overrides this.
bool GenericTableViewController::shouldSelectRow(int) { return false; }

GenericTableViewCell* GenericTableViewController::viewForRow(
    int row, const std::optional<QString>& tableColumn) {
    if (!isValidRow(row)) {
        logInvalidRow("tableView(_:viewFor:row:)");
        return nullptr;
    }
    // Held while the cell is made and filled, which may replace the rows.
    const GenericTableItemPtr item = contentArray[static_cast<size_t>(row)];
    TableView* table = tableView();
    GenericTableViewCell* cell = table ? makeCellView(table, *item, tableColumn) : nullptr;
    if (!cell) {
        LOG_ERROR(QStringLiteral("Unable to obtain cell view"),
                  QStringLiteral("tableView(_:viewFor:row:)"));
        return nullptr;
    }
    // Set before filling, so configure can read the row and identifier.
    cell->madeForRow = row;
    cell->itemIdentifier = item->itemIdentifier;
    configureCellView(cell, *item);
    return cell;
}

GenericTableViewCell* GenericTableViewController::makeCellView(
    TableView* table, const GenericTableItem& item, const std::optional<QString>& tableColumn) {
    const QString identifier = rawValue(item.cellViewIdentifier);
    QWidget* view = table->makeView(identifier, nullptr);
    auto* cell = qobject_cast<GenericTableViewCell*>(view);
    if (!cell) {
        delete view;
        LOG_ERROR(QStringLiteral("No cellView for: ") + identifier,
                  QStringLiteral("makeCellView(_:viewFor:tableColumn:)"));
        return nullptr;
    }
    cell->columnIdentifier = tableColumn;
    // Only timeline cells keep their reuse identifier, so only they are queued for reuse when
    // their row is retired.
    if (item.cellViewIdentifier != CellViewIdentifier::timeline) {
        cell->reuseIdentifier.clear();
    }
    return cell;
}

void GenericTableViewController::configureCellView(GenericTableViewCell* cell,
                                                   const GenericTableItem& item) {
    cell->configure(this, item);
}

QWidget* GenericTableViewController::nextDynamicKeyView(QWidget* focused, bool backwards) {
    TableView* table = tableView();
    if (!table || !focused) {
        return nullptr;
    }
    const int focusRow = table->rowForView(focused);
    if (focusRow < 0) {
        return nullptr;
    }
    const int rows = table->numberOfRows();
    std::vector<int> order;
    order.reserve(static_cast<size_t>(rows) + 1);
    if (backwards) {
        // The order starts at the focused row and wraps, visiting it again last; e.g. focus 2 of 5
        // gives 2,3,4,0,1,2 forward and 2,1,0,4,3,2 backward.
        for (int row = focusRow; row >= 0; --row) order.push_back(row);
        for (int row = rows - 1; row >= focusRow; --row) order.push_back(row);
    } else {
        for (int row = focusRow; row < rows; ++row) order.push_back(row);
        for (int row = 0; row <= focusRow; ++row) order.push_back(row);
    }
    for (int row : order) {
        // Only first-column cells that have views are asked; the first non-null answer wins.
        if (auto* cell = qobject_cast<GenericTableViewCell*>(table->existingView(row, 0))) {
            if (QWidget* next = cell->dynamicKeyView(focused)) {
                return next;
            }
        }
    }
    return nullptr;
}

void GenericTableViewController::revealDynamicKeyView(QWidget* view) {
    TableView* table = tableView();
    if (!table || !view) {
        return;
    }
    const int row = table->rowForView(view);
    if (row < 0) {
        return;
    }
    const auto [first, count] = table->rowsInVisibleRect();
    // A row already on screen is not scrolled to.
    if (row >= first && row < first + count) {
        return;
    }
    table->scrollRowToVisible(row);
}
