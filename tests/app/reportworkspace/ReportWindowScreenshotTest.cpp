// Pictures of the report window for a reviewer: a report of the fixed test
// journal rendered by the real renderer, and the page-limit state.

#include "app/reportworkspace/ReportViewController.h"
#include "app/reportworkspace/ReportWorkspaceFixture.h"

#include "report/ReportJournalFixture.h"
#include "support/Screenshots.h"

#include "services/BackgroundServiceStore.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

class ReportWindowScreenshot : public ReportJournalFixture {};

TEST_F(ReportWindowScreenshot, RenderedJournalAndPageLimit) {
    // A short report: the summary and the expenses of the fixed journal.
    settings.calendarOff = true;
    settings.timelineOff = true;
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
    QApplication::processEvents();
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
