/*
 * Wraps an ICU locale built from the identifier's UTF-8 bytes and reads language and region from
 * it; the current locale comes from Environment.
 */
#include "platform/foundation/Locale.h"

#include "platform/foundation/Environment.h"

namespace foundation {

Locale::Locale(const QString& identifier)
    : m_identifier(identifier), m_icu(identifier.toUtf8().constData()) {}

std::optional<QString> Locale::regionCode() const {
    const char* country = m_icu.getCountry();
    // An empty country code means the locale has no region.
    if (country == nullptr || *country == '\0') {
        return std::nullopt;
    }
    return QString::fromLatin1(country);
}

Locale Locale::current() { return Environment::locale(); }

QString Locale::languageCode() const { return QString::fromLatin1(m_icu.getLanguage()); }

}  // namespace foundation
