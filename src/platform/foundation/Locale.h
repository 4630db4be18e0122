#pragma once

// A locale by its ICU identifier ("en_US", "de_DE"). The current locale comes
// from the injectable environment (see Environment.h), never straight from
// the process, so tests pin it.

#include <QString>

#include <optional>
#include <unicode/locid.h>

namespace foundation {

class Locale {
public:
    Locale() : Locale(QStringLiteral("en_US")) {}
    explicit Locale(const QString& identifier);

    static Locale current();
    static Locale posix() { return Locale(QStringLiteral("en_US_POSIX")); }

    QString identifier() const { return m_identifier; }
    // Two-letter (or three-digit) region code, absent when the locale has none.
    std::optional<QString> regionCode() const;
    QString languageCode() const;
    const icu::Locale& icuLocale() const { return m_icu; }

    bool operator==(const Locale& other) const { return m_identifier == other.m_identifier; }

private:
    QString m_identifier;
    icu::Locale m_icu;
};

}  // namespace foundation
