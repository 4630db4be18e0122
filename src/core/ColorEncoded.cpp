/*
 * Converts a person's colour between its query-text form and a palette entry, and resolves that
 * entry through the named-colour registry. rawValue and fromRawValue round-trip values of the
 * current version. Any other stored version, or a missing or non-integer index, reads as the
 * default value.
 */
#include "core/ColorEncoded.h"

#include "platform/foundation/Log.h"
#include "core/QueryString.h"
#include "core/StoredNumber.h"

#include <iterator>

namespace {

const QString& pickerVersionKey() {
    // A function-local static gives one shared key text, built on first use, with no dependence on
    // the order in which files initialise.
    static const QString key = QStringLiteral("pickerVersion");
    return key;
}

const QString& pickerIndexKey() {
    static const QString key = QStringLiteral("pickerIndex");
    return key;
}

}  // namespace

const QStringList& ColorEncoded::paletteColorNames() {
    // The list order is the stored index, so inserting or reordering names would change the colour
    // of every stored person.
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
    // The index is written as text, because query values are texts.
    dictionary.insert(pickerIndexKey(), storedText(index));
    if (std::optional<QString> text = queryString(dictionary)) {
        return *text;
    }
    printLine(QStringLiteral("Error in ColorEncoded.rawValue: Unable to build queryString"));
    return QString();
}

ColorEncoded ColorEncoded::fromRawValue(const std::optional<QString>& rawValue) {
    // An absent or empty text means no colour was chosen, so the default is returned without a
    // line.
    if (!rawValue || rawValue->isEmpty()) {
        return ColorEncoded();
    }
    const std::optional<QueryDictionary> dictionary = queryDictionary(*rawValue);
    if (!dictionary) {
        printLine(QStringLiteral("Error in ColorEncoded initializer: No dictionary"));
        return ColorEncoded();
    }
    const auto version = dictionary->constFind(pickerVersionKey());
    // Only the current version decodes. Any other version gives the default index, not its stored
    // one.
    if (version == dictionary->cend() || *version != currentVersion()) {
        printLine(QStringLiteral("Invalid colorEncoded version"));
        return ColorEncoded();
    }
    const auto indexText = dictionary->constFind(pickerIndexKey());
    const std::optional<qint64> index =
        indexText == dictionary->cend() ? std::nullopt : storedInteger(*indexText);
    if (!index) {
        printLine(QStringLiteral("Invalid colorEncoded index"));
        return ColorEncoded();
    }
    // The index is not range-checked here; color() handles indices outside the palette.
    return ColorEncoded{currentVersion(), *index};
}

QColor ColorEncoded::color(Appearance appearance) const {
    const QStringList& names = paletteColorNames();
    // For example, an index of 15 or -1 skips the palette lookup and gives red.
    if (index >= 0 && index < names.size()) {
        if (std::optional<QColor> named = NamedColors::color(names.at(index), appearance)) {
            return *named;
        }
    }
    // The registry's red comes first; Qt's pure red is used only if the registry has no red
    // either.
    return NamedColors::color(NamedColors::redColorName(), appearance).value_or(QColor(Qt::red));
}

QColor ColorEncoded::color() const {
    return color(NamedColors::currentAppearance());
}
