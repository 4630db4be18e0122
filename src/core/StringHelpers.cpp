/*
 * Implements the text helpers on UTF-16 QStrings, with ICU doing case mapping, character classes
 * and grapheme-cluster boundaries. Text is walked either by code point through forEachCodePoint,
 * which pairs surrogates and passes lone ones through, or by grapheme cluster through
 * characterBoundaries, whose offsets slice the QString directly. The sanitisers build a new string
 * code point by code point using the class predicates. capitalized and initials work per grapheme
 * cluster and map case with the root locale, so results do not depend on the user's language.
 */
#include "core/StringHelpers.h"

#include "platform/foundation/Log.h"

#include <QRandomGenerator>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace strings {

namespace {

// Calls f(codePoint, index, length) for each code point; an unpaired
// surrogate comes through as its own code unit value.
template <typename F>
void forEachCodePoint(const QString& text, F&& f) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            f(QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()), i, qsizetype(2));
            i += 2;
        } else {
            f(char32_t(unit), i, qsizetype(1));
            ++i;
        }
    }
}

void appendCodePoint(QString& out, char32_t codePoint) {
    if (QChar::requiresSurrogates(codePoint)) {
        out.append(QChar(QChar::highSurrogate(codePoint)));
        out.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        out.append(QChar(char16_t(codePoint)));
    }
}

// ICU and Qt both hold UTF-16, so the units are copied across unchanged, lone surrogates included.
icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()),
                              int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Boundaries of the grapheme clusters of text, including 0 and text.size().
QList<qsizetype> characterBoundaries(const QString& text) {
    QList<qsizetype> boundaries;
    if (text.isEmpty()) {
        boundaries.append(0);
        return boundaries;
    }
    // Each thread builds one break iterator on first use, because a BreakIterator keeps its own
    // text and position. A failed creation stays null for the rest of that thread's life.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    if (!iterator) {
        // Without ICU's rules, fall back to code points.
        boundaries.append(0);
        forEachCodePoint(text, [&](char32_t, qsizetype i, qsizetype n) {
            boundaries.append(i + n);
        });
        return boundaries;
    }
    // icuText must outlive the walk because setText only keeps a reference to it. first() yields 0
    // and the last boundary is the text length.
    const icu::UnicodeString icuText = toIcu(text);
    iterator->setText(icuText);
    for (int32_t p = iterator->first(); p != icu::BreakIterator::DONE; p = iterator->next()) {
        boundaries.append(p);
    }
    return boundaries;
}

QString upperCased(const QString& text) {
    icu::UnicodeString icuText = toIcu(text);
    icuText.toUpper(icu::Locale::getRoot());
    return fromIcu(icuText);
}

QString lowerCased(const QString& text) {
    icu::UnicodeString icuText = toIcu(text);
    icuText.toLower(icu::Locale::getRoot());
    return fromIcu(icuText);
}

// Parses one dotted version: every part a whole decimal number, others 0.
QList<qint64> versionNumbers(const QString& version) {
    QList<qint64> numbers;
    const QStringList parts = version.split(QLatin1Char('.'));
    for (const QString& part : parts) {
        // Each part is parsed whole: "+3" reads 3, while "", "3a" or a number beyond 64 bits reads
        // 0, so "1..x" gives [1, 0, 0].
        const QByteArray bytes = part.toUtf8();
        const char* begin = bytes.constData();
        const char* end = begin + bytes.size();
        if (begin != end && *begin == '+') {
            ++begin;
        }
        qint64 value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        const bool whole = begin != end && error == std::errc() && stop == end;
        numbers.append(whole ? value : 0);
    }
    return numbers;
}

const char16_t kLoremIpsum[] =
    u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
    u"incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
    u"exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure "
    u"dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. "
    u"Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt "
    u"mollit anim id est laborum. Sed ut perspiciatis unde omnis iste natus error sit "
    u"voluptatem accusantium doloremque laudantium, totam rem aperiam, eaque ipsa quae ab "
    u"illo inventore veritatis et quasi architecto beatae vitae dicta sunt explicabo. Nemo "
    u"enim ipsam voluptatem quia voluptas sit aspernatur aut odit aut fugit, sed quia "
    u"consequuntur magni dolores eos qui ratione voluptatem sequi nesciunt. Neque porro "
    u"quisquam est, quia dolore sit amet, consectetur, adipisci velit, numquam "
    u"exercitationem temporibus incidunt magnam voluptatem.";

}  // namespace

bool isIllegalCharacter(char32_t codePoint) {
    // Values past 0x10FFFF are not Unicode code points at all.
    if (codePoint > 0x10FFFF) {
        return true;
    }
    const int8_t type = u_charType(UChar32(codePoint));
    // Cn holds the unassigned code points and the noncharacters; a lone
    // surrogate (Cs) cannot stand for any character either.
    return type == U_UNASSIGNED || type == U_SURROGATE ||
           u_hasBinaryProperty(UChar32(codePoint), UCHAR_NONCHARACTER_CODE_POINT);
}

bool isNewlineCharacter(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrNewline(char32_t c) {
    // Tab through carriage return and NEL are Cc, outside the Z categories, so they are listed by
    // hand; the Z mask covers Zs, Zl and Zp, which include U+00A0 and U+2028.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    return c <= 0x10FFFF && (U_GET_GC_MASK(UChar32(c)) & U_GC_Z_MASK) != 0;
}

bool isControlCharacter(char32_t c) {
    // Only Cc and Cf count; a value past 0x10FFFF answers false here, whereas isIllegalCharacter
    // answers true for it.
    if (c > 0x10FFFF) {
        return false;
    }
    const int8_t type = u_charType(UChar32(c));
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Boundaries include both ends, so n characters give n + 1 offsets; an empty text gives [0] and a
// count of 0.
qsizetype characterCount(const QString& text) { return characterBoundaries(text).size() - 1; }

QString singleLineSanitized(const QString& text) {
    // Most titles hold only printable Latin-1 characters and no blank at
    // either end: nothing to drop, replace or trim.
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u <= 0x7E) || (u >= 0xA1 && u <= 0xFF);
    };
    // The fast path excludes U+00A0, which the slow path would trim, along with tabs and other
    // controls; a text that is a single blank takes the slow path because front() is a blank.
    if (text.isEmpty() || (text.front() != u' ' && text.back() != u' ' &&
                           std::all_of(text.cbegin(), text.cend(), plain))) {
        return text;
    }
    QString line;
    line.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, qsizetype, qsizetype) {
        // Lone surrogates are dropped here, so every surrogate left in line belongs to a pair; the
        // trimming below relies on that.
        if (isIllegalCharacter(c)) {
            return;
        }
        if (c == u'\n' || c == u'\t' || c == u'\r') {
            line.append(QLatin1Char(' '));
        } else {
            appendCodePoint(line, c);
        }
    });
    // Trim by code points at both ends.
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end) {
        const bool pair = QChar::isHighSurrogate(line.at(begin).unicode()) && begin + 1 < end;
        const char32_t c = pair ? QChar::surrogateToUcs4(line.at(begin), line.at(begin + 1))
                                : char32_t(line.at(begin).unicode());
        if (!isWhitespaceOrNewline(c)) {
            break;
        }
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        // Because only paired surrogates remain, a trailing low surrogate is read together with
        // the unit before it as one code point.
        const bool pair = QChar::isLowSurrogate(line.at(end - 1).unicode()) && end - 1 > begin;
        const char32_t c = pair ? QChar::surrogateToUcs4(line.at(end - 2), line.at(end - 1))
                                : char32_t(line.at(end - 1).unicode());
        if (!isWhitespaceOrNewline(c)) {
            break;
        }
        end -= pair ? 2 : 1;
    }
    // Example: "  Hello\tworld\n " becomes "Hello world", since the tab and line feed turn into
    // blanks and the blanks at both ends are trimmed.
    return line.mid(begin, end - begin);
}

// Only LF, CR and tab are removed; U+2028, NEL, vertical tab and form feed stay.
QString removingLineBreaksAndTabs(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c != u'\n' && c != u'\r' && c != u'\t') {
            result.append(c);
        }
    }
    return result;
}

QString fileNameSanitized(const QString& text) {
    QString result;
    result.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, qsizetype, qsizetype) {
        if (isNewlineCharacter(c) || isIllegalCharacter(c) || isControlCharacter(c)) {
            return;
        }
        // Both separators become "_" once the removals are done, so "a/b:c\n" gives "a_b_c".
        if (c == u':' || c == u'/') {
            result.append(QLatin1Char('_'));
        } else {
            appendCodePoint(result, c);
        }
    });
    return result;
}

bool isLowerVersion(const QString& version, const QString& other) {
    const QList<qint64> mine = versionNumbers(version);
    const QList<qint64> theirs = versionNumbers(other);
    // The zero reports are printed only; a part such as "x" still compares as 0 below, and "0.1"
    // as the compared version is exempt from the report.
    if (mine.contains(0)) {
        printLine(QStringLiteral("Version string should not contain zeros:  ") + version);
    }
    if (theirs.contains(0) && other != QLatin1String("0.1")) {
        printLine(QStringLiteral("Compared version string should not contain zeros:  ") + other);
    }
    // Traces: [1,2] against [1,10] is decided at index 1 by 2 < 10; [1,2,0] against [1,2] reaches
    // i >= theirs.size() and answers false; [1,2] against [1,2,0] runs out and answers true by
    // length.
    for (qsizetype i = 0; i < mine.size(); ++i) {
        if (i >= theirs.size()) {
            return false;
        }
        if (mine[i] != theirs[i]) {
            return mine[i] < theirs[i];
        }
    }
    return theirs.size() > mine.size();
}

std::optional<QString> initials(const QString& text) {
    QString result;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        const QList<qsizetype> boundaries = characterBoundaries(word);
        // A word from this split is never empty, so boundaries holds at least two offsets and
        // value(1, ...) gives the end of its first cluster: "ada lovelace" gives "AL".
        // Upper-casing can lengthen a character, as "ß" becomes "SS".
        result += upperCased(word.left(boundaries.value(1, word.size())));
    }
    if (result.isEmpty()) {
        return std::nullopt;
    }
    return result;
}

QString joinedNonEmpty(const QStringList& texts, const QString& separator) {
    QStringList parts;
    for (const QString& text : texts) {
        if (!text.isEmpty()) {
            parts.append(text);
        }
    }
    return parts.join(separator);
}

QString appendingColon(const QString& text) { return text + QLatin1Char(':'); }

QString capitalized(const QString& text) {
    QString result;
    result.reserve(text.size());
    const QList<qsizetype> boundaries = characterBoundaries(text);
    bool wordStart = true;
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
        const QString character = text.mid(boundaries[i], boundaries[i + 1] - boundaries[i]);
        char32_t first = 0;
        // left(2) is enough for the first code point, which takes at most two UTF-16 units; only
        // that code point decides whether the cluster counts as whitespace.
        forEachCodePoint(character.left(2), [&](char32_t c, qsizetype index, qsizetype) {
            if (index == 0) first = c;
        });
        if (isWhitespaceOrNewline(first)) {
            result += character;
            wordStart = true;
        } else {
            // The whole cluster is case-mapped, so "hELLO wORLD" becomes "Hello World"; a
            // whitespace cluster makes the next one start a word.
            result += wordStart ? upperCased(character) : lowerCased(character);
            wordStart = false;
        }
    }
    return result;
}

std::optional<QString> capitalizedWordsEnclosed(const QString& text,
                                                const std::optional<QString>& enclosure) {
    QString words = text;
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    const QString result = capitalized(words);
    if (result.isEmpty()) {
        return std::nullopt;
    }
    // An empty enclosure counts as none: "a_b" with "*" gives "*A B*", and with "" gives "A B".
    if (enclosure && !enclosure->isEmpty()) {
        return *enclosure + result + *enclosure;
    }
    return result;
}

QString loremIpsumParagraph() { return QString::fromUtf16(kLoremIpsum); }

QString loremIpsum(std::uint32_t maximumWordCount) {
    return loremIpsum(maximumWordCount, *QRandomGenerator::global());
}

QString loremIpsum(std::uint32_t maximumWordCount, QRandomGenerator& random) {
    // bounded(n) draws from 0 to n - 1, so adding 1 makes maximumWordCount itself reachable.
    Q_ASSERT(maximumWordCount < std::numeric_limits<std::uint32_t>::max());
    const quint64 count = random.bounded(quint64(maximumWordCount) + 1);
    if (count == 0) {
        return {};
    }
    // Words are split on blanks, so punctuation stays attached: a draw of 5 gives "Lorem ipsum
    // dolor sit amet,". A draw above the paragraph's word count is clamped to the whole paragraph.
    const QStringList words = loremIpsumParagraph().split(QLatin1Char(' '));
    return words.mid(0, qsizetype(qMin<quint64>(count, quint64(words.size())))).join(u' ');
}

}  // namespace strings
