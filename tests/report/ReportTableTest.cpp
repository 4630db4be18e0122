/*
 * Tests how report tables lay out: cell insets by position, cell sizes, splitting cells, rows and
 * sections at a page break, header repetition, keep-with-next heights, column positions, natural
 * widths and layout rects. Block is a test item of fixed height that can break only at whole
 * lines. blockRow wraps one Block in a positioned and sized one-cell row, and the cell's vertical
 * insets add back the 10 it subtracts. Errors are checked through captured log lines.
 */
#include "report/ReportTable.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// An item of a fixed height that splits into whole lines of `lineHeight`
// (never when 0).
class Block : public ReportRenderable {
public:
    Block(qreal height, qreal lineHeight = 0) : m_height(height), m_lineHeight(lineHeight) {}
    static ReportRenderablePointer make(qreal height, qreal lineHeight = 0) {
        return std::make_shared<Block>(height, lineHeight);
    }
    qreal height() const { return m_height; }

    bool isEmpty() const override { return false; }
    // A width of zero or less asks for the natural width, which is 50.
    QSizeF render(QPointF, qreal width, bool) const override {
        return QSizeF(width > 0 ? width : 50, m_height);
    }
    // An empty Split means the block cannot break. It breaks at the largest whole number of lines
    // that fits: 30 high with lines of 3 in 6 gives 6 and 24. If everything fits, the remainder
    // has zero height.
    Split split(QSizeF available) const override {
        if (m_lineHeight <= 0) {
            return {};
        }
        const qreal head = std::floor(available.height() / m_lineHeight) * m_lineHeight;
        if (head <= 0) {
            return {};
        }
        if (head >= m_height) {
            return {make(m_height), make(0)};
        }
        return {make(head), make(m_height - head)};
    }

private:
    qreal m_height;
    qreal m_lineHeight;
};

std::vector<qreal> heights(const ReportCell& cell) {
    std::vector<qreal> result;
    for (const auto& item : cell.content) {
        // The reference cast assumes every item was made by Block.
        result.push_back(dynamic_cast<const Block&>(*item).height());
    }
    return result;
}

ReportCell cell(QList<ReportRenderablePointer> content, BorderStyle border = BorderStyle::none) {
    ReportCell result;
    result.content = std::move(content);
    result.borderStyle = border;
    return result;
}

// A one-cell row of the height (lines of 10 when splittable), sized at 100.
ReportRow blockRow(qreal height, bool splittable = true, bool header = false) {
    ReportRow row;
    row.cells = {cell({Block::make(height - 10, splittable ? 10 : 0)})};
    row.isHeaderRow = header;
    row = row.assigningPositions({});
    row.cells[0] = row.cells[0].sized(100);
    return row.sized();
}

std::vector<qreal> rowHeights(const ReportSection& section) {
    std::vector<qreal> result;
    for (const ReportRow& row : section.rows) {
        result.push_back(row.size.height());
    }
    return result;
}

class ReportTableTest : public ::testing::Test {
protected:
    LogCapture m_log;
};

// The expected insets depend on which table edges the cell touches and on its border style. A
// middle cell gets 5 on every side, while a lone borderless cell gets none.
TEST_F(ReportTableTest, InsetsByPosition) {
    using C = ColumnPosition;
    using R = RowPosition;
    struct Case {
        const char* name;
        std::set<C> columns;
        std::set<R> rows;
        BorderStyle border;
        EdgeInsets expected;
    };
    const Case cases[] = {
        {"single cell, no border",
         {C::first, C::last},
         {R::first, R::last},
         BorderStyle::none,
         {0, 0, 0, 0}},
        {"single cell, basic border",
         {C::first, C::last},
         {R::first, R::last},
         BorderStyle::basic,
         {0, 0, 5, 0}},
        {"middle", {}, {}, BorderStyle::none, {5, 5, 5, 5}},
        {"first column of the last row", {C::first}, {R::last}, BorderStyle::none, {5, 0, 0, 5}},
        {"last column of the first row",
         {C::last},
         {R::first},
         BorderStyle::basicMedium,
         {0, 5, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportCell subject = cell({Block::make(10)}, c.border);
        subject.columnPositions = c.columns;
        subject.rowPositions = c.rows;
        EXPECT_EQ(subject.insets(), c.expected);
    }
}

// The height is 5 + 20 + 4 + 30 + 5 = 64: the inset on each side plus the spacing between the
// blocks. A width of 0 gives the natural width, 50 + 10 = 60. An empty cell has no height at all,
// but a zero-height block still gets its 10 of insets. A width of 8, smaller than the insets, logs
// an error and is kept.
TEST_F(ReportTableTest, CellSize) {
    ReportCell middle = cell({Block::make(20), Block::make(30)});
    middle.spacing = 4;
    EXPECT_EQ(middle.sizeForWidth(100), QSizeF(100, 64));
    EXPECT_EQ(middle.sizeForWidth(0), QSizeF(60, 64));
    EXPECT_EQ(cell({}).sizeForWidth(70), QSizeF(70, 0));
    EXPECT_EQ(cell({std::make_shared<Block>(0)}).sizeForWidth(0).height(), 10);

    EXPECT_EQ(middle.sizeForWidth(8), QSizeF(8, 64));
    EXPECT_TRUE(m_log.contains("Error in ReportCell.size: Insets larger than rect \n"));
}

// Within 40, the first block takes 20 after the 5 inset and spacing takes 4. That leaves 6 before
// the bottom inset, and in lines of 3 that means 6 of the second block moves to the first part and
// 24 stays in the remainder (5 + 24 + 5 = 34). An unsplittable block moves whole into the second
// part. A height of 20 cannot hold even the first block with its insets.
TEST_F(ReportTableTest, CellSplit) {
    ReportCell middle = cell({Block::make(20), Block::make(30, 3)});
    middle.spacing = 4;
    middle = middle.sized(100);

    auto parts = middle.split(40);
    ASSERT_TRUE(parts);
    EXPECT_EQ(heights(parts->first), std::vector<qreal>({20, 6}));
    EXPECT_EQ(heights(parts->second), std::vector<qreal>({24}));
    EXPECT_EQ(parts->first.size, QSizeF(100, 5 + 20 + 4 + 6 + 5));
    EXPECT_EQ(parts->second.size, QSizeF(100, 34));

    ReportCell whole = cell({Block::make(20), Block::make(30)});
    whole.spacing = 4;
    parts = whole.sized(100).split(40);
    ASSERT_TRUE(parts);
    EXPECT_EQ(heights(parts->first), std::vector<qreal>({20}));
    EXPECT_EQ(heights(parts->second), std::vector<qreal>({30}));

    EXPECT_FALSE(whole.sized(100).split(10));
    EXPECT_FALSE(whole.sized(100).split(20));

    // An empty cell with a background can be split anywhere, and the remainder keeps the color.
    ReportCell background = cell({});
    background.backgroundColor = QColor(Qt::gray);
    background = background.sized(80);
    parts = background.split(5);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->second.backgroundColor, QColor(Qt::gray));
}

// The row holds 190 of content in lines of 10. At 80 the first part takes 70 of content, and the
// remainder is 120 plus 10 of insets, which is 130; 79 is refused. A keepWithNext row refuses and
// logs an error, as does a row holding an unsplittable cell. An empty row splits even at 0.
TEST_F(ReportTableTest, RowSplit) {
    ReportRow row = blockRow(200);
    row.backgroundColor = QColor(Qt::yellow);
    EXPECT_FALSE(row.split(79));
    auto parts = row.split(80);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->first.size.height(), 80);
    EXPECT_EQ(parts->second.size.height(), 130);
    EXPECT_EQ(parts->second.backgroundColor, QColor(Qt::yellow));

    row.keepWithNext = true;
    EXPECT_FALSE(row.split(150));
    EXPECT_TRUE(m_log.contains(
        "Error in ReportRow.split: Attempting to split row where self.canHang == true\n"));

    ReportRow mixed = blockRow(200);
    mixed.cells.append(blockRow(200, false).cells);
    EXPECT_FALSE(mixed.sized().split(150));

    EXPECT_TRUE(ReportRow().split(0));
}

// Header H (20) and rows R1, R2, R3 (100 each), none keeping with next.
class SectionSplitTest : public ReportTableTest {
protected:
    // The header row cannot split, and every row is sized before the section itself is.
    ReportSection table(bool splittable = true) const {
        ReportSection section;
        section.rows = {blockRow(20, false, true), blockRow(100, splittable),
                        blockRow(100, splittable), blockRow(100, splittable)};
        section.strechableColumnIDs = {"x"};
        return section.sized();
    }
};

// 205 leaves 85 for R2, which breaks at 80. The second part repeats the header, then holds the 30
// remainder of R2 and R3. The stretchable column IDs are carried over.
TEST_F(SectionSplitTest, BreakInsideALaterRowRepeatsTheHeader) {
    const auto parts = table().split(20 + 100 + 85);
    ASSERT_TRUE(parts);
    EXPECT_EQ(rowHeights(parts->first), std::vector<qreal>({20, 100, 80}));
    EXPECT_EQ(rowHeights(parts->second), std::vector<qreal>({20, 30, 100}));
    EXPECT_TRUE(parts->second.rows.front().isHeaderRow);
    EXPECT_EQ(parts->first.size, QSizeF(100, 200));
    EXPECT_EQ(parts->second.strechableColumnIDs, QStringList{"x"});
}

// A break inside R1 keeps the header with R1's first 90. The second part starts with R1's
// remainder of 20 and no repeated header. Unsplittable rows, or a height below the header's 20,
// give no split.
TEST_F(SectionSplitTest, BreakInsideTheFirstRowKeepsTheHeaderWithIt) {
    const auto parts = table().split(110);
    ASSERT_TRUE(parts);
    EXPECT_EQ(rowHeights(parts->first), std::vector<qreal>({20, 90}));
    EXPECT_EQ(rowHeights(parts->second), std::vector<qreal>({20, 100, 100}));
    EXPECT_FALSE(parts->second.rows.front().isHeaderRow);

    EXPECT_FALSE(table(false).split(110));
    EXPECT_FALSE(table().split(15));
}

// From index 0, the header, R1 and R2 (pulled in by R1's keepWithNext) add up to 220. The last row
// has no successor, so it needs only its own 100. Index 4 is past the end, so it logs an error and
// yields 0.
TEST_F(SectionSplitTest, StickyHeights) {
    ReportSection section = table();
    section.rows[1].keepWithNext = true;
    EXPECT_EQ(section.requiredHeightIncludingStickySiblings(0), 220);
    EXPECT_EQ(section.requiredHeightIncludingStickySiblings(2), 100);
    section.rows[3].keepWithNext = true;
    EXPECT_EQ(section.requiredHeightIncludingStickySiblings(3), 100);
    EXPECT_EQ(section.requiredHeightIncludingStickySiblings(4), 0);
    EXPECT_TRUE(m_log.contains(
        "Error in ReportSection.requiredHeightIncludingStickySiblings: Invalid index: 4 \n"));
}

// Positions mark the first and last cells of each row and the first and last rows, while middle
// cells get none. A column's natural width is the widest cell with that ID, so a is max(30, 45) =
// 45, and cells without an ID are ignored.
TEST_F(ReportTableTest, PositionsColumnsAndRects) {
    ReportSection section;
    ReportRow first;
    first.cells = {cell({Block::make(10)}), cell({Block::make(10)}), cell({Block::make(10)})};
    ReportRow second;
    second.cells = {cell({Block::make(10)})};
    section.rows = {first, second};
    section = section.assigningPositions();
    const auto& cells = section.rows[0].cells;
    EXPECT_EQ(cells[0].columnPositions, std::set{ColumnPosition::first});
    EXPECT_TRUE(cells[1].columnPositions.empty());
    EXPECT_EQ(cells[2].rowPositions, std::set{RowPosition::first});
    EXPECT_EQ(section.rows[1].cells[0].columnPositions,
              std::set({ColumnPosition::first, ColumnPosition::last}));
    EXPECT_EQ(section.rows[1].rowPositions, std::set{RowPosition::last});

    section.rows[0].cells[0].columnID = "a";
    section.rows[1].cells[0].columnID = "a";
    section.rows[0].cells[1].columnID = "b";
    section.rows[0].cells[0].size = QSizeF(30, 10);
    section.rows[0].cells[1].size = QSizeF(20, 10);
    section.rows[0].cells[2].size = QSizeF(90, 10);
    section.rows[1].cells[0].size = QSizeF(45, 30);
    EXPECT_EQ(section.naturalCellWidthByColumnID(), (QMap<QString, qreal>{{"a", 45}, {"b", 20}}));
    EXPECT_TRUE(ReportSection().naturalCellWidthByColumnID().isEmpty());
    EXPECT_EQ(ReportSection().sized().size, QSizeF(0, 0));

    section.rows[0] = section.rows[0].sized();
    section.rows[1].size = QSizeF(45, 20);
    // Row 1 starts below row 0's height of 10, at y 60, and spans the whole given width. The third
    // cell starts after 30 + 20 of widths, at x 90.
    const auto rowSpaces = section.rowSpaceRects(QPointF(40, 50), 532);
    EXPECT_EQ(rowSpaces[1].second, QRectF(40, 60, 532, 20));
    const auto cellSpaces = section.rows[0].cellSpaceRects(QPointF(40, 50));
    EXPECT_EQ(cellSpaces[2].second, QRectF(90, 50, 90, 10));
    EXPECT_FALSE(m_log.contains("taller"));
    // A cell 30 tall in a row of 20 logs the error.
    section.rows[1].cellSpaceRects(QPointF(0, 0));
    EXPECT_TRUE(m_log.contains("Error in ReportRow.cellSpaceRects: Cell is taller that row\n"));
}

}  // namespace
