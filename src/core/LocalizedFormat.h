#pragma once

// Fills the integer placeholders of a localised format with numbers written
// in the environment's locale ("%d NIGHT(S)" with 1234 gives "1,234 NIGHT(S)"
// in en_US, "1.234 ..." in de_DE), as the platform's localised formatting
// does. Understood: "%d", "%i", "%ld", "%lld" (the next value) and the
// positional "%1$d" forms; "%%" writes one "%". Anything else, and a
// placeholder without a value, stays as it is.

#include <QString>

#include <cstdint>
#include <initializer_list>

QString localizedStringWithFormat(const QString& format, std::initializer_list<std::int64_t> values);
