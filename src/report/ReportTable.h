#pragma once

// The tables that make up a report page body: a section of rows, a row of
// cells, a cell holding a vertical stack of items. This is the geometry the
// chapter base sizes, stretches, breaks across pages and draws: the insets
// of a cell, the measured sizes, the splitting at a page break (rows that
// stay with the next row, the header row repeated on the continuation page),
// the edge positions, the natural column widths and the drawing rects.
//
// Values are in points; y grows downwards. Failures print one line
// ("Error in ReportRow.split: ...") and answer a fallback: the full width,
// height 0, or no split.

#include "core/EdgeInsets.h"
#include "report/ReportRenderable.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <utility>

enum class BorderStyle { none, basic, basicMedium };
enum class ColumnPosition { first, last };
enum class RowPosition { first, last };

struct ReportCell {
    static constexpr qreal defaultSpacing = 2.5;

    QList<ReportRenderablePointer> content;
    std::optional<QString> columnID;
    BorderStyle borderStyle = BorderStyle::none;
    qreal spacing = defaultSpacing;
    std::optional<QColor> backgroundColor;
    std::set<ColumnPosition> columnPositions;
    std::set<RowPosition> rowPositions;
    // The measured size, insets included.
    QSizeF size;

    // 5 points a side; none at the top in the first row, at the left of the
    // first cell, at the right of the last cell, and at the bottom of an
    // unbordered cell in the last row.
    EdgeInsets insets() const;

    // No items, or only items that report themselves empty.
    bool hasEmptyContent() const;

    // The size at the width (0: as wide as the content needs).
    QSizeF sizeForWidth(qreal width) const;
    // The cell with `size` measured at the width.
    ReportCell sized(qreal width) const;

    // The items that fit the height and the rest, each part measured again
    // at the cell's width; none when nothing fits.
    std::optional<std::pair<ReportCell, ReportCell>> split(qreal availableHeight) const;
};

struct ReportRow {
    static constexpr qreal defaultMinSplitableHeight = 80;

    QList<ReportCell> cells;
    VerticalAlignment verticalAlignment = VerticalAlignment::top;
    bool keepWithNext = false;
    bool isHeaderRow = false;
    qreal minSplitableHeight = defaultMinSplitableHeight;
    std::optional<QColor> backgroundColor;
    std::set<RowPosition> rowPositions;
    // The sum of the cell widths; the height of the tallest cell.
    QSizeF size;

    // A row that keeps with the next or heads its table; never split.
    bool canHang() const { return keepWithNext || isHeaderRow; }

    // (sum of the cells' widths, largest cell height).
    QSizeF contentSize() const;
    // The row with `size` set to its content size.
    ReportRow sized() const;

    std::optional<std::pair<ReportRow, ReportRow>> split(qreal availableHeight) const;

    // Each cell with its space: the cell's width and the row's height, left
    // to right from the point without gaps.
    QList<std::pair<ReportCell, QRectF>> cellSpaceRects(QPointF origin) const;

    // The row with the positions set on it and its cells, and the first and
    // last cell marked.
    ReportRow assigningPositions(const std::set<RowPosition>& positions) const;
};

struct ReportSection {
    QList<ReportRow> rows;
    QMap<QString, qreal> fixedCellWidthByColumnID;
    // The columns that take the width left over in a row narrower than the
    // page.
    QStringList strechableColumnIDs;
    std::optional<QColor> backgroundColor;
    // The widest row's width; the sum of the row heights.
    QSizeF size;

    // The section with `size` set from its rows' sizes.
    ReportSection sized() const;

    // The first row marked first, the last row last (a single row both).
    ReportSection assigningPositions() const;

    // The height the row needs on a page with the rows it must stay with.
    qreal requiredHeightIncludingStickySiblings(qsizetype index) const;

    // The part that fits the height and the rest (led by a copy of the table
    // header when one was placed whole); none when nothing can be placed.
    std::optional<std::pair<ReportSection, ReportSection>> split(qreal availableHeight) const;

    // Each row with its space: the width and the row's height, stacked from
    // the point downwards without gaps.
    QList<std::pair<ReportRow, QRectF>> rowSpaceRects(QPointF origin, qreal width) const;

    // For every column identifier of the cells, the widest cell's width.
    QMap<QString, qreal> naturalCellWidthByColumnID() const;
};
