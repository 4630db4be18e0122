/*
 * Reads a strings file of "key" = "value"; entries into a StringTable. parse decodes UTF-8 and
 * drops a leading byte-order mark, then Parser walks the text once: skipBlanksAndComments moves to
 * the next entry, quoted reads each side, and skipInline allows blanks around "=" and before ";".
 * Unreadable entries and duplicate keys are logged with the file name and the entry's starting
 * line, and parsing continues.
 */
#include "core/StringTable.h"

#include "platform/foundation/Log.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>

namespace {

class Parser {
public:
    Parser(const QString& text, const QString& name) : m_text(text), m_name(name) {}

    StringTable run() {
        StringTable table;
        while (skipBlanksAndComments()) {
            // The line is taken before the entry is read, so messages point at where the entry
            // starts.
            const int line = m_line;
            std::optional<QString> key;
            std::optional<QString> value;
            if ((key = quoted()) && skipInline() && take(u'=') && skipInline() &&
                (value = quoted()) && skipInline() && take(u';')) {
                // A repeated key is warned about and then inserted like any other entry.
                if (table.text(*key)) {
                    LOG_WARNING(QStringLiteral("Duplicate key \"%1\" in %2 at line %3")
                                    .arg(*key, m_name, number(line)),
                                QStringLiteral("parse(_:name:)"));
                }
                table.insert(*key, *value);
            } else {
                LOG_ERROR(QStringLiteral("Unreadable entry in %1 at line %2")
                              .arg(m_name, number(line)),
                          QStringLiteral("parse(_:name:)"));
                // An entry must sit on one line, and neither quoted nor skipInline crosses a
                // newline, so skipping to the newline resumes at the next line.
                skipLine();
            }
        }
        return table;
    }

private:
    static QString number(int value) {
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek(qsizetype offset = 0) const {
        // Past the end, peek answers a null QChar, so lookahead such as peek(1) needs no bounds
        // check.
        return m_pos + offset < m_text.size() ? m_text.at(m_pos + offset) : QChar();
    }
    void advance() {
        // Lines are counted as each newline is passed, which keeps m_line right for every message.
        if (peek() == u'\n') ++m_line;
        ++m_pos;
    }
    bool take(char16_t c) {
        if (atEnd() || peek() != c) return false;
        advance();
        return true;
    }
    void skipLine() {
        while (!atEnd() && peek() != u'\n') advance();
    }

    // Skips blanks on the entry's own line; always true so it chains.
    bool skipInline() {
        while (!atEnd() && (peek() == u' ' || peek() == u'\t' || peek() == u'\r')) advance();
        return true;
    }

    // Skips whitespace and comments between entries; false at the end.
    bool skipBlanksAndComments() {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                advance();
            } else if (c == u'/' && peek(1) == u'/') {
                skipLine();
            } else if (c == u'/' && peek(1) == u'*') {
                const int line = m_line;
                advance();
                advance();
                while (!atEnd() && !(peek() == u'*' && peek(1) == u'/')) advance();
                if (atEnd()) {
                    LOG_ERROR(QStringLiteral("Unterminated comment in %1 at line %2")
                                  .arg(m_name, number(line)),
                              QStringLiteral("parse(_:name:)"));
                    return false;
                }
                advance();
                advance();
            } else {
                return true;
            }
        }
        return false;
    }

    // A double-quoted text on the current line, with its escapes resolved.
    std::optional<QString> quoted() {
        if (!take(u'"')) return std::nullopt;
        QString result;
        while (!atEnd()) {
            const QChar c = peek();
            // The newline is left unconsumed so that skipLine in run stops on this same line.
            if (c == u'\n') return std::nullopt;
            advance();
            if (c == u'"') return result;
            if (c != u'\\') {
                result.append(c);
                continue;
            }
            const QChar escaped = peek();
            switch (escaped.unicode()) {
            case u'"': result.append(u'"'); break;
            case u'\\': result.append(u'\\'); break;
            case u'n': result.append(u'\n'); break;
            case u't': result.append(u'\t'); break;
            case u'r': result.append(u'\r'); break;
            default: return std::nullopt;
            }
            advance();
        }
        return std::nullopt;
    }

    QString m_text;
    QString m_name;
    qsizetype m_pos = 0;
    int m_line = 1;
};

}  // namespace

StringTable StringTable::parse(const QByteArray& text, const QString& name) {
    QString decoded = QString::fromUtf8(text);
    if (decoded.startsWith(QChar(0xFEFF))) {
        decoded.remove(0, 1);
    }
    return Parser(decoded, name).run();
}

std::optional<StringTable> StringTable::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Messages name the file without its directory; a file that cannot be opened answers none
    // rather than an empty table.
    return parse(file.readAll(), QFileInfo(path).fileName());
}

std::optional<QString> StringTable::text(const QString& key) const {
    const auto it = m_texts.constFind(key);
    if (it == m_texts.constEnd()) {
        return std::nullopt;
    }
    return *it;
}
