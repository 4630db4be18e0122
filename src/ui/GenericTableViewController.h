#pragma once

// The base of every table screen. The subclass builds the rows
// (`newTableItems`); the base serves the table, makes one cell per row from
// the nib registered for the row's kind, hands each cell to the subclass for
// filling, refreshes only the rows that changed, keeps the advice area above
// the table and runs the Tab loop across the cells' controls.
//
// While the controller rewrites its own cells `isResettingContent` is
// positive; delegate handlers of the subclasses ignore reports made meanwhile.

#include "ui/AdviceView.h"
#include "ui/DynamicKeyViewLoopController.h"
#include "ui/GenericTableItem.h"
#include "ui/TableView.h"
#include "ui/WeakInterface.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

class GenericTableViewCell;

class GenericTableViewController : public QObject, public DynamicKeyViewLoopController {
    Q_OBJECT
public:
    // How `refreshContent` brings the visible cells up to date.
    struct RefreshMode {
        enum class Kind {
            reconfigureItems,
            reconfigureAllItemsExcept,
            none,
            reloadContent,
            reconfigureAllItems
        };
        Kind kind;
        QStringList identifiers;

        static RefreshMode reconfigureItems(QStringList identifiers) {
            return {Kind::reconfigureItems, std::move(identifiers)};
        }
        static RefreshMode reconfigureAllItemsExcept(QStringList identifiers) {
            return {Kind::reconfigureAllItemsExcept, std::move(identifiers)};
        }
        static RefreshMode none() { return {Kind::none, {}}; }
        static RefreshMode reloadContent() { return {Kind::reloadContent, {}}; }
        static RefreshMode reconfigureAllItems() { return {Kind::reconfigureAllItems, {}}; }
    };

    explicit GenericTableViewController(QObject* parent = nullptr);
    ~GenericTableViewController() override;

    TableView* tableView() const { return m_tableView.get(); }
    void setTableView(TableView* tableView) { m_tableView.reset(tableView); }
    AdviceView* adviceView() const { return m_adviceView; }
    void setAdviceView(AdviceView* adviceView) { m_adviceView = adviceView; }

    std::vector<GenericTableItemPtr> contentArray;
    qint64 isResettingContent = 0;

    virtual std::vector<GenericTableItemPtr> newTableItems();
    virtual std::vector<AdviceItem> newAdviceItems();
    // Rebuilds every row; without `keepFocus` the focus is taken away first,
    // which ends any edit in progress.
    virtual void reloadContent(bool keepFocus);
    // Rebuilds the rows like reloadContent, but when the new rows are the
    // shown ones again (the same kinds, identifiers, heights and group rows,
    // as after a change of values only) the table keeps its row views and
    // the cell of each shown row is filled again instead of made anew.
    void reloadContentKeepingRowViews(bool keepFocus);
    // Refills the existing cells of every row but the focus row (with
    // `skipFocusRow`) and the rows whose identifier is listed.
    virtual void reconfigureCellsExcept(bool skipFocusRow, const QStringList& identifiers);
    // Refills the existing cells of the rows whose identifier is listed.
    virtual void reconfigureCells(const QStringList& identifiers);
    virtual GenericTableViewCell* makeCellView(TableView* tableView, const GenericTableItem& item,
                                               const std::optional<QString>& tableColumn);
    virtual void configureCellView(GenericTableViewCell* cell, const GenericTableItem& item);

    // Registers the nib of each kind with the table (the kind's own nib, else
    // the shared "CellViews").
    void registerCellViews(const std::vector<CellViewIdentifier>& identifiers);
    void refreshContent(const RefreshMode& mode);

    // Connects the table once the view exists.
    virtual void viewDidLoad();

    // Data source and delegate, as the table asks.
    int numberOfRows() const;
    GenericTableItemPtr objectValue(int row) const;
    bool isGroupRow(int row) const;
    double heightOfRow(int row) const;
    // The base refuses every selection; lists that select rows answer this.
    virtual bool shouldSelectRow(int row);
    // The cell of a row and column (column identifier); null on failure.
    GenericTableViewCell* viewForRow(int row, const std::optional<QString>& tableColumn);

    QWidget* nextDynamicKeyView(QWidget* focused, bool backwards) override;
    void revealDynamicKeyView(QWidget* view) override;

private:
    bool isValidRow(int row) const;
    void renewAdvice();

    WeakInterface<TableView> m_tableView;
    QPointer<AdviceView> m_adviceView;
};
