#pragma once

// A person's colour: the version of the colour picker that chose it and the
// colour's index in that picker's palette of fifteen named colours.
//
// Stored (and encoded, as one single value) as the query text
// "pickerIndex=<index>&pickerVersion=<version>". Reading never fails: a
// missing or empty text is the default colour silently; a damaged one is the
// default colour with one of the lines "Error in ColorEncoded initializer: No
// dictionary", "Invalid colorEncoded version" or "Invalid colorEncoded index".

#include "core/NamedColors.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct ColorEncoded {
    static QString currentVersion() { return QStringLiteral("183"); }
    static constexpr qint64 defaultIndex = 7;  // PersonProfile.BlueCuracao

    QString version = currentVersion();
    qint64 index = defaultIndex;

    // The fifteen palette names, in index order.
    static const QStringList& paletteColorNames();

    // The stored text; the empty text (with a line) when it cannot be built.
    QString rawValue() const;
    static ColorEncoded fromRawValue(const std::optional<QString>& rawValue);

    // The palette colour of the index in the appearance; the system red for an
    // index outside the palette or a name the registry lacks.
    QColor color(Appearance appearance) const;
    QColor color() const;

    bool operator==(const ColorEncoded&) const = default;
};
