#include "app/preferences/StoredExportRules.h"

#include "devicecalendars/CalSyncSettings.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "platform/foundation/UserDefaults.h"

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;
using foundation::PropertyListSerialization;
using foundation::UserDefaults;

namespace {

const QString exportRulesKey = QStringLiteral("exportRules");

}  // namespace

StoredExportRules StoredExportRules::read() {
    StoredExportRules result;
    const std::optional<PlistValue> object =
        UserDefaults::standard().object(CalSyncSettings::userDefaultsKey());
    if (!object) {
        return result;
    }
    result.m_state = State::unreadable;
    const std::optional<QByteArray> bytes = object->toData();
    if (!bytes) {
        return result;
    }
    const std::optional<PlistValue> record = PropertyListSerialization::decode(*bytes);
    if (!record || !record->dictionary()) {
        return result;
    }
    result.m_record = *record->dictionary();
    if (const auto found = result.m_record.find(exportRulesKey); found != result.m_record.end()) {
        const PlistArray* rules = found->second.array();
        if (!rules) {
            return result;
        }
        for (const PlistValue& entry : *rules) {
            result.m_entries.push_back({entry, CalSyncExportRule::fromPropertyList(entry)});
        }
        result.m_record.erase(found);
    }
    result.m_state = State::read;
    return result;
}

void StoredExportRules::updateOrInsert(const CalSyncExportRule& rule) {
    const std::optional<PlistValue> stored = rule.toPropertyList();
    if (!stored) {
        return;
    }
    for (Entry& entry : m_entries) {
        if (entry.rule && entry.rule->identifier == rule.identifier) {
            entry = {*stored, rule};
            return;
        }
    }
    m_entries.push_back({*stored, rule});
}

void StoredExportRules::remove(const QString& identifier) {
    std::erase_if(m_entries, [&identifier](const Entry& entry) {
        return entry.rule && entry.rule->identifier == identifier;
    });
}

bool StoredExportRules::write() const {
    if (m_state == State::unreadable) {
        return false;
    }
    PlistDictionary record = m_record;
    PlistArray rules;
    for (const Entry& entry : m_entries) {
        rules.push_back(entry.stored);
    }
    record[exportRulesKey] = PlistValue(std::move(rules));
    const std::optional<QByteArray> bytes = PropertyListSerialization::encode(PlistValue(record));
    if (!bytes) {
        return false;
    }
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(PlistValue(*bytes), CalSyncSettings::userDefaultsKey());
    return defaults.lastWriteSucceeded();
}
