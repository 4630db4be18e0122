#pragma once

// Localised texts shown to users, looked up by upper-case keys in the active
// string table. A key without an entry shows as the key itself; placeholders
// in square brackets are replaced after the lookup:
//
//   replacingPlaceholders(localized("DUE [DATE]"), {{"[DATE]", dateText}})
//
// The active table is shared by the whole process and injectable: tests set
// an empty table (keys come back) or the English one. Until something sets it,
// the English table compiled into the library (":/strings/en.strings") is
// active; the environment switches it by the locale's language with
// useLanguage().

#include "core/StringTable.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

using PlaceholderReplacements = QList<std::pair<QString, QString>>;

// The text of the key in the active table, or the key itself.
QString localized(const QString& key);

// The text with every placeholder replaced by its value in one pass: a value
// is never searched for placeholders itself. Where two placeholders start at
// the same place, the longer one wins.
QString replacingPlaceholders(const QString& text, const PlaceholderReplacements& replacements);

// localized(key) with its placeholders replaced.
QString localized(const QString& key, const PlaceholderReplacements& replacements);

class Localization {
public:
    // Where the tables are: one "<language>.strings" file per language.
    static QString defaultDirectory() { return QStringLiteral(":/strings"); }

    // The table for a language code ("de"), falling back to English ("en")
    // and then to an empty table.
    static std::shared_ptr<const StringTable> tableForLanguage(
        const QString& languageCode, const QString& directory = defaultDirectory());

    static std::shared_ptr<const StringTable> activeTable();
    static void setActiveTable(std::shared_ptr<const StringTable> table);
    // Makes the table of the language active (see tableForLanguage).
    static void useLanguage(const QString& languageCode);
    // Makes the English table active again.
    static void reset();
};
