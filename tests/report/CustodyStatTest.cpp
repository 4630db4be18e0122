#include "report/CustodyStat.h"

#include "report/ReportFixture.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

using namespace reportfixture;
using foundation::DateInterval;
using foundation::Decimal;
using foundation::ScopedEnvironment;
using Type = CustodyStatType;

namespace {

std::vector<Type> typesOf(const std::vector<CustodyStat>& stats) {
    std::vector<Type> types;
    for (const CustodyStat& stat : stats) {
        types.push_back(stat.type);
    }
    return types;
}

double valueOf(const std::vector<CustodyStat>& stats, Type type) {
    const auto value = custodyStatValue(stats, type);
    EXPECT_TRUE(value) << int(type);
    return value ? value->toDouble() : -1.0;
}

class CustodyStatTest : public ::testing::Test {
protected:
    std::vector<CustodyStat> careStats(const std::vector<EventSpec>& specs,
                                       const std::optional<DateInterval>& interval = {}) const {
        std::vector<CustodyEvent> events;
        for (const EventSpec& spec : specs) {
            events.push_back(event(spec));
        }
        return CustodyStat::stats(m_caregiver, m_child, CustodyEventType::care, interval, events);
    }

    ScopedEnvironment m_env;
    CustodyPerson m_caregiver = caregiver("A");
    CustodyPerson m_child = child("X");
};

// Friday 15 March 2024 to Sunday 17 March 2024.
const Date friday18 = berlin(2024, 3, 15, 18);
const Date sunday18 = berlin(2024, 3, 17, 18);

TEST_F(CustodyStatTest, WeekendCareFigures) {
    struct Case {
        const char* name;
        std::vector<EventSpec> events;
        double minutes;
        double hours;
        double nights;
    };
    const Case cases[] = {
        {"one weekend", {{.from = friday18, .to = sunday18}}, 2880, 48, 2},
        {"overlapping",
         {{.from = friday18, .to = sunday18},
          {.from = berlin(2024, 3, 16, 12), .to = berlin(2024, 3, 17, 12)}},
         2880,
         48,
         2},
        {"touching",
         {{.from = friday18, .to = berlin(2024, 3, 16, 10)},
          {.from = berlin(2024, 3, 16, 10), .to = sunday18}},
         2880,
         48,
         2},
        {"one day", {{.from = berlin(2024, 3, 15, 8), .to = berlin(2024, 3, 15, 20)}}, 720, 12, 0},
        {"just under half an hour",
         {{.from = berlin(2024, 3, 15, 8), .to = berlin(2024, 3, 15, 8, 29, 59)}},
         29.0 + 59.0 / 60,
         0,
         0},
        {"half an hour",
         {{.from = berlin(2024, 3, 15, 8), .to = berlin(2024, 3, 15, 8, 30)}},
         30,
         1,
         0},
        {"canceled",
         {{.from = friday18, .to = sunday18, .status = CustodyEventStatus::canceled}},
         0,
         0,
         0},
        {"other caregiver", {{.from = friday18, .to = sunday18, .caregiver = "B"}}, 0, 0, 0},
        {"end before start", {{.from = sunday18, .to = friday18}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stats = careStats(c.events);
        EXPECT_EQ(typesOf(stats), std::vector({Type::eventCount, Type::totalDurationMinutes,
                                               Type::totalDurationHours, Type::overnightsCount}));
        EXPECT_NEAR(valueOf(stats, Type::totalDurationMinutes), c.minutes, 1e-9);
        EXPECT_EQ(valueOf(stats, Type::totalDurationHours), c.hours);
        EXPECT_EQ(valueOf(stats, Type::overnightsCount), c.nights);
    }
    EXPECT_EQ(valueOf(careStats(cases[6].events), Type::eventCount), 1);
    EXPECT_EQ(valueOf(careStats(cases[7].events), Type::eventCount), 0);
}

TEST_F(CustodyStatTest, SharesOfAPeriod) {
    const DateInterval day(berlin(2024, 3, 15), berlin(2024, 3, 16));
    auto stats = careStats({{.from = berlin(2024, 3, 14, 20), .to = berlin(2024, 3, 16, 8)}}, day);
    EXPECT_EQ(typesOf(stats).back(), Type::nightsharePercentage);
    EXPECT_EQ(valueOf(stats, Type::timesharePercentage), 100);
    EXPECT_EQ(valueOf(stats, Type::overnightsCount), 1);
    EXPECT_EQ(valueOf(stats, Type::nightsharePercentage), 100);

    const DateInterval daytime(berlin(2024, 3, 15, 8), berlin(2024, 3, 15, 20));
    stats = careStats({{.from = berlin(2024, 3, 15, 8), .to = berlin(2024, 3, 15, 11)}}, daytime);
    EXPECT_EQ(valueOf(stats, Type::timesharePercentage), 25);
    EXPECT_FALSE(custodyStatValue(stats, Type::nightsharePercentage));

    const DateInterval allTime(Date::distantPast(), Date::distantFuture());
    stats = careStats({{.from = friday18, .to = sunday18}}, allTime);
    EXPECT_FALSE(custodyStatValue(stats, Type::timesharePercentage));
}

TEST_F(CustodyStatTest, ExpenseShareAndMemoCount) {
    const std::vector<CustodyEvent> events = {
        event({.type = CustodyEventType::expense,
               .from = friday18,
               .to = friday18,
               .beneficiaries = {"X", "Y"},
               .amount = "100"}),
        event(
            {.type = CustodyEventType::expense, .from = friday18, .to = friday18, .amount = "7.5"}),
        event({.type = CustodyEventType::expense,
               .from = friday18,
               .to = friday18,
               .status = CustodyEventStatus::canceled,
               .amount = "1000"}),
        event({.type = CustodyEventType::memo, .from = friday18, .to = friday18}),
    };
    const auto expenses =
        CustodyStat::stats(m_caregiver, m_child, CustodyEventType::expense, {}, events);
    EXPECT_EQ(typesOf(expenses), std::vector({Type::eventCount, Type::totalAmount}));
    EXPECT_EQ(custodyStatValue(expenses, Type::totalAmount), *Decimal::parse("57.5"));
    EXPECT_EQ(custodyStatValue(expenses, Type::eventCount), Decimal(3));

    const auto none = CustodyStat::stats(m_caregiver, m_child, CustodyEventType::expense, {}, {});
    EXPECT_EQ(custodyStatValue(none, Type::totalAmount), Decimal(0));

    const auto memos = CustodyStat::stats(m_caregiver, m_child, CustodyEventType::memo, {}, events);
    EXPECT_EQ(typesOf(memos), std::vector{Type::eventCount});
}

TEST(CustodyStatTexts, DurationTextAndReaders) {
    EXPECT_EQ(CustodyStat::durationText(125), "2h 5'");
    EXPECT_EQ(CustodyStat::durationText(0), "0h 0'");
    EXPECT_EQ(CustodyStat::durationText(-90), "-1h 30'");
    EXPECT_EQ(CustodyStat::durationText(59), "0h 59'");
    EXPECT_EQ(CustodyStat::durationText(60), "1h 0'");

    const std::vector<CustodyStat> stats = {{Type::overnightsCount, *Decimal::parse("2.5")},
                                            {Type::timesharePercentage, *Decimal::parse("-2.5")}};
    EXPECT_EQ(custodyStatIntegerValue(stats, Type::overnightsCount), 3);
    EXPECT_EQ(custodyStatIntegerValue(stats, Type::timesharePercentage), -3);
    EXPECT_EQ(custodyStatIntegerValue(stats, Type::eventCount), std::nullopt);
    EXPECT_EQ(nightsText(stats), QStringLiteral("3 ☾"));
    EXPECT_EQ(nightsText({}), std::nullopt);
}

TEST(CustodyStatMerging, SortsAndJoins) {
    const Date t0(0);
    const std::vector<DateInterval> merged = mergedIntervals(
        {DateInterval(t0 + 50, t0 + 60), DateInterval(t0, t0 + 10), DateInterval(t0 + 10, t0 + 20),
         DateInterval(t0 + 5, t0 + 8), DateInterval(t0 + 55, t0 + 70)});
    EXPECT_EQ(merged, std::vector({DateInterval(t0, t0 + 20), DateInterval(t0 + 50, t0 + 70)}));
}

}  // namespace
