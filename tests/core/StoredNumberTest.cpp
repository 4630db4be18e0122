/*
 * Checks the number parsing and formatting used for stored text. Parsing accepts the whole text or
 * nothing, and formatting must ignore the process-wide default locale.
 */
#include "core/StoredNumber.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

TEST(StoredNumber, ReadsTheWholeTextOrNothing) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> integer;
        std::optional<double> real;
    };
    // Integers take an optional sign and ASCII digits only, and reals also accept a fraction and
    // an exponent. A blank, a comma, a doubled or lone sign, empty text or digits of another
    // script reject both. 9223372036854775808 is 2^63, one past the int64 maximum, so only the
    // real parse accepts it, and 1e400 overflows a double and is rejected.
    const Case cases[] = {
        {"42", 42, 42.0},
        {"+7", 7, 7.0},
        {"-33", -33, -33.0},
        {"-33.868800", std::nullopt, -33.8688},
        {"1e3", std::nullopt, 1000.0},
        {"1,5", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"9223372036854775808", std::nullopt, 9223372036854775808.0},
        {"1e400", std::nullopt, std::nullopt},
        {"١٢", std::nullopt, std::nullopt},  // digits of another script
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(storedInteger(text), c.integer) << c.text;
        EXPECT_EQ(storedReal(text), c.real) << c.text;
    }
    // "inf" is accepted as a real and reads as infinity.
    EXPECT_TRUE(std::isinf(storedReal(QStringLiteral("inf")).value_or(0.0)));
}

TEST(StoredNumber, WritesWithoutTheProcessLocale) {
    const QLocale previous;
    // German formatting would use a comma as decimal point and dots for grouping, and the expected
    // strings must show neither.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(storedFixedText(-33.8688, 6), QStringLiteral("-33.868800"));
    EXPECT_EQ(storedFixedText(1500000.0, 0), QStringLiteral("1500000"));
    EXPECT_EQ(storedText(-1234567), QStringLiteral("-1234567"));
    // The most negative int64 is written with all its digits.
    EXPECT_EQ(storedText(std::numeric_limits<std::int64_t>::min()),
              QStringLiteral("-9223372036854775808"));
    // Restores the default locale so later tests are not affected.
    QLocale::setDefault(previous);
}

}  // namespace
