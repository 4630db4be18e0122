#include "core/ColorEncoded.h"

#include "core/Log.h"
#include "core/QueryString.h"

#include <charconv>
#include <iterator>

namespace {

const QString& pickerVersionKey() {
    static const QString key = QStringLiteral("pickerVersion");
    return key;
}

const QString& pickerIndexKey() {
    static const QString key = QStringLiteral("pickerIndex");
    return key;
}

// A whole decimal number: an optional sign and digits only, in range.
std::optional<qint64> wholeNumber(const QString& text) {
    QByteArray digits = text.toLatin1();
    if (text.size() != digits.size() || digits.isEmpty()) {
        return std::nullopt;
    }
    if (digits.front() == '+') {
        digits.remove(0, 1);
        if (digits.isEmpty() || digits.front() == '-') {
            return std::nullopt;
        }
    }
    qint64 value = 0;
    const char* end = digits.constData() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.constData(), end, value, 10);
    if (error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

QString decimal(qint64 value) {
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

}  // namespace

const QStringList& ColorEncoded::paletteColorNames() {
    static const QStringList names = {
        QStringLiteral("PersonProfile.PorcelainRose"),
        QStringLiteral("PersonProfile.CreamyPeach"),
        QStringLiteral("PersonProfile.YoungSalmon"),
        QStringLiteral("PersonProfile.VibrantYellow"),
        QStringLiteral("PersonProfile.Summertime"),
        QStringLiteral("PersonProfile.MintyGreen"),
        QStringLiteral("PersonProfile.GreenTeal"),
        QStringLiteral("PersonProfile.BlueCuracao"),
        QStringLiteral("PersonProfile.ClearChill"),
        QStringLiteral("PersonProfile.SoftBlue"),
        QStringLiteral("PersonProfile.PurpleMountainMajesty"),
        QStringLiteral("PersonProfile.FlamingoPink"),
        QStringLiteral("PersonProfile.LotusPink"),
        QStringLiteral("PersonProfile.OldGeranium"),
        QStringLiteral("PersonProfile.PineGlade"),
    };
    return names;
}

QString ColorEncoded::rawValue() const {
    QueryDictionary dictionary;
    dictionary.insert(pickerVersionKey(), version);
    dictionary.insert(pickerIndexKey(), decimal(index));
    if (std::optional<QString> text = queryString(dictionary)) {
        return *text;
    }
    printLine(QStringLiteral("Error in ColorEncoded.rawValue: Unable to build queryString"));
    return QString();
}

ColorEncoded ColorEncoded::fromRawValue(const std::optional<QString>& rawValue) {
    if (!rawValue || rawValue->isEmpty()) {
        return ColorEncoded();
    }
    const std::optional<QueryDictionary> dictionary = queryDictionary(*rawValue);
    if (!dictionary) {
        printLine(QStringLiteral("Error in ColorEncoded initializer: No dictionary"));
        return ColorEncoded();
    }
    const auto version = dictionary->constFind(pickerVersionKey());
    if (version == dictionary->cend() || *version != currentVersion()) {
        printLine(QStringLiteral("Invalid colorEncoded version"));
        return ColorEncoded();
    }
    const auto indexText = dictionary->constFind(pickerIndexKey());
    const std::optional<qint64> index =
        indexText == dictionary->cend() ? std::nullopt : wholeNumber(*indexText);
    if (!index) {
        printLine(QStringLiteral("Invalid colorEncoded index"));
        return ColorEncoded();
    }
    return ColorEncoded{currentVersion(), *index};
}

QColor ColorEncoded::color(Appearance appearance) const {
    const QStringList& names = paletteColorNames();
    if (index >= 0 && index < names.size()) {
        if (std::optional<QColor> named = NamedColors::color(names.at(index), appearance)) {
            return *named;
        }
    }
    return NamedColors::color(NamedColors::redColorName(), appearance).value_or(QColor(Qt::red));
}

QColor ColorEncoded::color() const {
    return color(NamedColors::currentAppearance());
}
