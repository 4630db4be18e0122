#pragma once

// The export rules as they are stored under "tovquel.calSyncSettings", entry
// by entry, for the editor's Save and Delete. Reading them as CalSyncSettings
// would skip a rule that cannot be decoded (one written by a newer version,
// say), and writing that back would lose it; here such an entry is kept as
// it is stored, in its place, and a record that cannot be read at all is
// reported instead of being replaced.

#include "devicecalendars/CalSyncExportRule.h"
#include "platform/foundation/PlistValue.h"

#include <optional>
#include <vector>

class StoredExportRules {
public:
    enum class State {
        // Nothing is stored under the key.
        missing,
        // Read: every entry, decodable or not, is kept.
        read,
        // Something is stored that is not a readable record.
        unreadable,
    };

    // Reads the standard settings.
    static StoredExportRules read();

    State state() const { return m_state; }
    // The entries in stored order, each with its rule when it decodes.
    struct Entry {
        foundation::PlistValue stored;
        std::optional<CalSyncExportRule> rule;
    };
    const std::vector<Entry>& entries() const { return m_entries; }

    // Replaces the first decodable rule with the rule's identifier in place,
    // else appends it.
    void updateOrInsert(const CalSyncExportRule& rule);
    // Removes every decodable rule with the identifier; entries that cannot
    // be decoded stay.
    void remove(const QString& identifier);

    // Writes the record back (its other keys as they were); false when it
    // could not be encoded or written, or was never read.
    bool write() const;

private:
    State m_state = State::missing;
    // The record's keys besides "exportRules".
    foundation::PlistDictionary m_record;
    std::vector<Entry> m_entries;
};
