#pragma once

// Text as the spreadsheet's XML parts carry it.

#include <QString>

// The XML-escaped form of a text: "&", the double quote, the apostrophe, ">"
// and "<" become "&amp;", "&quot;", "&apos;", "&gt;" and "&lt;"; nothing else
// changes. The ampersand goes first, so entities are never escaped twice.
QString xmlEscaped(const QString& text);

// The most characters (UTF-16 code units, as spreadsheet programs count them)
// one cell may hold.
inline constexpr qsizetype maximumCellTextLength = 32767;

// The text without the characters XML 1.0 forbids (control characters other
// than tab, line feed and carriage return, unpaired surrogates, U+FFFE and
// U+FFFF), cut to `maximumLength` code units without splitting a character.
QString xmlSafeText(const QString& text, qsizetype maximumLength = maximumCellTextLength);
