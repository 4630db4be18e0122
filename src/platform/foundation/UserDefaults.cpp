/*
 * Keeps a key-to-value settings store backed by one property-list file that several processes may
 * share. Every public call takes m_mutex; loadIfNeeded reads the file once and afterwards re-reads
 * it only when its stat stamp (device, inode, size, nanosecond modification time) changes. Changes
 * go through update, which holds a sibling ".lock" file while it refreshes, applies the change,
 * records it in m_unwritten and writes the whole dictionary back. m_unwritten carries changes
 * whose write failed across later reloads from disk. When the first load can neither read the file
 * nor keep a copy of a damaged one, writing stays disabled.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileLock.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

void printDiagnostic(const QString& text) {
    const QByteArray line = (text + u'\n').toUtf8();
    // Written straight to stderr and flushed, so the line appears at once.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

// "<file>.damaged", or "<file>.damaged-2", "-3"... when earlier copies exist.
QString freeDamagedCopyPath(const QString& filePath) {
    const QString base = filePath + QStringLiteral(".damaged");
    QString candidate = base;
    // Numbering starts at 2 so the first copy has no suffix; with ".damaged" and ".damaged-2"
    // present, the answer is ".damaged-3".
    for (int number = 2; QFileInfo::exists(candidate); ++number) {
        candidate = base + u'-' + QString::number(number);
    }
    return candidate;
}

// Writes the bytes as the file's new contents, checking every step: the
// previous file is replaced only once the new one is complete and on disk.
// The reason on failure.
std::optional<QString> writeWholeFile(const QString& filePath, const QByteArray& bytes,
                                      bool refuse) {
    // QSaveFile writes into a temporary file and only replaces the target on commit.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // Every failure after open cancels the save, so the temporary file is dropped and the old file
    // stays as it was.
    auto fail = [&file](const QString& reason) {
        file.cancelWriting();
        return std::optional<QString>(reason);
    };
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        return fail(QStringLiteral("only %1 of %2 bytes written: %3")
                        .arg(qMax<qint64>(written, 0))
                        .arg(bytes.size())
                        .arg(file.errorString()));
    }
    if (!file.flush()) {
        return fail(file.errorString());
    }
    // flush hands Qt's buffer to the descriptor; fsync then forces it to disk before commit swaps
    // the file in.
    if (::fsync(file.handle()) != 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Refusal is checked only after the full write and sync, so a disabled write runs the same
    // steps and stops just before replacing anything.
    if (refuse) {
        return fail(QStringLiteral("writing is turned off"));
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

}  // namespace

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath)) {}

UserDefaults& UserDefaults::standard() {
    static UserDefaults instance(standardFilePath());
    return instance;
}

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tovquel/tovquel.plist");
}

void UserDefaults::resetStandardForTesting(const QString& filePath) {
    // An empty path means the standard location again.
    standard().reset(filePath.isEmpty() ? standardFilePath() : filePath);
}

// Drops every cached value and pending change; the next access loads from the new path as if for
// the first time.
void UserDefaults::reset(const QString& filePath) {
    std::lock_guard lock(m_mutex);
    m_filePath = filePath;
    m_loaded = false;
    m_values.clear();
    m_unwritten.clear();
    m_stamp = {};
    m_lastWriteSucceeded = true;
    m_writesDisabled = false;
}

QString UserDefaults::filePath() const {
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

// A file that cannot be stat'ed gives the default stamp. The time is folded into nanoseconds: 10 s
// and 5 ns give 10000000005.
UserDefaults::FileStamp UserDefaults::currentStamp() const {
    struct stat info {};
    if (::stat(QFile::encodeName(m_filePath).constData(), &info) != 0) {
        return {};
    }
    return {true, static_cast<long long>(info.st_dev), static_cast<long long>(info.st_ino),
            static_cast<long long>(info.st_size),
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// missing tells "no file" (true) apart from a file that could not be opened or decoded (false,
// absent result).
std::optional<PlistDictionary> UserDefaults::readFile(bool& missing) const {
    missing = false;
    QFile file(m_filePath);
    if (!file.exists()) {
        missing = true;
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const std::optional<PlistValue> root = PropertyListSerialization::decode(file.readAll());
    if (!root || !root->isDictionary()) {
        return std::nullopt;
    }
    return *root->dictionary();
}

// Runs with m_mutex held. The stamp is stored before reading, so a file that fails to decode is
// not read again until it changes once more.
void UserDefaults::refreshIfChanged() const {
    const FileStamp stamp = currentStamp();
    if (stamp == m_stamp) {
        return;
    }
    m_stamp = stamp;
    bool missing = false;
    std::optional<PlistDictionary> stored = readFile(missing);
    if (!stored && !missing) {
        return;  // unreadable for now: keep what we hold
    }
    // A missing file reads as empty. Replaying m_unwritten puts back local changes not yet on
    // disk, which the file's contents would otherwise erase; an empty entry stands for a removal.
    m_values = stored.value_or(PlistDictionary{});
    for (const auto& [key, value] : m_unwritten) {
        if (value) {
            m_values.insert_or_assign(key, *value);
        } else {
            m_values.erase(key);
        }
    }
}

void UserDefaults::loadIfNeeded() const {
    if (m_loaded) {
        refreshIfChanged();
        return;
    }
    // Marked loaded first, so a failed load is not retried; later calls only refresh by stamp and,
    // unlike this first load, keep held values when the file is unreadable.
    m_loaded = true;
    m_values.clear();
    m_stamp = currentStamp();
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // Writing now would replace a file we could not even read.
        m_writesDisabled = true;
        printDiagnostic(QStringLiteral("UserDefaults: unable to read the settings file %1 (%2); "
                                       "settings start empty and changes are not saved")
                            .arg(m_filePath, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const std::optional<PlistValue> root = PropertyListSerialization::decode(bytes);
    if (root && root->isDictionary()) {
        m_values = *root->dictionary();
        return;
    }
    // The damaged file is copied aside before anything can write over it; only a failed copy turns
    // writing off.
    const QString copyPath = freeDamagedCopyPath(m_filePath);
    if (QFile::copy(m_filePath, copyPath)) {
        printDiagnostic(QStringLiteral("UserDefaults: the settings file %1 is damaged; kept a copy "
                                       "as %2 and started with empty settings")
                            .arg(m_filePath, copyPath));
    } else {
        m_writesDisabled = true;
        printDiagnostic(QStringLiteral("UserDefaults: the settings file %1 is damaged and could "
                                       "not be copied to %2; settings start empty and changes "
                                       "are not saved")
                            .arg(m_filePath, copyPath));
    }
}

void UserDefaults::write() {
    // The whole dictionary is written, not just the changed key.
    const std::optional<QByteArray> bytes = PropertyListSerialization::encode(PlistValue(m_values));
    std::optional<QString> failure;
    if (!bytes) {
        failure = QStringLiteral("the settings cannot be encoded");
    } else {
        // The folder is created as needed; a folder that cannot be made shows up as
        // writeWholeFile's open failure.
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        failure = writeWholeFile(m_filePath, *bytes, m_writesDisabled);
    }
    m_lastWriteSucceeded = !failure;
    // On failure m_unwritten is kept, so refreshes still overlay these changes and the next
    // successful write carries them.
    if (failure) {
        printDiagnostic(QStringLiteral("UserDefaults: unable to write the settings file %1 (%2); "
                                       "the previous file is kept")
                            .arg(m_filePath, *failure));
        return;
    }
    m_unwritten.clear();
    // Taking the stamp after our own write keeps the next access from re-reading what was just
    // written.
    m_stamp = currentStamp();
}

std::optional<PlistValue> UserDefaults::object(const QString& key) const {
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

void UserDefaults::set(const PlistValue& value, const QString& key) {
    // The lambda holds value by reference, which is sound because update calls it before
    // returning.
    update(key, [&value](const std::optional<PlistValue>&) { return value; });
}

void UserDefaults::removeObject(const QString& key) {
    update(key, [](const std::optional<PlistValue>&) { return std::nullopt; });
}

void UserDefaults::update(const QString& key, const Change& change) {
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    // Under the file lock the value is read, changed and written as one step
    // for every process that shares the file.
    // (Without a lock file, the write that follows reports the folder's fault.)
    const std::unique_ptr<FileLock> fileLock =
        FileLock::acquire(m_filePath + QStringLiteral(".lock"));
    // Refreshed again under the file lock, since another process may have written between the load
    // and the lock.
    refreshIfChanged();
    std::optional<PlistValue> current;
    if (const auto found = m_values.find(key); found != m_values.end()) {
        current = found->second;
    }
    // An empty change function keeps the current value, which the next check turns into no write.
    std::optional<PlistValue> next = change ? change(current) : current;
    // An equal value, absent to absent included, skips both the change record and the write.
    if (next == current) {
        return;
    }
    if (next) {
        m_values.insert_or_assign(key, *next);
    } else {
        m_values.erase(key);
    }
    // Recorded before writing, so a failed write leaves the change pending.
    m_unwritten.insert_or_assign(key, std::move(next));
    write();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->toData() : std::nullopt;
}

std::optional<PlistDictionary> UserDefaults::dictionary(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    // A value of any other type answers absent.
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return *value->dictionary();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->toText() : std::nullopt;
}

bool UserDefaults::boolValue(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    // An absent key, or a value toBool gives nothing for, answers false.
    return value && value->toBool().value_or(false);
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->toStringList() : std::nullopt;
}

PlistDictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    // Answers a copy, so callers never hold the store's own map.
    return m_values;
}

bool UserDefaults::lastWriteSucceeded() const {
    std::lock_guard lock(m_mutex);
    return m_lastWriteSucceeded;
}

void UserDefaults::setWritesFailForTesting(bool fail) {
    std::lock_guard lock(m_mutex);
    // Loading first means a later first load cannot set the flag over the one given here.
    loadIfNeeded();
    m_writesDisabled = fail;
}

}  // namespace foundation
