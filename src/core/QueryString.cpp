#include "core/QueryString.h"

#include "platform/foundation/Log.h"

#include <QList>

#include <algorithm>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace {

bool hasUnpairedSurrogate(const QString& text) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 >= size || !QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                return true;
            }
            ++i;
        } else if (QChar::isLowSurrogate(unit)) {
            return true;
        }
    }
    return false;
}

bool isKeptInQueryValue(char32_t codePoint) {
    return (U_GET_GC_MASK(UChar32(codePoint)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Orders texts by Unicode scalar values (UTF-16 order differs for code points
// above U+FFFF against U+E000...U+FFFF).
bool scalarLess(const QString& a, const QString& b) {
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the percent escapes of text; absent for a stray "%" or bytes that
// are not well-formed UTF-8.
std::optional<QString> percentDecoded(const QString& text) {
    const QByteArray encoded = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        if (i + 2 >= encoded.size()) {
            return std::nullopt;
        }
        const int high = hexDigit(encoded.at(i + 1));
        const int low = hexDigit(encoded.at(i + 2));
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    if (bytes.isEmpty()) {
        return QString();
    }
    // ICU refuses ill-formed UTF-8 (overlongs, surrogates, truncation).
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.constData(), int32_t(bytes.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    QString decoded(length, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(decoded.data()), length, nullptr, bytes.constData(),
                  int32_t(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return decoded;
}

}  // namespace

std::optional<QString> percentEncodedQueryValue(const QString& value) {
    if (hasUnpairedSurrogate(value)) {
        return std::nullopt;
    }
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    encoded.reserve(value.size() * 3);
    const QList<uint> codePoints = value.toUcs4();
    for (const uint codePoint : codePoints) {
        const char32_t c = char32_t(codePoint);
        if (isKeptInQueryValue(c)) {
            encoded.append(QString::fromUcs4(&c, 1));
            continue;
        }
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(hex[b >> 4]));
            encoded.append(QLatin1Char(hex[b & 0x0F]));
        }
    }
    return encoded;
}

std::optional<QString> queryString(const QueryDictionary& dictionary) {
    std::vector<QString> keys(dictionary.keyBegin(), dictionary.keyEnd());
    std::sort(keys.begin(), keys.end(), scalarLess);
    QStringList pairs;
    pairs.reserve(qsizetype(keys.size()));
    for (const QString& key : keys) {
        if (key.isEmpty() || key.contains(QLatin1Char('&')) || key.contains(QLatin1Char('=')) ||
            hasUnpairedSurrogate(key)) {
            return std::nullopt;
        }
        const std::optional<QString> value = percentEncodedQueryValue(dictionary.value(key));
        if (!value) {
            return std::nullopt;
        }
        pairs.append(key + QLatin1Char('=') + *value);
    }
    return pairs.join(QLatin1Char('&'));
}

std::optional<QueryDictionary> queryDictionary(const QString& text) {
    QueryDictionary dictionary;
    const QStringList pieces = text.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        std::optional<QString> value;
        if (parts.size() >= 2 && !parts[0].isEmpty()) {
            QString raw = parts[1];
            raw.replace(QLatin1Char('+'), QLatin1Char(' '));
            value = percentDecoded(raw);
        }
        if (!value) {
            printLine(QStringLiteral("queryDictionary: Invalid key-value pair in string: ") + text);
            return std::nullopt;
        }
        dictionary.insert(parts[0], *value);
    }
    return dictionary;
}
