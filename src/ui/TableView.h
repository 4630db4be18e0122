#pragma once

// What a generic table controller needs of its table. GenericTableView is the
// widget that implements it; tests use a small stand-in.

#include "ui/CellNibs.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class GenericTableViewController;
class GenericTableViewCell;

class TableView {
public:
    virtual ~TableView() = default;

    // Makes the controller the table's data source and delegate.
    virtual void setController(GenericTableViewController* controller) = 0;
    virtual void setAllowsEmptySelection(bool allows) = 0;

    // Registers a nib for a cell identifier.
    virtual void registerNib(const CellNib& nib, const QString& identifier) = 0;
    // A cell made (or taken from the reuse queue) for a registered identifier;
    // null when nothing is registered or the nib makes nothing. The caller
    // owns the widget until the table takes it back.
    virtual QWidget* makeView(const QString& identifier, QObject* owner) = 0;

    // Rebuilds every row from the data source.
    virtual void reloadData() = 0;
    virtual int numberOfRows() const = 0;
    // The column's identifier; none for a column the table does not have.
    virtual std::optional<QString> columnIdentifier(int column) const = 0;
    // The existing view of a row and column, without making one.
    virtual QWidget* existingView(int row, int column) const = 0;
    // The row that holds a view (or one of its descendants); -1 for none.
    virtual int rowForView(const QWidget* view) const = 0;
    // The rows inside the visible rectangle, as (first row, count).
    virtual std::pair<int, int> rowsInVisibleRect() const = 0;
    virtual void scrollRowToVisible(int row) = 0;

    // The window's keyboard focus, when it is inside this table's window.
    virtual QWidget* firstResponder() const = 0;
    // Takes the keyboard focus away, ending an edit in progress.
    virtual void makeFirstResponderNone() = 0;

    // The object whose lifetime the controller's weak reference follows.
    virtual QObject* tableObject() = 0;
};
