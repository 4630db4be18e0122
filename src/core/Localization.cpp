/*
 * Resolves localised text through one process-wide string table, held behind a mutex and handed
 * out as a shared pointer. A reader therefore keeps its table alive while another thread installs
 * a new one. English is loaded on first use. tableForLanguage picks the file, setActiveTable
 * installs the table, and localized reads it.
 */
#include "core/Localization.h"


#include <algorithm>
#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<const StringTable> g_active;

std::shared_ptr<const StringTable> english() {
    return Localization::tableForLanguage(QStringLiteral("en"));
}

}  // namespace

std::shared_ptr<const StringTable> Localization::tableForLanguage(const QString& languageCode,
                                                                  const QString& directory) {
    QStringList candidates;
    QString normalized = languageCode;
    normalized.replace(QLatin1Char('-'), QLatin1Char('_'));
    // The code is cut to its lower-case language part: "pt-BR" becomes "pt_BR" and then "pt",
    // giving the candidates "pt" then "en", while "en_US" gives only "en".
    const QString language = normalized.section(QLatin1Char('_'), 0, 0).toLower();
    // Only a bare language code names a file; anything else gets English.
    const bool plain = !language.isEmpty() && language.size() <= 8 &&
                       std::all_of(language.cbegin(), language.cend(),
                                   [](QChar c) { return c >= u'a' && c <= u'z'; });
    // A code holding other characters, such as a path separator, or more than eight letters adds
    // no candidate of its own.
    if (plain) {
        candidates.append(language);
    }
    if (language != QLatin1String("en")) {
        candidates.append(QStringLiteral("en"));
    }
    for (const QString& candidate : candidates) {
        const QString path = directory + QLatin1Char('/') + candidate + QStringLiteral(".strings");
        if (std::optional<StringTable> table = StringTable::load(path)) {
            return std::make_shared<const StringTable>(std::move(*table));
        }
    }
    // With no readable file, the empty table makes every key come back as itself.
    return std::make_shared<const StringTable>();
}

std::shared_ptr<const StringTable> Localization::activeTable() {
    std::lock_guard lock(g_mutex);
    // Loading happens under the lock, so concurrent first calls load English once.
    if (!g_active) {
        g_active = english();
    }
    return g_active;
}

void Localization::setActiveTable(std::shared_ptr<const StringTable> table) {
    // A null table becomes an empty one, so activeTable never hands out null.
    if (!table) {
        table = std::make_shared<const StringTable>();
    }
    std::lock_guard lock(g_mutex);
    g_active = std::move(table);
}

void Localization::useLanguage(const QString& languageCode) {
    setActiveTable(tableForLanguage(languageCode));
}

void Localization::reset() { setActiveTable(english()); }

QString localized(const QString& key) {
    const std::shared_ptr<const StringTable> table = Localization::activeTable();
    if (std::optional<QString> text = table->text(key)) {
        return *text;
    }
    return key;
}

QString replacingPlaceholders(const QString& text, const PlaceholderReplacements& replacements) {
    if (replacements.isEmpty()) {
        return text;
    }
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const std::pair<QString, QString>* match = nullptr;
        for (const auto& replacement : replacements) {
            if (!replacement.first.isEmpty() &&
                QStringView(text).mid(pos).startsWith(replacement.first) &&
                (!match || replacement.first.size() > match->first.size())) {
                match = &replacement;
            }
        }
        if (match) {
            result += match->second;
            // Moving past the placeholder in the source text means a value that contains a
            // placeholder is never replaced again.
            pos += match->first.size();
        } else {
            result += text.at(pos);
            ++pos;
        }
    }
    return result;
}

QString localized(const QString& key, const PlaceholderReplacements& replacements) {
    return replacingPlaceholders(localized(key), replacements);
}
