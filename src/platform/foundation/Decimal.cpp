/*
 * Implements exact decimal arithmetic on a signed 128-bit mantissa times a power of ten, with the
 * magnitude kept below 10^38 by the two-argument constructor that parse and most arithmetic
 * results pass through. Helpers in the anonymous namespace count digits, divide by powers of ten
 * with a rounding mode, and print digits. Printing, multiplication, division and comparison first
 * strip trailing zeros with normalized() to get one canonical form. Addition instead aligns
 * exponents and rounds the smaller-exponent operand only when the sum would exceed the digit
 * budget. NaN is a flag beside the number, and binary arithmetic on it returns NaN.
 */
#include "platform/foundation/Decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace foundation {

namespace {

using int128 = __int128;

// Builds a table of 10^0 through 10^38 at compile time; 10^38 is the largest power of ten that
// fits in a signed 128-bit integer, so the table stops there.
constexpr std::array<int128, 39> makePowers() {
    std::array<int128, 39> powers{};
    powers[0] = 1;
    for (size_t i = 1; i < powers.size(); ++i) {
        powers[i] = powers[i - 1] * 10;
    }
    return powers;
}
constexpr auto kPow10 = makePowers();
constexpr int128 kLimit = kPow10[38];  // mantissas stay below 10^38

int128 abs128(int128 v) { return v < 0 ? -v : v; }
int sign128(int128 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Counts the decimal digits of |v|, with 0 counted as one digit; for example 999 gives 3 and 1000
// gives 4. The cap of 39 keeps the index inside kPow10.
int digitCount(int128 v) {
    v = abs128(v);
    int n = 1;
    while (n < 39 && v >= kPow10[n]) {
        ++n;
    }
    return n;
}

// Divides m by 10^k and rounds the quotient with the given mode.
int128 divideByPowerOf10(int128 m, int k, Decimal::RoundingMode mode) {
    // A non-positive shift or a zero mantissa needs no rounding, so m comes back unchanged.
    if (k <= 0 || m == 0) {
        return m;
    }
    int128 q = 0;
    int128 r = m;
    int half = -1;  // comparison of the dropped part with one half: -1 <, 0 =, 1 >
    // Shifts beyond 38 leave q at 0 and all of m as the dropped part, which is below half of 10^k,
    // so only the directed modes can move the result off 0.
    if (k <= 38) {
        const int128 p = kPow10[k];
        // Integer division truncates toward zero, so m = -125 with k = 1 gives q = -12 and r = -5;
        // twice |r| equals 10, which marks an exact half.
        q = m / p;
        r = m % p;
        const int128 twice = 2 * abs128(r);
        half = twice < p ? -1 : (twice == p ? 0 : 1);
    }
    if (r == 0) {
        return q;
    }
    const int s = sign128(m);
    // Each mode corrects the truncated quotient by at most one step: with q = -12 on an exact
    // half, plain gives -13, bankers keeps the even -12, down gives -13 and up keeps -12.
    switch (mode) {
    case Decimal::RoundingMode::plain:
        if (half >= 0) q += s;
        break;
    case Decimal::RoundingMode::bankers:
        if (half > 0 || (half == 0 && (q % 2) != 0)) q += s;
        break;
    case Decimal::RoundingMode::down:
        // Truncation already moved positive values down, so only negative ones need the extra
        // step; up mirrors this for positive values.
        if (s < 0) q -= 1;
        break;
    case Decimal::RoundingMode::up:
        if (s > 0) q += 1;
        break;
    }
    return q;
}

// Produces the decimal digits of |v| without a sign; callers add the sign themselves.
std::string digitsOf(int128 v) {
    v = abs128(v);
    if (v == 0) {
        return "0";
    }
    std::string out;
    while (v > 0) {
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return out;
}

}  // namespace

Decimal::Decimal(long long value) : m_mantissa(value), m_exponent(0) {}

// Rounds away one digit at a time, half away from zero, and raises the exponent for each digit
// until the mantissa is below 10^38; for example a mantissa of 10^38 with exponent 0 becomes 10^37
// with exponent 1.
Decimal::Decimal(__int128 mantissa, int exponent) : m_mantissa(mantissa), m_exponent(exponent) {
    while (abs128(m_mantissa) >= kLimit) {
        m_mantissa = divideByPowerOf10(m_mantissa, 1, RoundingMode::plain);
        ++m_exponent;
    }
}

// The NaN value keeps a zero mantissa and exponent, so only the flag tells it apart from zero.
Decimal Decimal::nan() {
    Decimal d;
    d.m_nan = true;
    return d;
}

// Infinities and NaN have no decimal form and map to NaN. std::to_chars without a precision writes
// the shortest text that reads back as the same double (0.1 as "0.1"), and parse then reads that
// text exactly.
Decimal Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) {
        return nan();
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // If parsing fails, the result falls back to NaN.
    return parse(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer))).value_or(nan());
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int128 mantissa = 0;
    int exponent = 0;
    // significant counts digits from the first non-zero one, so the leading zeros of "0.000123"
    // neither use up the 38-digit budget nor change the mantissa; they only lower the exponent
    // after the point.
    int significant = 0;
    bool anyDigit = false;
    bool afterPoint = false;
    bool roundUp = false;  // the first dropped digit was 5 or more
    bool dropped = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (afterPoint) return std::nullopt;
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        anyDigit = true;
        const int digit = c - '0';
        // Once 38 significant digits are held, further digits no longer enter the mantissa.
        if (significant < maxDigits) {
            if (mantissa != 0 || digit != 0) {
                ++significant;
            }
            mantissa = mantissa * 10 + digit;
            if (afterPoint) --exponent;
        } else {
            // Digits past the precision only round the last kept digit.
            if (!dropped) roundUp = digit >= 5;
            dropped = true;
            // A dropped digit before the point still scales the value, so the exponent rises by
            // one; a dropped fraction digit is simply lost.
            if (!afterPoint) ++exponent;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    // Only an exponent part may follow the digits; any other trailing text, blanks included, makes
    // the parse fail.
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
        ++i;
        // from_chars accepts a leading '-' but not '+', so '+' is skipped here.
        if (i < text.size() && text[i] == '+') ++i;
        int power = 0;
        const char* first = text.data() + i;
        const char* last = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(first, last, power);
        // The exponent text must be read to its end and stay within ±10000; for example "1.5e3"
        // ends with mantissa 15 and exponent -1 + 3 = 2.
        if (ec != std::errc() || ptr != last || power > 10000 || power < -10000) {
            return std::nullopt;
        }
        exponent += power;
    }
    // The round-up from the first dropped digit applies to the magnitude before the sign, so it
    // rounds half away from zero. A carry to 10^38 is trimmed by the constructor to 10^37 with the
    // exponent raised by one.
    if (roundUp) mantissa += 1;
    return Decimal(negative ? -mantissa : mantissa, exponent);
}

// Strips trailing zeros into the exponent so equal values share one form: 1200 with exponent -2
// becomes 12 with exponent 0. Zero gets exponent 0, and NaN is returned as it is.
Decimal Decimal::normalized() const {
    if (m_nan || m_mantissa == 0) {
        Decimal d = *this;
        if (!m_nan) d.m_exponent = 0;
        return d;
    }
    Decimal d = *this;
    while (d.m_mantissa % 10 == 0) {
        d.m_mantissa /= 10;
        ++d.m_exponent;
    }
    return d;
}

// Builds the text from the normalized form: mantissa 125 with exponent -1 gives "12.5", 5 with
// exponent -3 pads to "0.005", and 12 with exponent 2 appends zeros to give "1200".
std::string Decimal::toString() const {
    if (m_nan) {
        return "NaN";
    }
    const Decimal d = normalized();
    std::string digits = digitsOf(d.m_mantissa);
    std::string out = d.m_mantissa < 0 ? "-" : "";
    if (d.m_exponent >= 0) {
        return out + digits + std::string(static_cast<size_t>(d.m_exponent), '0');
    }
    const size_t fraction = static_cast<size_t>(-d.m_exponent);
    if (digits.size() > fraction) {
        return out + digits.substr(0, digits.size() - fraction) + "." +
               digits.substr(digits.size() - fraction);
    }
    return out + "0." + std::string(fraction - digits.size(), '0') + digits;
}

// Pads the fraction back after rounding, because toString drops trailing zeros: 2.5 at two digits
// prints "2.5" and becomes "2.50", and 3 becomes "3." then "3.00". For zero or negative
// fractionDigits the rounded text comes back without a point.
std::string Decimal::toFixedString(int fractionDigits, RoundingMode mode) const {
    if (m_nan) {
        return "NaN";
    }
    std::string text = rounded(fractionDigits, mode).toString();
    if (fractionDigits <= 0) {
        return text;
    }
    size_t point = text.find('.');
    if (point == std::string::npos) {
        text += '.';
        point = text.size() - 1;
    }
    const size_t have = text.size() - point - 1;
    // have never exceeds fractionDigits, because rounding left no digits past that scale.
    text.append(static_cast<size_t>(fractionDigits) - have, '0');
    return text;
}

// Converts through the plain decimal text, so the result is the double that from_chars reads from
// that text.
double Decimal::toDouble() const {
    if (m_nan) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const std::string text = toString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Uses -scale as the target exponent, and values with no digits below it come back unchanged.
// Otherwise the extra digits are divided off with the mode: 1235 with exponent -3 at scale 2 drops
// one digit, an exact half, giving 124 (1.24) in plain mode and in bankers mode, because 123 is
// odd.
Decimal Decimal::rounded(int scale, RoundingMode mode) const {
    if (m_nan) {
        return *this;
    }
    const int target = -scale;
    if (m_exponent >= target) {
        return *this;
    }
    return Decimal(divideByPowerOf10(m_mantissa, target - m_exponent, mode), target);
}

// Negating only the mantissa keeps the NaN flag and the exponent.
Decimal Decimal::operator-() const {
    Decimal d = *this;
    d.m_mantissa = -d.m_mantissa;
    return d;
}

Decimal Decimal::operator+(const Decimal& other) const {
    if (m_nan || other.m_nan) {
        return nan();
    }
    // A zero operand returns the other operand as it stands, with its own exponent.
    if (m_mantissa == 0) return other;
    if (other.m_mantissa == 0) return *this;
    Decimal a = m_exponent >= other.m_exponent ? *this : other;  // larger exponent
    Decimal b = m_exponent >= other.m_exponent ? other : *this;
    const int diff = a.m_exponent - b.m_exponent;
    // room is how many places a's mantissa can shift left before it reaches 38 digits.
    const int room = maxDigits - digitCount(a.m_mantissa);
    // When the exponent gap fits, a is shifted to b's exponent and added exactly: 12 with exponent
    // 1 plus 5 with exponent -1 gives 1200 + 5 = 1205 with exponent -1.
    if (diff <= room) {
        return Decimal(a.m_mantissa * kPow10[diff] + b.m_mantissa, b.m_exponent);
    }
    // Bring a down as far as precision allows, then round b up to meet it.
    const int128 scaledA = a.m_mantissa * kPow10[room];
    const int exponent = a.m_exponent - room;
    // Example: 1 with exponent 40 plus 3 with exponent 0 gives room 37, scaledA 10^37 at exponent
    // 3, and 3 rounded by 10^3 to 0.
    const int128 roundedB = divideByPowerOf10(b.m_mantissa, exponent - b.m_exponent, RoundingMode::plain);
    return Decimal(scaledA + roundedB, exponent);
}

Decimal Decimal::operator-(const Decimal& other) const { return *this + (-other); }

Decimal Decimal::operator*(const Decimal& other) const {
    if (m_nan || other.m_nan) {
        return nan();
    }
    // Normalizing first makes the mantissas as short as their values allow before multiplying.
    Decimal a = normalized();
    Decimal b = other.normalized();
    int128 product = 0;
    // While the product overflows 128 bits, one digit is rounded off the operand with more digits
    // and its exponent raised, trading precision for range; the constructor then trims the product
    // below 10^38.
    while (__builtin_mul_overflow(a.m_mantissa, b.m_mantissa, &product)) {
        Decimal& larger = digitCount(a.m_mantissa) >= digitCount(b.m_mantissa) ? a : b;
        larger.m_mantissa = divideByPowerOf10(larger.m_mantissa, 1, RoundingMode::plain);
        ++larger.m_exponent;
    }
    return Decimal(product, a.m_exponent + b.m_exponent);
}

Decimal Decimal::operator/(const Decimal& other) const {
    // A zero divisor gives NaN, and a zero dividend gives zero with exponent 0.
    if (m_nan || other.m_nan || other.m_mantissa == 0) {
        return nan();
    }
    if (m_mantissa == 0) {
        return Decimal();
    }
    Decimal divisor = other.normalized();
    if (digitCount(divisor.m_mantissa) >= maxDigits) {
        // Keeps remainder × 10 below 10^38 in the long division.
        divisor.m_mantissa = divideByPowerOf10(divisor.m_mantissa, 1, RoundingMode::plain);
        ++divisor.m_exponent;
    }
    const Decimal dividend = normalized();
    const int sign = sign128(dividend.m_mantissa) * sign128(divisor.m_mantissa);
    const int128 d = abs128(divisor.m_mantissa);
    // The sign is applied at the end, so the long division and its rounding work on magnitudes.
    int128 q = abs128(dividend.m_mantissa) / d;
    int128 r = abs128(dividend.m_mantissa) % d;
    int exponent = dividend.m_exponent - divisor.m_exponent;
    // Each step brings down a zero, appends one quotient digit and lowers the exponent, until the
    // division is exact or the quotient has 38 digits: 1/4 gives q = 0, 2, 25 at exponents 0, -1,
    // -2 and ends at 0.25.
    while (r != 0 && digitCount(q) < maxDigits) {
        r *= 10;
        q = q * 10 + r / d;
        r %= d;
        --exponent;
    }
    // The leftover remainder rounds the last digit half away from zero: 2/3 ends with 38 sixes and
    // remainder 2, and since 2·2 ≥ 3 the last digit becomes 7.
    if (r != 0 && 2 * r >= d) {
        q += 1;
    }
    return Decimal(sign < 0 ? -q : q, exponent);
}

bool Decimal::operator==(const Decimal& other) const {
    return (*this <=> other) == std::strong_ordering::equal;
}

// Orders NaN below every number, then compares by sign, then by magnitude.
std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
    if (m_nan || other.m_nan) {
        return other.m_nan <=> m_nan;  // NaN first, NaN equal to NaN
    }
    const int sa = sign128(m_mantissa);
    const int sb = sign128(other.m_mantissa);
    if (sa != sb) {
        return sa <=> sb;
    }
    if (sa == 0) {
        return std::strong_ordering::equal;
    }
    const Decimal a = normalized();
    const Decimal b = other.normalized();
    // Compare magnitudes by the position of the leading digit, then digits.
    const int leadA = digitCount(a.m_mantissa) + a.m_exponent;
    const int leadB = digitCount(b.m_mantissa) + b.m_exponent;
    std::strong_ordering magnitude = std::strong_ordering::equal;
    if (leadA != leadB) {
        magnitude = leadA <=> leadB;
    } else {
        // Equal leading positions mean the exponents differ by exactly the difference in digit
        // counts, so scaling the larger-exponent mantissa lines both up within 38 digits; 12.5
        // (125e-1) against 12.25 (1225e-2) compares 1250 with 1225.
        int128 ma = abs128(a.m_mantissa);
        int128 mb = abs128(b.m_mantissa);
        if (a.m_exponent > b.m_exponent) ma *= kPow10[a.m_exponent - b.m_exponent];
        if (b.m_exponent > a.m_exponent) mb *= kPow10[b.m_exponent - a.m_exponent];
        magnitude = ma <=> mb;
    }
    // For negative values the larger magnitude is the smaller value, so the order is reversed.
    if (sa < 0) {
        return 0 <=> magnitude;
    }
    return magnitude;
}

}  // namespace foundation
