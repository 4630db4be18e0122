/*
 * Tests ReportSpan, which joins a date interval, caregivers, beneficiaries and a topic. It can
 * split into sub-spans by person or by month, decide whether an event belongs to it, format its
 * interval and check persons against its caregivers. The fixture builds spans for March 2024 by
 * default with an unspecified topic, and it captures log lines for the error checks. People and
 * events come from the reportfixture helpers.
 */
#include "report/ReportSpan.h"

#include "report/ReportFixture.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

using namespace reportfixture;
using foundation::Calendar;
using foundation::DateInterval;
using foundation::ScopedEnvironment;

namespace {

// Turns persons into their identifiers, in list order, so split results can be compared as
// strings.
QStringList ids(const QList<CustodyPerson>& persons) {
    QStringList identifiers;
    for (const CustodyPerson& person : persons) {
        identifiers.append(person.identifier);
    }
    return identifiers;
}

class ReportSpanTest : public ::testing::Test {
protected:
    // The default interval is half-open and covers all of March 2024.
    ReportSpan span(QList<CustodyPerson> caregivers, QList<CustodyPerson> beneficiaries,
                    DateInterval interval = DateInterval(berlin(2024, 3, 1), berlin(2024, 4, 1))) {
        return {Calendar::current(), interval, std::move(caregivers), std::move(beneficiaries),
                CustodyTopic::unspecified()};
    }

    ScopedEnvironment m_env;
    LogCapture m_log;
};

// Split types apply in the order given, with the first outermost, so each caregiver pairs with
// each child in turn. An empty list gives the whole span as one piece, and none splits nothing.
// Index 1 is therefore caregiver B with both children.
TEST_F(ReportSpanTest, SplitsByPersonsInOrder) {
    const ReportSpan whole = span({caregiver("A"), caregiver("B")}, {child("X"), child("Y")});
    const auto pieces = whole.split({SplitType::caregiver, SplitType::beneficiary});
    QStringList pairs;
    for (const ReportSpan& piece : pieces) {
        pairs.append(ids(piece.caregivers).join('+') + ids(piece.beneficiaries).join('+'));
        EXPECT_EQ(piece.dateInterval, whole.dateInterval);
    }
    EXPECT_EQ(pairs, QStringList({"AX", "AY", "BX", "BY"}));
    EXPECT_EQ(whole.split({}).size(), 1);
    EXPECT_EQ(ids(whole.split({SplitType::none, SplitType::caregiver}).at(1).beneficiaries),
              QStringList({"X", "Y"}));
}

// The month split cuts at month starts and clips the first and last pieces to the span: 15 Jan to
// 1 Feb, all of February, 1 Mar to 10 Mar.
TEST_F(ReportSpanTest, SplitsByMonthClipped) {
    const DateInterval interval(berlin(2024, 1, 15), berlin(2024, 3, 10));
    const auto pieces = span({caregiver("A")}, {child("X")}, interval).split({SplitType::month});
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].dateInterval, DateInterval(berlin(2024, 1, 15), berlin(2024, 2, 1)));
    EXPECT_EQ(pieces[1].dateInterval, DateInterval(berlin(2024, 2, 1), berlin(2024, 3, 1)));
    EXPECT_EQ(pieces[2].dateInterval, DateInterval(berlin(2024, 3, 1), berlin(2024, 3, 10)));
}

// A child split gives no pieces when no beneficiary is a child, even when a month split is added.
// A caregiver split with no caregivers is also empty.
TEST_F(ReportSpanTest, ChildSplitWithoutChildrenIsEmpty) {
    const ReportSpan whole = span({caregiver("A")}, {caregiver("B")});
    EXPECT_TRUE(whole.split({SplitType::child}).isEmpty());
    EXPECT_TRUE(whole.split({SplitType::child, SplitType::month}).isEmpty());
    EXPECT_TRUE(span({}, {child("X")}).split({SplitType::caregiver}).isEmpty());
}

// 2000 caregivers by 2000 children would make four million pieces. The split stops at
// maximumSubspanCount and logs an error, yet each piece still holds a single pair.
TEST_F(ReportSpanTest, ThousandsOfPersonsGiveABoundedSplit) {
    QList<CustodyPerson> caregivers;
    QList<CustodyPerson> children;
    for (int index = 0; index < 2000; ++index) {
        caregivers.append(caregiver(QStringLiteral("C%1").arg(index)));
        children.append(child(QStringLiteral("K%1").arg(index)));
    }
    const auto pieces =
        span(caregivers, children).split({SplitType::caregiver, SplitType::beneficiary});
    EXPECT_EQ(pieces.size(), ReportSpan::maximumSubspanCount);
    EXPECT_EQ(pieces.back().caregivers.size(), 1);
    EXPECT_EQ(pieces.back().beneficiaries.size(), 1);
    EXPECT_TRUE(m_log.contains("Error in ReportSpan.split: Too many sub-spans\n"));
}

// An event belongs when it overlaps the half-open interval and involves the span's caregiver and
// child. A zero-length event at the start counts. An event touching only the start or the end does
// not. Unscheduled events drop out only when planned is true, while canceled ones stay.
TEST_F(ReportSpanTest, Membership) {
    const ReportSpan whole = span({caregiver("A")}, {child("X")});
    const auto start = whole.dateInterval.start();
    const auto end = whole.dateInterval.end();
    struct Case {
        const char* name;
        EventSpec spec;
        bool planned;
        bool expected;
    };
    const Case cases[] = {
        {"inside", {.from = start + 3600, .to = start + 7200}, false, true},
        {"unscheduled by plan",
         {.from = start + 3600, .to = start + 7200, .status = CustodyEventStatus::unscheduled},
         true,
         false},
        {"unscheduled by fact",
         {.from = start + 3600, .to = start + 7200, .status = CustodyEventStatus::unscheduled},
         false,
         true},
        {"canceled by plan",
         {.from = start + 3600, .to = start + 7200, .status = CustodyEventStatus::canceled},
         true,
         true},
        {"zero length at start", {.from = start, .to = start}, false, true},
        {"ends at start", {.from = start - 3600, .to = start}, false, false},
        {"starts at end", {.from = end, .to = end + 3600}, false, false},
        {"other child",
         {.from = start + 3600, .to = start + 7200, .beneficiaries = {"Y"}},
         false,
         false},
        {"other caregiver",
         {.from = start + 3600, .to = start + 7200, .caregiver = "B"},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whole.includes(event(c.spec), c.planned), c.expected);
    }

    // A tagged topic admits only events carrying that tag. A span without caregivers admits
    // nothing.
    CustodyEvent tagged = event({.from = start + 3600, .to = start + 7200});
    tagged.bestInterestTags = {BestInterestTag::cooperation};
    ReportSpan topical = whole;
    topical.topic = CustodyTopic::tagged(BestInterestTag::cooperation);
    EXPECT_TRUE(topical.includes(tagged, false));
    topical.topic = CustodyTopic::tagged(BestInterestTag::interference);
    EXPECT_FALSE(topical.includes(tagged, false));
    EXPECT_FALSE(span({}, {child("X")}).includes(tagged, false));
}

// The interval ends on 1 April exclusive, so the text shows 31 March as the last day, in both long
// and short styles.
TEST_F(ReportSpanTest, IntervalTextEndsOnTheLastDay) {
    const ReportSpan march = span({caregiver("A")}, {child("X")});
    EXPECT_EQ(march.intervalText(ReportSpan::IntervalTextStyle::longStyle),
              "March 1, 2024 - March 31, 2024");
    EXPECT_EQ(march.intervalText(ReportSpan::IntervalTextStyle::shortStyle), "3/1/24 - 3/31/24");
}

// Judging by these cases, a person counts as inside when a caregiver has the same identifier, even
// a child record. With no caregivers at all, everyone is outside.
TEST_F(ReportSpanTest, PersonsOutsideTheCaregivers) {
    CustodyPerson both = child("A");
    const ReportSpan whole = span({caregiver("A")}, {both, child("X")});
    EXPECT_FALSE(whole.isOutsideCaregivers(both));
    EXPECT_TRUE(whole.isOutsideCaregivers(child("X")));
    EXPECT_TRUE(span({}, {}).isOutsideCaregivers(both));
}

}  // namespace
