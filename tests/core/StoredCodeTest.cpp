/*
 * Checks the mapping between an enum and the short codes it is stored as. A local enum is
 * registered through a StoredCodes specialization, then read from stored text, looked up by code
 * and by value, and listed.
 */
#include "core/StoredCode.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

enum class Fruit { apple, pear, none };

}  // namespace

template <>
struct StoredCodes<Fruit> {
    static constexpr std::string_view typeName = "Fruit";
    // Each entry pairs a value with its stored code and the name that the fallback log line shows
    // after the dot.
    static constexpr CodeEntry<Fruit> entries[] = {
        {Fruit::apple, "APL", "apple"}, {Fruit::pear, "PEA", "pear"}, {Fruit::none, "", "none"}};
};

namespace {

TEST(StoredCode, ReadsCodesExactlyAndFallsBackWithOneLine) {
    struct Case {
        std::optional<QString> stored;
        Fruit expected;
        bool line;
    };
    // Codes match exactly, case included. An unknown code or a missing value falls back to the
    // given default and logs one line.
    const Case cases[] = {
        {QStringLiteral("APL"), Fruit::apple, false},
        {QStringLiteral(""), Fruit::none, false},  // the empty code is a valid code
        {QStringLiteral("apl"), Fruit::pear, true},
        {std::nullopt, Fruit::pear, true},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        EXPECT_EQ(fromStoredCode(c.stored, Fruit::pear), c.expected);
        EXPECT_EQ(capture.text(), c.line ? "Wrong rawValue for Fruit, defaulting to .pear\n" : "");
    }
    // Nothing is trimmed, so a trailing space makes the code unknown.
    EXPECT_FALSE(fromCode<Fruit>(u"PEA ").has_value());
    EXPECT_EQ(codeOf(Fruit::pear), QStringLiteral("PEA"));
    // allCases lists the values in the order of the entries.
    EXPECT_EQ(allCases<Fruit>(), (std::vector{Fruit::apple, Fruit::pear, Fruit::none}));
}

}  // namespace
