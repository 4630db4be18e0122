#include "ServicesFixture.h"

#include "core/CalendarSettings.h"
#include "core/Localization.h"
#include "core/StringTable.h"
#include "report/ReportSettings.h"
#include "support/ForkedChild.h"

#include <QUrl>

namespace {

class RenderedDocumentsTest : public ServicesFixture {
public:
    QString spreadsheetPath() { return renderedReportsPath() + "/Spreadsheet.xlsx"; }
    QString reportPath() { return renderedReportsPath() + "/Report.pdf"; }
    void approveReport() {
        ReportSettings settings;
        settings.userApproved = true;
        saveUserSettings(settings);
    }
    std::optional<QUrl> scratchFile(const QString& name, const QByteArray& bytes) {
        writeFile(renderedReportsPath() + "/" + name, bytes);
        return QUrl::fromLocalFile(renderedReportsPath() + "/" + name);
    }
};

TEST_F(RenderedDocumentsTest, TwoQuickChangesEndWithOneCompleteSpreadsheet) {
    loadStore();
    store().startAllOperations();
    drain();
    ASSERT_TRUE(store().spreadsheetURL());
    EXPECT_EQ(store().spreadsheetURL()->toLocalFile(), spreadsheetPath());

    ASSERT_TRUE(CloudKitStore::shared().savePersistentContentChangesPostingNotification(true));
    EXPECT_FALSE(store().spreadsheetURL());
    ASSERT_TRUE(CloudKitStore::shared().savePersistentContentChangesPostingNotification(true));
    drain();

    ASSERT_TRUE(store().spreadsheetURL());
    EXPECT_EQ(filesIn(renderedReportsPath()), QStringList{"Spreadsheet.xlsx"});
    const QByteArray bytes = readFile(spreadsheetPath());
    // A whole zip archive: its end-of-central-directory record closes it.
    EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
    EXPECT_NE(bytes.lastIndexOf(QByteArray("PK\x05\x06")), -1);
    EXPECT_GE(posted[BackgroundServiceStore::spreadsheetDidChangeNotification()], 3);
}

TEST_F(RenderedDocumentsTest, TwoQuickChangesEndWithOneCompleteReport) {
    loadStore();
    approveReport();
    store().startAllOperations();
    drain();
    ASSERT_TRUE(store().reportURL());
    EXPECT_EQ(store().reportURL()->toLocalFile(), reportPath());
    EXPECT_FALSE(store().reportRenderResult().error);
    EXPECT_FALSE(store().reportRenderResult().renderInProgress);
    const auto status = BackgroundServiceStore::renderReportOperationStatus();
    EXPECT_EQ(status.lastProgressUpdateDate, foundation::now());
    EXPECT_EQ(status.lastCompletionDate, foundation::now());

    ASSERT_TRUE(CloudKitStore::shared().savePersistentContentChangesPostingNotification(true));
    EXPECT_FALSE(store().reportURL());
    ASSERT_TRUE(CloudKitStore::shared().savePersistentContentChangesPostingNotification(true));
    drain();
    ASSERT_TRUE(store().reportURL());
    EXPECT_EQ(filesIn(renderedReportsPath()), (QStringList{"Report.pdf", "Spreadsheet.xlsx"}));
    const QByteArray bytes = readFile(reportPath());
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
}

TEST_F(RenderedDocumentsTest, AnUnapprovedReportIsNotOfferedAndNotLogged) {
    loadStore();
    LogCapture log;
    store().addRenderReportOperation();
    drain();
    EXPECT_EQ(store().reportRenderResult(),
              (ReportRenderResult{false, 0, ReportRenderError::setupRequired}));
    EXPECT_FALSE(store().reportURL());
    EXPECT_FALSE(log.contains("Error in"));
    EXPECT_TRUE(filesIn(renderedReportsPath()).isEmpty());
    EXPECT_EQ(posted[BackgroundServiceStore::reportDidChangeNotification()], 2);
}

TEST_F(RenderedDocumentsTest, AFailedReportIsLoggedByKindAndItsFileIsKept) {
    struct Row {
        const char* what;
        ReportRenderResult result;
        bool withFile;
        const char* line;  // none: nothing logged
        std::optional<ReportRenderError> stored;
    };
    using E = ReportRenderError;
    const Row rows[] = {
        {"cancelled", {false, 0, E::cancelled}, false, nullptr, E::cancelled},
        {"page limit", {false, 200, E::pageLimitReached}, false, nullptr, E::pageLimitReached},
        {"setup", {false, 0, E::setupRequired}, false, nullptr, E::setupRequired},
        {"split",
         {false, 3, E::unableToSplitContent},
         false,
         "] unableToSplitContent\n",
         E::unableToSplitContent},
        {"no store",
         {false, 0, E::noPersistentStore},
         false,
         "] noPersistentStore\n",
         E::noPersistentStore},
        {"no file",
         {false, 2, std::nullopt},
         false,
         "] Unable to move report file\n",
         E::fileManagerFailure},
    };
    for (const Row& row : rows) {
        writeFile(renderedReportsPath() + "/A.pdf", "old");
        store().handleReportRenderCompletion({false, 1, std::nullopt},
                                             QUrl::fromLocalFile(renderedReportsPath() + "/A.pdf"));
        ASSERT_TRUE(store().reportURL()) << row.what;
        LogCapture log;
        store().handleReportRenderCompletion(row.result, std::nullopt);
        if (row.line) {
            EXPECT_TRUE(
                log.contains("Error in <BackgroundServiceStoreDocuments.cpp> "
                             "addRenderReportOperation() [#"))
                << row.what;
            EXPECT_TRUE(log.contains(row.line)) << row.what;
        } else {
            EXPECT_EQ(log.text(), "") << row.what;
        }
        EXPECT_EQ(store().reportRenderResult().error, row.stored) << row.what;
        EXPECT_FALSE(store().reportURL()) << row.what;
        EXPECT_EQ(readFile(reportPath()), "old") << row.what;
    }
}

TEST_F(RenderedDocumentsTest, AFailedSpreadsheetIsLoggedAndNoLongerOfferedButItsFileIsKept) {
    struct Row {
        const char* what;
        std::optional<SpreadsheetRenderError> error;
        bool withFile;
        const char* line;
    };
    const Row rows[] = {
        {"cancelled", SpreadsheetRenderError::cancelled, false, "] cancelled\n"},
        {"write failed", SpreadsheetRenderError::writeFailed, false, "] writeFailed\n"},
        {"no file", std::nullopt, false, "] Unable to move spreadsheet file\n"},
    };
    for (const Row& row : rows) {
        store().handleSpreadsheetRenderCompletion(std::nullopt, scratchFile("A.xlsx", "old"));
        ASSERT_TRUE(store().spreadsheetURL()) << row.what;
        posted.clear();
        LogCapture log;
        store().handleSpreadsheetRenderCompletion(
            row.error, row.withFile ? scratchFile("B.xlsx", "new") : std::nullopt);
        EXPECT_TRUE(
            log.contains("Error in <BackgroundServiceStoreDocuments.cpp> "
                         "addRenderSpreadsheetOperation() [#"))
            << row.what;
        EXPECT_TRUE(log.contains(row.line)) << row.what;
        EXPECT_FALSE(store().spreadsheetURL()) << row.what;
        EXPECT_EQ(posted[BackgroundServiceStore::spreadsheetDidChangeNotification()], 1);
        EXPECT_EQ(readFile(spreadsheetPath()), "old") << row.what;
    }
}

TEST_F(RenderedDocumentsTest, AFullDiskKeepsThePreviousSpreadsheet) {
    store().handleSpreadsheetRenderCompletion(std::nullopt, scratchFile("A.xlsx", "old"));
    const std::optional<QUrl> large = scratchFile("B.xlsx", QByteArray(256 * 1024, 'x'));
    const ChildOutcome outcome = waitForChild(startChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        LogCapture log;
        store().handleSpreadsheetRenderCompletion(std::nullopt, large);
        if (!log.contains("] Unable to move spreadsheet file\n")) {
            return 1;
        }
        return store().spreadsheetURL() ? 2 : 0;
    }));
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(readFile(spreadsheetPath()), "old");
}

TEST_F(RenderedDocumentsTest, AVanishedFolderMakesNoRender) {
    loadStore();
    // A file where the folder belongs: it cannot be created.
    writeFile(renderedReportsPath(), "in the way");
    LogCapture log;
    store().addRenderSpreadsheetOperation();
    EXPECT_TRUE(log.contains("addRenderSpreadsheetOperation() [#"));
    EXPECT_TRUE(log.contains("] No operation\n"));
    EXPECT_EQ(store().lowestPriorityQueue().operationCount(), 0);
    QFile::remove(renderedReportsPath());
}

TEST_F(RenderedDocumentsTest, ALocalizedNameThatIsNoFileNameFallsBackToTheKey) {
    const auto english = Localization::activeTable();
    Localization::setActiveTable(std::make_shared<StringTable>(StringTable::parse(
        "\"SPREADSHEET\" = \"../../Sheet\";\n\"REPORT\" = \"Bericht\";", "test")));
    LogCapture log;
    EXPECT_EQ(BackgroundServiceStore::renderedDocumentFileName(RenderedDocumentType::spreadsheet),
              "SPREADSHEET.xlsx");
    EXPECT_TRUE(log.contains("Invalid localized filename: ../../Sheet.xlsx"));
    EXPECT_EQ(BackgroundServiceStore::renderedDocumentFileName(RenderedDocumentType::report),
              "Bericht.pdf");
    store().handleSpreadsheetRenderCompletion(std::nullopt, scratchFile("A.xlsx", "new"));
    Localization::setActiveTable(english);
    EXPECT_EQ(filesIn(renderedReportsPath()), QStringList{"SPREADSHEET.xlsx"});
}

}  // namespace
