/*
 * Checks the event queries offered by EventManagedObject: predicates built from a scope, an
 * optional date interval, persons and a type, plus the person count, the proposal lists and the
 * series lookup. The fixture adds events with planned and actual date pairs counted in hours from
 * a fixed day. It compares the sorted identifiers a predicate fetches, and checks each time that
 * counting with the same predicate gives the same number. For the index tests it opens the saved
 * store file read-only, rebuilds the predicate's SQL, and reads SQLite's EXPLAIN QUERY PLAN
 * details. Some tests query unsaved changes, or changes saved by a background context, to show
 * that the results include them.
 */
#include "StoreFixture.h"
#include "support/LogCapture.h"

#include "core/CustodyEvent.h"
#include "database/CloudSyncableManagedObject.h"
#include "database/EventManagedObject.h"
#include "database/EventScope.h"

#include "platform/foundation/DateInterval.h"
#include "platform/objectstore/SqliteDatabase.h"

#include <algorithm>

using foundation::Date;
using foundation::DateInterval;
using foundation::Decimal;

namespace {

// A stored person with counterpart identifiers, or (without them) a person
// that is named by its own identifier.
CustodyPerson person(const QString& identifier, std::optional<QStringList> counterparts = {}) {
    // counterpartIdentifiers stays absent unless a list is given. An empty list is a different
    // case: the tests below expect it to match nothing.
    CustodyPerson person;
    person.identifier = identifier;
    person.counterpartIdentifiers = std::move(counterparts);
    return person;
}

constexpr double hour = 3600.0;
const Date day0(800000000.0);  // an arbitrary day's midnight (UTC)

// Hours relative to day0, which may be negative or fractional. For example, at(-24) is the day
// before and at(9.99) falls just before 10 o'clock.
Date at(double hours) {
    return day0 + hours * hour;
}

class EventQueriesTest : public StoreFixture {
protected:
    // An event with both pairs of dates; the actual ones default to the plan.
    std::shared_ptr<EventManagedObject> addEvent(const QString& identifier, const QString& status,
                                                 double plannedFrom, double plannedTo,
                                                 std::optional<double> from = {},
                                                 std::optional<double> to = {}) {
        // Status goes through insertEvent. The actual dates copy the plan unless given, so
        // addEvent("x", "ACT", 8, 10) has both pairs at 8 to 10.
        auto event = insertEvent(identifier, status);
        event->setRawPlannedDateFrom(at(plannedFrom));
        event->setRawPlannedDateTo(at(plannedTo));
        event->setRawDateFrom(at(from.value_or(plannedFrom)));
        event->setRawDateTo(at(to.value_or(plannedTo)));
        return event;
    }

    // Builds the predicate from the optional filters, fetches the matching events, and returns
    // their identifiers sorted, with an absent identifier as "". It also checks that countObjects
    // with the same predicate agrees, so every query here tests the count path too.
    QStringList identifiers(EventScope scope, std::optional<DateInterval> interval = {},
                            std::optional<CustodyPerson> caregiver = {},
                            std::optional<CustodyPerson> beneficiary = {},
                            std::optional<CustodyEventType> type = {}) {
        const auto predicate = EventManagedObject::custodyEventsPredicate(
            scope, interval, caregiver, beneficiary, type);
        QStringList result;
        for (const auto& event : EventManagedObject::fetchObjects(predicate, *context)) {
            result << event->rawEventIdentifier().value_or(QString());
        }
        result.sort();
        // EXPECT rather than ASSERT, so the list is still returned and compared when only the
        // count differs.
        EXPECT_EQ(EventManagedObject::countObjects(predicate, *context), result.size());
        return result;
    }

    // A failing ASSERT here returns from this helper only, and the calling test goes on.
    void saveStore() { ASSERT_TRUE(context->save()); }

    // How SQLite answers a fetch of the entity's rows with the predicate (the
    // details of every step of its plan), read from the saved store; an
    // error names itself.
    QString queryPlan(const QString& entityName, const objectstore::Predicate& predicate,
                      const QString& tail = QString()) {
        auto database =
            objectstore::SqliteDatabase::openReadOnly(folder.filePath("store.sqlite"), 1000);
        const auto* entity = StoreModel::shared()->entity(entityName);
        if (!database.ok() || !entity) {
            return QStringLiteral("error: no store or no entity ") + entityName;
        }
        // appendSql appends the predicate's WHERE condition for the entity and collects the bound
        // values, in the order their parameters appear.
        QString sql =
            QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM \"") + entityName + "\" WHERE ";
        std::vector<objectstore::Value> bindings;
        predicate.appendSql(*entity, sql, bindings);
        auto plan = database.value()->prepare(sql + tail);
        if (!plan.ok()) {
            return QStringLiteral("error: ") + plan.error();
        }
        for (size_t index = 0; index < bindings.size(); ++index) {
            // SQLite numbers parameters from 1, hence index + 1.
            if (!(*plan)->bind(static_cast<int>(index) + 1, bindings[index]).ok()) {
                return QStringLiteral("error: binding ") + QString::number(index);
            }
        }
        QString details;
        // Column 3 of each EXPLAIN QUERY PLAN row is its detail text. The rows are joined without
        // a separator, which is enough for the substring checks that follow.
        while ((*plan)->step() == objectstore::SqliteStatement::Step::row) {
            details +=
                (*plan)->value(3, objectstore::AttributeType::text).text().value_or(QString());
        }
        (*plan)->reset();
        return details;
    }
};

}  // namespace

// Every code from 0 to 4 converts to a scope and back to the same code. The neighbours 5 and -1
// give no scope.
TEST(EventScopeTest, CodesRunFromZeroToFour) {
    for (int code = 0; code <= 4; ++code) {
        const auto scope = eventScopeFromCode(code);
        ASSERT_TRUE(scope.has_value());
        EXPECT_EQ(codeOf(*scope), code);
    }
    EXPECT_FALSE(eventScopeFromCode(5).has_value());
    EXPECT_FALSE(eventScopeFromCode(-1).has_value());
}

// The interval runs from 10 to 12. "before" ends exactly at 10 and is included; "after" starts
// exactly at 12 and is left out. "earlier" ends at 9.99 and is also left out, while "inside" (11
// to 13) overlaps.
TEST_F(EventQueriesTest, AnIntervalTakesEventsThatEndAtItsStartButNotThoseStartingAtItsEnd) {
    addEvent("before", "ACT", 8, 10);
    addEvent("inside", "ACT", 11, 13);
    addEvent("after", "ACT", 12, 14);
    addEvent("earlier", "ACT", 6, 9.99);
    saveStore();
    EXPECT_EQ(identifiers(EventScope::all, DateInterval(at(10), at(12))),
              QStringList({"before", "inside"}));
}

// A period query searches the end dates from the period's start and tests
// the start dates in the same index, so that only the matching events' rows
// are read from the table (with a one-column index, a month early in a long
// journal read most of the table). The series query (asked at every save)
// searches the rules' index instead of reading every event.
TEST_F(EventQueriesTest, PeriodAndSeriesQueriesSearchAnIndex) {
    // One saved event gives the index tests a store file with its tables and indexes to plan
    // against.
    addEvent("one", "PLA", 8, 10);
    saveStore();
    struct Case {
        EventScope scope;
        const char* index;
        bool period = true;
    };
    // Each scope is paired with the index its plan must name. The recurring scope is asked without
    // a period; the others get a 42-day interval. all and actual match the actual dates, while
    // planned and scheduled match the planned dates.
    for (const Case& test :
         {Case{EventScope::recurring, "Event_rawRecurrenceRule_index", false},
          Case{EventScope::all, "Event_rawDateTo_rawDateFrom_index"},
          Case{EventScope::actual, "Event_rawDateTo_rawDateFrom_index"},
          Case{EventScope::planned, "Event_rawPlannedDateTo_rawPlannedDateFrom_index"},
          Case{EventScope::scheduled, "Event_rawPlannedDateTo_rawPlannedDateFrom_index"}}) {
        SCOPED_TRACE(test.index);
        const objectstore::Predicate predicate =
            EventManagedObject::custodyEventsPredicateForIdentifiers(
                test.scope,
                test.period ? std::optional(DateInterval(at(0), at(24 * 42))) : std::nullopt,
                std::nullopt, std::nullopt, std::nullopt);
        const QString details = queryPlan(QStringLiteral("Event"), predicate);
        EXPECT_TRUE(details.contains(QLatin1String(test.index))) << details.toStdString();
    }
}

TEST_F(EventQueriesTest, TheObjectsWaitingForUploadAreFoundThroughAnIndex) {
    // The upload reads them a batch at a time: a scan would pass over every
    // row uploaded before, for every batch.
    addEvent("one", "PLA", 8, 10);
    saveStore();
    // Both syncable entities are checked against their own rawUploadNeed index.
    for (const QString entityName : {QStringLiteral("Event"), QStringLiteral("Person")}) {
        SCOPED_TRACE(entityName.toStdString());
        const objectstore::Predicate predicate =
            objectstore::Key(CloudSyncableManagedObject::uploadNeedKey())
                .in(uploadableRecordNeedValues());
        // The LIMIT clause is appended so that the plan matches a batched read.
        const QString details = queryPlan(entityName, predicate, QStringLiteral(" LIMIT 51"));
        EXPECT_TRUE(details.contains(entityName + "_rawUploadNeed_index")) << details.toStdString();
    }
}

// A month's query (six weeks from hour 0) finds the events that began long
// before and reach into it, in each pair of dates, also after one was moved
// to begin earlier still and after a longer one was saved by another context.
TEST_F(EventQueriesTest, PeriodsFindEventsThatBeganLongBefore) {
    // The month runs from hour 0 to day 42. In "long planned" only the planned pair (day -400 to
    // hour 5) reaches into it; in "long actual" only the actual pair (day -300 to hour 1) does.
    // "ended before" ends an hour before the month, and "later" begins on day 50.
    const DateInterval month(at(0), at(24 * 42));
    addEvent("inside", "PLA", 30, 31);
    addEvent("long planned", "PLA", -24 * 400, 5, 24 * 60, 24 * 60 + 1);
    addEvent("long actual", "ACT", 24 * 70, 24 * 70 + 1, -24 * 300, 1);
    addEvent("ended before", "ACT", -24 * 400, -1);
    addEvent("later", "PLA", 24 * 50, 24 * 50 + 1);
    saveStore();
    EXPECT_EQ(identifiers(EventScope::all, month), QStringList({"inside", "long actual"}));
    EXPECT_EQ(identifiers(EventScope::planned, month), QStringList({"inside", "long planned"}));

    // Moved to begin two years earlier, into the month from then.
    auto later = EventManagedObject::fetchObjectWithIdentifier("later", *context);
    ASSERT_NE(later, nullptr);
    later->setRawPlannedDateFrom(at(-24 * 730));
    later->setRawPlannedDateTo(at(2));
    later->setRawDateFrom(at(-24 * 730));
    later->setRawDateTo(at(2));
    EXPECT_EQ(identifiers(EventScope::planned, month),
              QStringList({"inside", "later", "long planned"}));
    saveStore();
    EXPECT_EQ(identifiers(EventScope::all, month), QStringList({"inside", "later", "long actual"}));

    auto background = container->newBackgroundContext();
    background->performAndWait([&] {
        // Saved from another context, spanning from ten years before the month to day 41. The main
        // context's queries then find it in both pairs of dates.
        auto event =
            std::dynamic_pointer_cast<EventManagedObject>(background->insertNewObject("Event"));
        event->setRawEventIdentifier(QStringLiteral("from the background"));
        event->setRawStatus(QStringLiteral("ACT"));
        event->setRawAccessLevel(QStringLiteral("owned"));
        event->setRawPlannedDateFrom(at(-24 * 3650));
        event->setRawDateFrom(at(-24 * 3650));
        event->setRawPlannedDateTo(at(24 * 41));
        event->setRawDateTo(at(24 * 41));
        ASSERT_TRUE(background->save());
    });
    EXPECT_EQ(identifiers(EventScope::all, month),
              QStringList({"from the background", "inside", "later", "long actual"}));
    EXPECT_EQ(identifiers(EventScope::scheduled, month),
              QStringList({"from the background", "inside", "later", "long planned"}));
}

// The event with the empty status gets the identifier "DEL". Across the cases, all lists every
// status except RES and the empty one; scheduled also leaves out UNS; planned lists only PLA and
// VIS; actual lists ACT, CAN and UNS. With an interval, each scope matches only its own pair of
// dates.
TEST_F(EventQueriesTest, ScopesSelectTheirStatusesAndTheirPairOfDates) {
    // Planned 10-11, actual 20-21 for every status, so the pair of dates an
    // interval is matched against shows in the result.
    const QStringList statuses = {"PLA", "CAN", "ACT", "UNS", "VIS", "RES", ""};
    for (const QString& status : statuses) {
        addEvent(status.isEmpty() ? QStringLiteral("DEL") : status, status, 10, 11, 20, 21);
    }
    saveStore();
    const DateInterval plannedTime(at(10), at(11));
    const DateInterval actualTime(at(20), at(21));
    struct Case {
        EventScope scope;
        QStringList all;  // without an interval
        bool plannedDates;
    };
    const Case cases[] = {
        {EventScope::all, {"ACT", "CAN", "PLA", "UNS", "VIS"}, false},
        {EventScope::scheduled, {"ACT", "CAN", "PLA", "VIS"}, true},
        {EventScope::planned, {"PLA", "VIS"}, true},
        {EventScope::actual, {"ACT", "CAN", "UNS"}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(codeOf(row.scope));
        EXPECT_EQ(identifiers(row.scope), row.all);
        EXPECT_EQ(identifiers(row.scope, plannedTime), row.plannedDates ? row.all : QStringList());
        EXPECT_EQ(identifiers(row.scope, actualTime), row.plannedDates ? QStringList() : row.all);
    }
}

// Only owned and sharedReadOnly events are listed. An absent level and "OWNED" are left out,
// because the comparison is exact text.
TEST_F(EventQueriesTest, OnlyReadableAccessLevelsAreListed) {
    addEvent("owned", "ACT", 1, 2);
    insertEvent("shared", "ACT", QStringLiteral("sharedReadOnly"));
    insertEvent("identifierOnly", "ACT", QStringLiteral("sharedIdentifierOnly"));
    insertEvent("noLevel", "ACT", std::nullopt);
    insertEvent("capitals", "ACT", QStringLiteral("OWNED"));
    saveStore();
    EXPECT_EQ(identifiers(EventScope::all), QStringList({"owned", "shared"}));
    // The lookup by identifier still finds what the scopes hide.
    EXPECT_NE(EventManagedObject::fetchObjectWithIdentifier("identifierOnly", *context), nullptr);
}

// A series needs a non-empty recurrence rule and a status other than RES or the empty deletion
// marker.
TEST_F(EventQueriesTest, RecurringScopeListsRepeatingSeriesThatAreNotRemoved) {
    const QString weekly = QStringLiteral("unit=WEK&step=1");
    addEvent("series", "PLA", 1, 2)->setRawRecurrenceRule(weekly);
    addEvent("single", "PLA", 1, 2)->setRawRecurrenceRule(QString());
    addEvent("removed", "RES", 1, 2)->setRawRecurrenceRule(weekly);
    addEvent("deleted", "", 1, 2)->setRawRecurrenceRule(weekly);
    saveStore();
    EXPECT_EQ(identifiers(EventScope::recurring), QStringList({"series"}));
    // Unsaved objects answer the same in memory.
    addEvent("unsaved series", "PLA", 1, 2)->setRawRecurrenceRule(weekly);
    addEvent("unsaved single", "PLA", 1, 2)->setRawRecurrenceRule(QString());
    EXPECT_EQ(identifiers(EventScope::recurring), QStringList({"series", "unsaved series"}));
}

// With counterparts, a caregiver matches any of them; with none given, it matches its own
// identifier. An empty list or an empty identifier matches nothing. A beneficiary matches a piece
// of the encoded list, so "C1" finds "C1 C2". Filters combine, so P2 with C1 finds nothing. "c"
// never had a type set and is found as care.
TEST_F(EventQueriesTest, PersonsAndTypesNarrowTheQuery) {
    auto a = addEvent("a", "ACT", 1, 2);
    a->setRawCaregiver("P1");
    a->setBeneficiaries({"C2", "C1"});
    a->setRawType("expense");
    auto b = addEvent("b", "ACT", 1, 2);
    b->setRawCaregiver("P2");
    b->setBeneficiaries({"C3"});
    addEvent("c", "ACT", 1, 2);  // no persons at all
    saveStore();

    struct Case {
        const char* name;
        std::optional<CustodyPerson> caregiver;
        std::optional<CustodyPerson> beneficiary;
        std::optional<CustodyEventType> type;
        QStringList expected;
    };
    const Case cases[] = {
        {"caregiver counterparts", person("P0", QStringList{"P0", "P2"}), {}, {}, {"b"}},
        {"caregiver by its own identifier", person("P1"), {}, {}, {"a"}},
        {"empty counterpart list", person("P1", QStringList{}), {}, {}, {}},
        {"empty caregiver identifier", person(""), {}, {}, {}},
        {"beneficiary", {}, person("C1"), {}, {"a"}},
        {"beneficiary counterparts", {}, person("C1", QStringList{"C1", "C3"}), {}, {"a", "b"}},
        {"empty beneficiary list", {}, person("C1", QStringList{}), {}, {}},
        {"empty beneficiary identifier", {}, person(""), {}, {}},
        {"caregiver and beneficiary", person("P2"), person("C1"), {}, {}},
        {"type", {}, {}, CustodyEventType::expense, {"a"}},
        {"type care", {}, {}, CustodyEventType::care, {"b", "c"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(identifiers(EventScope::all, {}, row.caregiver, row.beneficiary, row.type),
                  row.expected);
    }
}

// This count ignores status and access level: P1 or P2 match marker, virtual, hidden and shared,
// making 4, while unrelated (P3) is left out. With the flag true and sharingUserName "other", only
// shared counts. Unlike the predicate queries, absent counterparts give 0 and a log line instead
// of falling back to the person's own identifier.
TEST_F(EventQueriesTest, PersonCountTakesEveryStatusAndAccessLevel) {
    insertEvent("marker", "")->setRawCaregiver("P1");
    insertEvent("virtual", "VIS")->setBeneficiaries({"P2"});
    insertEvent("hidden", "ACT", QStringLiteral("sharedIdentifierOnly"))->setRawCaregiver("P2");
    auto shared = insertEvent("shared", "ACT", QStringLiteral("sharedReadOnly"));
    shared->setRawCaregiver("P1");
    shared->setRawSharingUserName("other");
    insertEvent("unrelated", "ACT")->setRawCaregiver("P3");
    saveStore();

    CustodyPerson both = person("P1", QStringList{"P1", "P2"});
    EXPECT_EQ(EventManagedObject::custodyEventsCount(both, false, *context), 4);
    both.sharingUserName = "other";
    EXPECT_EQ(EventManagedObject::custodyEventsCount(both, true, *context), 1);
    EXPECT_EQ(EventManagedObject::custodyEventsCount(person("P1", QStringList{}), false, *context),
              0);

    LogCapture log;
    EXPECT_EQ(EventManagedObject::custodyEventsCount(person("P1"), false, *context), 0);
    EXPECT_TRUE(log.contains("EventManagedObject.custodyEventsCount: No counterpartIdentifiers"));
}

// Titles and amounts come only from owned or sharedReadOnly events of the asked type whose status
// is neither VIS nor RES, so e4 to e7 are all left out. Both planned and actual amounts are
// collected without repeats and compared in order: e1 to e3 give 0, 10, 12.5 and 40. Limited to
// "School", they give 10 and 12.5.
TEST_F(EventQueriesTest, ProposalsComeOnceEachFromReadableEventsOfTheType) {
    struct Row {
        const char* identifier;
        const char* status;
        const char* type;
        const char* title;
        Decimal planned;
        Decimal actual;
        double modified;
        const char* access;
    };
    const Row rows[] = {
        {"e1", "ACT", "expense", "School", Decimal(10), Decimal(125, -1), 3, "owned"},
        {"e2", "PLA", "expense", "School", Decimal(10), Decimal(10), 5, "owned"},
        {"e3", "ACT", "expense", "Doctor", Decimal(0), Decimal(40), 4, "sharedReadOnly"},
        {"e4", "VIS", "expense", "Virtual", Decimal(99), Decimal(99), 9, "owned"},
        {"e5", "RES", "expense", "Removed", Decimal(98), Decimal(98), 9, "owned"},
        {"e6", "ACT", "expense", "Hidden", Decimal(97), Decimal(97), 9, "sharedIdentifierOnly"},
        {"e7", "ACT", "call", "Phone", Decimal(96), Decimal(96), 9, "owned"},
    };
    for (const Row& row : rows) {
        auto event = insertEvent(row.identifier, row.status, QString::fromLatin1(row.access));
        event->setRawType(row.type);
        event->setRawTitle(row.title);
        event->setRawPlannedAmount(row.planned);
        event->setRawAmount(row.actual);
        event->setRawLastModificationDate(at(row.modified));
    }
    saveStore();

    EXPECT_EQ(EventManagedObject::distinctTitles(CustodyEventType::expense, *context),
              QStringList({"School", "Doctor"}));
    EXPECT_EQ(EventManagedObject::distinctAmounts(CustodyEventType::expense, {}, *context),
              (std::vector<Decimal>{Decimal(0), Decimal(10), Decimal(125, -1), Decimal(40)}));
    EXPECT_EQ(EventManagedObject::distinctAmounts(CustodyEventType::expense, "School", *context),
              (std::vector<Decimal>{Decimal(10), Decimal(125, -1)}));
    EXPECT_TRUE(EventManagedObject::distinctTitles(CustodyEventType::memo, *context).isEmpty());
}

// The unsaved insert and the unsaved change to RES both count, so the saved event is hidden and
// only "unsaved" is listed.
TEST_F(EventQueriesTest, UnsavedChangesShowInQueries) {
    addEvent("saved", "ACT", 1, 2);
    saveStore();
    addEvent("unsaved", "ACT", 1, 2);
    EventManagedObject::fetchObjectWithIdentifier("saved", *context)->setRawStatus("RES");
    EXPECT_EQ(identifiers(EventScope::all), QStringList({"unsaved"}));
}

// Occurrences are the events whose recurrence identifier names the series, whatever their status
// or access level; the series event "S" itself is not among them. An empty series identifier finds
// nothing, even though "S" and "single" store an empty recurrence identifier.
TEST_F(EventQueriesTest, SeriesQueryListsEveryOccurrenceOfTheSeriesOnly) {
    struct Row {
        const char* identifier;
        const char* status;
        const char* access;
        const char* series;
    };
    const Row rows[] = {
        {"S", "PLA", "owned", ""},
        {"single", "ACT", "owned", ""},
        {"S100", "VIS", "owned", "S"},
        {"S200", "PLA", "owned", "S"},
        {"S300", "RES", "owned", "S"},
        {"S400", "", "owned", "S"},
        {"S500", "ACT", "sharedIdentifierOnly", "S"},
        {"T100", "VIS", "owned", "T"},
    };
    for (const Row& row : rows) {
        insertEvent(row.identifier, row.status, QString::fromLatin1(row.access))
            ->setRawRecurrenceIdentifier(QString::fromLatin1(row.series));
    }
    saveStore();

    struct Case {
        const char* series;
        QStringList expected;
    };
    const Case cases[] = {
        {"S", {"S100", "S200", "S300", "S400", "S500"}},
        {"T", {"T100"}},
        {"X", {}},
        {"", {}},  // an event without identifier has no occurrences
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.series);
        QStringList found;
        for (const CustodyEvent& event : EventManagedObject::custodyEventsWithRecurrenceIdentifier(
                 QString::fromLatin1(row.series), *context)) {
            found << event.identifier;
        }
        found.sort();
        EXPECT_EQ(found, row.expected);
    }
}
