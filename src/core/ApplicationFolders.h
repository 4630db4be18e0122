#pragma once

// The application's private folders and the few file operations done in them.
//
// Roots: `documents` lies in the cloud drive (a root that is absent until it
// is set), `cloudDriveFilesUpload` in the temporary folder, every other folder
// in the application's data folder, $XDG_DATA_HOME/tovquel/corvinta2. A folder
// is created with its missing parents on first use. The process remembers the
// folders it found or made: the file operations below do not look for a known
// folder again, and make it anew only when a write finds it gone.
//
// Nothing throws: every failure is logged with logError, under the
// operation's name (such as "createFile(in:named:containing:)"), and answers
// absent or does nothing. A file name must be one path component: empty
// names, names holding "/", "\" or NUL, and "." and ".." are refused before
// anything on disk is touched.
//
// Writes never destroy what they replace before the new contents are
// complete: createFile writes a temporary file in the same folder and renames
// it over the old one; moveOrCopyFile copies to a hidden temporary name in the
// destination folder and then renames. A failed write keeps the old file.

#include "platform/foundation/Locale.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

enum class CustomDirectory {
    documents,
    cloudDriveFilesUpload,
    cloudPayloadUpload,
    contentRecordMetadata,
    shareRecordMetadata,
    blobContainers,
    previewControllerItems,
    activityControllerItems,
    openURLFiles,
    renderedReports,
};

class ApplicationFolders {
public:
    static constexpr CustomDirectory allDirectories[] = {
        CustomDirectory::documents,
        CustomDirectory::cloudDriveFilesUpload,
        CustomDirectory::cloudPayloadUpload,
        CustomDirectory::contentRecordMetadata,
        CustomDirectory::shareRecordMetadata,
        CustomDirectory::blobContainers,
        CustomDirectory::previewControllerItems,
        CustomDirectory::activityControllerItems,
        CustomDirectory::openURLFiles,
        CustomDirectory::renderedReports,
    };

    // "Documents", "CloudDriveFilesUpload", ...
    static QString folderName(CustomDirectory directory);
    // The folder's root, absent when it has none (no cloud drive, no data folder).
    static std::optional<QString> rootPath(CustomDirectory directory);
    // $XDG_DATA_HOME/tovquel/corvinta2, absent when there is no data folder.
    static std::optional<QString> applicationSupportPath();

    // The cloud drive's root folder; absent (the default) means no cloud drive.
    static void setCloudDriveRoot(const std::optional<QString>& path);
    static std::optional<QString> cloudDriveRoot();

    // The folder's URL, creating the folder when nothing exists there.
    static std::optional<QUrl> customDirectoryURL(CustomDirectory directory);
    // Writes (or replaces) the file; its URL, or absent. A folder of that name
    // is never replaced (its contents would be lost): the write fails.
    static std::optional<QUrl> createFile(CustomDirectory in, const QString& named,
                                          const QByteArray& containing);
    // Writes (or replaces) a short-lived file that a crash never needs (one
    // the next run makes again, or removes): in place, without waiting for
    // the disk. A failed write leaves no file. Its URL, or absent.
    static std::optional<QUrl> createScratchFile(CustomDirectory in, const QString& named,
                                                 const QByteArray& containing);
    // The file's bytes; absent without a message when there is no such file.
    static std::optional<QByteArray> readDataFile(CustomDirectory in, const QString& named);
    static void removeFile(CustomDirectory in, const QString& named);
    // Removes the file or folder at the file URL, if anything is there.
    static void removeFileAtURL(const QUrl& url);
    // Removes everything the folder lists except hidden items; stops at the
    // first failure.
    static void removeFiles(CustomDirectory in);
    // Copies (or moves, unless keepSourceFile) the file into the folder, under
    // the new name or its own; the URL in the folder, or absent. A folder is
    // copied with its contents, unless the target folder lies inside it. Only
    // a file standing at the destination is replaced: a folder there is left
    // untouched and the copy fails (the source stays).
    static std::optional<QUrl> moveOrCopyFile(const QUrl& at, CustomDirectory to,
                                              const std::optional<QString>& renamingTo,
                                              bool keepSourceFile);

    // Whether the name is one usable path component.
    static bool isSingleComponent(const QString& name);

    // Test seam: when the hook answers true for an operation on a path, that
    // operation fails the way a full disk or a locked file would (a write
    // fails after part of the data is written). An empty hook restores
    // normal operation.
    enum class FileOperation { write, remove };
    using FaultHook = std::function<bool(FileOperation operation, const QString& path)>;
    static void setFaultHookForTesting(FaultHook hook);
};

// The locale's region code, or "US" with a printed line when it has none.
QString regionCodeOrDefault(const foundation::Locale& locale);
