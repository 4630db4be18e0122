// How a stored value describes itself in log lines: a date read from another
// machine's record can be any double, and describing it must neither convert
// out of range nor name a moment it is not.

#include "platform/objectstore/Value.h"

#include <gtest/gtest.h>

#include <limits>

namespace objectstore {
namespace {

TEST(ValueTest, DescribesADateOnlyWhenItIsAMoment) {
    // Seconds since the reference date 2001-01-01.
    const struct {
        const char* name;
        double seconds;
        const char* description;
    } rows[] = {
        {"the reference date", 0.0, "2001-01-01 00:00:00 +0000"},
        {"before 1970", -978307200.5, "1969-12-31 23:59:59 +0000"},
        {"far beyond any calendar", 5.19803e305, "invalid date"},
        {"far before any calendar", -5.19803e305, "invalid date"},
        {"just past 64-bit milliseconds", 9.3e15, "invalid date"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "invalid date"},
        {"infinite", std::numeric_limits<double>::infinity(), "invalid date"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Value(foundation::Date(row.seconds)).description().toStdString(),
                  row.description);
    }
}

}  // namespace
}  // namespace objectstore
