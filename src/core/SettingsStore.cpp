#include "core/SettingsStore.h"

#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"

#include <algorithm>

using foundation::PlistDictionary;
using foundation::PlistValue;

void SettingsStore::storeEncoded(const std::optional<QByteArray>& bytes, const QString& key) const {
    if (!bytes) {
        printLine(
            QStringLiteral("Error in UserDefaults.set(codableValue:, forKey:): Unable to encode"));
        return;
    }
    m_defaults->set(PlistValue(*bytes), key);
}

void SettingsStore::reportUndecodable() {
    printLine(
        QStringLiteral("Error in UserDefaults.codableValue(forType:, forKey:): Unable to decode"));
}

// --- dictionary settings ----------------------------------------------------

void SettingsStore::setEntry(const PlistValue& value, const QString& entryKey,
                             const QString& dictionaryKey) const {
    m_defaults->update(dictionaryKey, [&](std::optional<PlistValue> current) {
        PlistDictionary entries;
        if (current && current->isDictionary()) {
            entries = std::move(*current->dictionary());
        }
        entries.insert_or_assign(entryKey, value);
        return std::optional<PlistValue>(PlistValue(std::move(entries)));
    });
}

std::optional<PlistValue> SettingsStore::entry(const QString& entryKey,
                                               const QString& dictionaryKey) const {
    const std::optional<PlistDictionary> entries = m_defaults->dictionary(dictionaryKey);
    if (!entries) {
        return std::nullopt;
    }
    const auto found = entries->find(entryKey);
    if (found == entries->end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<PlistValue> SettingsStore::objectInDictionary(const QString& entryKey,
                                                            const QString& dictionaryKey) const {
    return entry(entryKey, dictionaryKey);
}

void SettingsStore::setObjectInDictionary(const std::optional<PlistValue>& value,
                                          const QString& entryKey,
                                          const QString& dictionaryKey) const {
    if (value) {
        setEntry(*value, entryKey, dictionaryKey);
        return;
    }
    m_defaults->update(dictionaryKey, [&](std::optional<PlistValue> current) {
        if (!current || !current->isDictionary()) {
            return current;
        }
        PlistDictionary entries = std::move(*current->dictionary());
        entries.erase(entryKey);
        return std::optional<PlistValue>(PlistValue(std::move(entries)));
    });
}

void SettingsStore::setBoolInDictionary(bool value, const QString& entryKey,
                                        const QString& dictionaryKey) const {
    setEntry(PlistValue(value), entryKey, dictionaryKey);
}

void SettingsStore::setStringInDictionary(const QString& value, const QString& entryKey,
                                          const QString& dictionaryKey) const {
    setEntry(PlistValue(value), entryKey, dictionaryKey);
}

void SettingsStore::setStringArrayInDictionary(const QStringList& value, const QString& entryKey,
                                               const QString& dictionaryKey) const {
    setEntry(PlistValue(sortedByScalarValues(value)), entryKey, dictionaryKey);
}

bool SettingsStore::boolInDictionary(const QString& entryKey, const QString& dictionaryKey) const {
    const std::optional<PlistValue> value = entry(entryKey, dictionaryKey);
    return value && value->toBool().value_or(false);
}

std::optional<QString> SettingsStore::stringInDictionary(const QString& entryKey,
                                                         const QString& dictionaryKey) const {
    const std::optional<PlistValue> value = entry(entryKey, dictionaryKey);
    return value ? value->toText() : std::nullopt;
}

QStringList SettingsStore::stringArrayInDictionary(const QString& entryKey,
                                                   const QString& dictionaryKey) const {
    const std::optional<PlistValue> value = entry(entryKey, dictionaryKey);
    const std::optional<QStringList> texts = value ? value->toStringList() : std::nullopt;
    return texts ? sortedByScalarValues(*texts) : QStringList();
}

QStringList SettingsStore::sortedByScalarValues(QStringList texts) {
    std::stable_sort(texts.begin(), texts.end(), [](const QString& left, const QString& right) {
        // UTF-16 order puts U+10000 and above before U+E000..U+FFFF; compare
        // whole code points instead.
        return left.toUcs4() < right.toUcs4();
    });
    return texts;
}

// --- server change tokens ---------------------------------------------------

QString SettingsStore::serverChangeTokenKey(const cloud::RecordZoneID& zoneID) {
    return settingskeys::serverChangeTokenKeyPrefix + zoneID.zoneName + u'-' + zoneID.ownerName;
}

void SettingsStore::setServerChangeToken(const std::optional<cloud::ServerChangeToken>& token,
                                         const cloud::RecordZoneID& zoneID) const {
    const QString key = serverChangeTokenKey(zoneID);
    if (!token) {
        m_defaults->removeObject(key);
        return;
    }
    const std::optional<QByteArray> archive = token->archived();
    if (!archive) {
        LOG_WARNING(QStringLiteral("Unable to archive token: ") + token->description(),
                    QStringLiteral("setServerChangeToken(_:forZoneID:)"));
        return;
    }
    m_defaults->set(PlistValue(*archive), key);
}

std::optional<cloud::ServerChangeToken> SettingsStore::serverChangeToken(
    const cloud::RecordZoneID& zoneID) const {
    const std::optional<QByteArray> archive = m_defaults->data(serverChangeTokenKey(zoneID));
    if (!archive) {
        return std::nullopt;
    }
    std::optional<cloud::ServerChangeToken> token = cloud::ServerChangeToken::unarchived(*archive);
    if (!token) {
        LOG_ERROR(QStringLiteral("Error unarchiving token data"),
                  QStringLiteral("serverChangeToken(_:)"));
    }
    return token;
}

void SettingsStore::removeAllServerChangeTokens() const {
    const QString stem = settingskeys::serverChangeTokenKeyStem;
    for (const auto& [key, value] : m_defaults->dictionaryRepresentation()) {
        if (key.startsWith(stem)) {
            m_defaults->removeObject(key);
        }
    }
}
