#pragma once

// Conversions between Qt texts and ICU texts. Both are UTF-16, so nothing is
// re-encoded; internal to the foundation layer.

#include <QString>

#include <unicode/unistr.h>

namespace foundation::icutext {

inline icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace foundation::icutext
