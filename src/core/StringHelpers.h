#pragma once

// Small text operations used all over the application: cleaning user input
// into one line, removing line breaks, making file names, comparing dotted
// version numbers, initials, joining, capitalised titles and placeholder text.
//
// "Illegal characters" are the noncharacters and the code points that the
// Unicode version of the linked ICU leaves unassigned (plus unpaired UTF-16
// surrogates), so current emoji and scripts survive the clean-up. Where a text
// is taken apart character by character, a character is a grapheme cluster.
//
// All functions are pure and thread-safe; the localised lookup lives in
// Localization.h.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QRandomGenerator;

namespace strings {

// The text as one clean line: illegal characters removed, each line feed, tab
// and carriage return replaced by a blank, whitespace and newlines trimmed.
QString singleLineSanitized(const QString& text);

// The text without any line feed, carriage return or tab.
QString removingLineBreaksAndTabs(const QString& text);

// The text safe as a file name: newlines, illegal and control characters
// (Cc, Cf) removed; ":" and "/" replaced by "_". Not shortened.
QString fileNameSanitized(const QString& text);

// True when `version` is a lower dotted version than `other` ("1.2" < "1.10",
// "1.2" < "1.2.0"). Parts that are not whole numbers count as 0; zeros are
// reported on standard output but do not change the answer.
bool isLowerVersion(const QString& version, const QString& other);

// The upper-cased first characters of the blank-separated words, joined;
// absent when there is no word.
std::optional<QString> initials(const QString& text);

// The non-empty texts in order, joined with the separator.
QString joinedNonEmpty(const QStringList& texts, const QString& separator);

QString appendingColon(const QString& text);

// "my_file_name" -> "My File Name", wrapped in the enclosure when one is
// given and not empty; absent when the result is empty.
std::optional<QString> capitalizedWordsEnclosed(const QString& text,
                                                const std::optional<QString>& enclosure = {});

// Words capitalised as in a title: each whitespace-separated word gets an
// upper-case first character and lower-case rest.
QString capitalized(const QString& text);

// The first r words of the placeholder paragraph, r drawn uniformly from
// 0...maximumWordCount. maximumWordCount must be below 4,294,967,295.
QString loremIpsum(std::uint32_t maximumWordCount);
QString loremIpsum(std::uint32_t maximumWordCount, QRandomGenerator& random);

// The 140-word placeholder paragraph itself.
QString loremIpsumParagraph();

// Character classes used above, by code point.
bool isIllegalCharacter(char32_t codePoint);
bool isNewlineCharacter(char32_t codePoint);
bool isWhitespaceOrNewline(char32_t codePoint);
bool isControlCharacter(char32_t codePoint);

// Number of user-perceived characters (grapheme clusters) in the text.
qsizetype characterCount(const QString& text);

}  // namespace strings
