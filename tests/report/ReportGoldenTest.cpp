/*
 * Renders the fixture's whole journal to PDF and compares its layout text with a stored reference,
 * checking the progress callbacks, page count, first page size and key headings on the way. A
 * second test checks that a cancelled render, or one that runs over its page budget, leaves no
 * file at the destination, even when an older file was there. Both tests take the store context,
 * settings and temporary output folder from ReportJournalFixture, and each builds its own
 * ReportRenderer.
 */
#include "report/PdfFixture.h"
#include "report/ReportJournalFixture.h"

#include <QDir>
#include <QFile>

namespace {

// The reference is the `pdftotext -layout` text of the fixed journal's
// report. Set CORVINTA_UPDATE_GOLDEN to write it again. On a difference the
// PDF and its pages as PNG files are left in "report-golden-failure" in the
// test's working folder for a reviewer.
const QString reference = QStringLiteral(REPORT_GOLDEN_DIR "/journal-report.txt");

class ReportGoldenTest : public ReportJournalFixture {};

TEST_F(ReportGoldenTest, RendersTheJournal) {
    const QString path = output.filePath(QStringLiteral("report.pdf"));
    QList<int> progress;
    ReportRenderer renderer(context, foundation::Calendar::current(), settings);
    // The handler runs once per finished page while rendering is still in progress, so its calls
    // are counted against the final page count below.
    renderer.progressHandler = [&](const ReportRenderResult& step) {
        EXPECT_TRUE(step.renderInProgress);
        progress.append(step.pageCount);
    };
    const ReportRenderResult result = renderer.renderReport(path);
    ASSERT_EQ(result.error, std::nullopt);
    EXPECT_GT(result.pageCount, 4);
    EXPECT_EQ(progress.size(), result.pageCount);
    EXPECT_TRUE(pdftools::passesCheck(path));
    EXPECT_EQ(pdftools::pageSizes(path).size(), result.pageCount);
    // The first page is US Letter in points, so the page size in the settings reaches the PDF.
    EXPECT_EQ(pdftools::pageSizes(path).first(), "612 x 792");

    const QString text = pdftools::run(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // "...\n" and "\n..." are the ellipses at the end and start of a text split over a page break,
    // which the memo's long notes produce.
    for (const char* expected :
         {"Custody Summary", "Expense Summary", "Actual vs. Schedule",
          "Expenses Incurred by Mary Bell (EUR)", "Page 2", "...\n", "\n..."}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    // When the variable is set, the reference is overwritten and the test returns before
    // comparing, so that run always passes.
    if (qEnvironmentVariableIsSet("CORVINTA_UPDATE_GOLDEN")) {
        QFile file(reference);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return;
    }
    QFile file(reference);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing " << reference.toStdString();
    const QString expected = QString::fromUtf8(file.readAll());
    if (text != expected) {
        const QString failures = QDir::current().filePath(QStringLiteral("report-golden-failure"));
        QDir().mkpath(failures);
        // QFile::copy does not overwrite an existing file, so a report left by an earlier failing
        // run is removed first.
        QFile::remove(failures + QStringLiteral("/report.pdf"));
        QFile::copy(path, failures + QStringLiteral("/report.pdf"));
        QFile(failures + QStringLiteral("/report.txt")).open(QIODevice::WriteOnly);
        QFile actual(failures + QStringLiteral("/report.txt"));
        actual.open(QIODevice::WriteOnly | QIODevice::Truncate);
        actual.write(text.toUtf8());
        // Each page is written as a PNG at 60 dpi, with file names starting with "page" in the
        // failure folder.
        pdftools::run(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), path,
                       failures + QStringLiteral("/page")});
        ADD_FAILURE() << "report text differs from " << reference.toStdString() << "; see "
                      << failures.toStdString();
    }
}

}  // namespace

namespace {

class ReportBudgetTest : public ReportJournalFixture {};

TEST_F(ReportBudgetTest, CancelledOrOverBudgetLeavesNoFile) {
    const QString destination = output.filePath(QStringLiteral("report.pdf"));
    const auto writeOld = [&] {
        QFile old(destination);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous report");
    };

    writeOld();
    foundation::CancellationFlag flag;
    // The flag is cancelled before rendering starts; the expected result reports zero pages
    // together with the cancelled error.
    flag.cancel();
    EXPECT_EQ(ReportRenderer(context, foundation::Calendar::current(), settings, flag)
                  .renderReport(destination),
              (ReportRenderResult{false, 0, ReportRenderError::cancelled}));
    // The older file at the destination is gone, not left as it was.
    EXPECT_FALSE(QFile::exists(destination));

    // The journal takes more than three pages.
    writeOld();
    ReportRenderer renderer(context, foundation::Calendar::current(), settings);
    // The journal needs more than three pages, so a budget of 3 has to end in pageLimitReached.
    renderer.pageBudget = 3;
    EXPECT_EQ(renderer.renderReport(destination),
              (ReportRenderResult{false, 0, ReportRenderError::pageLimitReached}));
    EXPECT_FALSE(QFile::exists(destination));
    // The output folder holds no files at all, hidden ones included, so no temporary or partial
    // output is left behind.
    EXPECT_EQ(QDir(output.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
