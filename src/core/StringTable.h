#pragma once

// One table of localised texts, read from a ".strings" file:
//
//   /* comment */  // comment
//   "KEY" = "Text";
//
// One entry per line; keys and texts are double-quoted with the escapes \",
// \\, \n, \t and \r. A line that cannot be read is skipped with a logged
// error naming the table and the line; the rest of the table still loads.
// A key given twice keeps its last text, with a logged warning.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class StringTable {
public:
    StringTable() = default;

    // Parses the table's text (UTF-8, an optional byte-order mark is skipped).
    // `name` only appears in log entries.
    static StringTable parse(const QByteArray& text, const QString& name);
    // Loads a table file or Qt resource (":/strings/en.strings"); absent when
    // it cannot be opened.
    static std::optional<StringTable> load(const QString& path);

    std::optional<QString> text(const QString& key) const;
    qsizetype size() const { return m_texts.size(); }
    bool isEmpty() const { return m_texts.isEmpty(); }
    void insert(const QString& key, const QString& text) { m_texts.insert(key, text); }

private:
    QHash<QString, QString> m_texts;
};
