#include "core/CustodyEventFixture.h"

#include "support/LogCapture.h"

namespace {

using namespace eventfixture;
using foundation::ScopedEnvironment;
using Unit = CustodyRecurrenceRule::RuleUnit;
using LocationType = CustodyLocation::LocationType;

class CustodyEventOccurrencesTest : public ::testing::Test {
protected:
    ScopedEnvironment environment;

    // A planned care series from 18:00 to 20:00 on Friday 6 March 2026 with
    // everything an occurrence must or must not take over.
    static CustodyEvent series(Unit unit, Date until) {
        CustodyEvent event = validEvent(CustodyEventType::care, CustodyEventStatus::planned);
        event.identifier = "SERIES-A";
        event.plannedDateFrom = event.dateFrom = berlin(2026, 3, 6, 18);
        event.plannedDateTo = event.dateTo = berlin(2026, 3, 6, 20);
        event.recurrenceRule.unit = unit;
        event.recurrenceRule.step = 1;
        event.recurrenceRule.repeatUntilDate = until;
        event.notes = "series notes";
        event.defaultNotes = "bring the bag";
        event.alertRules = {AlertRule::daysBefore1};
        event.defaultAlertRules = {AlertRule::hoursBefore1};
        event.plannedAmount = decimal("3");
        event.category = "weekend";
        event.starred = true;
        event.bestInterestTags = {BestInterestTag::relationship};
        event.plannedLocationFrom =
            place(LocationType::userSpecified, "School", 52, 13, berlin(2026, 3, 1));
        event.locationFrom =
            place(LocationType::deviceLocation, "Here", 52, 13, berlin(2026, 3, 6, 18));
        event.urlString = "https://example.com";
        event.blobContainer->items.push_back(
            BlobItem{"I1", "data", "public.data", BlobItem::Purpose::document, "t"});
        return event;
    }

    static std::vector<CustodyEvent> occurrences(const CustodyEvent& recurring) {
        std::vector<CustodyEvent> result;
        for (const Date date :
             recurring.recurrenceRule.repetitionDates(recurring.plannedDateFrom)) {
            const std::optional<QString> spot = recurring.recurrenceRule.spot(date);
            EXPECT_TRUE(spot);
            auto occurrence = CustodyEvent::initWithRecurringEvent(recurring, date, *spot);
            EXPECT_TRUE(occurrence);
            result.push_back(*occurrence);
        }
        return result;
    }
};

TEST_F(CustodyEventOccurrencesTest, WeeklyAndMonthlyOccurrencesAreNamedBySeriesAndSpot) {
    struct Case {
        Unit unit;
        Date until;
        std::vector<Date> starts;
    };
    const Case cases[] = {
        {Unit::weeks,
         berlin(2026, 3, 28),
         {berlin(2026, 3, 13, 18), berlin(2026, 3, 20, 18), berlin(2026, 3, 27, 18)}},
        {Unit::months, berlin(2026, 6, 1), {berlin(2026, 4, 6, 18), berlin(2026, 5, 6, 18)}},
    };
    for (const Case& c : cases) {
        const CustodyEvent recurring = series(c.unit, c.until);
        ASSERT_TRUE(recurring.isValid());
        const std::vector<CustodyEvent> made = occurrences(recurring);
        ASSERT_EQ(made.size(), c.starts.size());
        for (size_t i = 0; i < made.size(); ++i) {
            const CustodyEvent& occurrence = made[i];
            SCOPED_TRACE(occurrence.identifier.toStdString());
            const QString spot = *recurring.recurrenceRule.spot(c.starts[i]);
            EXPECT_EQ(spot.size(), 10);
            EXPECT_EQ(occurrence.identifier, "SERIES-A" + spot);
            EXPECT_EQ(occurrence.recurrenceIdentifier, "SERIES-A");
            EXPECT_EQ(occurrence.recurrenceSpot, spot);
            EXPECT_EQ(occurrence.status, CustodyEventStatus::virtualSpot);
            EXPECT_EQ(occurrence.plannedDateFrom, c.starts[i]);
            EXPECT_EQ(occurrence.dateFrom, c.starts[i]);
            EXPECT_EQ(occurrence.plannedDateTo, c.starts[i] + 7200.0);
            EXPECT_EQ(occurrence.dateTo, occurrence.plannedDateTo);
            EXPECT_EQ(occurrence.recurrenceRule.unit, Unit::none);
            EXPECT_TRUE(occurrence.isValid());
        }
    }
}

TEST_F(CustodyEventOccurrencesTest, OccurrenceTakesTheDefaultsButNoLinkPlacesOrAttachments) {
    CustodyEvent recurring = series(Unit::weeks, berlin(2026, 4, 1));
    recurring.amount = decimal("9");
    recurring.sharingUserName = "Alex";
    recurring.accessLevel = RecordAccessLevel::sharedReadOnly;
    const auto occurrence =
        CustodyEvent::initWithRecurringEvent(recurring, berlin(2026, 3, 13, 18), "1773356400");
    ASSERT_TRUE(occurrence);

    EXPECT_EQ(occurrence->sharingUserName, "Alex");
    EXPECT_EQ(occurrence->accessLevel, RecordAccessLevel::sharedReadOnly);
    EXPECT_EQ(occurrence->title, recurring.title);
    EXPECT_EQ(occurrence->notes, "bring the bag");
    EXPECT_TRUE(occurrence->defaultNotes.isEmpty());
    EXPECT_EQ(occurrence->alertRules, std::vector<AlertRule>{AlertRule::hoursBefore1});
    EXPECT_TRUE(occurrence->defaultAlertRules.empty());
    EXPECT_EQ(occurrence->amount, decimal("3"));
    EXPECT_EQ(occurrence->plannedAmount, decimal("3"));
    EXPECT_EQ(occurrence->beneficiaries, recurring.beneficiaries);
    EXPECT_EQ(occurrence->category, "weekend");
    EXPECT_FALSE(occurrence->starred);
    EXPECT_EQ(occurrence->bestInterestTags, recurring.bestInterestTags);
    EXPECT_EQ(occurrence->plannedLocationFrom, recurring.plannedLocationFrom);
    EXPECT_EQ(occurrence->locationFrom.type, LocationType::unknown);
    EXPECT_TRUE(occurrence->urlString.isEmpty());
    EXPECT_EQ(occurrence->deviationReason, CustodyDeviationReason::none);
    ASSERT_TRUE(occurrence->blobContainer);
    EXPECT_EQ(occurrence->blobContainer->parentIdentifier, occurrence->identifier);
    EXPECT_TRUE(occurrence->blobContainer->items.empty());
}

TEST_F(CustodyEventOccurrencesTest, OccurrenceKeepsTheSeriesLengthAcrossMidnight) {
    // Ten hours from 18:00.
    CustodyEvent recurring = series(Unit::weeks, berlin(2026, 4, 1));
    recurring.plannedDateTo = recurring.dateTo = berlin(2026, 3, 7, 4);
    const auto occurrence =
        CustodyEvent::initWithRecurringEvent(recurring, berlin(2026, 3, 20, 18), "1773529200");
    ASSERT_TRUE(occurrence);
    EXPECT_EQ(occurrence->plannedDateFrom, berlin(2026, 3, 20, 18));
    EXPECT_EQ(occurrence->plannedDateTo, berlin(2026, 3, 21, 4));
}

TEST_F(CustodyEventOccurrencesTest, EmptySpotMakesNoOccurrence) {
    LogCapture log;
    EXPECT_FALSE(CustodyEvent::initWithRecurringEvent(series(Unit::weeks, berlin(2026, 4, 1)),
                                                      berlin(2026, 3, 13, 18), ""));
    EXPECT_EQ(log.text(), "Error in CustodyEvent.init(withRecurringEvent:...): Empty spot\n");
}

TEST_F(CustodyEventOccurrencesTest, DuplicatingAnOccurrenceLeavesTheSeries) {
    const CustodyEvent recurring = series(Unit::weeks, berlin(2026, 4, 1));
    const CustodyEvent occurrence = occurrences(recurring).front();
    const CustodyEvent copy = CustodyEvent::initDuplicating(occurrence);
    EXPECT_EQ(copy.status, CustodyEventStatus::planned);
    EXPECT_TRUE(copy.recurrenceIdentifier.isEmpty());
    EXPECT_TRUE(copy.recurrenceSpot.isEmpty());
    EXPECT_FALSE(copy.identifier.startsWith("SERIES-A"));
    EXPECT_EQ(copy.plannedDateFrom, occurrence.plannedDateFrom);
    EXPECT_TRUE(copy.isValid());
}

}  // namespace
