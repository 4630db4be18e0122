#include "app/maincalendar/NewCustodyEventTimes.h"

#include "core/BerlinTime.h"
#include "core/CustodyPersonFixture.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

using berlintime::berlin;
using foundation::Date;
using Status = CustodyEventStatus;
using Type = CustodyEventType;

namespace {

CustodyEvent event(Type type, Date from, Date to) {
    CustodyEvent event = CustodyEvent::initNew(type, CustodyEvent::newIdentifier());
    event.dateFrom = event.plannedDateFrom = from;
    event.dateTo = event.plannedDateTo = to;
    return event;
}

}  // namespace

// The pinned now is Sunday 13 December 2026, 12:00 in Berlin.
TEST(NewCustodyEventTimesTest, StartsSnapToTheDaysEventsAndCareRunsToTheNextChange) {
    foundation::ScopedEnvironment environment;
    const Date now = foundation::now();
    const std::vector<CustodyEvent> page{
        event(Type::care, berlin(2026, 12, 19, 20), berlin(2026, 12, 20, 10, 30)),
        event(Type::care, berlin(2026, 12, 20, 18), berlin(2026, 12, 21, 18)),
        event(Type::expense, berlin(2026, 12, 22, 9), berlin(2026, 12, 22, 9)),
        event(Type::expense, berlin(2026, 12, 22, 13), berlin(2026, 12, 22, 13)),
        event(Type::care, berlin(2026, 12, 23, 10), berlin(2026, 12, 23, 14)),
        event(Type::care, berlin(2026, 12, 23, 16), berlin(2026, 12, 23, 18)),
        // Ends before it starts.
        event(Type::memo, berlin(2026, 12, 24, 12), berlin(2026, 12, 24, 8)),
    };
    struct Case {
        const char* name;
        Type type;
        std::optional<Date> pointed;
        Date now;
        Date start;
        Date end;
        Status status;
    };
    const Case cases[] = {
        {"care snaps to the nearer end and runs to the next start", Type::care,
         berlin(2026, 12, 20, 10, 7), now, berlin(2026, 12, 20, 10, 30), berlin(2026, 12, 20, 18),
         Status::planned},
        {"care without a change within seven days runs 27 hours", Type::care,
         berlin(2026, 12, 1, 10, 7), now, berlin(2026, 12, 1, 10, 5), berlin(2026, 12, 2, 13, 5),
         Status::unscheduled},
        {"a call from the toolbar is rounded and unscheduled", Type::call, std::nullopt,
         berlin(2026, 12, 13, 14, 3), berlin(2026, 12, 13, 14), berlin(2026, 12, 13, 14, 10),
         Status::unscheduled},
        {"a call of another day keeps its pointed time", Type::call, berlin(2026, 12, 20, 9, 59),
         now, berlin(2026, 12, 20, 9, 55), berlin(2026, 12, 20, 10, 5), Status::planned},
        {"an expense snaps to the nearest and has no length", Type::expense,
         berlin(2026, 12, 22, 11, 31), now, berlin(2026, 12, 22, 13), berlin(2026, 12, 22, 13),
         Status::planned},
        {"equally near: the start comes first", Type::care, berlin(2026, 12, 23, 15), now,
         berlin(2026, 12, 23, 16), berlin(2026, 12, 23, 18), Status::planned},
        {"an inverted event still snaps", Type::memo, berlin(2026, 12, 24, 9), now,
         berlin(2026, 12, 24, 8), berlin(2026, 12, 24, 8), Status::planned},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const NewCustodyEventTimes times = NewCustodyEventTimes::make(
            row.type, row.pointed, page, row.now, foundation::Environment::calendar());
        EXPECT_EQ(times, (NewCustodyEventTimes{row.start, row.end, row.status}));
    }
}

TEST(NewCustodyEventTimesTest, NewEventTakesTheShownPersonsAndIsMadeConsistent) {
    foundation::ScopedEnvironment environment;
    using personfixture::stored;
    const std::vector<CustodyPerson> persons{
        stored("MOM", "Mom", "Mom", {"MOM"}, RecordAccessLevel::owned,
               CustodyPersonType::caregiver),
        stored("DAD", "Dad", "Dad", {"DAD"}, RecordAccessLevel::owned,
               CustodyPersonType::caregiver),
        stored("ANNA", "Anna", "Anna", {"ANNA"}),
    };
    MainSourceListSettings settings;
    settings.deselectedCustodyPersonIdentifiers = QStringList{"MOM"};

    const CustodyEvent care =
        makeNewCustodyEvent(Type::care, berlin(2026, 12, 20, 10, 7), {}, persons, settings, {});
    EXPECT_EQ(care.caregiver, "DAD");
    EXPECT_EQ(care.beneficiaries, QStringList{"ANNA"});
    EXPECT_FALSE(care.managedObjectID);
    EXPECT_EQ(care.identifier, care.identifier.toUpper());
    EXPECT_EQ(care.status, Status::planned);
    EXPECT_EQ(care.plannedDateFrom, berlin(2026, 12, 20, 10, 5));
    EXPECT_EQ(care.dateTo, berlin(2026, 12, 21, 13, 5));

    const CustodyEvent memo = makeNewCustodyEvent(Type::memo, std::nullopt, {}, persons, {}, {});
    EXPECT_EQ(memo.status, Status::unscheduled);
    EXPECT_EQ(memo.dateFrom, berlin(2026, 12, 13, 12));
    EXPECT_EQ(memo.dateTo, memo.dateFrom);
    EXPECT_EQ(memo.caregiver, "MOM");
}
