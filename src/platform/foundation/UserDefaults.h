#pragma once

// The user's settings: one property-list dictionary kept in memory and in one
// file, "$XDG_CONFIG_HOME/tovquel/tovquel.plist" for the standard instance.
//
// The file is read once, on first use. Every change is written at once, as a
// whole binary plist, through QSaveFile: a failed write keeps the previous
// file (the values stay changed in memory and go out with the next write).
// A damaged file is kept beside it as "<name>.damaged" (numbered when that
// exists), one line on standard error says so, and the settings start empty.
//
// All operations are safe from any thread. update() is the one way to change
// part of a stored value (an entry of a dictionary) without losing a change
// that another thread makes at the same time.

#include "platform/foundation/PlistValue.h"

#include <QString>
#include <QStringList>

#include <functional>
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
    void loadIfNeeded() const;
    void write();
    void reset(const QString& filePath);

    mutable std::recursive_mutex m_mutex;
    QString m_filePath;
    mutable bool m_loaded = false;
    mutable PlistDictionary m_values;
    bool m_lastWriteSucceeded = true;
    mutable bool m_writesDisabled = false;
};

}  // namespace foundation
