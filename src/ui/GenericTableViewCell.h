#pragma once

// The base of every row view of the generic tables. The table makes a cell
// for one row, sets `columnIdentifier`, `madeForRow` and `itemIdentifier`,
// then calls `configure`; later refreshes call `configure` again on the same
// cell, so each step sets its properties afresh.
//
// The cell wires its own controls and applies its own layout options; the
// controller fills texts, values and enablement through
// TableViewCellDynamicConfigurator. Cells report the user's changes only
// through the delegate interface of their kind.

#include "ui/GenericTableItem.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class GenericTableViewCell;

// Implemented by table controllers that fill their cells themselves.
class TableViewCellDynamicConfigurator {
public:
    virtual ~TableViewCellDynamicConfigurator() = default;
    virtual void configureCell(GenericTableViewCell* cell, const GenericTableItem& item) = 0;
};

class GenericTableViewCell : public QWidget {
    Q_OBJECT
public:
    enum class AlignmentStyle {
        regularLeadingMargin = 0,
        minimumLeadingMargin = 1,
        centeredHorizontally = 2,
    };

    explicit GenericTableViewCell(QWidget* parent = nullptr);
    ~GenericTableViewCell() override;

    // The cell's button where its kind has one.
    QPointer<QAbstractButton> genericButton;
    // The row the table last asked this cell for.
    std::optional<int> madeForRow;
    std::optional<QString> itemIdentifier;
    std::optional<QString> columnIdentifier;

    // The identifier under which the table may queue the cell for reuse;
    // empty: the cell is never reused.
    QString reuseIdentifier;

    // Asks the controller to fill the cell when it is a
    // TableViewCellDynamicConfigurator.
    virtual void configure(QObject* controller, const GenericTableItem& item);

    // The control that should take the keyboard focus next, from the view that
    // holds it now; none for cells without a key control.
    virtual QWidget* dynamicKeyView(QWidget* focused);

    // Whether the cell is drawn as part of a highlighted (selected) row.
    bool isEmphasized() const { return m_emphasized; }
    void setEmphasized(bool emphasized);

signals:
    void emphasisChanged(bool emphasized);

private:
    bool m_emphasized = false;
};
