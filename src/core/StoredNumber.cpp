/*
 * Turns stored number texts into values and back with std::from_chars and std::to_chars, which
 * ignore the process locale. Each reader first strips an optional "+" through numberCharacters,
 * then requires from_chars to consume every remaining character, so "12x" or " 12" answer none.
 */
#include "core/StoredNumber.h"

#include <QByteArray>

#include <array>
#include <charconv>

namespace {

// The number's characters without a leading "+", or none when the text is
// not plain ASCII or is only a sign.
std::optional<QByteArray> numberCharacters(const QString& text) {
    QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || bytes.size() != text.size()) {
        return std::nullopt;
    }
    // from_chars accepts a leading "-" but not "+", so the plus is removed here; "+-5" is refused
    // rather than read as -5.
    if (bytes.front() == '+') {
        bytes.remove(0, 1);
        if (bytes.isEmpty() || bytes.front() == '-') {
            return std::nullopt;
        }
    }
    return bytes;
}

template <typename T, typename... Format>
std::optional<T> parseWhole(const QString& text, Format... format) {
    const std::optional<QByteArray> bytes = numberCharacters(text);
    if (!bytes) {
        return std::nullopt;
    }
    T value{};
    const char* end = bytes->constData() + bytes->size();
    const auto [ptr, error] = std::from_chars(bytes->constData(), end, value, format...);
    // Out-of-range input gives result_out_of_range, and a partial match leaves ptr short of end;
    // either case answers none.
    if (error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> storedInteger(const QString& text) {
    return parseWhole<std::int64_t>(text, 10);
}

std::optional<double> storedReal(const QString& text) {
    return parseWhole<double>(text, std::chars_format::general);
}

QString storedText(std::int64_t value) {
    // 24 bytes exceed the 20 characters of the longest int64, "-9223372036854775808", so this call
    // always fits.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString storedFixedText(double value, int precision) {
    // Wide enough for every finite double in fixed notation.
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    if (result.ec != std::errc()) {
        return QString();
    }
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}
