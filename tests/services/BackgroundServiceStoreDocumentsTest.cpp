#include "ServicesFixture.h"

#include "core/Localization.h"
#include "core/StringTable.h"
#include "support/ForkedChild.h"

#include <QUrl>

namespace {

class RenderedDocumentsTest : public ServicesFixture {
public:
    QString spreadsheetPath() { return renderedReportsPath() + "/Spreadsheet.xlsx"; }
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
