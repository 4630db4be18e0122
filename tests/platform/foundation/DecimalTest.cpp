/*
 * Checks the exact decimal type in five areas: locale-free parsing and printing, comparison by
 * value rather than by scale, exact arithmetic, rounding to a scale in several modes, and
 * conversion to and from double. Each test builds its inputs either with D or with Decimal::parse
 * directly. The expected strings show that toString drops trailing fraction zeros and prints no
 * exponent.
 */
#include "platform/foundation/Decimal.h"

#include <gtest/gtest.h>

#include <cmath>

using foundation::Decimal;
using Mode = Decimal::RoundingMode;

namespace {

// Only for literals known to parse, since it unwraps the parse result with value() and does no
// check of its own.
Decimal D(const char* text) { return Decimal::parse(text).value(); }

TEST(Decimal, ParsesAndPrintsLocaleIndependently) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"0", "0"},          {"10.00", "10"},     {"-0.01", "-0.01"},
        {"1234567.89", "1234567.89"}, {"1e3", "1000"}, {"2.5E-3", "0.0025"},
        {"+7", "7"},         {"0.000", "0"},      {".5", "0.5"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
    };
    for (const auto& c : cases) {
        auto parsed = Decimal::parse(c.in);
        ASSERT_TRUE(parsed) << c.in;
        EXPECT_EQ(parsed->toString(), c.out) << c.in;
    }
    // Rejected inputs include a comma separator, surrounding spaces, a bare exponent marker, and
    // an exponent too large to hold ("1e99999"), which fails instead of being clamped.
    for (const char* bad : {"", "-", "1,5", "abc", "1.2.3", " 1", "1 ", "1e", "1e99999"}) {
        EXPECT_FALSE(Decimal::parse(bad)) << bad;
    }
}

TEST(Decimal, ComparesByValueNotScale) {
    EXPECT_EQ(D("10"), D("10.00"));
    EXPECT_LT(D("-2"), D("-1.5"));
    EXPECT_LT(D("0.001"), D("0.01"));
    EXPECT_GT(D("100"), D("99.999"));
    // Negative zero compares equal to zero.
    EXPECT_EQ(D("0"), D("-0.0"));
    // Unlike a double NaN, Decimal's NaN equals itself and sorts below -1000, so NaN values can be
    // compared and sorted like numbers.
    EXPECT_EQ(Decimal::nan(), Decimal::nan());
    EXPECT_LT(Decimal::nan(), D("-1000"));
}

TEST(Decimal, ArithmeticIsExact) {
    EXPECT_EQ((D("0.1") + D("0.2")).toString(), "0.3");
    // The carry runs through every digit, 9999999.99 + 0.01 = 10000000.00, and the trailing zeros
    // are dropped on output.
    EXPECT_EQ((D("9999999.99") + D("0.01")).toString(), "10000000");
    EXPECT_EQ((D("1.10") - D("2.2")).toString(), "-1.1");
    EXPECT_EQ((D("19.99") * Decimal(3)).toString(), "59.97");
    EXPECT_EQ((D("1") / Decimal(4)).toString(), "0.25");
    // 38 significant digits.
    EXPECT_EQ((D("10") / Decimal(3)).toString(), "3." + std::string(37, '3'));
    // Division by zero yields NaN rather than throwing.
    EXPECT_TRUE((D("1") / Decimal(0)).isNaN());
    EXPECT_TRUE((Decimal::nan() + D("1")).isNaN());
}

TEST(Decimal, RoundsWithEachMode) {
    struct Case { const char* value; int scale; Mode mode; const char* out; };
    // plain rounds halves away from zero, bankers rounds halves to the even digit (2.345 → 2.34,
    // 2.355 → 2.36), up moves toward +∞ (-2.349 → -2.34) and down toward −∞ (-2.341 → -2.35).
    // Scale -2 rounds to hundreds, so 1250 → 1200. Rounding "12" to scale 2 adds no zeros.
    const Case cases[] = {
        {"2.345", 2, Mode::plain, "2.35"},   {"-2.345", 2, Mode::plain, "-2.35"},
        {"2.345", 2, Mode::bankers, "2.34"}, {"2.355", 2, Mode::bankers, "2.36"},
        {"2.341", 2, Mode::up, "2.35"},      {"-2.349", 2, Mode::up, "-2.34"},
        {"2.349", 2, Mode::down, "2.34"},    {"-2.341", 2, Mode::down, "-2.35"},
        {"1250", -2, Mode::bankers, "1200"}, {"0.5", 0, Mode::bankers, "0"},
        {"1.5", 0, Mode::bankers, "2"},      {"12", 2, Mode::plain, "12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(D(c.value).rounded(c.scale, c.mode).toString(), c.out)
            << c.value << " scale " << c.scale;
    }
    // toFixedString pads to the requested scale, where toString would print "3".
    EXPECT_EQ(D("3").toFixedString(2), "3.00");
    EXPECT_EQ(D("2.005").toFixedString(2, Mode::bankers), "2.00");
}

TEST(Decimal, ConvertsFromAndToDouble) {
    EXPECT_EQ(Decimal::fromDouble(1.5).toString(), "1.5");
    // 0.1 comes out as "0.1", not the full binary expansion of the double.
    EXPECT_EQ(Decimal::fromDouble(0.1).toString(), "0.1");
    EXPECT_TRUE(Decimal::fromDouble(std::nan("")).isNaN());
    EXPECT_DOUBLE_EQ(D("-12.25").toDouble(), -12.25);
}

}  // namespace
