/*
 * Exercises ApplicationFolders, which resolves each CustomDirectory to a folder and creates,
 * reads, moves, copies and removes files there, logging each failure under the calling function's
 * name. Most folders sit under the application support path. cloudDriveFilesUpload resolves under
 * the system temp folder, and Documents needs a cloud-drive root, which is unset by default.
 * Before each test the fixture clears the support folder and the temp upload folder and unsets the
 * root; after each test it clears the fault hook and the root again. Faults are injected with
 * setFaultHookForTesting, whose callback gets the operation and path and returns true to make that
 * operation fail.
 */
#include "core/ApplicationFolders.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::HasSubstr;

// Returns the marker <missing> when the file cannot be opened, so a missing file fails comparisons
// with a readable value instead of matching empty data.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes parent folders first, so a test can lay out a nested tree in one call. The ASSERT ends
// only this helper, not the calling test.
void write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Includes hidden and system entries, sorted by name, so stray temporary or dot files would show
// up in the comparisons.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class ApplicationFoldersTest : public ::testing::Test {
protected:
    // Removing the support folder lets each test observe first-time folder creation. The temp
    // upload folder is cleared too, because cloudDriveFilesUpload lives outside support.
    void SetUp() override {
        ASSERT_TRUE(ApplicationFolders::applicationSupportPath());
        support = *ApplicationFolders::applicationSupportPath();
        QDir(support).removeRecursively();
        QDir(QDir::tempPath() + u"/CloudDriveFilesUpload"_s).removeRecursively();
        ApplicationFolders::setCloudDriveRoot(std::nullopt);
        ASSERT_TRUE(scratch.isValid());
    }
    // The hook and the root are set through static calls, so they are cleared here to keep them
    // from reaching the next test.
    void TearDown() override {
        ApplicationFolders::setFaultHookForTesting({});
        ApplicationFolders::setCloudDriveRoot(std::nullopt);
    }

    // Makes every write to a path ending in `suffix` fail part-way.
    static void failWritesTo(const QString& suffix) {
        // The hook returns true for the operations that should fail. Only writes match here, so
        // reads and removals still go through.
        ApplicationFolders::setFaultHookForTesting(
            [suffix](ApplicationFolders::FileOperation operation, const QString& path) {
                return operation == ApplicationFolders::FileOperation::write &&
                       path.endsWith(suffix);
            });
    }

    // Builds the expected path on its own, not through customDirectoryURL, so tests can compare
    // the two.
    QString folder(CustomDirectory directory) const {
        return support + u'/' + ApplicationFolders::folderName(directory);
    }

    QString support;
    // Space outside the support folder for sources and links; QTemporaryDir removes it when the
    // fixture is destroyed.
    QTemporaryDir scratch;
};

TEST_F(ApplicationFoldersTest, FoldersHaveTheirNamesAndRoots) {
    EXPECT_EQ(support, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           u"/tovquel/corvinta2"_s);
    QStringList names;
    for (const CustomDirectory directory : ApplicationFolders::allDirectories) {
        names.append(ApplicationFolders::folderName(directory));
    }
    EXPECT_EQ(names,
              (QStringList{u"Documents"_s, u"CloudDriveFilesUpload"_s, u"CloudPayloadUpload"_s,
                           u"ContentRecordMetadata"_s, u"ShareRecordMetadata"_s,
                           u"BlobContainers"_s, u"PreviewControllerItems"_s,
                           u"ActivityControllerItems"_s, u"OpenURLFiles"_s, u"RenderedReports"_s}));
    // This folder resolves under the system temp folder, not under support.
    EXPECT_EQ(ApplicationFolders::customDirectoryURL(CustomDirectory::cloudDriveFilesUpload),
              QUrl::fromLocalFile(QDir::tempPath() + u"/CloudDriveFilesUpload"_s));

    // Once a cloud-drive root is set, Documents resolves under it.
    ApplicationFolders::setCloudDriveRoot(scratch.path() + u"/drive"_s);
    EXPECT_EQ(ApplicationFolders::customDirectoryURL(CustomDirectory::documents),
              QUrl::fromLocalFile(scratch.path() + u"/drive/Documents"_s));
}

TEST_F(ApplicationFoldersTest, FirstUseCreatesTheFolderWithItsParents) {
    ASSERT_FALSE(QFileInfo::exists(support));
    LogCapture capture;
    // The first lookup creates the folder and every missing parent. A second lookup returns the
    // same URL and leaves the file inside intact.
    const auto url = ApplicationFolders::customDirectoryURL(CustomDirectory::blobContainers);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile(), folder(CustomDirectory::blobContainers));
    EXPECT_TRUE(QFileInfo(url->toLocalFile()).isDir());
    write(url->toLocalFile() + u"/keep"_s, "1");
    EXPECT_EQ(ApplicationFolders::customDirectoryURL(CustomDirectory::blobContainers), url);
    EXPECT_EQ(contents(url->toLocalFile() + u"/keep"_s), "1");
    EXPECT_EQ(capture.text(), "");
}

TEST_F(ApplicationFoldersTest, UncreatableFolderIsLogged) {
    // A file where the parent folder should be.
    write(support, "not a folder");
    LogCapture capture;
    // No folder can be made beneath a file, so the lookup gives no URL and logs the path it tried.
    EXPECT_EQ(ApplicationFolders::customDirectoryURL(CustomDirectory::renderedReports),
              std::nullopt);
    EXPECT_THAT(capture.text(), HasSubstr("customDirectoryURL(_:) [#"));
    EXPECT_THAT(capture.text(),
                HasSubstr("] Unable to create directory at URL: file://" +
                          folder(CustomDirectory::renderedReports).toStdString() + "\n\n"));
    // The file sits where the next SetUp expects a folder to remove, so it is deleted here.
    QFile::remove(support);
}

// Documents needs the cloud-drive root, which SetUp leaves unset. Each call therefore logs twice:
// once from customDirectoryURL, and once from the calling function with its own message.
TEST_F(ApplicationFoldersTest, WithoutCloudDriveEveryOperationReportsItsFolder) {
    const struct {
        std::function<void()> call;
        const char* function;
        const char* message;
    } cases[] = {
        {[] {
             EXPECT_FALSE(ApplicationFolders::createFile(CustomDirectory::documents, u"a"_s, "x"));
         },
         "createFile(in:named:containing:)", "Unable to get directory: Documents"},
        {[] { EXPECT_FALSE(ApplicationFolders::readDataFile(CustomDirectory::documents, u"a"_s)); },
         "readDataFile(in:named:)", "Unable to get directory: Documents"},
        {[] { ApplicationFolders::removeFile(CustomDirectory::documents, u"a"_s); },
         "removeFile(in:named:)", "No directory: Documents"},
        {[] { ApplicationFolders::removeFiles(CustomDirectory::documents); }, "removeFiles(in:)",
         "Unable to get directory: Documents"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        c.call();
        const std::string text = capture.text();
        EXPECT_THAT(text, HasSubstr("> customDirectoryURL(_:) [#"));
        EXPECT_THAT(text, HasSubstr("] No rootDirectory\n\n"));
        EXPECT_THAT(text, HasSubstr(std::string("> ") + c.function + " [#"));
        EXPECT_THAT(text, HasSubstr(std::string("] ") + c.message + "\n\n"));
    }
}

// The names are checked before any file operation. None of the four calls may change the file
// inside, the sibling outside the folder, or the source.
TEST_F(ApplicationFoldersTest, BadFileNamesAreRefusedBeforeTouchingTheDisk) {
    const QString blobs = folder(CustomDirectory::blobContainers);
    write(blobs + u"/x"_s, "inside");
    write(support + u"/outside"_s, "outside");
    const QString sourcePath = scratch.path() + u"/source"_s;
    write(sourcePath, "source");
    const struct {
        QString name;
        // A name containing a NUL is reported only up to the NUL, as the last expected message
        // shows.
        const char* message;
    } names[] = {
        {u""_s, "Filename must not be empty"},
        {u"."_s, "Filename must be a single path component: ."},
        {u".."_s, "Filename must be a single path component: .."},
        {u"../outside"_s, "Filename must be a single path component: ../outside"},
        {u"a\\b"_s, "Filename must be a single path component: a\\b"},
        {u"a"_s + QChar(0) + u"b"_s, "Filename must be a single path component: a"},
    };
    for (const auto& n : names) {
        LogCapture capture;
        EXPECT_EQ(ApplicationFolders::createFile(CustomDirectory::blobContainers, n.name, "new"),
                  std::nullopt);
        EXPECT_EQ(ApplicationFolders::readDataFile(CustomDirectory::blobContainers, n.name),
                  std::nullopt);
        ApplicationFolders::removeFile(CustomDirectory::blobContainers, n.name);
        EXPECT_EQ(
            ApplicationFolders::moveOrCopyFile(QUrl::fromLocalFile(sourcePath),
                                               CustomDirectory::blobContainers, n.name, false),
            std::nullopt);
        const std::string text = capture.text();
        // Each of the four functions logs its own name for every rejected name.
        for (const char* function :
             {"createFile(in:named:containing:)", "readDataFile(in:named:)",
              "removeFile(in:named:)", "moveOrCopyFile(at:to:renamingTo:keepSourceFile:)"}) {
            EXPECT_THAT(text, HasSubstr(std::string("> ") + function + " [#"));
        }
        EXPECT_THAT(text, HasSubstr(n.message));
    }
    EXPECT_EQ(entries(blobs), QStringList{u"x"_s});
    EXPECT_EQ(contents(blobs + u"/x"_s), "inside");
    EXPECT_EQ(contents(support + u"/outside"_s), "outside");
    EXPECT_EQ(contents(sourcePath), "source");
}

TEST_F(ApplicationFoldersTest, CreateReadAndRemoveFiles) {
    LogCapture capture;
    // A name with a blank is taken as is. Writing it again replaces the contents and returns the
    // same URL.
    const auto url = ApplicationFolders::createFile(CustomDirectory::cloudPayloadUpload,
                                                    u"rec ord.bin"_s, "one");
    ASSERT_TRUE(url);
    EXPECT_EQ(*url,
              QUrl::fromLocalFile(folder(CustomDirectory::cloudPayloadUpload) + u"/rec ord.bin"_s));
    EXPECT_EQ(ApplicationFolders::createFile(CustomDirectory::cloudPayloadUpload, u"rec ord.bin"_s,
                                             "two"),
              url);
    EXPECT_EQ(
        ApplicationFolders::readDataFile(CustomDirectory::cloudPayloadUpload, u"rec ord.bin"_s),
        QByteArray("two"));
    // Empty data still makes a file, and it reads back as empty data rather than as absent.
    EXPECT_EQ(ApplicationFolders::createFile(CustomDirectory::cloudPayloadUpload, u"empty"_s, {}),
              QUrl::fromLocalFile(folder(CustomDirectory::cloudPayloadUpload) + u"/empty"_s));
    EXPECT_EQ(ApplicationFolders::readDataFile(CustomDirectory::cloudPayloadUpload, u"empty"_s),
              QByteArray());
    // No temporary files are left behind.
    EXPECT_EQ(entries(folder(CustomDirectory::cloudPayloadUpload)),
              (QStringList{u"empty"_s, u"rec ord.bin"_s}));

    ApplicationFolders::removeFile(CustomDirectory::cloudPayloadUpload, u"rec ord.bin"_s);
    EXPECT_EQ(
        ApplicationFolders::readDataFile(CustomDirectory::cloudPayloadUpload, u"rec ord.bin"_s),
        std::nullopt);
    // Removing a file that is already gone logs nothing.
    ApplicationFolders::removeFile(CustomDirectory::cloudPayloadUpload, u"rec ord.bin"_s);
    EXPECT_EQ(capture.text(), "");
}

// Folders are looked for once a process; one removed behind its back (by
// another program, or a user) must still take the next file written to it.
TEST_F(ApplicationFoldersTest, AFolderRemovedAfterUseIsMadeAgainByTheNextWrite) {
    const struct {
        const char* name;
        std::function<std::optional<QUrl>()> write;
    } cases[] = {
        {"createFile",
         [] {
             return ApplicationFolders::createFile(CustomDirectory::blobContainers, u"f"_s, "new");
         }},
        {"createScratchFile",
         [] {
             return ApplicationFolders::createScratchFile(CustomDirectory::blobContainers, u"f"_s,
                                                          "new");
         }},
    };
    const QString blobs = folder(CustomDirectory::blobContainers);
    for (const auto& c : cases) {
        // This createFile lets the process find the folder before the folder is deleted behind its
        // back.
        ASSERT_TRUE(
            ApplicationFolders::createFile(CustomDirectory::blobContainers, u"old"_s, "old"));
        ASSERT_TRUE(QDir(support).removeRecursively());
        LogCapture capture;
        // Reading and removing in the missing folder find nothing, quietly.
        EXPECT_EQ(ApplicationFolders::readDataFile(CustomDirectory::blobContainers, u"old"_s),
                  std::nullopt)
            << c.name;
        ApplicationFolders::removeFile(CustomDirectory::blobContainers, u"old"_s);
        EXPECT_EQ(c.write(), QUrl::fromLocalFile(blobs + u"/f"_s)) << c.name;
        EXPECT_EQ(contents(blobs + u"/f"_s), "new") << c.name;
        EXPECT_EQ(capture.text(), "") << c.name;
    }
}

TEST_F(ApplicationFoldersTest, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(ApplicationFolders::createFile(CustomDirectory::blobContainers, u"c.bin"_s,
                                               "old contents"));
    // Only the write to c.bin fails. The old contents must survive, and the folder must list c.bin
    // alone afterwards.
    failWritesTo(u"/c.bin"_s);
    LogCapture capture;
    EXPECT_EQ(ApplicationFolders::createFile(CustomDirectory::blobContainers, u"c.bin"_s,
                                             "new contents that do not fit"),
              std::nullopt);
    EXPECT_THAT(capture.text(), HasSubstr("createFile(in:named:containing:) [#"));
    EXPECT_THAT(capture.text(),
                HasSubstr("] Unable to create file at URL: file://" +
                          folder(CustomDirectory::blobContainers).toStdString() + "/c.bin\n\n"));
    EXPECT_EQ(contents(folder(CustomDirectory::blobContainers) + u"/c.bin"_s), "old contents");
    EXPECT_EQ(entries(folder(CustomDirectory::blobContainers)), QStringList{u"c.bin"_s});
}

TEST_F(ApplicationFoldersTest, ScratchFilesAreWrittenInPlaceAndAFailedOneLeavesNothing) {
    const QString payloads = folder(CustomDirectory::cloudPayloadUpload);
    LogCapture capture;
    const auto url = ApplicationFolders::createScratchFile(CustomDirectory::cloudPayloadUpload,
                                                           u"p"_s, "long one");
    EXPECT_EQ(url, QUrl::fromLocalFile(payloads + u"/p"_s));
    // A shorter payload written over a longer one leaves only the short bytes, so nothing from the
    // earlier write remains.
    EXPECT_EQ(
        ApplicationFolders::createScratchFile(CustomDirectory::cloudPayloadUpload, u"p"_s, "short"),
        url);
    EXPECT_EQ(contents(payloads + u"/p"_s), "short");
    EXPECT_EQ(capture.text(), "");

    struct Case {
        const char* name;
        QString fileName;
        std::function<void()> prepare;
    };
    // Three ways to fail: an injected write fault, a folder already standing at the name, and a
    // name with a slash. Each must return nothing, log under createFile's name and leave no file
    // behind.
    const Case cases[] = {
        {"write fails part-way", u"cut"_s, [] { failWritesTo(u"/cut"_s); }},
        {"a folder stands there", u"dir"_s, [&] { write(payloads + u"/dir/inside"_s, "kept"); }},
        {"bad name", u"a/b"_s, [] {}},
    };
    for (const Case& c : cases) {
        c.prepare();
        LogCapture failed;
        EXPECT_EQ(ApplicationFolders::createScratchFile(CustomDirectory::cloudPayloadUpload,
                                                        c.fileName, "bytes"),
                  std::nullopt)
            << c.name;
        EXPECT_THAT(failed.text(), HasSubstr("createFile(in:named:containing:) [#")) << c.name;
        // Cleared for each case, so the first case's fault cannot reach the later ones.
        ApplicationFolders::setFaultHookForTesting({});
    }
    // Only p and the prepared dir remain, and the dir's contents are untouched.
    EXPECT_EQ(entries(payloads), (QStringList{u"dir"_s, u"p"_s}));
    EXPECT_EQ(contents(payloads + u"/dir/inside"_s), "kept");
}

TEST_F(ApplicationFoldersTest, UnreadableEntryIsLogged) {
    // A folder passed as a file name cannot be read as data and is logged. A name that does not
    // exist returns nothing and stays silent.
    QDir().mkpath(folder(CustomDirectory::openURLFiles) + u"/sub"_s);
    LogCapture capture;
    EXPECT_EQ(ApplicationFolders::readDataFile(CustomDirectory::openURLFiles, u"sub"_s),
              std::nullopt);
    EXPECT_THAT(capture.text(),
                HasSubstr("] Unable to instantiate data from file at URL: file://"));
    capture.clear();
    EXPECT_EQ(ApplicationFolders::readDataFile(CustomDirectory::openURLFiles, u"missing"_s),
              std::nullopt);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(ApplicationFoldersTest, RemoveFileAtURL) {
    const QString tree = scratch.path() + u"/tree"_s;
    write(tree + u"/a/b"_s, "1");
    LogCapture capture;
    // Removes a whole tree. Removing it again is silent, but a URL that is not a local file is
    // logged.
    ApplicationFolders::removeFileAtURL(QUrl::fromLocalFile(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    ApplicationFolders::removeFileAtURL(QUrl::fromLocalFile(tree));
    EXPECT_EQ(capture.text(), "");
    ApplicationFolders::removeFileAtURL(QUrl(u"https://example.org/x"_s));
    EXPECT_THAT(capture.text(), HasSubstr("removeFileAtURL(_:) [#"));
    EXPECT_THAT(capture.text(), HasSubstr("] No fileURL\n\n"));
}

TEST_F(ApplicationFoldersTest, RemoveFilesKeepsHiddenItemsAndStopsAtTheFirstFailure) {
    const QString items = folder(CustomDirectory::previewControllerItems);
    {
        LogCapture capture;
        // On a folder that does not exist yet, removeFiles logs nothing.
        ApplicationFolders::removeFiles(CustomDirectory::previewControllerItems);
        EXPECT_EQ(capture.text(), "");
    }
    for (const QString& name : {u"a"_s, u"b"_s, u"c/d"_s, u".hidden"_s}) {
        write(items + u'/' + name, "1");
    }
    // Removing b fails. With a gone and b and c kept, the result fits entries being handled in
    // name order, with the run stopping at b; .hidden is never removed.
    ApplicationFolders::setFaultHookForTesting(
        [](ApplicationFolders::FileOperation operation, const QString& path) {
            return operation == ApplicationFolders::FileOperation::remove && path.endsWith(u"/b");
        });
    LogCapture capture;
    ApplicationFolders::removeFiles(CustomDirectory::previewControllerItems);
    EXPECT_THAT(capture.text(), HasSubstr("removeFiles(in:) [#"));
    EXPECT_THAT(capture.text(), HasSubstr("couldn\u2019t be removed"));
    EXPECT_EQ(entries(items), (QStringList{u".hidden"_s, u"b"_s, u"c"_s}));

    ApplicationFolders::setFaultHookForTesting({});
    // With the hook cleared, the remaining visible entries go, including folder c with its
    // contents.
    ApplicationFolders::removeFiles(CustomDirectory::previewControllerItems);
    EXPECT_EQ(entries(items), QStringList{u".hidden"_s});
}

TEST_F(ApplicationFoldersTest, MoveOrCopyFile) {
    const QString source = scratch.path() + u"/report.pdf"_s;
    const QString reports = folder(CustomDirectory::renderedReports);
    LogCapture capture;

    write(source, "pdf");
    // With keepSourceFile true this copies: the name defaults to the source's own, and the source
    // stays.
    EXPECT_EQ(
        ApplicationFolders::moveOrCopyFile(QUrl::fromLocalFile(source),
                                           CustomDirectory::renderedReports, std::nullopt, true),
        QUrl::fromLocalFile(reports + u"/report.pdf"_s));
    EXPECT_EQ(contents(source), "pdf");

    // Moving replaces the earlier file and removes the source.
    write(source, "pdf 2");
    // A new name is given, so the result lands at r.pdf. That file is replaced with the new
    // contents, and the source is gone.
    EXPECT_EQ(ApplicationFolders::moveOrCopyFile(
                  QUrl::fromLocalFile(source), CustomDirectory::renderedReports, u"r.pdf"_s, false),
              QUrl::fromLocalFile(reports + u"/r.pdf"_s));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(contents(reports + u"/r.pdf"_s), "pdf 2");

    // Into its own folder under its own name: nothing happens.
    const QUrl inPlace = QUrl::fromLocalFile(reports + u"/r.pdf"_s);
    EXPECT_EQ(ApplicationFolders::moveOrCopyFile(inPlace, CustomDirectory::renderedReports,
                                                 std::nullopt, false),
              inPlace);
    EXPECT_EQ(contents(reports + u"/r.pdf"_s), "pdf 2");

    // A missing source or one that is not a file URL: absent, no message.
    EXPECT_EQ(
        ApplicationFolders::moveOrCopyFile(QUrl::fromLocalFile(source),
                                           CustomDirectory::renderedReports, std::nullopt, true),
        std::nullopt);
    EXPECT_EQ(
        ApplicationFolders::moveOrCopyFile(QUrl(u"https://example.org/r.pdf"_s),
                                           CustomDirectory::renderedReports, std::nullopt, true),
        std::nullopt);
    // Neither failed call wrote anything into reports.
    EXPECT_EQ(entries(reports), (QStringList{u"r.pdf"_s, u"report.pdf"_s}));
    EXPECT_EQ(capture.text(), "");
}

TEST_F(ApplicationFoldersTest, MoveOrCopyFileReachingTheSourceThroughALinkKeepsIt) {
    // The data folder reached through a symbolic link: the same file.
    const QString link = scratch.path() + u"/link"_s;
    ASSERT_TRUE(ApplicationFolders::customDirectoryURL(CustomDirectory::renderedReports));
    ASSERT_TRUE(QFile::link(folder(CustomDirectory::renderedReports), link));
    write(link + u"/r.pdf"_s, "keep me");
    // The source path differs as text but is the same file as the destination. It is treated as
    // already in place: the destination is returned and the file stays, even with keepSourceFile
    // false.
    const auto url =
        ApplicationFolders::moveOrCopyFile(QUrl::fromLocalFile(link + u"/r.pdf"_s),
                                           CustomDirectory::renderedReports, std::nullopt, false);
    EXPECT_EQ(url, QUrl::fromLocalFile(folder(CustomDirectory::renderedReports) + u"/r.pdf"_s));
    EXPECT_EQ(contents(folder(CustomDirectory::renderedReports) + u"/r.pdf"_s), "keep me");
}

TEST_F(ApplicationFoldersTest, FailedCopyKeepsTheOldDestinationAndTheSource) {
    const QString source = scratch.path() + u"/r.pdf"_s;
    const QString reports = folder(CustomDirectory::renderedReports);
    write(reports + u"/r.pdf"_s, "published");
    write(source, "new report");
    // The fault makes writing the destination fail. The log names the source URL, and the
    // published file, the source and the folder listing stay as they were.
    failWritesTo(u"/r.pdf"_s);
    LogCapture capture;
    EXPECT_EQ(
        ApplicationFolders::moveOrCopyFile(QUrl::fromLocalFile(source),
                                           CustomDirectory::renderedReports, std::nullopt, false),
        std::nullopt);
    EXPECT_THAT(capture.text(), HasSubstr("moveOrCopyFile(at:to:renamingTo:keepSourceFile:) [#"));
    EXPECT_THAT(capture.text(),
                HasSubstr("] Unable to copy: file://" + source.toStdString() + "\n\n"));
    EXPECT_EQ(contents(reports + u"/r.pdf"_s), "published");
    EXPECT_EQ(contents(source), "new report");
    EXPECT_EQ(entries(reports), QStringList{u"r.pdf"_s});
}

// A folder at the destination name is never replaced, whether the source is a file or a folder.
// The source stays too, although keepSourceFile is false.
TEST_F(ApplicationFoldersTest, CopyNeverReplacesAFolderStandingAtTheDestination) {
    const QString reports = folder(CustomDirectory::renderedReports);
    write(reports + u"/r.pdf/inner"_s, "old");
    write(reports + u"/export/stale"_s, "old");
    const QString file = scratch.path() + u"/r.pdf"_s;
    write(file, "file");
    const QString folderSource = scratch.path() + u"/export"_s;
    write(folderSource + u"/new"_s, "new");
    for (const QString& source : {file, folderSource}) {
        SCOPED_TRACE(source.toStdString());
        LogCapture capture;
        EXPECT_EQ(
            ApplicationFolders::moveOrCopyFile(
                QUrl::fromLocalFile(source), CustomDirectory::renderedReports, std::nullopt, false),
            std::nullopt);
        EXPECT_THAT(capture.text(),
                    HasSubstr("] Unable to copy: file://" + source.toStdString() + "\n\n"));
        EXPECT_TRUE(QFileInfo::exists(source));
    }
    EXPECT_EQ(contents(reports + u"/r.pdf/inner"_s), "old");
    EXPECT_EQ(contents(reports + u"/export/stale"_s), "old");
    EXPECT_EQ(entries(reports + u"/export"_s), QStringList{u"stale"_s});
    // No temporary copy is left behind.
    EXPECT_EQ(entries(reports), (QStringList{u"export"_s, u"r.pdf"_s}));
}

TEST_F(ApplicationFoldersTest, FoldersAreCopiedWithTheirContentsAndNeverOverwrittenByAFile) {
    const QString source = scratch.path() + u"/export"_s;
    const QString reports = folder(CustomDirectory::renderedReports);
    write(source + u"/a.pdf"_s, "a");
    write(source + u"/sub/b.xlsx"_s, "b");
    LogCapture capture;

    // A folder is copied whole and leaves no temporary folder behind.
    EXPECT_EQ(
        ApplicationFolders::moveOrCopyFile(QUrl::fromLocalFile(source),
                                           CustomDirectory::renderedReports, std::nullopt, true),
        QUrl::fromLocalFile(reports + u"/export"_s));
    EXPECT_EQ(entries(reports + u"/export"_s), (QStringList{u"a.pdf"_s, u"sub"_s}));
    EXPECT_EQ(contents(reports + u"/export/sub/b.xlsx"_s), "b");
    EXPECT_EQ(entries(reports), QStringList{u"export"_s});
    EXPECT_EQ(contents(source + u"/a.pdf"_s), "a");

    // Moving under a new name puts the whole tree at moved and removes the source tree.
    EXPECT_EQ(ApplicationFolders::moveOrCopyFile(
                  QUrl::fromLocalFile(source), CustomDirectory::renderedReports, u"moved"_s, false),
              QUrl::fromLocalFile(reports + u"/moved"_s));
    EXPECT_EQ(contents(reports + u"/moved/sub/b.xlsx"_s), "b");
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(capture.text(), "");

    // Writing a file over a folder of that name would lose the folder's
    // contents: refused.
    EXPECT_EQ(ApplicationFolders::createFile(CustomDirectory::renderedReports, u"moved"_s, "x"),
              std::nullopt);
    // entries compares the whole log, so exactly one entry was written, with the file name given
    // in the log prefix.
    EXPECT_EQ(capture.entries(),
              "Error in <ApplicationFolders.cpp> createFile(in:named:containing:) [#] Unable to "
              "create file at URL: file://" +
                  reports.toStdString() + "/moved\n\n");
    EXPECT_EQ(contents(reports + u"/moved/a.pdf"_s), "a");
}

TEST_F(ApplicationFoldersTest, AFolderIsNeverCopiedIntoItselfAndAFailedCopyKeepsTheOldOne) {
    const QString reports = folder(CustomDirectory::renderedReports);
    write(reports + u"/kept"_s, "report");
    LogCapture capture;
    // Copying the support folder into one of its own subfolders is refused with one logged entry,
    // and reports keeps only kept.
    EXPECT_EQ(
        ApplicationFolders::moveOrCopyFile(QUrl::fromLocalFile(support),
                                           CustomDirectory::renderedReports, std::nullopt, false),
        std::nullopt);
    EXPECT_EQ(capture.entries(),
              "Error in <ApplicationFolders.cpp> "
              "moveOrCopyFile(at:to:renamingTo:keepSourceFile:) [#] Unable to copy: file://" +
                  support.toStdString() + "\n\n");
    EXPECT_EQ(entries(reports), QStringList{u"kept"_s});

    const QString source = scratch.path() + u"/export"_s;
    write(source + u"/new"_s, "new");
    write(reports + u"/export/old"_s, "old");
    // The fault hits the export destination. The existing folder and the source both stay, and no
    // temporary folder shows in reports.
    failWritesTo(u"/export"_s);
    EXPECT_EQ(
        ApplicationFolders::moveOrCopyFile(QUrl::fromLocalFile(source),
                                           CustomDirectory::renderedReports, std::nullopt, false),
        std::nullopt);
    EXPECT_EQ(contents(reports + u"/export/old"_s), "old");
    EXPECT_EQ(contents(source + u"/new"_s), "new");
    EXPECT_EQ(entries(reports), (QStringList{u"export"_s, u"kept"_s}));
}

TEST(RegionCode, FallsBackToUS) {
    // A locale with a region gives that region and logs nothing. One without a region falls back
    // to US and logs the fallback.
    LogCapture capture;
    EXPECT_EQ(regionCodeOrDefault(foundation::Locale(u"de_AT"_s)), u"AT"_s);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(regionCodeOrDefault(foundation::Locale(u"de"_s)), u"US"_s);
    EXPECT_EQ(capture.text(), "Error in Locale: No regionCode. Returning default: US.\n");
}

}  // namespace
