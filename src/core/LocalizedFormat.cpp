/*
 * Expands printf-style integer conversions in a format string with numbers written by a
 * decimal-style number formatter. Every other character is copied as it stands.
 */
#include "core/LocalizedFormat.h"

#include "platform/foundation/NumberFormatter.h"

#include <optional>
#include <vector>

QString localizedStringWithFormat(const QString& format,
                                  std::initializer_list<std::int64_t> values) {
    const std::vector<std::int64_t> numbers(values);
    foundation::NumberFormatter formatter;
    formatter.setNumberStyle(foundation::NumberFormatter::Style::decimal);

    QString result;
    result.reserve(format.size() + 8);
    size_t next = 0;
    const qsizetype length = format.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = format.at(i);
        // A lone percent sign at the end is copied.
        if (c != u'%' || i + 1 >= length) {
            result.append(c);
            continue;
        }
        if (format.at(i + 1) == u'%') {
            result.append(u'%');
            ++i;
            continue;
        }
        // Optional position "n$", then optional length "l" / "ll", then d or i.
        qsizetype j = i + 1;
        std::optional<size_t> position;
        qsizetype digitsEnd = j;
        while (digitsEnd < length && format.at(digitsEnd).isDigit()) {
            ++digitsEnd;
        }
        // "%2$d" takes the second value. A position of zero is ignored and the next sequential
        // value is used instead, though the "$" is still consumed.
        if (digitsEnd > j && digitsEnd < length && format.at(digitsEnd) == u'$') {
            bool ok = false;
            const int index = format.mid(j, digitsEnd - j).toInt(&ok);
            if (ok && index >= 1) {
                position = static_cast<size_t>(index - 1);
            }
            j = digitsEnd + 1;
        }
        int longs = 0;
        while (j < length && format.at(j) == u'l' && longs < 2) {
            ++j;
            ++longs;
        }
        const bool isInteger = j < length && (format.at(j) == u'd' || format.at(j) == u'i');
        const size_t index = position.value_or(next);
        // A conversion other than d or i, or one with no value, copies only the percent sign, and
        // the rest of the specifier then follows as plain text.
        if (!isInteger || index >= numbers.size()) {
            result.append(c);
            continue;
        }
        result.append(formatter.string(static_cast<long long>(numbers[index])));
        // Positional conversions do not advance the sequential counter: "%2$d %d" with 5 and 7
        // prints 7 then 5.
        if (!position) {
            ++next;
        }
        // The loop's increment then steps past the conversion letter.
        i = j;
    }
    return result;
}
