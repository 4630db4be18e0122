#include "report/ReportChapter.h"

#include "report/PdfFixture.h"
#include "report/ReportFixture.h"
#include "report/ReportText.h"

#include <QPainter>

using reportfixture::berlin;
using reportfixture::caregiver;
using reportfixture::child;

namespace {

// A block of a fixed size that never divides.
class Block : public ReportRenderable {
public:
    explicit Block(QSizeF size) : m_size(size) {}
    bool isEmpty() const override { return false; }
    QSizeF render(QPointF, qreal width, bool) const override {
        return {std::max(width, m_size.width()), m_size.height()};
    }
    Split split(QSizeF) const override { return {}; }

private:
    QSizeF m_size;
};

ReportCell blockCell(const QString& column, qreal width, qreal height) {
    ReportCell cell;
    cell.columnID = column;
    cell.content = {std::make_shared<Block>(QSizeF(width, height))};
    return cell;
}

ReportRow rowOf(QList<ReportCell> cells) {
    ReportRow row;
    row.cells = std::move(cells);
    return row;
}

// One block a section, each block the height given.
QList<ReportSection> blockSections(const QList<qreal>& heights) {
    QList<ReportSection> sections;
    for (qreal height : heights) {
        ReportSection section;
        section.rows = {rowOf({blockCell(QStringLiteral("a"), 100, height)})};
        sections.append(section);
    }
    return sections;
}

ReportSpan spanOf(QList<CustodyPerson> caregivers, QList<CustodyPerson> beneficiaries) {
    return {foundation::Calendar::current(),
            foundation::DateInterval(berlin(2026, 1, 1), berlin(2027, 1, 1)), std::move(caregivers),
            std::move(beneficiaries), CustodyTopic::unspecified()};
}

class TestChapter : public ReportChapter {
public:
    using ReportChapter::ReportChapter;
    std::optional<QString> chapterTitle(const ReportSpan&) const override {
        return QStringLiteral("TEST CHAPTER");
    }
    QList<ReportSection> sections(const ReportSpan& subspan) const override {
        ++sectionCalls;
        if (onSections) {
            onSections();
        }
        return sectionsBySubspan.value(subspan.caregivers.value(0).identifier);
    }
    QMap<QString, QList<ReportSection>> sectionsBySubspan;
    std::function<void()> onSections;
    mutable int sectionCalls = 0;
};

class ReportChapterTest : public PdfFixture {
protected:
    std::unique_ptr<TestChapter> chapter(QList<CustodyPerson> caregivers = {caregiver("A")},
                                         QList<CustodyPerson> beneficiaries = {child("X")}) {
        ReportSettings settings;
        settings.headerPortraitStyle = ReportSettings::PortraitStyle::initials;
        return std::make_unique<TestChapter>(
            ReportRenderContext{m_pdf.get(), nullptr, settings},
            spanOf(std::move(caregivers), std::move(beneficiaries)));
    }
};

TEST(ReportChapterMeasure, PageWidthAndStretching) {
    LogCapture log;
    struct Case {
        const char* name;
        QList<ReportCell> cells;
        QStringList stretchable;
        qreal pageWidth;
        qreal rowWidth;
        QList<qreal> cellWidths;
    };
    const QList<Case> cases = {
        {"narrow row widens its stretchable cells evenly",
         {blockCell("a", 200, 10), blockCell("b", 100, 10), blockCell("c", 100, 10)},
         {"a", "c"},
         612,
         532,
         {261, 110, 161}},
        {"no stretchable cell keeps the width", {blockCell("b", 400, 10)}, {"a"}, 612, 400, {400}},
        {"wide section widens the page", {blockCell("a", 600, 10)}, {"a"}, 680, 600, {600}},
        // Two cells of one stretchable column share the spare width.
        {"two cells of one column",
         {blockCell("a", 100, 10), blockCell("a", 100, 10)},
         {"a"},
         612,
         532,
         {266, 266}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSection section;
        section.rows = {rowOf(c.cells)};
        section.strechableColumnIDs = c.stretchable;
        QList<ReportSection> sections = {section};
        EXPECT_EQ(ReportChapter::measure(sections), c.pageWidth);
        EXPECT_DOUBLE_EQ(sections[0].size.width(), c.rowWidth);
        QList<qreal> widths;
        for (const ReportCell& cell : sections[0].rows[0].cells) {
            widths.append(cell.size.width());
        }
        EXPECT_EQ(widths, c.cellWidths);
    }
}

TEST(ReportChapterMeasure, FixedAndColumnWidthsAcrossRows) {
    ReportSection section;
    section.rows = {rowOf({blockCell("a", 50, 10), blockCell("b", 30, 10)}),
                    rowOf({blockCell("a", 80, 10), blockCell("b", 20, 10)})};
    section.fixedCellWidthByColumnID = {{QStringLiteral("b"), 70}};
    QList<ReportSection> sections = {section};
    ReportChapter::measure(sections);
    // The widest "a" (80 and a 5-point right inset), the fixed "b".
    for (const ReportRow& row : sections[0].rows) {
        EXPECT_EQ(row.cells[0].size.width(), 85);
        EXPECT_EQ(row.cells[1].size.width(), 70);
    }
}

TEST_F(ReportChapterTest, PaginatesWithinTheBudget) {
    struct Case {
        const char* name;
        QList<qreal> heights;
        std::optional<int> budget;
        int pages;
        std::optional<ReportRenderError> error;
    };
    // A 500-point section leaves too little room for another one.
    const QList<Case> cases = {
        {"no sections begin no page", {}, std::nullopt, 0, std::nullopt},
        {"two small sections share a page", {100, 100}, std::nullopt, 1, std::nullopt},
        {"one section a page", {500, 500, 500}, std::nullopt, 3, std::nullopt},
        {"exactly the budget", {500, 500, 500}, 3, 3, std::nullopt},
        {"over the budget", {500, 500, 500, 500, 500}, 3, 3, ReportRenderError::pageLimitReached},
        {"too tall for an empty page",
         {500, 900},
         std::nullopt,
         2,
         ReportRenderError::unableToSplitContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto test = chapter();
        test->sectionsBySubspan.insert(QStringLiteral("A"), blockSections(c.heights));
        test->maxPageCount = c.budget;
        const int before = m_pdf->pageCount();
        const ReportRenderResult result = test->render();
        EXPECT_EQ(result.pageCount, c.pages);
        EXPECT_EQ(result.error, c.error);
        EXPECT_FALSE(result.renderInProgress);
        EXPECT_EQ(m_pdf->pageCount() - before, c.pages);
        EXPECT_FALSE(m_pdf->isPageOpen());
    }
    EXPECT_TRUE(m_log.contains("Unable to split content"));
}

TEST_F(ReportChapterTest, SecondSubspanStopsAtTheBudgetAndCancelStops) {
    auto test = chapter({caregiver("A"), caregiver("B")}, {child("X")});
    test->sectionsBySubspan.insert(QStringLiteral("A"), blockSections({100}));
    test->sectionsBySubspan.insert(QStringLiteral("B"), blockSections({100}));
    test->maxPageCount = 1;
    EXPECT_EQ(test->render(), (ReportRenderResult{false, 1, ReportRenderError::pageLimitReached}));

    auto cancelled = chapter();
    cancelled->sectionsBySubspan.insert(QStringLiteral("A"), blockSections({100, 100}));
    foundation::CancellationFlag flag;
    cancelled->observedOperation = flag;
    cancelled->onSections = [flag] { flag.cancel(); };
    EXPECT_EQ(cancelled->render(), (ReportRenderResult{false, 1, ReportRenderError::cancelled}));
}

TEST_F(ReportChapterTest, PageFrameTextsAndSizes) {
    auto test = chapter();
    QList<ReportSection> sections = blockSections({500, 500});
    // A wide table widens the pages of its sub-span.
    sections[1].rows[0].cells.append(blockCell(QStringLiteral("b"), 520, 10));
    test->sectionsBySubspan.insert(QStringLiteral("A"), sections);
    ASSERT_EQ(test->render().pageCount, 2);
    const QString path = finish();
    EXPECT_TRUE(pdftools::passesCheck(path));
    // The file's first Letter page stays blank when the first page begun is
    // wider (the renderer takes it out); 630 points of cells and insets.
    EXPECT_EQ(pdftools::pageSizes(path).join(", "), "612 x 792, 710 x 792, 710 x 792");
    const QStringList pages = pdftools::pageTexts(path);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[1].contains("TEST CHAPTER"));
    EXPECT_TRUE(pages[1].contains("A Parent"));
    EXPECT_TRUE(pages[1].contains("As of December 13, 2026"));
    EXPECT_TRUE(pages[1].contains("Made with Corvinta"));
    EXPECT_FALSE(pages[1].contains("Page"));
    EXPECT_TRUE(pages[2].contains("Page 2"));
    EXPECT_TRUE(pages[2].simplified().contains(QStringLiteral(
        "TEST CHAPTER \u2219 A: X \u2219 1/1/26 - 12/31/26 \u2219 As of December 13, 2026")));
}

TEST_F(ReportChapterTest, PortraitsNeverPassTheRightEdge) {
    struct Case {
        int persons;
        qreal usedWidth;
        bool warned;
    };
    for (const Case& c :
         {Case{0, 0, false}, Case{13, 510, false}, Case{14, 510, true}, Case{20, 510, true}}) {
        SCOPED_TRACE(c.persons);
        m_log.clear();
        QList<CustodyPerson> persons;
        for (int index = 0; index < c.persons; ++index) {
            persons.append(child(QStringLiteral("P%1").arg(index)));
        }
        auto test = chapter();
        ASSERT_TRUE(m_pdf->beginPage(QSizeF(612, 792)));
        const QSizeF used = test->drawPortraits(persons, QRectF(40, 20, 532, 30),
                                                ReportChapter::HorizontalAlignment::center, 10);
        EXPECT_EQ(used, QSizeF(c.usedWidth, 30));
        EXPECT_EQ(m_log.contains("No space to draw all portraits"), c.warned);
    }
}

TEST_F(ReportChapterTest, SectionLargerThanItsRectIsDrawnWithALine) {
    QList<ReportSection> sections = blockSections({100});
    sections[0].rows[0].cells[0] = blockCell(QStringLiteral("a"), 600, 100);
    ReportChapter::measure(sections);
    auto test = chapter();
    ASSERT_TRUE(m_pdf->beginPage(QSizeF(612, 792)));
    struct Case {
        QRectF rect;
        bool height;
        bool width;
    };
    for (const Case& c :
         {Case{QRectF(0, 0, 600, 100), false, false}, Case{QRectF(0, 0, 600.4, 99.6), false, false},
          Case{QRectF(0, 0, 600, 50), true, false}, Case{QRectF(0, 0, 532, 100), false, true}}) {
        m_log.clear();
        EXPECT_EQ(test->drawSection(sections[0], c.rect), QSizeF(600, 100));
        EXPECT_EQ(m_log.contains("Invalid section height"), c.height);
        EXPECT_EQ(m_log.contains("Invalid section width"), c.width);
    }
}

}  // namespace
