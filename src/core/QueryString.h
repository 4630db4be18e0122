#pragma once

// The stored form of small value records (recurrence rule, location, person
// colour) and of the application's "show" link: the query part of a URL.
//
//   key=value&key=value    keys in ascending Unicode scalar order, written as
//                          they are; each value percent-encoded except for
//                          letters, marks and digits (categories L, M, N).
//
// Both functions are pure and thread-safe.

#include <QMap>
#include <QString>

#include <optional>

using QueryDictionary = QMap<QString, QString>;

// The query text of the dictionary (empty text for an empty dictionary).
// Absent when a key is empty or holds "&" or "=", or a key or value holds an
// unpaired surrogate: such a text could not be read back.
std::optional<QString> queryString(const QueryDictionary& dictionary);

// Reads a query text back. Empty pieces between "&" are skipped; a value's
// "+" reads as a blank and its percent escapes are decoded; keys are used as
// they are; a later key replaces an earlier one. A piece without "=", with an
// empty key or with undecodable escapes rejects the whole text: the line
// "queryDictionary: Invalid key-value pair in string: <text>" is printed and
// the answer is absent.
std::optional<QueryDictionary> queryDictionary(const QString& text);

// The value with every character outside categories L, M and N written as
// "%XX" per UTF-8 byte (upper-case hex). Absent for an unpaired surrogate.
std::optional<QString> percentEncodedQueryValue(const QString& value);
