#pragma once

// Conversions between Qt texts and ICU texts (both UTF-16, so nothing is
// re-encoded) and other small ICU helpers; internal to the foundation layer.

#include "platform/foundation/Locale.h"

#include <QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace foundation::icutext {

inline icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The locale with the Gregorian calendar chosen explicitly, so names and
// patterns never come from a locale's own default calendar.
inline icu::Locale gregorianLocale(const Locale& locale) {
    icu::Locale result = locale.icuLocale();
    UErrorCode status = U_ZERO_ERROR;
    result.setKeywordValue("calendar", "gregorian", status);
    return result;
}

}  // namespace foundation::icutext
