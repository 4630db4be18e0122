#include "report/ReportTable.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace {

constexpr qreal inset = 5;

bool has(const std::set<RowPosition>& positions, RowPosition position) {
    return positions.count(position) > 0;
}

bool has(const std::set<ColumnPosition>& positions, ColumnPosition position) {
    return positions.count(position) > 0;
}

}  // namespace

// --- Cell

EdgeInsets ReportCell::insets() const {
    EdgeInsets result{inset, inset, inset, inset};
    if (has(rowPositions, RowPosition::first)) {
        result.top = 0;
    }
    if (has(columnPositions, ColumnPosition::first)) {
        result.left = 0;
    }
    if (has(columnPositions, ColumnPosition::last)) {
        result.right = 0;
    }
    if (has(rowPositions, RowPosition::last) && borderStyle == BorderStyle::none) {
        result.bottom = 0;
    }
    return result;
}

bool ReportCell::hasEmptyContent() const {
    return std::all_of(content.begin(), content.end(), [](const ReportRenderablePointer& item) {
        return !item || item->isEmpty();
    });
}

QSizeF ReportCell::sizeForWidth(qreal width) const {
    if (hasEmptyContent()) {
        return QSizeF(width, 0);
    }
    const EdgeInsets edges = insets();
    qreal contentWidth = 0;
    if (width != 0) {
        contentWidth = width - (edges.left + edges.right);
        if (contentWidth <= 0) {
            printLine(QStringLiteral("Error in ReportCell.size: Insets larger than rect "));
            contentWidth = width;
        }
    }
    qreal height = 0;
    qreal widest = 0;
    for (qsizetype index = 0; index < content.size(); ++index) {
        const QSizeF itemSize =
            content.at(index) ? content.at(index)->size(contentWidth) : QSizeF(0, 0);
        height += itemSize.height() + (index > 0 ? spacing : 0);
        widest = std::max(widest, itemSize.width());
    }
    return QSizeF(width != 0 ? width : edges.left + widest + edges.right,
                  edges.top + height + edges.bottom);
}

ReportCell ReportCell::sized(qreal width) const {
    ReportCell cell = *this;
    cell.size = sizeForWidth(width);
    return cell;
}

std::optional<std::pair<ReportCell, ReportCell>> ReportCell::split(qreal availableHeight) const {
    if (hasEmptyContent()) {
        return std::pair{*this, *this};
    }
    const EdgeInsets edges = insets();
    const qreal contentWidth = size.width() - (edges.left + edges.right);
    qreal room = availableHeight - (edges.top + edges.bottom);
    if (contentWidth <= 0 || room <= 0) {
        return std::nullopt;
    }
    QList<ReportRenderablePointer> fitted;
    qsizetype next = 0;
    for (; next < content.size(); ++next) {
        const ReportRenderablePointer& item = content.at(next);
        const qreal height = item ? item->size(contentWidth).height() : 0;
        const qreal need = height + (next == content.size() - 1 ? 0 : spacing);
        if (need > room) {
            break;
        }
        fitted.append(item);
        room -= need;
    }
    QList<ReportRenderablePointer> rest = content.mid(next);
    if (!rest.isEmpty() && rest.first()) {
        const ReportRenderable::Split parts = rest.first()->split(QSizeF(contentWidth, room));
        if (parts.head) {
            fitted.append(parts.head);
            rest.first() = parts.tail;
        }
    }
    if (fitted.isEmpty()) {
        return std::nullopt;
    }
    ReportCell head = *this;
    head.content = fitted;
    ReportCell tail = *this;
    tail.content = rest;
    return std::pair{head.sized(size.width()), tail.sized(size.width())};
}

// --- Row

QSizeF ReportRow::contentSize() const {
    qreal width = 0;
    qreal height = 0;
    for (const ReportCell& cell : cells) {
        width += cell.size.width();
        height = std::max(height, cell.size.height());
    }
    return QSizeF(width, height);
}

ReportRow ReportRow::sized() const {
    ReportRow row = *this;
    row.size = contentSize();
    return row;
}

std::optional<std::pair<ReportRow, ReportRow>> ReportRow::split(qreal availableHeight) const {
    if (canHang()) {
        printLine(QStringLiteral(
            "Error in ReportRow.split: Attempting to split row where self.canHang == true"));
        return std::nullopt;
    }
    if (cells.isEmpty()) {
        return std::pair{*this, *this};
    }
    if (minSplitableHeight > availableHeight) {
        return std::nullopt;
    }
    ReportRow head = *this;
    ReportRow tail = *this;
    head.cells.clear();
    tail.cells.clear();
    for (const ReportCell& cell : cells) {
        auto parts = cell.split(availableHeight);
        if (!parts) {
            return std::nullopt;
        }
        head.cells.append(std::move(parts->first));
        tail.cells.append(std::move(parts->second));
    }
    for (ReportRow* part : {&head, &tail}) {
        part->keepWithNext = false;
        part->isHeaderRow = false;
        part->size = part->contentSize();
    }
    return std::pair{head, tail};
}

QList<std::pair<ReportCell, QRectF>> ReportRow::cellSpaceRects(QPointF origin) const {
    QList<std::pair<ReportCell, QRectF>> spaces;
    qreal x = origin.x();
    for (const ReportCell& cell : cells) {
        if (cell.size.height() > size.height()) {
            printLine(QStringLiteral("Error in ReportRow.cellSpaceRects: Cell is taller that row"));
        }
        spaces.append({cell, QRectF(x, origin.y(), cell.size.width(), size.height())});
        x += cell.size.width();
    }
    return spaces;
}

ReportRow ReportRow::assigningPositions(const std::set<RowPosition>& positions) const {
    ReportRow row = *this;
    row.rowPositions = positions;
    for (qsizetype index = 0; index < row.cells.size(); ++index) {
        ReportCell& cell = row.cells[index];
        cell.rowPositions = positions;
        cell.columnPositions.clear();
        if (index == 0) {
            cell.columnPositions.insert(ColumnPosition::first);
        }
        if (index == row.cells.size() - 1) {
            cell.columnPositions.insert(ColumnPosition::last);
        }
    }
    return row;
}

// --- Section

ReportSection ReportSection::sized() const {
    ReportSection section = *this;
    qreal width = 0;
    qreal height = 0;
    for (const ReportRow& row : rows) {
        width = std::max(width, row.size.width());
        height += row.size.height();
    }
    section.size = QSizeF(width, height);
    return section;
}

ReportSection ReportSection::assigningPositions() const {
    ReportSection section = *this;
    for (qsizetype index = 0; index < section.rows.size(); ++index) {
        std::set<RowPosition> positions;
        if (index == 0) {
            positions.insert(RowPosition::first);
        }
        if (index == section.rows.size() - 1) {
            positions.insert(RowPosition::last);
        }
        section.rows[index] = section.rows.at(index).assigningPositions(positions);
    }
    return section;
}

qreal ReportSection::requiredHeightIncludingStickySiblings(qsizetype index) const {
    if (index < 0 || index >= rows.size()) {
        printLine(
            QStringLiteral(
                "Error in ReportSection.requiredHeightIncludingStickySiblings: Invalid index: ") +
            QString::number(index) + QLatin1Char(' '));
        return 0;
    }
    qreal height = rows.at(index).size.height();
    qsizetype current = index;
    while (rows.at(current).canHang() && current + 1 < rows.size()) {
        ++current;
        height += rows.at(current).size.height();
    }
    return height;
}

std::optional<std::pair<ReportSection, ReportSection>> ReportSection::split(
    qreal availableHeight) const {
    qreal room = availableHeight;
    QList<ReportRow> placed;
    std::optional<ReportRow> header;
    qsizetype next = 0;

    // Whole rows, each with the rows it must stay with.
    for (; next < rows.size(); ++next) {
        if (requiredHeightIncludingStickySiblings(next) > room) {
            break;
        }
        const ReportRow& row = rows.at(next);
        placed.append(row);
        room -= row.size.height();
        if (row.isHeaderRow) {
            header = row;
        }
    }

    // The first row that did not fit, broken with its sticky companions.
    QList<ReportRow> remaining = rows.mid(next);
    QList<ReportRow> held;
    for (qsizetype index = next; index < rows.size(); ++index) {
        const ReportRow& row = rows.at(index);
        if (row.canHang()) {
            if (row.size.height() > room) {
                break;
            }
            held.append(row);
            room -= row.size.height();
            continue;
        }
        if (auto parts = row.split(room)) {
            placed.append(held);
            placed.append(parts->first);
            remaining = rows.mid(index + 1);
            remaining.prepend(parts->second);
        }
        break;
    }

    if (placed.isEmpty()) {
        return std::nullopt;
    }
    ReportSection head = *this;
    head.rows = placed;
    ReportSection tail = *this;
    tail.rows = remaining;
    if (header) {
        tail.rows.prepend(*header);
    }
    return std::pair{head.sized(), tail.sized()};
}

QList<std::pair<ReportRow, QRectF>> ReportSection::rowSpaceRects(QPointF origin,
                                                                 qreal width) const {
    QList<std::pair<ReportRow, QRectF>> spaces;
    qreal y = origin.y();
    for (const ReportRow& row : rows) {
        spaces.append({row, QRectF(origin.x(), y, width, row.size.height())});
        y += row.size.height();
    }
    return spaces;
}

QMap<QString, qreal> ReportSection::naturalCellWidthByColumnID() const {
    QMap<QString, qreal> widths;
    for (const ReportRow& row : rows) {
        for (const ReportCell& cell : row.cells) {
            if (!cell.columnID) {
                continue;
            }
            const auto found = widths.find(*cell.columnID);
            if (found == widths.end()) {
                widths.insert(*cell.columnID, cell.size.width());
            } else {
                *found = std::max(*found, cell.size.width());
            }
        }
    }
    return widths;
}
