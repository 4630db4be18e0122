#pragma once

// The widget of the generic tables: a scrolling column of fixed-height rows,
// each holding one cell widget per column, so rows are live controls. It asks
// its controller for the rows, their heights and their cells, refuses or
// allows row selection as the controller answers, and marks the cells of a
// selected row as emphasized.
//
// Only the rows in and near the visible part have views: rows far out of
// sight are made when they come near and given up when they move far away
// (unless they hold the keyboard focus), so long lists stay cheap.

#include "ui/TableView.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <vector>

struct TableColumn {
    QString identifier;
    // Fixed width in points; 0 lets the column take the remaining width.
    int width = 0;
    // Header title; the header shows when some column has one.
    QString title;
};

class GenericTableView : public QWidget, public TableView {
    Q_OBJECT
public:
    explicit GenericTableView(QWidget* parent = nullptr);
    ~GenericTableView() override;

    void setColumns(std::vector<TableColumn> columns);
    const std::vector<TableColumn>& columns() const { return m_columns; }
    // Vertical space between rows, and space above the first and below the
    // last row.
    void setRowSpacing(int spacing);
    void setContentInsets(int top, int bottom);

    int selectedRow() const { return m_selectedRow; }
    // Selects a row when the controller allows it (-1 clears the selection).
    void selectRow(int row);
    // The summed height of the rows with their spacing and insets.
    int fittingHeight() const;
    // How far beyond the visible part rows keep their views, in points.
    void setRowViewMargin(int margin) { m_rowViewMargin = margin; }
    QScrollArea* scrollArea() const { return m_scroll; }

    void setController(GenericTableViewController* controller) override;
    void setAllowsEmptySelection(bool allows) override { m_allowsEmptySelection = allows; }
    void registerNib(const CellNib& nib, const QString& identifier) override;
    QWidget* makeView(const QString& identifier, QObject* owner) override;
    void reloadData() override;
    int numberOfRows() const override { return static_cast<int>(m_rows.size()); }
    std::optional<QString> columnIdentifier(int column) const override;
    QWidget* existingView(int row, int column) const override;
    int rowForView(const QWidget* view) const override;
    std::pair<int, int> rowsInVisibleRect() const override;
    void scrollRowToVisible(int row) override;
    QWidget* firstResponder() const override;
    void makeFirstResponderNone() override;
    QObject* tableObject() override { return this; }

signals:
    void selectionDidChange(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Row;
    void retireRow(Row* row);
    void retireRows();
    void applyHeader();
    // Makes the rows near the visible part and gives up the ones far away.
    void updateRowViews();
    Row* makeRow(int index);
    QRect visibleRect() const;
    QRect rowRect(int row) const;

    QPointer<GenericTableViewController> m_controller;
    std::vector<TableColumn> m_columns{TableColumn{}};
    QHash<QString, CellNib> m_nibs;
    QHash<QString, QList<QPointer<QWidget>>> m_reuseQueue;
    QWidget* m_header;
    QScrollArea* m_scroll;
    QWidget* m_container;
    QWidget* m_reuseHolder;
    // One entry per row; null for a row without views.
    std::vector<QPointer<Row>> m_rows;
    // The top of each row and the end of the last, in points.
    std::vector<int> m_rowTops;
    int m_rowSpacing = 0;
    int m_insetTop = 0;
    int m_insetBottom = 0;
    int m_rowViewMargin = 600;
    int m_selectedRow = -1;
    bool m_allowsEmptySelection = true;
    bool m_updatingRowViews = false;
    // Counts the reloads, so that a reload during a row's filling is seen.
    quint64 m_generation = 0;
};
