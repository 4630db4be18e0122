#include "ServicesFixture.h"

#include "core/PersistentUserSettings.h"
#include "services/CloudStorageSettings.h"

#include <QUrl>

using foundation::CancellationFlag;
using CloudError = BackgroundServiceStore::CloudDriveUploadError;
using DropboxError = BackgroundServiceStore::DropboxUploadError;

namespace {

class DocumentUploadTest : public ServicesFixture {
public:
    void SetUp() override {
        ServicesFixture::SetUp();
        ASSERT_TRUE(drive.isValid());
        ApplicationFolders::setCloudDriveRoot(drive.path());
        writeFile(renderedReportsPath() + "/Report.pdf", "report v1");
        writeFile(renderedReportsPath() + "/Spreadsheet.xlsx", "sheet v1");
    }

    QUrl rendered(const QString& name) {
        return QUrl::fromLocalFile(renderedReportsPath() + "/" + name);
    }
    QString documentsPath() { return drive.path() + "/Documents"; }
    QString stagingPath() { return QDir::tempPath() + "/CloudDriveFilesUpload"; }

    std::optional<CloudError> upload(RenderedDocumentType type, std::optional<QUrl> document,
                                     bool cancelled = false) {
        CancellationFlag flag;
        if (cancelled) {
            flag.cancel();
        }
        return BackgroundServiceStore::runCloudDriveUpload(type, document, flag);
    }

    QTemporaryDir drive;
};

TEST_F(DocumentUploadTest, TheCloudDriveGetsTheDocumentOnlyWhenAllIsSet) {
    const QUrl report = rendered("Report.pdf");
    CloudDriveSettings on;
    on.reportUploadOn = true;
    struct Row {
        const char* what;
        std::function<void()> arrange;
        bool cancelled;
        std::optional<QUrl> document;
        std::optional<CloudError> error;
        QStringList documents;
    };
    const Row rows[] = {
        {"nothing stored", [] {}, false, report, std::nullopt, {}},
        {"cancelled", [&] { saveUserSettings(on); }, true, report, std::nullopt, {}},
        {"no document", [&] { saveUserSettings(on); }, false, std::nullopt, std::nullopt, {}},
        {"no account",
         [&] {
             saveUserSettings(on);
             ApplicationFolders::setCloudDriveRoot(std::nullopt);
         },
         false,
         report,
         std::nullopt,
         {}},
        {"no container folder",
         [&] {
             saveUserSettings(on);
             // A file where the drive's root folder belongs.
             writeFile(drive.path() + "/file", "x");
             ApplicationFolders::setCloudDriveRoot(drive.path() + "/file/root");
         },
         false,
         report,
         CloudError::noCloudDriveRootURL,
         {}},
        {"vanished document",
         [&] { saveUserSettings(on); },
         false,
         rendered("Gone.pdf"),
         CloudError::failedToCreateTemporaryFile,
         {}},
        {"uploaded", [&] { saveUserSettings(on); }, false, report, std::nullopt, {"Report.pdf"}},
    };
    for (const Row& row : rows) {
        foundation::UserDefaults::standard().removeObject(CloudDriveSettings::userDefaultsKey());
        ApplicationFolders::setCloudDriveRoot(drive.path());
        QDir(documentsPath()).removeRecursively();
        row.arrange();
        EXPECT_EQ(upload(RenderedDocumentType::report, row.document, row.cancelled), row.error)
            << row.what;
        EXPECT_EQ(filesIn(documentsPath()), row.documents) << row.what;
    }
    EXPECT_EQ(readFile(documentsPath() + "/Report.pdf"), "report v1");
    EXPECT_TRUE(filesIn(stagingPath()).isEmpty());
}

TEST_F(DocumentUploadTest, CustomNamesStayInsideTheDocumentsFolder) {
    struct Row {
        QString custom;
        QString file;
    };
    const Row rows[] = {
        {"Family", "Family.xlsx"},         {"", "Spreadsheet.xlsx"},
        {"../escape", "Spreadsheet.xlsx"}, {"a/b", "Spreadsheet.xlsx"},
        {"..", "Spreadsheet.xlsx"},        {QString("x") + QChar(0) + "y", "Spreadsheet.xlsx"},
    };
    for (const Row& row : rows) {
        QDir(documentsPath()).removeRecursively();
        CloudDriveSettings settings;
        settings.spreadsheetUploadOn = true;
        settings.spreadsheetCustomFilenameNoExtension = row.custom;
        saveUserSettings(settings);
        LogCapture log;
        EXPECT_EQ(upload(RenderedDocumentType::spreadsheet, rendered("Spreadsheet.xlsx")),
                  std::nullopt)
            << row.custom.toStdString();
        const bool refused = !row.custom.isEmpty() && row.file != row.custom + ".xlsx";
        EXPECT_EQ(log.contains("] Invalid custom filename; using the default name\n"), refused)
            << row.custom.toStdString();
        EXPECT_EQ(filesIn(documentsPath()), QStringList{row.file}) << row.custom.toStdString();
    }
    EXPECT_TRUE(filesIn(drive.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(QFileInfo(drive.path()).absolutePath() + "/escape.xlsx"));

    // A second upload replaces the first.
    writeFile(renderedReportsPath() + "/Spreadsheet.xlsx", "sheet v2");
    EXPECT_EQ(upload(RenderedDocumentType::spreadsheet, rendered("Spreadsheet.xlsx")),
              std::nullopt);
    EXPECT_EQ(filesIn(documentsPath()), QStringList{"Spreadsheet.xlsx"});
    EXPECT_EQ(readFile(documentsPath() + "/Spreadsheet.xlsx"), "sheet v2");
}

TEST_F(DocumentUploadTest, AFolderNamedLikeTheDocumentIsNeverReplaced) {
    CloudDriveSettings on;
    on.reportUploadOn = true;
    saveUserSettings(on);
    // The user's own folder, named like the report.
    writeFile(documentsPath() + "/Report.pdf/notes.txt", "mine");
    writeFile(documentsPath() + "/Report.pdf/sub/photo.jpg", "photo");
    LogCapture log;
    BackgroundServiceStore::makeUploadDocumentOperation(RenderedDocumentType::report,
                                                        CloudStorageService::cloudDrive,
                                                        rendered("Report.pdf"))(CancellationFlag());
    EXPECT_TRUE(log.contains("] failedToReplaceCloudDriveItem\n")) << log.text();
    EXPECT_TRUE(QFileInfo(documentsPath() + "/Report.pdf").isDir());
    EXPECT_EQ(readFile(documentsPath() + "/Report.pdf/notes.txt"), "mine");
    EXPECT_EQ(readFile(documentsPath() + "/Report.pdf/sub/photo.jpg"), "photo");
    EXPECT_EQ(
        QDir(documentsPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"Report.pdf"});
    // The staged copy stays.
    const QStringList staged = filesIn(stagingPath());
    ASSERT_EQ(staged.size(), 1);
    EXPECT_EQ(readFile(stagingPath() + "/" + staged.front()), "report v1");
    QDir(stagingPath()).removeRecursively();
}

TEST_F(DocumentUploadTest, TheSecondServiceReadsTheDocumentAndStops) {
    DropboxSettings settings;
    settings.reportUploadOn = true;
    const auto run = [](std::optional<QUrl> document) {
        return BackgroundServiceStore::runDropboxUpload(RenderedDocumentType::report, document,
                                                        CancellationFlag());
    };
    EXPECT_EQ(run(rendered("Report.pdf")), std::nullopt);
    saveUserSettings(settings);
    EXPECT_EQ(run(rendered("Report.pdf")), DropboxError::notImplemented);
    EXPECT_EQ(run(rendered("Gone.pdf")), DropboxError::noData);
    EXPECT_EQ(run(std::nullopt), std::nullopt);
}

TEST_F(DocumentUploadTest, ARenderQueuesUploadsOfWhatItPublishedWhenQueued) {
    CloudDriveSettings cloud;
    cloud.reportUploadOn = cloud.spreadsheetUploadOn = true;
    saveUserSettings(cloud);
    DropboxSettings dropbox;
    dropbox.reportUploadOn = true;
    saveUserSettings(dropbox);

    // A report without pages is published but not uploaded.
    LogCapture log;
    store().handleReportRenderCompletion({false, 0, std::nullopt}, rendered("Report.pdf"));
    drain();
    EXPECT_TRUE(store().reportURL());
    EXPECT_FALSE(QFile::exists(documentsPath() + "/Report.pdf"));
    EXPECT_EQ(log.text(), "");

    writeFile(renderedReportsPath() + "/R2.pdf", "report v2");
    store().handleReportRenderCompletion({false, 2, std::nullopt}, rendered("R2.pdf"));
    drain();
    EXPECT_EQ(readFile(documentsPath() + "/Report.pdf"), "report v2");
    EXPECT_TRUE(
        log.contains("Error in <BackgroundServiceStoreUploads.cpp> "
                     "addUploadDocumentOperation(_:service:) [#"));
    EXPECT_TRUE(log.contains("] notImplemented\n"));

    // The upload sends the document the store held when it was queued, even
    // when the store has let it go by the time it runs.
    ServicesFixture::Gate& gate = hold(BackgroundServiceStore::OperationName::renderSpreadsheet);
    store().handleSpreadsheetRenderCompletion(std::nullopt, rendered("Spreadsheet.xlsx"));
    store().resetSpreadsheet();
    gate.release();
    drain();
    EXPECT_EQ(readFile(documentsPath() + "/Spreadsheet.xlsx"), "sheet v1");
}

}  // namespace
