#pragma once

// An exact decimal number: mantissa × 10^exponent with up to 38 significant
// digits, for money amounts and anything else that must never pass through a
// binary float. Texts are parsed and printed locale-independently ("-12.5").
// A NaN value stands for "not a number" (a failed parse or a division by 0).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class Decimal {
public:
    enum class RoundingMode {
        plain,    // half away from zero
        down,     // toward negative infinity
        up,       // toward positive infinity
        bankers,  // half to even
    };

    static constexpr int maxDigits = 38;

    Decimal() = default;
    Decimal(int value) : Decimal(static_cast<long long>(value)) {}
    Decimal(long value) : Decimal(static_cast<long long>(value)) {}
    Decimal(long long value);
    Decimal(__int128 mantissa, int exponent);
    // The shortest decimal text that reads back as the same double.
    static Decimal fromDouble(double value);

    static Decimal nan();
    static Decimal zero() { return Decimal(); }

    // Locale-independent: optional sign, digits, optional "." and digits,
    // optional exponent ("e-3"). Leading and trailing blanks are not allowed.
    static std::optional<Decimal> parse(std::string_view text);

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_mantissa == 0; }
    bool isNegative() const { return !m_nan && m_mantissa < 0; }

    __int128 mantissa() const { return m_mantissa; }
    int exponent() const { return m_exponent; }

    // Plain notation without exponent and without trailing zeros after the
    // point ("10", "0.5", "-1234.25"); NaN prints as "NaN".
    std::string toString() const;
    // Fixed number of fraction digits, rounded with the given mode.
    std::string toFixedString(int fractionDigits, RoundingMode mode = RoundingMode::plain) const;
    double toDouble() const;

    // Rounds to `scale` digits after the point (negative scales round to tens,
    // hundreds, ...).
    Decimal rounded(int scale, RoundingMode mode) const;

    Decimal operator-() const;
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    // Division keeps 38 significant digits; dividing by zero gives NaN.
    Decimal operator/(const Decimal& other) const;
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }

    // Equal values compare equal whatever their scale: 10 == 10.00. NaN equals
    // NaN (so values can be keys) and orders before every number.
    bool operator==(const Decimal& other) const;
    std::strong_ordering operator<=>(const Decimal& other) const;

private:
    Decimal normalized() const;

    __int128 m_mantissa = 0;
    int m_exponent = 0;
    bool m_nan = false;
};

}  // namespace foundation
