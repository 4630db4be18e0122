/*
 * Checks DateInterval as a closed span between two instants. The constructor and withDuration turn
 * a reversed span or a negative duration into zero length at the start, while checked refuses one.
 * Both ends count as inside, so intervals that only touch intersect in a zero-length interval, and
 * a NaN date is inside none. Intervals are equal when start and length match, and order by start,
 * then by length.
 */
#include "platform/foundation/DateInterval.h"

#include "DateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using foundation::Date;
using foundation::DateInterval;
using foundation::testing::utc;

namespace {

// An interval between two whole hours UTC on 4 May 2026.
DateInterval hours(int from, int to) {
    return DateInterval(utc(2026, 5, 4, from), utc(2026, 5, 4, to));
}

TEST(DateInterval, EndIsNeverBeforeStart) {
    const DateInterval reversed(utc(2026, 5, 4, 12), utc(2026, 5, 4, 10));
    EXPECT_EQ(reversed.start(), utc(2026, 5, 4, 12));
    EXPECT_EQ(reversed.duration(), 0.0);
    // A negative duration also becomes zero, and 90 seconds ends at 00:01:30.
    EXPECT_EQ(DateInterval::withDuration(utc(2026, 5, 4), -5).duration(), 0.0);
    EXPECT_EQ(DateInterval::withDuration(utc(2026, 5, 4), 90).end(), utc(2026, 5, 4, 0, 1, 30));
    // checked gives no interval for a reversed span or a NaN start but accepts one of zero length.
    EXPECT_FALSE(DateInterval::checked(utc(2026, 5, 4, 12), utc(2026, 5, 4, 10)));
    EXPECT_FALSE(DateInterval::checked(Date(std::nan("")), utc(2026, 5, 4)));
    EXPECT_TRUE(DateInterval::checked(utc(2026, 5, 4), utc(2026, 5, 4)));
}

TEST(DateInterval, ContainsIsClosed) {
    const DateInterval interval = hours(10, 12);
    EXPECT_TRUE(interval.contains(utc(2026, 5, 4, 10)));
    EXPECT_TRUE(interval.contains(utc(2026, 5, 4, 12)));
    EXPECT_FALSE(interval.contains(utc(2026, 5, 4, 12) + 0.001));
    EXPECT_FALSE(interval.contains(Date(std::nan(""))));
    EXPECT_TRUE(hours(10, 10).contains(utc(2026, 5, 4, 10)));
}

TEST(DateInterval, IntersectionsAreClosed) {
    struct Case {
        DateInterval other;
        bool intersects;
        std::optional<DateInterval> intersection;
    };
    // Each case is checked in both orders of the two intervals; 13 to 14 starts an hour after the
    // end and has no intersection.
    const Case cases[] = {
        {hours(12, 13), true, hours(12, 12)},  // touching at the end
        {hours(9, 10), true, hours(10, 10)},   // touching at the start
        {hours(9, 11), true, hours(10, 11)},  {hours(11, 11), true, hours(11, 11)},
        {hours(8, 14), true, hours(10, 12)},  {hours(13, 14), false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hours(10, 12).intersects(c.other), c.intersects);
        EXPECT_EQ(c.other.intersects(hours(10, 12)), c.intersects);
        EXPECT_EQ(hours(10, 12).intersection(c.other), c.intersection);
    }
}

TEST(DateInterval, EqualityAndOrder) {
    EXPECT_EQ(hours(10, 12), DateInterval::withDuration(utc(2026, 5, 4, 10), 7200));
    EXPECT_LT(hours(9, 14), hours(10, 11));
    EXPECT_LT(hours(10, 11), hours(10, 12));
}

}  // namespace
