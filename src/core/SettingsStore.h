#pragma once

// The application's three ways of keeping settings in the user defaults:
//
// 1. Settings records, stored whole as binary property-list data under one
//    key (setCodableValue / codableValue).
// 2. Dictionary settings: a plain dictionary of named entries under one key,
//    changed one entry at a time. Each entry write is one read-modify-write
//    under the defaults' lock, so concurrent writes of different entries all
//    survive, and every other entry of the dictionary is kept.
// 3. Server change tokens, one per cloud record zone.
//
// The keys are in SettingsKeys.h. A SettingsStore is a cheap handle on one
// UserDefaults (the standard one unless a test passes another).

#include "platform/cloud/RecordZoneID.h"
#include "platform/cloud/ServerChangeToken.h"
#include "platform/foundation/PropertyListCoding.h"
#include "platform/foundation/UserDefaults.h"

#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore {
public:
    explicit SettingsStore(foundation::UserDefaults& defaults) : m_defaults(&defaults) {}
    static SettingsStore standard() { return SettingsStore(foundation::UserDefaults::standard()); }

    foundation::UserDefaults& defaults() const { return *m_defaults; }

    // --- settings records --------------------------------------------------

    // Stores the record's binary property list under the key. When it cannot
    // be encoded, prints "Error in UserDefaults.set(codableValue:, forKey:):
    // Unable to encode" and keeps what the key held.
    template <foundation::PlistCodable T>
    void setCodableValue(const T& value, const QString& key) const {
        storeEncoded(foundation::PropertyListEncoder::encode(value), key);
    }

    // The record stored under the key. Nothing there, or something that is
    // not bytes, answers absent silently; bytes that do not decode into the
    // record print "Error in UserDefaults.codableValue(forType:, forKey:):
    // Unable to decode" and answer absent, leaving the bytes stored.
    template <foundation::PlistCodable T>
    std::optional<T> codableValue(const QString& key) const {
        const std::optional<QByteArray> bytes = m_defaults->data(key);
        if (!bytes) {
            return std::nullopt;
        }
        std::optional<T> value = foundation::PropertyListDecoder::decode<T>(*bytes);
        if (!value) {
            reportUndecodable();
        }
        return value;
    }

    // --- dictionary settings -----------------------------------------------

    void setBoolInDictionary(bool value, const QString& entryKey,
                             const QString& dictionaryKey) const;
    void setStringInDictionary(const QString& value, const QString& entryKey,
                               const QString& dictionaryKey) const;
    // The list is stored sorted by Unicode scalar values.
    void setStringArrayInDictionary(const QStringList& value, const QString& entryKey,
                                    const QString& dictionaryKey) const;

    // A missing dictionary or entry, or an entry of another kind, reads as
    // false, absent or an empty list. Lists are answered sorted.
    bool boolInDictionary(const QString& entryKey, const QString& dictionaryKey) const;
    std::optional<QString> stringInDictionary(const QString& entryKey,
                                              const QString& dictionaryKey) const;
    QStringList stringArrayInDictionary(const QString& entryKey,
                                        const QString& dictionaryKey) const;

    // Any entry as it is stored (dates, dictionaries...); writing absent
    // removes the entry and keeps the others.
    std::optional<foundation::PlistValue> objectInDictionary(const QString& entryKey,
                                                             const QString& dictionaryKey) const;
    void setObjectInDictionary(const std::optional<foundation::PlistValue>& value,
                               const QString& entryKey, const QString& dictionaryKey) const;

    // --- server change tokens ----------------------------------------------

    // An absent token removes the zone's key.
    void setServerChangeToken(const std::optional<cloud::ServerChangeToken>& token,
                              const cloud::RecordZoneID& zoneID) const;
    std::optional<cloud::ServerChangeToken> serverChangeToken(
        const cloud::RecordZoneID& zoneID) const;
    // Removes every key that begins with "tovquel.serverChangeToken".
    void removeAllServerChangeTokens() const;
    static QString serverChangeTokenKey(const cloud::RecordZoneID& zoneID);

    // Ascending order by Unicode scalar values (not UTF-16 code units).
    static QStringList sortedByScalarValues(QStringList texts);

private:
    void storeEncoded(const std::optional<QByteArray>& bytes, const QString& key) const;
    static void reportUndecodable();
    void setEntry(const foundation::PlistValue& value, const QString& entryKey,
                  const QString& dictionaryKey) const;
    std::optional<foundation::PlistValue> entry(const QString& entryKey,
                                                const QString& dictionaryKey) const;

    foundation::UserDefaults* m_defaults;
};
