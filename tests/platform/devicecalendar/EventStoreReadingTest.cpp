#include "platform/devicecalendar/DeviceCalendarFixture.h"
#include "platform/foundation/DateTestSupport.h"

#include <QFile>

#include <cmath>
#include <functional>

#include <thread>

using devicecalendar::CalendarType;
using devicecalendar::Event;
using devicecalendar::EventStore;
using foundation::Date;
using foundation::testing::utc;

namespace {

class EventStoreReadingTest : public DeviceCalendarFixture {
public:
    std::vector<std::shared_ptr<Event>> eventsOf(const QString& calendarIdentifier, Date start,
                                                 Date end) {
        EventStore store(root);
        auto calendar = store.calendarWithIdentifier(calendarIdentifier);
        EXPECT_TRUE(calendar) << calendarIdentifier.toStdString();
        return calendar ? store.events(start, end, {calendar})
                        : std::vector<std::shared_ptr<Event>>{};
    }
};

TEST_F(EventStoreReadingTest, CalendarsComeFromTheFolderLayout) {
    makeCalendar("work", "Work", "#FF000080");
    makeCalendar("personal/home", "Home", "#00FF00");
    makeCalendar("personal/plain");
    makeCalendar("contacts/birthdays", "Birthdays");
    writeFile(root + "/contacts/birthdays/type", "birthdays\n");
    makeCalendar("contacts/anniversaries");
    writeFile(
        root + "/contacts/anniversaries/a.ics",
        calendarText({"BEGIN:VEVENT", "UID:a", "DTSTART;VALUE=DATE:19800301", "RRULE:FREQ=YEARLY",
                      "CATEGORIES:BIRTHDAY", "SUMMARY:Ann", "END:VEVENT"}));

    const auto calendars = EventStore(root).calendars();
    ASSERT_EQ(calendars.size(), 5u);
    struct Row {
        QString identifier, title, source;
        QColor color;
        CalendarType type;
    };
    const QColor fallback = *calendars[3]->color;
    const Row rows[] = {
        {"contacts/anniversaries", "anniversaries", "contacts", fallback, CalendarType::birthday},
        {"contacts/birthdays", "Birthdays", "contacts", fallback, CalendarType::birthday},
        {"personal/home", "Home", "personal", QColor(0, 255, 0), CalendarType::local},
        {"personal/plain", "plain", "personal", fallback, CalendarType::local},
        {"work", "Work", "calendars", QColor(255, 0, 0, 128), CalendarType::local},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].identifier.toStdString());
        EXPECT_EQ(calendars[i]->calendarIdentifier, rows[i].identifier);
        EXPECT_EQ(calendars[i]->title, rows[i].title);
        EXPECT_EQ(calendars[i]->sourceTitle, rows[i].source);
        EXPECT_EQ(calendars[i]->color, rows[i].color);
        EXPECT_EQ(calendars[i]->type, rows[i].type);
        EXPECT_TRUE(calendars[i]->allowsContentModifications);
    }
}

TEST_F(EventStoreReadingTest, EventFieldsDatesAndZones) {
    makeCalendar("cal");
    writeFile(root + "/cal/b.ics", calendarText({"BEGIN:VEVENT",
                                                 "UID:zoned",
                                                 "DTSTART;TZID=America/New_York:20261214T090000",
                                                 "DTEND;TZID=America/New_York:20261214T100000",
                                                 "SUMMARY:Zoned",
                                                 "DESCRIPTION:Line one\\nLine two",
                                                 "URL:https://example.org/a?b=c",
                                                 "LOCATION:Town hall",
                                                 "GEO:52.5;13.4",
                                                 "END:VEVENT",
                                                 "BEGIN:VEVENT",
                                                 "UID:utc",
                                                 "DTSTART:20261214T120000Z",
                                                 "DURATION:PT30M",
                                                 "SUMMARY:Utc",
                                                 "END:VEVENT",
                                                 "BEGIN:VEVENT",
                                                 "UID:allday",
                                                 "DTSTART;VALUE=DATE:20261214",
                                                 "DTEND;VALUE=DATE:20261216",
                                                 "SUMMARY:Two days",
                                                 "END:VEVENT",
                                                 "BEGIN:VEVENT",
                                                 "UID:oneday",
                                                 "DTSTART;VALUE=DATE:20261215",
                                                 "END:VEVENT",
                                                 "BEGIN:VEVENT",
                                                 "UID:floating",
                                                 "DTSTART:20261214T080000",
                                                 "DTEND:20261214T083000",
                                                 "SUMMARY:Floating",
                                                 "END:VEVENT"}));

    const auto events = eventsOf("cal", utc(2026, 12, 1), utc(2027, 1, 1));
    ASSERT_EQ(events.size(), 5u);
    struct Row {
        QString uid, title;
        Date start, end;
        bool allDay;
        std::optional<QString> zone;
    };
    const Row rows[] = {
        {"zoned", "Zoned", utc(2026, 12, 14, 14), utc(2026, 12, 14, 15), false,
         QString("America/New_York")},
        {"utc", "Utc", utc(2026, 12, 14, 12), utc(2026, 12, 14, 12, 30), false, std::nullopt},
        // Whole days in the current zone (Berlin), the end exclusive.
        {"allday", "Two days", utc(2026, 12, 13, 23), utc(2026, 12, 15, 23), true, std::nullopt},
        {"oneday", "", utc(2026, 12, 14, 23), utc(2026, 12, 15, 23), true, std::nullopt},
        {"floating", "Floating", utc(2026, 12, 14, 7), utc(2026, 12, 14, 7, 30), false,
         std::nullopt},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].uid.toStdString());
        EXPECT_EQ(events[i]->calendarItemExternalIdentifier, rows[i].uid);
        EXPECT_EQ(events[i]->title, rows[i].title);
        EXPECT_EQ(events[i]->startDate, rows[i].start);
        EXPECT_EQ(events[i]->endDate, rows[i].end);
        EXPECT_EQ(events[i]->isAllDay, rows[i].allDay);
        EXPECT_EQ(events[i]->timeZone, rows[i].zone);
        EXPECT_EQ(events[i]->calendar->calendarIdentifier, "cal");
        EXPECT_FALSE(events[i]->isWritable());
    }
    EXPECT_EQ(events[0]->notes, "Line one\nLine two");
    EXPECT_EQ(events[0]->url, QUrl("https://example.org/a?b=c"));
    EXPECT_EQ(events[0]->location, "Town hall");
    ASSERT_TRUE(events[0]->geoLocation);
    EXPECT_DOUBLE_EQ(events[0]->geoLocation->latitude, 52.5);
    EXPECT_DOUBLE_EQ(events[0]->geoLocation->longitude, 13.4);
    EXPECT_FALSE(events[1]->notes);
    EXPECT_FALSE(events[1]->url);
}

TEST_F(EventStoreReadingTest, RepeatingEventsExpandWithinTheInterval) {
    makeCalendar("cal");
    // Weekly on Mondays 09:00 Berlin, across the change to summer time; one
    // date left out, one moved, one cancelled.
    writeFile(root + "/cal/r.ics", calendarText({"BEGIN:VEVENT",
                                                 "UID:weekly",
                                                 "DTSTART;TZID=Europe/Berlin:20260316T090000",
                                                 "DTEND;TZID=Europe/Berlin:20260316T100000",
                                                 "RRULE:FREQ=WEEKLY;COUNT=6",
                                                 "EXDATE;TZID=Europe/Berlin:20260323T090000",
                                                 "SUMMARY:Lesson",
                                                 "END:VEVENT",
                                                 "BEGIN:VEVENT",
                                                 "UID:weekly",
                                                 "RECURRENCE-ID;TZID=Europe/Berlin:20260330T090000",
                                                 "DTSTART;TZID=Europe/Berlin:20260331T150000",
                                                 "DTEND;TZID=Europe/Berlin:20260331T160000",
                                                 "SUMMARY:Lesson moved",
                                                 "END:VEVENT",
                                                 "BEGIN:VEVENT",
                                                 "UID:weekly",
                                                 "RECURRENCE-ID;TZID=Europe/Berlin:20260406T090000",
                                                 "DTSTART;TZID=Europe/Berlin:20260406T090000",
                                                 "STATUS:CANCELLED",
                                                 "END:VEVENT"}));

    const auto events = eventsOf("cal", utc(2026, 3, 17), utc(2026, 5, 1));
    std::vector<std::pair<QString, Date>> seen;
    for (const auto& event : events) {
        seen.emplace_back(*event->title, *event->startDate);
        EXPECT_TRUE(event->hasRecurrenceRules());
    }
    const std::vector<std::pair<QString, Date>> expected = {
        {"Lesson", utc(2026, 4, 13, 7)},
        {"Lesson", utc(2026, 4, 20, 7)},
        {"Lesson moved", utc(2026, 3, 31, 13)},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(EventStoreReadingTest, OpenEndedRulesFromLongAgoKeepTheirRhythm) {
    makeCalendar("cal");
    struct Row {
        const char* rule;
        // Whether a day (as days since 1970) is an occurrence.
        std::function<bool(std::int64_t)> isOccurrence;
    };
    using foundation::testing::daysFromCivil;
    const std::int64_t first = daysFromCivil(2000, 1, 3);  // a Monday
    const Row rows[] = {
        {"FREQ=DAILY;INTERVAL=3", [&](std::int64_t day) { return (day - first) % 3 == 0; }},
        {"FREQ=WEEKLY;INTERVAL=2", [&](std::int64_t day) { return (day - first) % 14 == 0; }},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE",
         [&](std::int64_t day) { return (day - first) % 14 == 0 || (day - first) % 14 == 2; }},
        {"FREQ=MONTHLY;BYMONTHDAY=3",
         [&](std::int64_t day) {
             return day == daysFromCivil(2026, 11, 3) || day == daysFromCivil(2026, 12, 3) ||
                    day == daysFromCivil(2027, 1, 3);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        writeFile(root + "/cal/r.ics",
                  calendarText({"BEGIN:VEVENT", "UID:r", "DTSTART:20000103T120000Z",
                                QString("RRULE:") + row.rule, "END:VEVENT"}));
        const auto events = eventsOf("cal", utc(2026, 11, 1), utc(2027, 2, 1));
        std::vector<std::int64_t> days;
        for (const auto& event : events) {
            const double seconds = event->startDate->timeIntervalSince1970();
            EXPECT_EQ(std::fmod(seconds, 86400.0), 12 * 3600.0);
            days.push_back(static_cast<std::int64_t>(seconds) / 86400);
        }
        std::vector<std::int64_t> expected;
        for (std::int64_t day = daysFromCivil(2026, 11, 1); day < daysFromCivil(2027, 2, 1);
             ++day) {
            if (row.isOccurrence(day)) {
                expected.push_back(day);
            }
        }
        EXPECT_EQ(days, expected);
    }
}

TEST_F(EventStoreReadingTest, BadInputIsSkippedWithALine) {
    makeCalendar("cal");
    const QStringList good = {"BEGIN:VEVENT", "UID:good", "DTSTART:20261214T120000Z",
                              "SUMMARY:Good", "END:VEVENT"};
    writeFile(root + "/cal/good.ics", calendarText(good));
    writeFile(root + "/cal/damaged.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\n\x01\xff");
    writeFile(root + "/cal/nouid.ics",
              calendarText({"BEGIN:VEVENT", "DTSTART:20261214T120000Z", "END:VEVENT",
                            "BEGIN:VEVENT", "UID:nostart", "SUMMARY:x", "END:VEVENT"}));
    writeFile(root + "/cal/endless.ics",
              calendarText({"BEGIN:VEVENT", "UID:endless", "DTSTART:20000101T000000Z",
                            "RRULE:FREQ=SECONDLY", "END:VEVENT"}));
    // Found by the calendar file fuzzer: an entry a thousand years long, too
    // long for libical's lengths, took each of 200,000 daily steps through
    // its twelve thousand months.
    writeFile(root + "/cal/ages.ics",
              calendarText({"BEGIN:VEVENT", "UID:ages", "DTSTART:10130601T080000",
                            "DTEND:20261201T081500", "RRULE:FREQ=DAILY;UNTIL=20270131T080000Z",
                            "END:VEVENT"}));
    writeFile(root + "/cal/text.txt", "not a calendar");
    {
        QFile huge(root + "/cal/huge.ics");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(EventStore::maximumFileSize + 1));
    }
    // A link back to the root must not be walked into again.
    ASSERT_TRUE(QFile::link(root, root + "/loop"));

    EventStore store(root);
    const auto calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 1u);
    const auto events = store.events(utc(2026, 12, 1), utc(2026, 12, 31), calendars);
    qsizetype endless = 0;
    QStringList uids;
    for (const auto& event : events) {
        if (event->calendarItemExternalIdentifier == "endless") {
            ++endless;
        } else {
            uids.append(event->calendarItemExternalIdentifier);
        }
    }
    EXPECT_EQ(uids, QStringList{"good"});
    EXPECT_LE(endless, EventStore::maximumOccurrences);
    const QString problems = reportedProblems().join('\n');
    for (const char* part : {"Too many occurrences of entry endless",
                             "Entry without UID or DTSTART", "Unusable length of entry ages",
                             "over the size limit: huge.ics", "reached twice: loop"}) {
        EXPECT_TRUE(problems.contains(part)) << part << "\n" << problems.toStdString();
    }
}

TEST_F(EventStoreReadingTest, AMissingRootHasNoCalendars) {
    EXPECT_TRUE(EventStore(root + "/missing").calendars().empty());
}

TEST_F(EventStoreReadingTest, ReadsFromTwoThreadsAtOnce) {
    makeCalendar("cal");
    for (int i = 0; i < 20; ++i) {
        writeFile(
            root + QString("/cal/%1.ics").arg(i),
            calendarText({"BEGIN:VEVENT", QString("UID:e%1").arg(i), "DTSTART:20261214T120000Z",
                          "RRULE:FREQ=DAILY;COUNT=30", "END:VEVENT"}));
    }
    EventStore store(root);
    const auto read = [&store] {
        size_t total = 0;
        for (int round = 0; round < 5; ++round) {
            total += store.events(utc(2026, 12, 1), utc(2027, 2, 1), store.calendars()).size();
        }
        return total;
    };
    size_t background = 0;
    std::thread thread([&] { background = read(); });
    const size_t main = read();
    thread.join();
    EXPECT_EQ(main, 5u * 20u * 30u);
    EXPECT_EQ(background, main);
}

}  // namespace
