#pragma once

// Numbers inside stored texts (query texts, codes), written and read without
// the process locale: "-33.868800" reads the same under every locale.
//
// Reading takes the whole text: an optional "+" or "-" sign, then the number;
// no blanks, no grouping, nothing after it.

#include <QString>

#include <cstdint>
#include <optional>

// A whole decimal number within 64 bits.
std::optional<std::int64_t> storedInteger(const QString& text);
// A decimal floating-point number (digits, optional point and exponent, or
// "inf"/"nan" as the C library spells them: callers that need a finite value
// check it). Out of the double's range answers none.
std::optional<double> storedReal(const QString& text);

// "42", "-7".
QString storedText(std::int64_t value);
// The number with exactly `precision` digits after the point ("%.6f").
QString storedFixedText(double value, int precision);
