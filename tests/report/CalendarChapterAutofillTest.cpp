#include "report/CalendarChapter.h"

#include "report/ReportFixture.h"

#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace reportfixture;
using foundation::DateInterval;

namespace {

class CalendarChapterAutofillTest : public ::testing::Test {
protected:
    foundation::ScopedEnvironment environment;
    CustodyPerson autofill = caregiver(QStringLiteral("A"));
    CustodyPerson childX = child(QStringLiteral("X"));
    CustodyPerson childY = child(QStringLiteral("Y"));
    DateInterval period{berlin(2026, 3, 1), berlin(2026, 4, 1)};

    std::vector<CustodyEvent> fill(const std::vector<CustodyEvent>& events, bool asScheduled,
                                   std::vector<CustodyPerson> children = {}) const {
        if (children.empty()) {
            children = {childX};
        }
        return CalendarChapter::autofillCareEvents(events, asScheduled, autofill, children, period);
    }
};

std::vector<DateInterval> intervals(const std::vector<CustodyEvent>& events) {
    std::vector<DateInterval> result;
    for (const auto& event : events) {
        result.push_back(event.dateInterval());
    }
    return result;
}

TEST_F(CalendarChapterAutofillTest, FillsTheWholePeriodOfAChildWithoutCare) {
    const auto filled = fill({event({.type = CustodyEventType::call,
                                     .from = berlin(2026, 3, 5),
                                     .to = berlin(2026, 3, 5, 1)})},
                             true);
    ASSERT_EQ(filled.size(), 1u);
    const auto& event = filled.front();
    EXPECT_EQ(event.dateInterval(), period);
    EXPECT_EQ(event.plannedDateInterval(), period);
    EXPECT_EQ(event.type, CustodyEventType::care);
    EXPECT_EQ(event.status, CustodyEventStatus::planned);
    EXPECT_EQ(event.title, QStringLiteral("Parenting Time"));
    EXPECT_EQ(event.caregiver, QStringLiteral("A"));
    EXPECT_EQ(event.beneficiaries, QStringList{QStringLiteral("X")});
    EXPECT_FALSE(event.managedObjectID);
    EXPECT_FALSE(event.identifier.isEmpty());
}

TEST_F(CalendarChapterAutofillTest, FillsTheGapsAroundCareInTimeOrder) {
    const std::vector<CustodyEvent> events = {
        event({.from = berlin(2026, 3, 20), .to = berlin(2026, 3, 22), .caregiver = "B"}),
        event({.from = berlin(2026, 3, 10), .to = berlin(2026, 3, 12), .caregiver = "B"}),
        // Overlapping and touching the first: no gap between them.
        event({.from = berlin(2026, 3, 11), .to = berlin(2026, 3, 13), .caregiver = "B"}),
        event({.from = berlin(2026, 3, 13), .to = berlin(2026, 3, 14), .caregiver = "B"}),
    };
    const auto filled = fill(events, false);
    EXPECT_EQ(intervals(filled), (std::vector<DateInterval>{
                                     {berlin(2026, 3, 1), berlin(2026, 3, 10)},
                                     {berlin(2026, 3, 14), berlin(2026, 3, 20)},
                                     {berlin(2026, 3, 22), berlin(2026, 4, 1)},
                                 }));
    for (const auto& event : filled) {
        EXPECT_EQ(event.status, CustodyEventStatus::actual);
    }
}

TEST_F(CalendarChapterAutofillTest, FillsEachChildApartWithOneBeneficiary) {
    const std::vector<CustodyEvent> events = {event({.from = berlin(2026, 3, 1),
                                                     .to = berlin(2026, 3, 15),
                                                     .caregiver = "B",
                                                     .beneficiaries = {"X"}})};
    const auto filled = fill(events, false, {childX, childY});
    ASSERT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[0].beneficiaries, QStringList{QStringLiteral("X")});
    EXPECT_EQ(filled[0].dateInterval(), DateInterval(berlin(2026, 3, 15), berlin(2026, 4, 1)));
    EXPECT_EQ(filled[1].beneficiaries, QStringList{QStringLiteral("Y")});
    EXPECT_EQ(filled[1].dateInterval(), period);
}

TEST_F(CalendarChapterAutofillTest, LengthensAShortGapToTheLeastCareDuration) {
    const auto filled =
        fill({event({.from = berlin(2026, 3, 1, 0, 1), .to = berlin(2026, 4, 1)})}, false);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled.front().dateFrom, period.start());
    EXPECT_EQ(filled.front().dateInterval().duration(), CustodyEvent::minimumCareDuration);
}

TEST_F(CalendarChapterAutofillTest, CoverageByStatus) {
    struct Case {
        const char* name;
        CustodyEventStatus status;
        const char* caregiver;
        bool asScheduled;
        bool covers;
    };
    const Case cases[] = {
        {"planned in schedule", CustodyEventStatus::planned, "B", true, true},
        {"virtual spot in schedule", CustodyEventStatus::virtualSpot, "B", true, true},
        {"planned in actual record", CustodyEventStatus::planned, "B", false, true},
        {"unscheduled in actual record", CustodyEventStatus::unscheduled, "B", false, true},
        {"canceled of another caregiver", CustodyEventStatus::canceled, "B", false, false},
        {"canceled of the autofill caregiver", CustodyEventStatus::canceled, "A", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = reportfixture::event({.from = berlin(2026, 3, 2),
                                                 .to = berlin(2026, 3, 3),
                                                 .caregiver = c.caregiver,
                                                 .status = c.status});
        EXPECT_EQ(CalendarChapter::coveredCareInterval(event, childX, c.asScheduled, autofill)
                      .has_value(),
                  c.covers);
    }
}

TEST_F(CalendarChapterAutofillTest, CanceledCareOfAnotherCaregiverGoesToTheAutofillCaregiver) {
    // Mum (the autofill caregiver) and Dad; Anna and Ben.
    const CustodyPerson anna = child(QStringLiteral("Anna"));
    const CustodyPerson ben = child(QStringLiteral("Ben"));
    const DateInterval week{berlin(2026, 3, 9), berlin(2026, 3, 16)};
    const std::vector<CustodyEvent> events = {
        event({.from = week.start(),
               .to = week.end(),
               .caregiver = "B",
               .beneficiaries = {"Anna"},
               .status = CustodyEventStatus::canceled}),
        event({.from = week.start(),
               .to = week.end(),
               .caregiver = "A",
               .beneficiaries = {"Ben"},
               .status = CustodyEventStatus::canceled}),
    };
    const auto filled = fill(events, false, {anna, ben});
    std::vector<DateInterval> annas;
    std::vector<DateInterval> bens;
    for (const auto& event : filled) {
        EXPECT_EQ(event.caregiver, QStringLiteral("A"));
        (event.beneficiaries == QStringList{QStringLiteral("Anna")} ? annas : bens)
            .push_back(event.dateInterval());
    }
    EXPECT_EQ(annas, std::vector<DateInterval>{period});
    EXPECT_EQ(bens, (std::vector<DateInterval>{{period.start(), week.start()},
                                               {week.end(), period.end()}}));
}

TEST_F(CalendarChapterAutofillTest, AnInvalidScheduledStatusIsReportedAndCoversNothing) {
    LogCapture capture;
    const auto event = reportfixture::event({.from = berlin(2026, 3, 2),
                                             .to = berlin(2026, 3, 3),
                                             .status = CustodyEventStatus::actual});
    EXPECT_FALSE(CalendarChapter::coveredCareInterval(event, childX, true, autofill));
    EXPECT_TRUE(capture.contains("Error in CalendarChapter.autofillCareEvents: Invalid status\n"));
    EXPECT_EQ(fill({event}, true).size(), 1u);
}

TEST_F(CalendarChapterAutofillTest, OtherChildrenAndTypesCoverNothing) {
    const std::vector<CustodyEvent> events = {
        event({.from = berlin(2026, 3, 2), .to = berlin(2026, 3, 3), .beneficiaries = {"Y"}}),
        event(
            {.type = CustodyEventType::memo, .from = berlin(2026, 3, 2), .to = berlin(2026, 3, 2)}),
    };
    EXPECT_TRUE(CalendarChapter::coveredCareIntervals(events, childX, false, autofill).isEmpty());
}

}  // namespace
