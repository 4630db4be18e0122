// Calendar folders are shared with other tools: what we write must read the
// same in an independent reader (the Python icalendar library), and what such
// a tool writes must read the same here.

#include "platform/devicecalendar/DeviceCalendarFixture.h"
#include "platform/foundation/DateTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using devicecalendar::Event;
using devicecalendar::EventStore;
using foundation::testing::utc;

namespace {

// The reader and writer on the other side. In read mode it prints, as JSON, each VEVENT of every
// .ics file in the folder, in file name order. Start and end come as pairs of ISO text and pytz
// zone name; the name is null for plain dates and for zones pytz does not name. In write mode it
// writes outside.ics: a weekly New York call with three occurrences, one excluded, and an all-day
// entry from 24 to 27 December with an exclusive end.
const char* const script = R"PY(
import json, pathlib, sys
from datetime import date, datetime
from icalendar import Calendar, Event
import pytz

def moment(value):
    zone = getattr(value, 'tzinfo', None)
    name = getattr(zone, 'zone', None) if zone else None
    return [value.isoformat(), name]

if sys.argv[1] == 'read':
    out = []
    for path in sorted(pathlib.Path(sys.argv[2]).glob('*.ics')):
        calendar = Calendar.from_ical(path.read_bytes())
        for entry in calendar.walk('VEVENT'):
            out.append({'summary': str(entry.get('SUMMARY', '')), 'url': str(entry.get('URL', '')),
                        'start': moment(entry.decoded('DTSTART')),
                        'end': moment(entry.decoded('DTEND'))})
    print(json.dumps(out))
else:
    york = pytz.timezone('America/New_York')
    calendar = Calendar()
    calendar.add('prodid', '-//Outside tool//EN')
    calendar.add('version', '2.0')
    call = Event()
    call.add('uid', 'call@outside')
    call.add('summary', 'Call, Grandma; weekly')
    call.add('dtstart', york.localize(datetime(2026, 12, 14, 9, 0)))
    call.add('dtend', york.localize(datetime(2026, 12, 14, 9, 30)))
    call.add('rrule', {'freq': 'weekly', 'count': 3})
    call.add('exdate', york.localize(datetime(2026, 12, 21, 9, 0)))
    call.add('url', 'https://example.org/call')
    calendar.add_component(call)
    holidays = Event()
    holidays.add('uid', 'holidays@outside')
    holidays.add('summary', 'Ferien')
    holidays.add('dtstart', date(2026, 12, 24))
    holidays.add('dtend', date(2026, 12, 27))
    calendar.add_component(holidays)
    pathlib.Path(sys.argv[2], 'outside.ics').write_bytes(calendar.to_ical())
)PY";

// Each test makes its own calendar and compares in one direction, through the Python script.
class OutsideToolsTest : public DeviceCalendarFixture {
public:
    // Runs the script with Debian's Python, which python3-icalendar extends
    // (another python3 may come first in PATH); a missing Python or library
    // fails the test.
    QByteArray runScript(const QString& mode, const QString& path) {
        QProcess process;
        // The arguments after the script become sys.argv[1] (mode) and sys.argv[2] (folder).
        process.start("/usr/bin/python3", {"-c", script, mode, path});
        // Waits at most 30 seconds; the EXPECTs do not stop the test, so a failed run shows up as
        // empty or wrong output in the comparison below.
        EXPECT_TRUE(process.waitForFinished(30000)) << "python3 did not run";
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
};

TEST_F(OutsideToolsTest, OurExportsReadTheSameInAnotherReader) {
    makeCalendar("cal", "Calendar");
    EventStore store(root);
    // Each entry is queued with saveEvent(false) and written by the one commit; an ASSERT failure
    // inside the lambda leaves only the lambda.
    const auto add = [&](const QString& title, foundation::Date start, foundation::Date end,
                         std::optional<QString> zone, bool allDay) {
        auto event = store.newEvent();
        event->calendar = store.calendarWithIdentifier("cal");
        event->title = title;
        // The link's ceid is the title's first letter and csrid holds a %20, so the expected URLs
        // check that the percent-encoding survives.
        event->url = QUrl("corvinta2://show?ceid=" + title.left(1) + "&csrid=R%201");
        event->startDate = start;
        event->endDate = end;
        event->timeZone = zone;
        event->isAllDay = allDay;
        ASSERT_TRUE(store.saveEvent(event, false));
    };
    add("A: Ann, Tom - Weekend (Actual)", utc(2026, 12, 14, 8), utc(2026, 12, 15, 17),
        QString("Europe/Berlin"), false);
    add("B \"Ümlaut\"; semi", utc(2026, 7, 1, 12), utc(2026, 7, 1, 13), QString("America/New_York"),
        false);
    // No zone: the entry is written in UTC, which the reader reports as the zone "UTC".
    add("C utc", utc(2026, 12, 1, 6), utc(2026, 12, 1, 7), std::nullopt, false);
    // Stored as 23:00 UTC on 23 and 25 December, these are local midnights at UTC+1. The reader
    // sees plain dates 24 and 26 December, the end exclusive.
    add("D all day", utc(2026, 12, 23, 23), utc(2026, 12, 25, 23), std::nullopt, true);
    ASSERT_TRUE(store.commit());

    const QJsonArray read = QJsonDocument::fromJson(runScript("read", root + "/cal")).array();
    QStringList seen;
    for (const QJsonValue& value : read) {
        const QJsonObject entry = value.toObject();
        const auto moment = [&](const char* key) {
            const QJsonArray pair = entry[key].toArray();
            // A plain date has no zone name, shown as "-".
            return pair[0].toString() + " " + (pair[1].isNull() ? "-" : pair[1].toString());
        };
        seen.append(entry["summary"].toString() + " | " + entry["url"].toString() + " | " +
                    moment("start") + " | " + moment("end"));
    }
    // Sorting makes the comparison independent of file and entry order.
    seen.sort();
    // A is 08:00Z, 09:00 in Berlin at +01:00; B is 12:00Z, 08:00 in New York under summer time at
    // -04:00.
    EXPECT_EQ(seen,
              (QStringList{
                  "A: Ann, Tom - Weekend (Actual) | corvinta2://show?ceid=A&csrid=R%201 | "
                  "2026-12-14T09:00:00+01:00 Europe/Berlin | 2026-12-15T18:00:00+01:00 "
                  "Europe/Berlin",
                  "B \"Ümlaut\"; semi | corvinta2://show?ceid=B&csrid=R%201 | "
                  "2026-07-01T08:00:00-04:00 America/New_York | 2026-07-01T09:00:00-04:00 "
                  "America/New_York",
                  "C utc | corvinta2://show?ceid=C&csrid=R%201 | 2026-12-01T06:00:00+00:00 UTC | "
                  "2026-12-01T07:00:00+00:00 UTC",
                  "D all day | corvinta2://show?ceid=D&csrid=R%201 | 2026-12-24 - | 2026-12-26 -",
              }));
}

TEST_F(OutsideToolsTest, AnotherToolsFolderReadsTheSameHere) {
    makeCalendar("cal", "Calendar");
    runScript("write", root + "/cal");
    EventStore store(root);
    // December 2026 covers the whole recurrence and the holidays; the recurrence is expanded into
    // one event per remaining occurrence.
    const auto events = store.events(utc(2026, 12, 1), utc(2027, 1, 1), store.calendars());
    QStringList seen;
    for (const auto& event : events) {
        // Times are whole seconds since 1970. The last field is the zone, or "all day" or "-" when
        // none is set.
        seen.append(QString("%1 | %2 | %3 | %4 | %5")
                        .arg(*event->title, event->url ? event->url->toString() : "-")
                        .arg(event->startDate->timeIntervalSince1970(), 0, 'f', 0)
                        .arg(event->endDate->timeIntervalSince1970(), 0, 'f', 0)
                        .arg(event->timeZone.value_or(event->isAllDay ? "all day" : "-")));
    }
    // Turns a date into the same whole-second text as the rows above.
    const auto at = [](foundation::Date date) {
        return QString::number(date.timeIntervalSince1970(), 'f', 0);
    };
    // New York 09:00 is 14:00 UTC; the second week is left out.
    EXPECT_EQ(
        seen,
        (QStringList{
            "Call, Grandma; weekly | https://example.org/call | " + at(utc(2026, 12, 14, 14)) +
                " | " + at(utc(2026, 12, 14, 14, 30)) + " | America/New_York",
            "Call, Grandma; weekly | https://example.org/call | " + at(utc(2026, 12, 28, 14)) +
                " | " + at(utc(2026, 12, 28, 14, 30)) + " | America/New_York",
            "Ferien | - | " + at(utc(2026, 12, 23, 23)) + " | " + at(utc(2026, 12, 26, 23)) +
                " | all day",
        }));
}

}  // namespace
