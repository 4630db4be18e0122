/*
 * Tests localizedStringWithFormat, which fills printf-style integer specifiers from a list of
 * values and groups digits by the environment's locale.
 */
#include "core/LocalizedFormat.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalizedFormatTest, IntegersFollowTheLocale) {
    foundation::ScopedEnvironment environment;
    struct Case {
        QString format;
        std::initializer_list<std::int64_t> values;
        QString expected;
    } cases[] = {
        {"%d NIGHT(S)", {1234}, "1,234 NIGHT(S)"},
        {"%2$d of %1$ld", {3, 7}, "7 of 3"},
        {"%lld%% and %i", {-5, 6}, "-5% and 6"},
        {"%d and %d", {1}, "1 and %d"},
        {"%@ stays, %", {}, "%@ stays, %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localizedStringWithFormat(c.format, c.values), c.expected)
            << c.format.toStdString();
    }
    // Switching the environment's locale to de_DE makes grouping use a dot instead of a comma.
    environment.setLocale(foundation::Locale("de_DE"));
    EXPECT_EQ(localizedStringWithFormat("%d", {1234}), "1.234");
}

}  // namespace
