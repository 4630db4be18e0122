/*
 * Runs the export rule against a store of custody events and a device calendar kept as a folder of
 * .ics files, then reads the folder back through a fresh EventStore. The fixture pairs
 * StoreFixture's context with a calendar acc/kids and a rule that selects Dad's care events for
 * Ann during December 2026 in Berlin time. Each export carries a URL whose ceid and csrid query
 * items name the custody event and the rule. Later runs use them to update or remove their own
 * entries and leave everything else alone. The tests cover selection, repeated runs, foreign
 * entries, location, incomplete rules, failures and stable file names.
 */
#include "devicecalendars/CalSyncExportRule.h"

#include "core/BerlinTime.h"
#include "core/CustodyEvent.h"
#include "core/CustodyPersonFixture.h"
#include "database/StoreFixture.h"
#include "platform/devicecalendar/DeviceCalendarFixture.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

using berlintime::berlin;
using devicecalendar::Event;
using devicecalendar::EventStore;
using foundation::DateInterval;
using personfixture::stored;
using Component = CalSyncExportRule::TitleComponent;
using Result = CalSyncExportRule::ExportResult;

namespace {

// Dad and Mum are owned caregivers and Ann and Tom are the children. The nicks are what the export
// titles show.
std::vector<CustodyPerson> persons() {
    return {
        stored("DAD", "Dad", "", {"DAD"}, RecordAccessLevel::owned, CustodyPersonType::caregiver),
        stored("MUM", "Mum", "", {"MUM"}, RecordAccessLevel::owned, CustodyPersonType::caregiver),
        stored("ANN", "Ann", "", {"ANN"}), stored("TOM", "Tom", "", {"TOM"})};
}

// A care event by Dad for Ann, from 10:00 on the given December day to 18:00 the next day, with
// planned dates equal to the actual ones. Its notes and URL reappear in the export's notes.
CustodyEvent custodyEvent(const QString& identifier, int day,
                          CustodyEventStatus status = CustodyEventStatus::actual) {
    CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, identifier);
    event.status = status;
    event.title = "Weekend";
    event.caregiver = "DAD";
    event.beneficiaries = {"ANN"};
    event.dateFrom = event.plannedDateFrom = berlin(2026, 12, day, 10);
    event.dateTo = event.plannedDateTo = berlin(2026, 12, day + 1, 18);
    event.notes = "Bring boots";
    event.urlString = "https://school.example/plan";
    return event;
}

class CalSyncExportTest : public StoreFixture {
public:
    void SetUp() override {
        StoreFixture::SetUp();
        // Calendars is a member rather than a base class, so its SetUp and TearDown are called by
        // hand inside the store fixture's, in reverse order on teardown.
        calendars.SetUp();
        calendars.makeCalendar("acc/kids", "Kids");
        rule.identifier = "RULE-1";
        rule.dateInterval = DateInterval(berlin(2026, 12, 1), berlin(2027, 1, 1));
        rule.calendarIdentifier = "acc/kids";
        rule.caregiver = "DAD";
        rule.beneficiaries = QStringList{"ANN"};
        rule.custodyEventTypes = std::vector<CustodyEventType>{CustodyEventType::care};
        // These four components yield titles of the form Dad: Ann - Weekend (status).
        rule.titleComponents = std::vector<Component>{
            Component::caregiver, Component::beneficiaries, Component::title, Component::status};
    }
    void TearDown() override {
        calendars.TearDown();
        StoreFixture::TearDown();
    }

    void store(const CustodyEvent& event) {
        EventManagedObject::insertEvent(event, *context);
        ASSERT_TRUE(context->save());
    }

    Result runExport() {
        // A new EventStore per run rereads the folder, so each run sees what the previous run and
        // the test wrote.
        EventStore eventStore(calendars.root);
        return rule.exportEvents(eventStore, persons(), *context, true);
    }

    // The device events of the calendar by title.
    std::map<QString, std::shared_ptr<Event>> deviceEvents() {
        EventStore eventStore(calendars.root);
        std::map<QString, std::shared_ptr<Event>> result;
        for (auto& event :
             eventStore.events(berlin(2026, 1, 1), berlin(2028, 1, 1), eventStore.calendars())) {
            // Events sharing a title collapse to one entry in this map, and titles() comes out in
            // QString order.
            result[*event->title] = event;
        }
        return result;
    }

    QStringList titles() {
        QStringList result;
        for (const auto& [title, event] : deviceEvents()) {
            result.append(title);
        }
        return result;
    }

    // How many device events carry the custody event's identifier.
    int exportsOf(const QString& eventIdentifier) {
        EventStore eventStore(calendars.root);
        int count = 0;
        for (auto& event :
             eventStore.events(berlin(2026, 1, 1), berlin(2028, 1, 1), eventStore.calendars())) {
            // Only the ceid item is compared, so entries from any rule count. The bool adds 0 or
            // 1.
            count += event->url && QUrlQuery(*event->url).queryItemValue("ceid") == eventIdentifier;
        }
        return count;
    }

    // A file another machine's export (or another rule) left in the calendar.
    void writeExported(const QString& name, const QString& title, const QString& url) {
        // Writes a one-event file whose UID is the file name, at a fixed slot on 10 December, with
        // the given URL as its link.
        DeviceCalendarFixture::writeFile(
            calendars.root + "/acc/kids/" + name,
            DeviceCalendarFixture::calendarText(
                {"BEGIN:VEVENT", "UID:" + name, "DTSTART:20261210T100000Z",
                 "DTEND:20261210T110000Z", "SUMMARY:" + title, "URL:" + url, "END:VEVENT"}));
    }

    // DeviceCalendarFixture is a gtest test class, so an empty TestBody lets it be held as a
    // member.
    class Calendars : public DeviceCalendarFixture {
        void TestBody() override {}
    } calendars;
    CalSyncExportRule rule;
    foundation::ScopedEnvironment environment;
};

// Of the six stored events only E1 and E2 match. E3 has another caregiver, E4 another child, E5 is
// a memo and E6 lies outside the interval. E2 is planned, but the rule does not exclude planned
// events. The dentist entry has no URL and stays.
TEST_F(CalSyncExportTest, SelectedEventsAreExportedWithTheirFields) {
    store(custodyEvent("E1", 5));
    store(custodyEvent("E2", 12, CustodyEventStatus::planned));
    CustodyEvent otherCaregiver = custodyEvent("E3", 19);
    otherCaregiver.caregiver = "MUM";
    store(otherCaregiver);
    CustodyEvent otherChild = custodyEvent("E4", 20);
    otherChild.beneficiaries = {"TOM"};
    store(otherChild);
    CustodyEvent memo = custodyEvent("E5", 21);
    memo.type = CustodyEventType::memo;
    store(memo);
    CustodyEvent outside = custodyEvent("E6", 1);
    outside.dateFrom = berlin(2027, 2, 1);
    outside.dateTo = berlin(2027, 2, 2);
    store(outside);
    DeviceCalendarFixture::writeFile(calendars.root + "/acc/kids/dentist.ics",
                                     DeviceCalendarFixture::calendarText(
                                         {"BEGIN:VEVENT", "UID:dentist", "DTSTART:20261210T100000Z",
                                          "SUMMARY:Dentist", "END:VEVENT"}));

    EXPECT_EQ(runExport(), Result::success);
    // The title shows caregiver, children and title, with the localized status name in
    // parentheses.
    const QString actual = "Dad: Ann - Weekend (" + title(CustodyEventStatus::actual) + ")";
    const QString planned = "Dad: Ann - Weekend (" + title(CustodyEventStatus::planned) + ")";
    EXPECT_EQ(titles(), (QStringList{actual, planned, "Dentist"}));
    const auto exports = deviceEvents();
    const Event& exported = *exports.at(actual);
    EXPECT_EQ(exported.url, QUrl("corvinta2://show?ceid=E1&csrid=RULE-1"));
    EXPECT_EQ(exported.startDate, berlin(2026, 12, 5, 10));
    EXPECT_EQ(exported.endDate, berlin(2026, 12, 6, 18));
    // The notes are followed by a blank line and the event's URL string.
    EXPECT_EQ(exported.notes, "Bring boots\n\nhttps://school.example/plan");
    EXPECT_EQ(exported.calendar->calendarIdentifier, "acc/kids");
    // includeLocation was never set, so no location is written.
    EXPECT_FALSE(exported.location);
}

TEST_F(CalSyncExportTest, LaterRunsUpdateRemoveAndLeaveOthersAlone) {
    store(custodyEvent("E1", 5));
    store(custodyEvent("E2", 12));
    store(custodyEvent("E3", 19));
    // With the title as the only component all three exports are named Weekend, so titles() alone
    // cannot tell them apart.
    rule.titleComponents = std::vector<Component>{Component::title};
    ASSERT_EQ(runExport(), Result::success);
    auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Three exports share one title: tell them apart by start.
    std::map<foundation::Date, QString> byStart;
    EventStore reader(calendars.root);
    for (auto& event : reader.events(berlin(2026, 1, 1), berlin(2028, 1, 1), reader.calendars())) {
        // The external identifier is also the file's base name, which the path below relies on.
        // The earliest start belongs to E1's export, which the second run must leave untouched.
        byStart[*event->startDate] = event->calendarItemExternalIdentifier;
    }
    ASSERT_EQ(byStart.size(), 3u);
    const QString firstFile = calendars.root + "/acc/kids/" + byStart.begin()->second + ".ics";
    const QByteArray firstBefore = bytes(firstFile);

    // Foreign entries: one from another rule, one without a ceid, a second entry for E2, and one
    // for an event that does not exist.
    writeExported("other-rule.ics", "Other rule", "corvinta2://show?ceid=E2&csrid=RULE-2");
    writeExported("no-ceid.ics", "No ceid", "corvinta2://show?csrid=RULE-1");
    writeExported("duplicate.ics", "Duplicate", "corvinta2://show?ceid=E2&csrid=RULE-1");
    writeExported("gone.ics", "Gone", "corvinta2://show?ceid=E9&csrid=RULE-1");
    CustodyEvent renamed = custodyEvent("E2", 12);
    renamed.title = "Long weekend";
    EventManagedObject::updateEvent(renamed, *context);
    CustodyEvent canceled = custodyEvent("E3", 19, CustodyEventStatus::canceled);
    EventManagedObject::updateEvent(canceled, *context);
    ASSERT_TRUE(context->save());
    rule.excludeCanceled = true;

    // Afterwards the renamed E2 shows as Long weekend, and the canceled E3 is gone because
    // canceled events are now excluded. Duplicate and Gone are gone too, while the other rule's
    // entry and the one without a ceid remain.
    EXPECT_EQ(runExport(), Result::success);
    EXPECT_EQ(titles(), (QStringList{"Long weekend", "No ceid", "Other rule", "Weekend"}));
    // The unchanged export was not written again.
    EXPECT_EQ(bytes(firstFile), firstBefore);
}

TEST_F(CalSyncExportTest, AnEventEndingAtThePeriodsStartHasOneExportAfterAnyNumberOfRuns) {
    // 20:00 the day before until midnight at the start of the rule's period.
    CustodyEvent evening = custodyEvent("E1", 1);
    // The event ends exactly where the rule's interval begins, and three runs must not add a
    // second export.
    evening.dateFrom = evening.plannedDateFrom = berlin(2026, 11, 30, 20);
    evening.dateTo = evening.plannedDateTo = berlin(2026, 12, 1);
    store(evening);
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(runExport(), Result::success);
    }
    EXPECT_EQ(exportsOf("E1"), 1);

    // Once the rule no longer selects it, its export goes.
    evening.status = CustodyEventStatus::canceled;
    EventManagedObject::updateEvent(evening, *context);
    ASSERT_TRUE(context->save());
    // Canceling the event and excluding canceled events removes its export on the next run.
    rule.excludeCanceled = true;
    ASSERT_EQ(runExport(), Result::success);
    EXPECT_EQ(exportsOf("E1"), 0);

    // Selected again, the event is exported once more, and removeExportedEvents then deletes it.
    rule.excludeCanceled = false;
    ASSERT_EQ(runExport(), Result::success);
    ASSERT_EQ(exportsOf("E1"), 1);
    EventStore eventStore(calendars.root);
    EXPECT_EQ(rule.removeExportedEvents(eventStore, true), Result::success);
    EXPECT_EQ(exportsOf("E1"), 0);
}

// Entries whose URL scheme is in capitals are not treated as exports. The one naming E1 is not
// reused, and the one naming an unknown event is not removed, neither by a run nor by
// removeExportedEvents. Both files keep their bytes.
TEST_F(CalSyncExportTest, AnotherProgramsEntriesInCapitalsAreNeverTaken) {
    store(custodyEvent("E1", 5));
    writeExported("shouting.ics", "Shouting", "CORVINTA2://show?ceid=E1&csrid=RULE-1");
    writeExported("stale.ics", "Stale", "CORVINTA2://show?ceid=E9&csrid=RULE-1");
    const auto bytes = [this](const QString& name) {
        QFile file(calendars.root + "/acc/kids/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray shouting = bytes("shouting.ics");
    const QByteArray stale = bytes("stale.ics");

    EXPECT_EQ(runExport(), Result::success);
    const QString exported = "Dad: Ann - Weekend (" + title(CustodyEventStatus::actual) + ")";
    EXPECT_EQ(titles(), (QStringList{exported, "Shouting", "Stale"}));
    EventStore eventStore(calendars.root);
    EXPECT_EQ(rule.removeExportedEvents(eventStore, true), Result::success);
    EXPECT_EQ(titles(), (QStringList{"Shouting", "Stale"}));
    EXPECT_EQ(bytes("shouting.ics"), shouting);
    EXPECT_EQ(bytes("stale.ics"), stale);
}

TEST_F(CalSyncExportTest, LocationFollowsTheRulesSwitch) {
    CustodyEvent event = custodyEvent("E1", 5);
    // A user-specified location with a title and a coordinate becomes both the text location and
    // the geo location.
    event.locationFrom.type = CustodyLocation::LocationType::userSpecified;
    event.locationFrom.title = "School";
    event.locationFrom.coordinate = {52.5, 13.4};
    store(event);
    rule.includeLocation = true;
    ASSERT_EQ(runExport(), Result::success);
    // The calendar holds only this export, so it is the map's first entry.
    auto exported = deviceEvents().begin()->second;
    EXPECT_EQ(exported->location, "School");
    ASSERT_TRUE(exported->geoLocation);
    EXPECT_DOUBLE_EQ(exported->geoLocation->latitude, 52.5);

    // Turning the switch off clears both fields on the existing export at the next run.
    rule.includeLocation = false;
    ASSERT_EQ(runExport(), Result::success);
    exported = deviceEvents().begin()->second;
    EXPECT_FALSE(exported->location);
    EXPECT_FALSE(exported->geoLocation);
}

TEST_F(CalSyncExportTest, IncompleteRulesChangeNothing) {
    store(custodyEvent("E1", 5));
    // Each row breaks one part of the rule: a missing or vanished calendar, a missing or unknown
    // caregiver, or missing or unknown children.
    const std::pair<const char*, std::function<void(CalSyncExportRule&)>> rows[] = {
        {"no calendar", [](CalSyncExportRule& r) { r.calendarIdentifier.reset(); }},
        {"calendar gone", [](CalSyncExportRule& r) { r.calendarIdentifier = "acc/gone"; }},
        {"no caregiver", [](CalSyncExportRule& r) { r.caregiver.reset(); }},
        {"unknown caregiver", [](CalSyncExportRule& r) { r.caregiver = "NOBODY"; }},
        {"no children", [](CalSyncExportRule& r) { r.beneficiaries.reset(); }},
        {"unknown children", [](CalSyncExportRule& r) { r.beneficiaries = QStringList{"X"}; }},
    };
    const CalSyncExportRule complete = rule;
    for (const auto& [name, change] : rows) {
        SCOPED_TRACE(name);
        // The rule is restored before every row, so each row breaks just one part, and no row may
        // write anything.
        rule = complete;
        change(rule);
        EXPECT_EQ(runExport(), Result::incompleteRule);
        EXPECT_TRUE(titles().isEmpty());
    }
}

TEST_F(CalSyncExportTest, AFailedCommitIsReportedAsAFailure) {
    store(custodyEvent("E1", 5));
    EventStore eventStore(calendars.root);
    // The failure switch is static, so it is turned off right after the call to keep later code
    // unaffected.
    EventStore::setCommitFailsForTesting(true);
    LogCapture log;
    EXPECT_EQ(rule.exportEvents(eventStore, persons(), *context, true), Result::failed);
    EventStore::setCommitFailsForTesting(false);
    EXPECT_TRUE(log.contains("The calendar files could not be written."));
    EXPECT_TRUE(titles().isEmpty());

    // A save the store refuses is a failure too, and the run goes on.
    const QString folder = calendars.root + "/acc/kids";
    // The owner keeps read and search permission on the calendar folder but loses write.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EventStore readOnly(calendars.root);
    // The check runs only when the store then reports the calendar as not modifiable.
    if (!readOnly.calendarWithIdentifier("acc/kids")->allowsContentModifications) {
        EXPECT_EQ(rule.exportEvents(readOnly, persons(), *context, true), Result::failed);
    }
    // Write permission is restored before the fixture's TearDown runs.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(CalSyncExportTest, ARemovalTheCalendarRefusesIsAFailure) {
    // Our link inside another program's file of several entries: that file
    // is not ours to change, so the stale export cannot be removed.
    DeviceCalendarFixture::writeFile(
        calendars.root + "/acc/kids/shared.ics",
        DeviceCalendarFixture::calendarText(
            {"BEGIN:VEVENT", "UID:s1", "DTSTART:20261210T100000Z", "SUMMARY:Stale",
             "URL:corvinta2://show?ceid=GONE&csrid=RULE-1", "END:VEVENT", "BEGIN:VEVENT", "UID:s2",
             "DTSTART:20261211T100000Z", "SUMMARY:Other", "END:VEVENT"}));
    // The stale entry in shared.ics names no stored event, so the run tries to remove it. The
    // refusal fails the run, yet the new export is still written, which gives three titles.
    store(custodyEvent("E1", 5));
    LogCapture log;
    EXPECT_EQ(runExport(), Result::failed);
    EXPECT_TRUE(log.contains("The event belongs to another program.\n"));
    EXPECT_EQ(titles().size(), 3);
    EventStore eventStore(calendars.root);
    // Removing the rule's exports fails on the same entry.
    EXPECT_EQ(rule.removeExportedEvents(eventStore, true), Result::failed);
}

TEST_F(CalSyncExportTest, RemovingARulesExportsKeepsEverythingElse) {
    store(custodyEvent("E1", 5));
    ASSERT_EQ(runExport(), Result::success);
    writeExported("other-rule.ics", "Other rule", "corvinta2://show?ceid=E2&csrid=RULE-2");
    EventStore eventStore(calendars.root);
    // Only entries that carry this rule's csrid are removed.
    EXPECT_EQ(rule.removeExportedEvents(eventStore, true), Result::success);
    EXPECT_EQ(titles(), QStringList{"Other rule"});

    CalSyncExportRule gone = rule;
    gone.calendarIdentifier = "acc/gone";
    // A rule whose calendar no longer exists reports incompleteRule and removes nothing.
    EXPECT_EQ(gone.removeExportedEvents(eventStore, true), Result::incompleteRule);
}

TEST_F(CalSyncExportTest, OneFolderAndOneRuleAlwaysGiveTheSameFiles) {
    store(custodyEvent("E1", 5));
    store(custodyEvent("E2", 12));
    const QString folder = calendars.root + "/acc/kids";
    const auto files = [&folder] {
        return QDir(folder).entryList({"*.ics"}, QDir::Files, QDir::Name);
    };
    ASSERT_EQ(runExport(), Result::success);
    const QStringList first = files();
    ASSERT_EQ(first.size(), 2);
    // Another machine exporting the same journal into its copy of the
    // folder writes the same files: synchronised, they make no duplicates.
    for (const QString& name : first) {
        // Deleting the files makes the next run export both events afresh.
        ASSERT_TRUE(QFile::remove(folder + "/" + name));
    }
    ASSERT_EQ(runExport(), Result::success);
    EXPECT_EQ(files(), first);

    // Of two entries carrying one custody event, the one whose identifier
    // sorts first is kept, on this run and the next.
    writeExported("0-copy.ics", "Copy", "corvinta2://show?ceid=E1&csrid=RULE-1");
    ASSERT_EQ(runExport(), Result::success);
    EXPECT_EQ(exportsOf("E1"), 1);
    EXPECT_TRUE(files().contains("0-copy.ics"));
    // The second run must keep the same entry rather than swap back to the rule's own file.
    ASSERT_EQ(runExport(), Result::success);
    EXPECT_TRUE(files().contains("0-copy.ics"));
    EXPECT_EQ(exportsOf("E1"), 1);
}

// Titles name each person once even when one person appears in several records. The order of the
// component list does not matter: the all row lists status first, yet the result reads caregiver,
// children, title, status.
TEST(CalSyncExportTitleTest, TitlesNameEachPersonOnce) {
    foundation::ScopedEnvironment environment;
    CustodyEvent event = custodyEvent("E1", 5, CustodyEventStatus::planned);
    event.beneficiaries = {"ANN", "TOM"};
    std::vector<CustodyPerson> people = persons();
    // Ann's own record and the shared copy of her from the other parent.
    people.push_back(
        stored("ANN-SHARED", "Ann", "", {"ANN", "ANN-SHARED"}, RecordAccessLevel::sharedReadOnly));
    // Ann's own record lists the shared copy's identifier as a counterpart, which links the two
    // records.
    people[2].counterpartIdentifiers = QStringList{"ANN", "ANN-SHARED"};
    const QString planned = "(" + title(CustodyEventStatus::planned) + ")";
    struct Row {
        const char* name;
        std::vector<Component> components;
        QString title;
    };
    const Row rows[] = {
        {"all",
         {Component::status, Component::title, Component::beneficiaries, Component::caregiver},
         "Dad: Ann, Tom - Weekend " + planned},
        {"status only", {Component::status}, planned},
        {"children and title", {Component::beneficiaries, Component::title}, "Ann, Tom - Weekend"},
        {"caregiver only", {Component::caregiver}, "Dad"},
        {"none", {}, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CalSyncExportRule::exportTitle(event, people, row.components), row.title)
            << row.name;
    }

    // A caregiver whose nick equals the children's text is named once.
    event.beneficiaries = {"ANN"};
    // Dad's nick becomes Ann, so the caregiver text equals the children's text and the title is
    // just Ann.
    people[0].nick = "Ann";
    EXPECT_EQ(CalSyncExportRule::exportTitle(event, people,
                                             {Component::caregiver, Component::beneficiaries}),
              "Ann");
}

}  // namespace
