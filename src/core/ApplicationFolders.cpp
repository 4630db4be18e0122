#include "core/ApplicationFolders.h"

#include "platform/foundation/FileWriting.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
std::optional<QString> g_cloudDriveRoot;
ApplicationFolders::FaultHook g_faultHook;
// The folders this process found or made. File operations in a known folder
// do not look for it first; one that finds it gone makes it again.
std::set<QString> g_knownFolders;

bool isKnownFolder(const QString& path) {
    std::lock_guard lock(g_mutex);
    return g_knownFolders.count(path) > 0;
}

void setKnownFolder(const QString& path, bool known) {
    std::lock_guard lock(g_mutex);
    if (known) {
        g_knownFolders.insert(path);
    } else {
        g_knownFolders.erase(path);
    }
}

bool injectedFault(ApplicationFolders::FileOperation operation, const QString& path) {
    ApplicationFolders::FaultHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_faultHook;
    }
    return hook && hook(operation, path);
}

fs::path toPath(const QString& path) { return fs::path(path.toStdU16String()); }

QString describe(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

QString describePath(const QString& path) { return describe(QUrl::fromLocalFile(path)); }

// Whether path is folder or lies inside it (both canonical).
bool isInside(const QString& path, const QString& folder) {
    return !folder.isEmpty() &&
           (path == folder ||
            path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder
                                                              : folder + QLatin1Char('/')));
}

bool existsAt(const QString& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(toPath(path), ec));
}

// Removes the file or folder at path; the error's description on failure.
std::optional<QString> removeItem(const QString& path) {
    if (injectedFault(ApplicationFolders::FileOperation::remove, path)) {
        return QStringLiteral("Operation not permitted");
    }
    std::error_code ec;
    fs::remove_all(toPath(path), ec);
    if (ec) {
        return QString::fromStdString(ec.message());
    }
    return std::nullopt;
}

// Writes data to the device; with an injected fault, only part of it.
bool writeAll(QIODevice& device, const QByteArray& data, const QString& targetPath) {
    if (injectedFault(ApplicationFolders::FileOperation::write, targetPath)) {
        device.write(data.left(data.size() / 2));
        return false;
    }
    return device.write(data) == data.size();
}

// Renames the complete copy at from over target. Only a file (or a link) at
// the target is replaced; a folder standing there, with whatever it holds,
// is never removed or replaced, and neither is anything rename cannot
// replace in one step: the copy fails and the target stays as it was.
bool renameOver(const QString& from, const QString& target) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(toPath(target), ec))) {
        return false;
    }
    ec.clear();
    fs::rename(toPath(from), toPath(target), ec);
    return !ec;
}

// Copies the file at source into a temporary file next to target and then
// renames it over target; the old target stays unless the copy completed.
bool copyReplacing(const QString& source, const QString& target) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString folder = QFileInfo(target).absolutePath();
    QTemporaryFile temporary(folder + QStringLiteral("/.corvinta-copy-XXXXXX"));
    if (!temporary.open()) {
        return false;
    }
    bool failed = false;
    bool first = true;
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(1 << 16);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError) {
            failed = true;
            break;
        }
        if (first && injectedFault(ApplicationFolders::FileOperation::write, target)) {
            temporary.write(chunk.left(chunk.size() / 2));
            failed = true;
            break;
        }
        first = false;
        if (temporary.write(chunk) != chunk.size()) {
            failed = true;
            break;
        }
    }
    if (failed || !temporary.flush()) {
        return false;
    }
    temporary.setPermissions(input.permissions());
    temporary.close();
    if (!renameOver(temporary.fileName(), target)) {
        return false;
    }
    temporary.setAutoRemove(false);
    return true;
}

// Copies the folder at source with everything in it (links copied as links)
// into a temporary folder next to target and then renames it over target;
// the old target stays unless the copy completed.
bool copyFolderReplacing(const QString& source, const QString& target) {
    QTemporaryDir temporary(QFileInfo(target).absolutePath() +
                            QStringLiteral("/.corvinta-copy-XXXXXX"));
    if (!temporary.isValid() || injectedFault(ApplicationFolders::FileOperation::write, target)) {
        return false;
    }
    std::error_code ec;
    fs::copy(toPath(source), toPath(temporary.path()),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        return false;
    }
    // The copy gets the folder's own permissions, not the temporary one's.
    const fs::file_status status = fs::status(toPath(source), ec);
    if (!ec) {
        fs::permissions(toPath(temporary.path()), status.permissions(), ec);
    }
    if (!renameOver(temporary.path(), target)) {
        return false;
    }
    temporary.setAutoRemove(false);
    return true;
}

// Logs a refused file name under the operation's name.
bool refuseName(const QString& name, const QString& function, int line) {
    if (name.isEmpty()) {
        logError(QStringLiteral("Filename must not be empty"), function, __FILE__, line);
        return true;
    }
    if (!ApplicationFolders::isSingleComponent(name)) {
        logError(QStringLiteral("Filename must be a single path component: ") + name, function,
                 __FILE__, line);
        return true;
    }
    return false;
}

// The folder's path: a known folder without looking at the disk, any other
// one created when missing (customDirectoryURL).
std::optional<QString> folderPath(CustomDirectory in) {
    if (const std::optional<QString> root = ApplicationFolders::rootPath(in)) {
        const QString path =
            QDir::cleanPath(*root + QLatin1Char('/') + ApplicationFolders::folderName(in));
        if (isKnownFolder(path)) {
            return path;
        }
    }
    const std::optional<QUrl> folder = ApplicationFolders::customDirectoryURL(in);
    return folder ? std::optional(folder->toLocalFile()) : std::nullopt;
}

// The path of the named file in the folder (created when missing); absent,
// with a logged line, when the folder can't be had or the name is refused.
std::optional<QString> filePathIn(CustomDirectory in, const QString& named, const QString& function,
                                  const QString& noFolderMessage) {
    const std::optional<QString> folder = folderPath(in);
    if (!folder) {
        LOG_ERROR(noFolderMessage + ApplicationFolders::folderName(in), function);
        return std::nullopt;
    }
    if (refuseName(named, function, __LINE__)) {
        return std::nullopt;
    }
    return *folder + QLatin1Char('/') + named;
}

// Whether a known folder of the file's path is gone (removed by someone
// else); it is then no longer known, and made again by the next look-up.
bool knownFolderWasRemoved(const QString& filePath) {
    const QString folder = QFileInfo(filePath).path();
    if (!isKnownFolder(folder) || existsAt(folder)) {
        return false;
    }
    setKnownFolder(folder, false);
    return true;
}

// Writes the named file in the folder with `write`, given the file's path;
// its link, or absent with "Unable to create file at URL: …" when the
// writing fails.
std::optional<QUrl> createNamedFile(CustomDirectory in, const QString& named,
                                    const std::function<bool(const QString&)>& write) {
    const QString function = QStringLiteral("createFile(in:named:containing:)");
    const std::optional<QString> path =
        filePathIn(in, named, function, QStringLiteral("Unable to get directory: "));
    if (!path) {
        return std::nullopt;
    }
    const QUrl url = QUrl::fromLocalFile(*path);
    bool written = write(*path);
    if (!written && knownFolderWasRemoved(*path)) {
        written = ApplicationFolders::customDirectoryURL(in) && write(*path);
    }
    if (!written) {
        LOG_ERROR(QStringLiteral("Unable to create file at URL: ") + describe(url), function);
        return std::nullopt;
    }
    return url;
}

// Writes the file in place: created or truncated, then written, without
// waiting for the disk. A folder standing at the path is left alone (it
// cannot be opened for writing); a failed write removes the file.
bool writeInPlace(const QString& target, const QByteArray& data) {
    const int descriptor = ::open(QFile::encodeName(target).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return false;
    }
    const bool fault = injectedFault(ApplicationFolders::FileOperation::write, target);
    bool written =
        foundation::writeFully(descriptor, data.constData(), fault ? data.size() / 2 : data.size());
    written = ::close(descriptor) == 0 && written && !fault;
    if (!written) {
        ::unlink(QFile::encodeName(target).constData());
    }
    return written;
}

}  // namespace

QString ApplicationFolders::folderName(CustomDirectory directory) {
    switch (directory) {
        case CustomDirectory::documents:
            return QStringLiteral("Documents");
        case CustomDirectory::cloudDriveFilesUpload:
            return QStringLiteral("CloudDriveFilesUpload");
        case CustomDirectory::cloudPayloadUpload:
            return QStringLiteral("CloudPayloadUpload");
        case CustomDirectory::contentRecordMetadata:
            return QStringLiteral("ContentRecordMetadata");
        case CustomDirectory::shareRecordMetadata:
            return QStringLiteral("ShareRecordMetadata");
        case CustomDirectory::blobContainers:
            return QStringLiteral("BlobContainers");
        case CustomDirectory::previewControllerItems:
            return QStringLiteral("PreviewControllerItems");
        case CustomDirectory::activityControllerItems:
            return QStringLiteral("ActivityControllerItems");
        case CustomDirectory::openURLFiles:
            return QStringLiteral("OpenURLFiles");
        case CustomDirectory::renderedReports:
            return QStringLiteral("RenderedReports");
    }
    return {};
}

std::optional<QString> ApplicationFolders::applicationSupportPath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        return std::nullopt;
    }
    return data + QStringLiteral("/tovquel/corvinta2");
}

std::optional<QString> ApplicationFolders::rootPath(CustomDirectory directory) {
    switch (directory) {
        case CustomDirectory::documents:
            return cloudDriveRoot();
        case CustomDirectory::cloudDriveFilesUpload:
            return QDir::tempPath();
        default:
            return applicationSupportPath();
    }
}

void ApplicationFolders::setCloudDriveRoot(const std::optional<QString>& path) {
    std::lock_guard lock(g_mutex);
    g_cloudDriveRoot = path && !path->isEmpty() ? path : std::nullopt;
}

std::optional<QString> ApplicationFolders::cloudDriveRoot() {
    std::lock_guard lock(g_mutex);
    return g_cloudDriveRoot;
}

void ApplicationFolders::setFaultHookForTesting(FaultHook hook) {
    std::lock_guard lock(g_mutex);
    g_faultHook = std::move(hook);
}

bool ApplicationFolders::isSingleComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(u'\0'));
}

std::optional<QUrl> ApplicationFolders::customDirectoryURL(CustomDirectory directory) {
    const QString function = QStringLiteral("customDirectoryURL(_:)");
    const std::optional<QString> root = rootPath(directory);
    if (!root) {
        LOG_ERROR(QStringLiteral("No rootDirectory"), function);
        return std::nullopt;
    }
    const QString path = QDir::cleanPath(*root + QLatin1Char('/') + folderName(directory));
    const QUrl url = QUrl::fromLocalFile(path);
    if (!existsAt(path) && !QDir().mkpath(path)) {
        LOG_ERROR(QStringLiteral("Unable to create directory at URL: ") + describe(url), function);
        return std::nullopt;
    }
    setKnownFolder(path, true);
    return url;
}

std::optional<QUrl> ApplicationFolders::createFile(CustomDirectory in, const QString& named,
                                                   const QByteArray& containing) {
    return createNamedFile(in, named, [&containing](const QString& target) {
        // The new contents go to a temporary file beside the target, which
        // replaces the old file only once it is complete.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        if (!writeAll(file, containing, target)) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    });
}

std::optional<QUrl> ApplicationFolders::createScratchFile(CustomDirectory in, const QString& named,
                                                          const QByteArray& containing) {
    return createNamedFile(in, named, [&containing](const QString& target) {
        return writeInPlace(target, containing);
    });
}

std::optional<QByteArray> ApplicationFolders::readDataFile(CustomDirectory in,
                                                           const QString& named) {
    const QString function = QStringLiteral("readDataFile(in:named:)");
    const std::optional<QString> path =
        filePathIn(in, named, function, QStringLiteral("Unable to get directory: "));
    if (!path) {
        return std::nullopt;
    }
    const QString& target = *path;
    if (!existsAt(target)) {
        return std::nullopt;
    }
    QFile file(target);
    if (QFileInfo(target).isDir() || !file.open(QIODevice::ReadOnly)) {
        LOG_ERROR(
            QStringLiteral("Unable to instantiate data from file at URL: ") + describePath(target),
            function);
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        LOG_ERROR(
            QStringLiteral("Unable to instantiate data from file at URL: ") + describePath(target),
            function);
        return std::nullopt;
    }
    return data;
}

void ApplicationFolders::removeFile(CustomDirectory in, const QString& named) {
    const QString function = QStringLiteral("removeFile(in:named:)");
    const std::optional<QString> path =
        filePathIn(in, named, function, QStringLiteral("No directory: "));
    if (!path) {
        return;
    }
    const QString& target = *path;
    if (existsAt(target) && removeItem(target)) {
        LOG_ERROR(QStringLiteral("Unable to remove: ") + describePath(target), function);
    }
}

void ApplicationFolders::removeFileAtURL(const QUrl& url) {
    const QString function = QStringLiteral("removeFileAtURL(_:)");
    if (!url.isLocalFile()) {
        LOG_ERROR(QStringLiteral("No fileURL"), function);
        return;
    }
    const QString path = url.toLocalFile();
    if (existsAt(path) && removeItem(path)) {
        LOG_ERROR(QStringLiteral("Unable to remove: ") + describe(url), function);
    }
}

void ApplicationFolders::removeFiles(CustomDirectory in) {
    const QString function = QStringLiteral("removeFiles(in:)");
    const std::optional<QUrl> folder = customDirectoryURL(in);
    if (!folder) {
        LOG_ERROR(QStringLiteral("Unable to get directory: ") + folderName(in), function);
        return;
    }
    const QString folderPath = folder->toLocalFile();
    std::error_code ec;
    fs::directory_iterator iterator(toPath(folderPath), ec);
    std::vector<QString> names;
    for (; !ec && iterator != fs::directory_iterator(); iterator.increment(ec)) {
        const QString name = QString::fromStdU16String(iterator->path().filename().u16string());
        if (!name.startsWith(QLatin1Char('.'))) {
            names.push_back(name);
        }
    }
    if (ec) {
        LOG_ERROR(QStringLiteral("The folder \u201C%1\u201D couldn\u2019t be listed: %2")
                      .arg(folderName(in), QString::fromStdString(ec.message())),
                  function);
        return;
    }
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        if (const std::optional<QString> failure =
                removeItem(folderPath + QLatin1Char('/') + name)) {
            LOG_ERROR(
                QStringLiteral("\u201C%1\u201D couldn\u2019t be removed: %2").arg(name, *failure),
                function);
            return;
        }
    }
}

std::optional<QUrl> ApplicationFolders::moveOrCopyFile(const QUrl& at, CustomDirectory to,
                                                       const std::optional<QString>& renamingTo,
                                                       bool keepSourceFile) {
    const QString function = QStringLiteral("moveOrCopyFile(at:to:renamingTo:keepSourceFile:)");
    if (!at.isLocalFile() || !existsAt(at.toLocalFile())) {
        return std::nullopt;
    }
    const QString source = QDir::cleanPath(at.toLocalFile());
    const std::optional<QUrl> folder = customDirectoryURL(to);
    if (!folder) {
        LOG_ERROR(QStringLiteral("No directory: ") + folderName(to), function);
        return std::nullopt;
    }
    const QString name = renamingTo ? *renamingTo : QFileInfo(source).fileName();
    if (refuseName(name, function, __LINE__)) {
        return std::nullopt;
    }
    const QString destination = folder->toLocalFile() + QLatin1Char('/') + name;
    const QUrl destinationURL = QUrl::fromLocalFile(destination);
    // The same file, also when reached through another path: nothing to do.
    const QString canonicalSource = QFileInfo(source).canonicalFilePath();
    if (destination == source || (!canonicalSource.isEmpty() &&
                                  canonicalSource == QFileInfo(destination).canonicalFilePath())) {
        return destinationURL;
    }
    // A folder is copied with its contents, never into itself.
    const bool copied =
        QFileInfo(source).isDir()
            ? !isInside(QFileInfo(folder->toLocalFile()).canonicalFilePath(), canonicalSource) &&
                  copyFolderReplacing(canonicalSource, destination)
            : copyReplacing(source, destination);
    if (!copied) {
        LOG_ERROR(QStringLiteral("Unable to copy: ") + describe(QUrl::fromLocalFile(source)),
                  function);
        return std::nullopt;
    }
    if (!keepSourceFile) {
        removeFileAtURL(QUrl::fromLocalFile(source));
    }
    return destinationURL;
}

QString regionCodeOrDefault(const foundation::Locale& locale) {
    if (const std::optional<QString> region = locale.regionCode()) {
        return *region;
    }
    const QString fallback = QStringLiteral("US");
    printLine(QStringLiteral("Error in Locale: No regionCode. Returning default: ") + fallback +
              QLatin1Char('.'));
    return fallback;
}
