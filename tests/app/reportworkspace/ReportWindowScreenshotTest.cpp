// Pictures of the report window for a reviewer: a report of the fixed test
// journal rendered by the real renderer, and the page-limit state.

#include "app/reportworkspace/ReportViewController.h"
#include "app/reportworkspace/ReportWorkspaceFixture.h"

#include "report/ReportJournalFixture.h"
#include "support/Screenshots.h"

#include "services/BackgroundServiceStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPdfView>

#include <gtest/gtest.h>

namespace {

class ReportWindowScreenshot : public ReportJournalFixture {};

TEST_F(ReportWindowScreenshot, RenderedJournalAndPageLimit) {
    // A short report: the summary and the expenses of the fixed journal.
    settings.calendarOff = true;
    settings.timelineOff = true;
    settings.expenseSummaryByTitleOff = true;
    const QString path = output.filePath(QStringLiteral("REPORT.pdf"));
    ReportRenderer renderer(context, foundation::Calendar::current(), settings);
    const ReportRenderResult result = renderer.renderReport(path);
    ASSERT_FALSE(result.error);
    ASSERT_GE(result.pageCount, 1);

    reportworkspacetest::Workspace workspace;
    workspace.storeSettings(settings);
    workspace.persons = {
        reportworkspacetest::person("A", "Alex Example", CustodyPersonType::caregiver),
        reportworkspacetest::person("B", "Blair Example", CustodyPersonType::caregiver),
        reportworkspacetest::person("C", "Casey", CustodyPersonType::child)};
    workspace.calendars = {reportworkspacetest::calendar("local/family", "Family"),
                           reportworkspacetest::calendar("local/work", "Work")};
    workspace.report = {result, QUrl::fromLocalFile(path)};
    ReportViewController window(workspace.sources());
    window.resize(1200, 900);
    window.show();
    // The preview draws its pages in the background: wait until the first
    // page shows more than paper.
    QPdfView* view = window.pdfViewController()->pdfView();
    const QDeadlineTimer deadline(10000);
    const auto pageDrawn = [view] {
        const QImage page = view->viewport()->grab().toImage();
        const QRgb paper = page.pixel(page.width() / 2, 40);
        for (int y = 20; y < page.height() / 2; y += 4) {
            for (int x = 20; x < page.width() - 20; x += 4) {
                if (page.pixel(x, y) != paper && qGray(page.pixel(x, y)) < 128) {
                    return true;
                }
            }
        }
        return false;
    };
    while (!pageDrawn() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_TRUE(pageDrawn());
    const QString folder = testscreenshots::outputFolder(QStringLiteral("reportworkspace"));
    const QImage report = window.grab().toImage();
    EXPECT_TRUE(report.save(QDir(folder).filePath(QStringLiteral("report-window.png"))));
    // The picture is drawn, not a single colour.
    EXPECT_NE(report.pixel(10, 10), report.pixel(report.width() * 3 / 4, report.height() / 3));

    workspace.report = {{false, 0, ReportRenderError::pageLimitReached}, std::nullopt};
    foundation::NotificationCenter::defaultCenter().post(
        BackgroundServiceStore::reportDidChangeNotification());
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(QDir(folder).filePath(QStringLiteral("report-page-limit.png"))));
    std::printf("Screenshots (%s) of a %d-page report in %s\n",
                qPrintable(QGuiApplication::platformName()), result.pageCount, qPrintable(folder));
}

}  // namespace
