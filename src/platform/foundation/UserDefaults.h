#pragma once

// The user's settings: one property-list dictionary kept in memory and in one
// file, "$XDG_CONFIG_HOME/tovquel/tovquel.plist" for the standard instance.
//
// The file is read on first use and read again whenever another process has
// replaced it. Every change is written at once, as a whole binary plist,
// through QSaveFile; every step of the write is checked, so a write that
// stops part-way (a full disk, a file size limit) keeps the previous file and
// is reported (the values stay changed in memory and go out with the next
// write). A damaged file is kept beside it as "<name>.damaged" (numbered when
// that exists), one line on standard error says so, and the settings start
// empty.
//
// Several processes may share the file: a write holds an advisory lock on
// "<name>.lock" beside it, reads the file again and changes only the keys
// this instance changed, so keys another process wrote since are kept.
//
// All operations are safe from any thread. update() is the one way to change
// part of a stored value (an entry of a dictionary) without losing a change
// that another thread or process makes at the same time.

#include "platform/foundation/PlistValue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace foundation {

class UserDefaults {
public:
    explicit UserDefaults(QString filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    static UserDefaults& standard();
    // Where the standard instance keeps its file.
    static QString standardFilePath();
    // Points the standard instance at another file (or back at the standard
    // file when empty) and forgets what it held; the file is read on next use.
    static void resetStandardForTesting(const QString& filePath = {});

    QString filePath() const;

    std::optional<PlistValue> object(const QString& key) const;
    void set(const PlistValue& value, const QString& key);
    void removeObject(const QString& key);

    // Typed reads; a value of another kind reads as absent (false).
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<PlistDictionary> dictionary(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    bool boolValue(const QString& key) const;
    std::optional<QStringList> stringArray(const QString& key) const;

    PlistDictionary dictionaryRepresentation() const;

    // Read-modify-write of one key under the lock: `change` gets the current
    // value (absent when there is none) and answers the new one (absent
    // removes the key). Nothing is written when the value stays the same.
    using Change = std::function<std::optional<PlistValue>(std::optional<PlistValue> current)>;
    void update(const QString& key, const Change& change);

    // Whether the last write of the file succeeded.
    bool lastWriteSucceeded() const;

    // Makes every following write fail (the file is left as it is), for tests
    // of the failure path.
    void setWritesFailForTesting(bool fail);

private:
    // What tells one version of the file from another.
    struct FileStamp {
        bool exists = false;
        long long device = 0, inode = 0, size = 0, modifiedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };

    void loadIfNeeded() const;
    // Reads the file again when another process replaced it since.
    void refreshIfChanged() const;
    // The file's dictionary; absent when it is missing (then `missing`) or
    // cannot be read or decoded.
    std::optional<PlistDictionary> readFile(bool& missing) const;
    void write();
    void reset(const QString& filePath);
    FileStamp currentStamp() const;

    mutable std::recursive_mutex m_mutex;
    QString m_filePath;
    mutable bool m_loaded = false;
    mutable PlistDictionary m_values;
    // Keys changed here and not yet written: the new value, or absent for a
    // removal.
    mutable std::map<QString, std::optional<PlistValue>> m_unwritten;
    mutable FileStamp m_stamp;
    bool m_lastWriteSucceeded = true;
    mutable bool m_writesDisabled = false;
};

}  // namespace foundation
