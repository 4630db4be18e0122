/*
 * Exercises writing through EventStore against the calendar folder the fixture prepares. Each test
 * builds events with exportedEvent, then saves, removes or commits them. It checks both what
 * store.events reads back and the .ics files left on disk. SetUp makes the calendars "cal" and
 * "other" before every test, so moves have a second target. EventStoreAccessTest covers the
 * consent flow, whose prompt and stored status are static and persisted. Its TearDown clears both
 * so each test starts from notDetermined.
 */
#include "platform/devicecalendar/DeviceCalendarFixture.h"
#include "platform/foundation/DateTestSupport.h"

#include <QDir>
#include <QFile>

using devicecalendar::AuthorizationStatus;
using devicecalendar::Event;
using devicecalendar::EventStore;
using foundation::Date;
using foundation::testing::utc;

namespace {

// Tests share the fixture's root folder; filesOf and readAll look at it directly, beside the
// store, so a test can compare the store's view with the files.
class EventStoreWritingTest : public DeviceCalendarFixture {
public:
    // The base SetUp runs first, then both calendars exist for every test, including those that
    // never use "other".
    void SetUp() override {
        DeviceCalendarFixture::SetUp();
        makeCalendar("cal", "Calendar");
        makeCalendar("other", "Other");
    }

    // Fills every field the round-trip test compares. The notes hold a comma, a semicolon and a
    // newline, all of which iCalendar text must escape. The URL uses the application's scheme, the
    // link form hasApplicationLink recognises. No timeZone is set, yet the first test expects
    // Europe/Berlin back.
    std::shared_ptr<Event> exportedEvent(EventStore& store, const QString& title) {
        auto event = store.newEvent();
        event->calendar = store.calendarWithIdentifier("cal");
        event->title = title;
        event->notes = QString("Notes, with; marks\nand a second line");
        event->url = QUrl("corvinta2://show?ceid=E1&csrid=R1");
        // 08:00 UTC is 09:00 in Berlin in December (UTC+1), the local DTSTART the first test looks
        // for; the end 09:30 UTC makes a 90-minute entry.
        event->startDate = utc(2026, 12, 14, 8);
        event->endDate = utc(2026, 12, 14, 9, 30);
        event->location = QString("Town hall");
        event->geoLocation = devicecalendar::GeoPosition{52.5, 13.25};
        return event;
    }

    // Covers all of December 2026 in every calendar; the time zone test uses its own window
    // because its 2019 case falls outside this one.
    std::vector<std::shared_ptr<Event>> readAll(EventStore& store) {
        return store.events(utc(2026, 12, 1), utc(2027, 1, 1), store.calendars());
    }

    // Only .ics files, sorted by name, so list comparisons do not depend on directory order; a
    // calendar folder that does not exist gives an empty list.
    QStringList filesOf(const QString& calendar) {
        return QDir(root + '/' + calendar).entryList({"*.ics"}, QDir::Files, QDir::Name);
    }
};

TEST_F(EventStoreWritingTest, SavedEventReadsBackTheSame) {
    EventStore store(root);
    auto event = exportedEvent(store, "Dad: Ann - Weekend");
    QString error;
    // Passing true writes at once rather than waiting for commit; the error text is printed only
    // if the save fails.
    ASSERT_TRUE(store.saveEvent(event, true, &error)) << error.toStdString();
    // The file name is the event's external identifier plus ".ics", so exactly one file appears
    // per saved event.
    EXPECT_EQ(filesOf("cal"), QStringList{event->calendarItemExternalIdentifier + ".ics"});

    const auto events = readAll(store);
    ASSERT_EQ(events.size(), 1u);
    const Event& read = *events.front();
    EXPECT_EQ(read.title, event->title);
    EXPECT_EQ(read.notes, event->notes);
    EXPECT_EQ(read.url, event->url);
    EXPECT_EQ(read.startDate, event->startDate);
    EXPECT_EQ(read.endDate, event->endDate);
    EXPECT_EQ(read.timeZone, QString("Europe/Berlin"));
    EXPECT_EQ(read.location, event->location);
    EXPECT_EQ(read.geoLocation, event->geoLocation);
    // A saved event carries the application's link, and reads back as writable.
    EXPECT_TRUE(read.isWritable());
    QFile file(root + "/cal/" + filesOf("cal").front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("BEGIN:VTIMEZONE")) << text.toStdString();
    // The start is written as Berlin local time with a TZID, 08:00Z becoming 09:00, and the
    // VTIMEZONE block above lets other readers resolve that TZID.
    EXPECT_TRUE(text.contains("DTSTART;TZID=Europe/Berlin:20261214T090000")) << text.toStdString();
}

// The entry's time zone carries the rules its dates need, not the zone's
// history back to the 19th century; moved to earlier dates, the entry gets
// the rules of those dates, and reads back the same either way.
TEST_F(EventStoreWritingTest, TheTimeZoneHoldsOnlyTheRulesTheDatesNeed) {
    EventStore store(root);
    auto event = exportedEvent(store, "Weekend");
    const struct {
        const char* name;
        Date start;
        Date end;
    } cases[] = {
        {"winter 2026", utc(2026, 12, 14, 8), utc(2026, 12, 14, 9, 30)},
        {"summer 2019", utc(2019, 7, 1, 8), utc(2019, 7, 1, 9)},
    };
    // The same event is saved each round, so the second save rewrites the one file and
    // filesOf("cal").front() stays that file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        event->startDate = c.start;
        event->endDate = c.end;
        ASSERT_TRUE(store.saveEvent(event, true));
        QFile file(root + "/cal/" + filesOf("cal").front());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const qsizetype begin = text.indexOf("BEGIN:VTIMEZONE");
        const qsizetype end = text.indexOf("END:VTIMEZONE");
        ASSERT_GE(begin, 0) << text.toStdString();
        // Exactly one zone block, even though both rounds wrote the same file.
        EXPECT_EQ(text.count("BEGIN:VTIMEZONE"), 1);
        // Takes the text from BEGIN up to, not including, END:VTIMEZONE; the size bound then
        // limits how many observances were written.
        const QByteArray zone = text.mid(begin, end - begin);
        EXPECT_LT(zone.size(), 1000) << zone.toStdString();
        // An observance starting in the 1800s or 1900s would mean the zone's old history was
        // copied; the 2019 case writes DTSTART:2019…, which this does not catch.
        EXPECT_FALSE(zone.contains("DTSTART:18")) << zone.toStdString();
        EXPECT_FALSE(zone.contains("DTSTART:19")) << zone.toStdString();
        // A window one day (86400 s) either side of the entry finds it whatever year it was moved
        // to.
        const auto events = store.events(c.start - 86400, c.end + 86400, store.calendars());
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events.front()->startDate, c.start);
        EXPECT_EQ(events.front()->endDate, c.end);
        EXPECT_EQ(events.front()->timeZone, QString("Europe/Berlin"));
    }
}

TEST_F(EventStoreWritingTest, UpdatesKeepOtherPropertiesAndMoveBetweenCalendars) {
    EventStore store(root);
    auto event = exportedEvent(store, "First");
    ASSERT_TRUE(store.saveEvent(event, true));
    // Another program adds an alarm to the exported entry.
    const QString path = root + "/cal/" + filesOf("cal").front();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // Inserts the alarm just before END:VEVENT with CRLF line ends, as another program would, so
    // it sits inside the entry.
    text.replace("END:VEVENT",
                 "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT");
    writeFile(path, text);

    // Reading again picks up the edited file; the save that follows must merge the new title into
    // it rather than rewrite the entry from scratch.
    auto read = readAll(store).front();
    read->title = QString("Second");
    ASSERT_TRUE(store.saveEvent(read, true));
    // The same QFile is reopened after close, so each read sees the bytes as they are now.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray updated = file.readAll();
    file.close();
    EXPECT_TRUE(updated.contains("SUMMARY:Second"));
    EXPECT_TRUE(updated.contains("BEGIN:VALARM"));

    // Saving unchanged fields leaves the file alone.
    ASSERT_TRUE(store.saveEvent(readAll(store).front(), true));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), updated);
    file.close();

    // read still holds the title saved above; only the calendar changes, and the file moves from
    // "cal" to "other" rather than being copied.
    read->calendar = store.calendarWithIdentifier("other");
    ASSERT_TRUE(store.saveEvent(read, true));
    EXPECT_TRUE(filesOf("cal").isEmpty());
    EXPECT_EQ(filesOf("other").size(), 1);
}

// Writes three files the store must treat as not its own: one without the application's link, one
// shared by two entries, and one whose link scheme is in capitals.
TEST_F(EventStoreWritingTest, OnlyTheApplicationsOwnFilesAreChanged) {
    writeFile(root + "/cal/foreign.ics",
              calendarText({"BEGIN:VEVENT", "UID:foreign", "DTSTART:20261214T120000Z",
                            "SUMMARY:Dentist", "END:VEVENT"}));
    // Links with the application's scheme in a file of several entries.
    writeFile(root + "/cal/shared.ics",
              calendarText({"BEGIN:VEVENT", "UID:s1", "DTSTART:20261215T120000Z",
                            "URL:corvinta2://show?ceid=A&csrid=R", "END:VEVENT", "BEGIN:VEVENT",
                            "UID:s2", "DTSTART:20261216T120000Z", "END:VEVENT"}));
    // The application's scheme in capitals, written by another program.
    writeFile(root + "/cal/shouting.ics",
              calendarText({"BEGIN:VEVENT", "UID:shouting", "DTSTART:20261217T120000Z",
                            "URL:CORVINTA2://show?ceid=A&csrid=R", "END:VEVENT"}));
    EventStore store(root);
    const auto events = readAll(store);
    ASSERT_EQ(events.size(), 4u);
    // Both removal and saving are refused for each of the four entries, and removal explains why
    // in the error text.
    for (const auto& event : events) {
        SCOPED_TRACE(event->calendarItemExternalIdentifier.toStdString());
        QString error;
        EXPECT_FALSE(store.removeEvent(event, true, &error));
        EXPECT_FALSE(error.isEmpty());
        event->title = QString("Changed");
        EXPECT_FALSE(store.saveEvent(event, true));
        // Only s1 counts as linked, since the check is case-sensitive on the scheme; s1 is still
        // refused because its file holds another entry.
        EXPECT_EQ(event->hasApplicationLink(), event->calendarItemExternalIdentifier == "s1");
    }
    // All three files remain, none removed or renamed.
    EXPECT_EQ(filesOf("cal"), (QStringList{"foreign.ics", "shared.ics", "shouting.ics"}));
}

TEST_F(EventStoreWritingTest, SavesAndRemovalsWaitForTheCommit) {
    EventStore store(root);
    auto first = exportedEvent(store, "First");
    // The first event is written at once; the second save and the removal below only queue.
    ASSERT_TRUE(store.saveEvent(first, true));
    auto second = exportedEvent(store, "Second");
    ASSERT_TRUE(store.saveEvent(second, false));
    // Only First is on disk, and the test relies on front() being First, so the removal queued
    // here targets it.
    ASSERT_TRUE(store.removeEvent(readAll(store).front(), false));
    // Neither queued step has touched the disk yet: the one file is still First's.
    EXPECT_EQ(filesOf("cal").size(), 1);

    // Commit applies both queued steps: First's file goes, Second's is written.
    ASSERT_TRUE(store.commit());
    const auto events = readAll(store);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front()->title, QString("Second"));
}

TEST_F(EventStoreWritingTest, AFailedCommitWritesNothingAndSaysSo) {
    EventStore store(root);
    ASSERT_TRUE(store.saveEvent(exportedEvent(store, "First"), false));
    // The failure switch is static, shared by every store, so it is reset below before the test
    // ends.
    EventStore::setCommitFailsForTesting(true);
    QString error;
    EXPECT_FALSE(store.commit(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(filesOf("cal").isEmpty());
    EventStore::setCommitFailsForTesting(false);
    // This commit succeeds but still writes nothing, so the failed commit dropped the queued save
    // rather than keeping it for a retry.
    EXPECT_TRUE(store.commit());
    EXPECT_TRUE(filesOf("cal").isEmpty());
}

// Three refusals: no calendar, no end date, and an end (1 December) before the start (14
// December).
TEST_F(EventStoreWritingTest, SavesWithoutCalendarOrDatesAreRefused) {
    EventStore store(root);
    auto noCalendar = exportedEvent(store, "x");
    noCalendar->calendar = nullptr;
    auto noDates = exportedEvent(store, "x");
    noDates->endDate.reset();
    auto backwards = exportedEvent(store, "x");
    backwards->endDate = utc(2026, 12, 1);
    for (const auto& event : {noCalendar, noDates, backwards}) {
        QString error;
        EXPECT_FALSE(store.saveEvent(event, true, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(filesOf("cal").isEmpty());
}

// The prompt and the status under this UserDefaults key outlive any store, so they are cleared
// after each test.
class EventStoreAccessTest : public DeviceCalendarFixture {
public:
    void TearDown() override {
        EventStore::setAccessPrompt({});
        foundation::UserDefaults::standard().removeObject("tovquel.deviceCalendarAccessStatus");
        DeviceCalendarFixture::TearDown();
    }
};

TEST_F(EventStoreAccessTest, ConsentIsAskedOnceAndKept) {
    EventStore store(root);
    // With nothing stored, the status starts as notDetermined.
    EXPECT_EQ(EventStore::authorizationStatus(), AuthorizationStatus::notDetermined);
    std::optional<bool> granted;
    // The callback runs before requestFullAccessToEvents returns, which the EXPECT on the next
    // line relies on.
    store.requestFullAccessToEvents([&](bool answer, std::optional<QString>) { granted = answer; });
    // Without a prompt installed the request is answered false, and no answer is stored.
    EXPECT_EQ(granted, false);
    EXPECT_EQ(EventStore::authorizationStatus(), AuthorizationStatus::notDetermined);

    int asked = 0;
    EventStore::setAccessPrompt([&asked] {
        ++asked;
        return true;
    });
    // Two requests but one prompt: the first grant is stored as fullAccess and answers the second
    // request directly.
    for (int round = 0; round < 2; ++round) {
        store.requestFullAccessToEvents(
            [&](bool answer, std::optional<QString>) { granted = answer; });
        EXPECT_EQ(granted, true);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(EventStore::authorizationStatus(), AuthorizationStatus::fullAccess);

    // A stored denial answers false without asking again, so asked stays 1.
    EventStore::setAuthorizationStatus(AuthorizationStatus::denied);
    store.requestFullAccessToEvents([&](bool answer, std::optional<QString>) { granted = answer; });
    EXPECT_EQ(granted, false);
    EXPECT_EQ(asked, 1);
}

}  // namespace
