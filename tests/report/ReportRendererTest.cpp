/*
 * Tests ReportRenderer and renderAttachments on PDF files checked with command-line PDF tools:
 * refusals and an empty report, which attachments get appended and in what order, how the page
 * budget stops them, and which link URLs the report accepts. pdfDocument draws test PDFs with
 * QPdfWriter, and item wraps them as document BlobItems. emptyChapters gives a page-less PDF for
 * renderAttachments to append to. FillerRenderer puts in chapters that carry chosen attachments,
 * so the whole renderReport path can be followed to the end of the file.
 */
#include "report/ReportRenderer.h"

#include "report/PdfFixture.h"

#include "report/ReportChapter.h"
#include "report/ReportFixture.h"

#include "core/UniformType.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <thread>

namespace {

// A PDF of the pages' texts, each page of the size.
QByteArray pdfDocument(const QStringList& texts, QSizeF size = QSizeF(612, 792)) {
    // The temporary folder is deleted on return, so the file is read into memory before that.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("doc.pdf"));
    {
        QPdfWriter writer(path);
        // At a resolution of 72, one device unit is one point, so the drawing position and the
        // page size are both in points.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(), QPageLayout::Point));
        // The painter is declared after the writer, so leaving the block ends the painting first
        // and then finishes the file before it is read.
        QPainter painter(&writer);
        for (qsizetype index = 0; index < texts.size(); ++index) {
            if (index > 0) {
                writer.newPage();
            }
            painter.drawText(QPointF(50, 100), texts[index]);
        }
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

BlobItem item(const QString& identifier, const QByteArray& data,
              const QString& type = UniformType::pdf) {
    BlobItem blob;
    blob.identifier = identifier;
    blob.data = data;
    blob.uniformTypeIdentifier = type;
    blob.purpose = BlobItem::Purpose::document;
    return blob;
}

class ReportRendererTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_folder.filePath(name); }
    // A file without pages to append to.
    QString emptyChapters() {
        const QString file = path(QStringLiteral("chapters.pdf"));
        // Opening and closing the context without drawing leaves a valid PDF with no pages.
        ReportPdfContext pdf(file);
        EXPECT_TRUE(pdf.open());
        pdf.close();
        return file;
    }

    foundation::ScopedEnvironment m_env;
    LogCapture m_log;
    QTemporaryDir m_folder;
};

TEST_F(ReportRendererTest, RefusesOrWritesAnEmptyReport) {
    const QString destination = path(QStringLiteral("report.pdf"));
    ReportSettings settings;
    // All four chapters are switched off, so no chapter needs the store, and the renderer can be
    // given a null context.
    settings.calendarOff = settings.statementOff = settings.expenseSummaryByTitleOff =
        settings.timelineOff = true;

    EXPECT_EQ(ReportRenderer(nullptr, foundation::Calendar::current(), settings)
                  .renderReport(destination),
              (ReportRenderResult{false, 0, ReportRenderError::setupRequired}));
    EXPECT_FALSE(QFile::exists(destination));

    settings.userApproved = true;
    // The destination's folder does not exist, so the PDF context cannot be created, and that is
    // reported and logged.
    EXPECT_EQ(ReportRenderer(nullptr, foundation::Calendar::current(), settings)
                  .renderReport(path(QStringLiteral("missing/report.pdf"))),
              (ReportRenderResult{false, 0, ReportRenderError::unableToCreateCGContext}));
    EXPECT_TRUE(m_log.contains("No cgContext"));

    // No chapter: a valid file without any page, and no temporary left.
    EXPECT_EQ(ReportRenderer(nullptr, foundation::Calendar::current(), settings)
                  .renderReport(destination),
              (ReportRenderResult{false, 0, std::nullopt}));
    EXPECT_TRUE(pdftools::passesCheck(destination));
    EXPECT_TRUE(pdftools::pageSizes(destination).isEmpty());
    // Only the report is left in the folder, with no temporary file beside it.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"report.pdf"});
}

TEST_F(ReportRendererTest, AppendsReadablePdfAttachments) {
    QTemporaryDir keys;
    const QString plain = keys.filePath(QStringLiteral("plain.pdf"));
    const QString locked = keys.filePath(QStringLiteral("locked.pdf"));
    {
        QFile file(plain);
        file.open(QIODevice::WriteOnly);
        file.write(pdfDocument({QStringLiteral("SECRET PAGE")}));
    }
    int exitCode = -1;
    // qpdf encrypts the plain PDF with 256-bit keys and user and owner passwords, so the locked
    // item cannot be read without one.
    pdftools::run(QStringLiteral("qpdf"),
                  {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                   QStringLiteral("256"), QStringLiteral("--"), plain, locked},
                  &exitCode);
    ASSERT_EQ(exitCode, 0);
    QFile lockedFile(locked);
    lockedFile.open(QIODevice::ReadOnly);

    // Of the five items, only the two-page landscape PDF and the one-page letter are expected in
    // the output, 3 pages in all. The JPEG-typed item and a PDF-typed item that cannot be read are
    // each logged as an unsupported format.
    const std::vector<BlobItem> items = {
        item("landscape", pdfDocument({"FIRST ATTACHED", "SECOND ATTACHED"}, QSizeF(792, 612))),
        item("photo", QByteArray("\x89PNG"), UniformType::jpeg),
        item("damaged", QByteArray("%PDF-1.4 broken")),
        item("locked", lockedFile.readAll()),
        item("letter", pdfDocument({"THIRD ATTACHED"})),
    };
    const QString output = path(QStringLiteral("out.pdf"));
    const AttachmentRenderResult result =
        renderAttachments(items, emptyChapters(), true, output, std::nullopt, std::nullopt);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.result, (ReportRenderResult{false, 3, std::nullopt}));
    EXPECT_TRUE(pdftools::passesCheck(output));
    // Each appended page keeps its attachment's own page size.
    EXPECT_EQ(pdftools::pageSizes(output).join(", "), "792 x 612, 792 x 612, 612 x 792");
    const QStringList texts = pdftools::pageTexts(output);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].contains("FIRST ATTACHED"));
    EXPECT_TRUE(texts[2].contains("THIRD ATTACHED"));
    // The encrypted document's text appears on no page of the output.
    EXPECT_FALSE(texts.join("").contains("SECRET PAGE"));
    EXPECT_TRUE(m_log.contains(
        "Error in [BlobItem].render:inContext: Unsupported attachment format: public.jpeg"));
    EXPECT_TRUE(
        m_log.contains("Error in [BlobItem].render:inContext: Unsupported attachment format: "
                       "com.adobe.pdf"));
}

TEST_F(ReportRendererTest, AttachmentsStopAtTheBudget) {
    const std::vector<BlobItem> items = {item("one", pdfDocument({"A", "B"})),
                                         item("two", pdfDocument({"C", "D"}))};
    struct Case {
        int budget;
        ReportRenderResult expected;
    };
    // Each attachment has two pages. With budget 4, the total reaches 4 without an error. With
    // budget 3, the second attachment brings it to 4 and pageLimitReached. With budget 0, counting
    // stops after the first attachment at 2.
    for (const Case& c : {Case{4, {false, 4, std::nullopt}},
                          Case{3, {false, 4, ReportRenderError::pageLimitReached}},
                          Case{0, {false, 2, ReportRenderError::pageLimitReached}}}) {
        SCOPED_TRACE(c.budget);
        EXPECT_EQ(renderAttachments(items, emptyChapters(), true, path(QStringLiteral("o.pdf")),
                                    c.budget, std::nullopt)
                      .result,
                  c.expected);
    }
}

// The statement and expense summary are the base chapter's filler pages,
// each listing two attachments (one of them shared).
class FillerRenderer : public ReportRenderer {
public:
    using ReportRenderer::ReportRenderer;
    // Attachments per chapter type. Types without an entry get no chapter.
    std::map<ChapterType, std::vector<BlobItem>> attachments;

protected:
    std::unique_ptr<ReportChapter> makeChapter(ChapterType type, const ReportRenderContext& context,
                                               const ReportSpan& span) const override {
        if (!attachments.count(type)) {
            return nullptr;
        }
        ReportSpan filler = span;
        // One caregiver and one child give the base chapter something to list, so it renders its
        // filler pages.
        filler.caregivers = {reportfixture::caregiver("A")};
        filler.beneficiaries = {reportfixture::child("X")};
        auto chapter = std::make_unique<ReportChapter>(context, filler);
        chapter->attachments = attachments.at(type);
        return chapter;
    }
};

TEST_F(ReportRendererTest, ChapterPagesThenEachAttachmentOnce) {
    ReportSettings settings;
    settings.userApproved = true;
    FillerRenderer renderer(nullptr, foundation::Calendar::current(), settings);
    const BlobItem first = item("first", pdfDocument({"FIRST ATTACHED"}, QSizeF(792, 612)));
    const BlobItem shared = item("shared", pdfDocument({"SHARED ATTACHED"}));
    const BlobItem last = item("last", pdfDocument({"LAST ATTACHED"}));
    renderer.attachments = {{ChapterType::statement, {first, shared}},
                            {ChapterType::expenseSummary, {shared, last}}};
    const QString destination = path(QStringLiteral("report.pdf"));
    ReportRenderResult result;
    // The report operation renders on a thread of its own.
    std::thread([&] { result = renderer.renderReport(destination); }).join();
    ASSERT_EQ(result.error, std::nullopt);
    // At least two chapter pages come before the three attachment pages.
    ASSERT_GE(result.pageCount, 5);
    EXPECT_TRUE(pdftools::passesCheck(destination));
    const QStringList sizes = pdftools::pageSizes(destination);
    ASSERT_EQ(sizes.size(), result.pageCount);
    EXPECT_TRUE(sizes.first().endsWith(" x 792"));
    // The last three pages are the landscape first attachment, then the shared one only once, then
    // the last one.
    EXPECT_EQ(sizes.mid(sizes.size() - 3).join(", "), "792 x 612, 612 x 792, 612 x 792");
    const QStringList texts = pdftools::pageTexts(destination);
    EXPECT_TRUE(texts.first().contains("Made with Corvinta"));
    // simplified() collapses line breaks and repeated spaces, so the joined page texts can be
    // compared with one string.
    EXPECT_TRUE(texts.mid(texts.size() - 3)
                    .join("|")
                    .simplified()
                    .startsWith("FIRST ATTACHED |SHARED ATTACHED |LAST ATTACHED"))
        << texts.mid(texts.size() - 3).join("|").toStdString();
}

TEST_F(ReportRendererTest, HugeAttachmentStopsAtTheBudgetUnappended) {
    // 5,000 copies of one page.
    const QString one = path(QStringLiteral("one.pdf"));
    const QString huge = path(QStringLiteral("huge.pdf"));
    {
        QFile file(one);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdfDocument({"P"}));
    }
    int exitCode = -1;
    // qpdf builds huge.pdf from 5000 copies of page 1 of one.pdf.
    pdftools::run(
        QStringLiteral("qpdf"),
        {QStringLiteral("--empty"), QStringLiteral("--pages"), one,
         QStringList(5000, QStringLiteral("1")).join(QLatin1Char(',')), QStringLiteral("--"), huge},
        &exitCode);
    ASSERT_EQ(exitCode, 0);
    QFile hugeFile(huge);
    ASSERT_TRUE(hugeFile.open(QIODevice::ReadOnly));
    const std::vector<BlobItem> items = {item("small", pdfDocument({"SMALL"})),
                                         item("huge", hugeFile.readAll())};
    const QString output = path(QStringLiteral("out.pdf"));
    const AttachmentRenderResult result =
        renderAttachments(items, emptyChapters(), true, output, 200, std::nullopt);
    // The small item's 1 page plus the huge one's 5000 gives 5001, which is over the budget of
    // 200. The result carries the error, and no output file is written.
    EXPECT_EQ(result.result,
              (ReportRenderResult{false, 5001, ReportRenderError::pageLimitReached}));
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(QFile::exists(output));
}

TEST(ReportLinks, OnlyWebAndMailLinks) {
    const QList<std::pair<const char*, bool>> cases = {
        {"https://example.com/a", true},
        {"http://example.com", true},
        {"mailto:a@example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"corvinta2://show?id=1", false},
        {"ftp://example.com", false},
        {"http://", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(isReportLinkURL(QUrl(QString::fromUtf8(url))), allowed) << url;
    }
}

}  // namespace
