#!/usr/bin/python3
"""Writes the committed .ics seeds of the calendar reader's fuzz target with
Debian's python3-icalendar (another program's writer, as device calendars
hold files of many programs):

    /usr/bin/python3 fuzz/make-ics-seeds.py fuzz/corpus/ics

Each seed starts with the two bytes that choose the interval (see
IcsFuzzer.cpp): 2026-12-01 and 90 days, or the widest interval."""

import sys
from datetime import date, datetime, timedelta, timezone
from pathlib import Path

from icalendar import Calendar, Event, Timezone, TimezoneDaylight, TimezoneStandard

UTC = timezone.utc
NEAR = b"\x0b\x16"
WIDE = b"\x00\xff"


def calendar(*events, zone=False):
    cal = Calendar()
    cal.add("prodid", "-//python3-icalendar seeds//EN")
    cal.add("version", "2.0")
    if zone:
        tz = Timezone()
        tz.add("tzid", "Europe/Berlin")
        summer = TimezoneDaylight()
        summer.add("dtstart", datetime(1981, 3, 29, 2, 0, 0))
        summer.add("rrule", {"freq": "yearly", "bymonth": 3, "byday": "-1SU"})
        summer.add("tzoffsetfrom", timedelta(hours=1))
        summer.add("tzoffsetto", timedelta(hours=2))
        summer.add("tzname", "CEST")
        winter = TimezoneStandard()
        winter.add("dtstart", datetime(1996, 10, 27, 3, 0, 0))
        winter.add("rrule", {"freq": "yearly", "bymonth": 10, "byday": "-1SU"})
        winter.add("tzoffsetfrom", timedelta(hours=2))
        winter.add("tzoffsetto", timedelta(hours=1))
        winter.add("tzname", "CET")
        tz.add_component(summer)
        tz.add_component(winter)
        cal.add_component(tz)
    for event in events:
        cal.add_component(event)
    return cal.to_ical()


class berlin:
    """A wall-clock time in Europe/Berlin, written with its TZID."""

    def __init__(self, when):
        self.when = when


def event(uid, summary, start, end=None, **extra):
    e = Event()
    e.add("uid", uid)
    e.add("dtstamp", datetime(2026, 12, 1, 8, 0, 0, tzinfo=UTC))
    e.add("summary", summary)
    add(e, "dtstart", start)
    if end is not None:
        add(e, "dtend", end)
    for key, value in extra.items():
        add(e, key.replace("_", "-"), value)
    return e


def add(component, name, value):
    if isinstance(value, berlin):
        component.add(name, value.when, parameters={"TZID": "Europe/Berlin"})
    else:
        component.add(name, value)


def seeds():
    weekly = event("weekly@seed", "Handover", berlin(datetime(2026, 9, 4, 17, 0)),
                   berlin(datetime(2026, 9, 4, 18, 0)),
                   rrule={"freq": "weekly", "interval": 2, "byday": ["FR"]},
                   exdate=berlin(datetime(2026, 12, 11, 17, 0)),
                   location="Station", geo=(52.525, 13.369),
                   url="https://example.org/handover")
    moved = event("weekly@seed", "Handover (moved)",
                  berlin(datetime(2026, 12, 26, 10, 0)),
                  berlin(datetime(2026, 12, 26, 11, 0)),
                  recurrence_id=berlin(datetime(2026, 12, 25, 17, 0)))
    cancelled = event("weekly@seed", "Handover", berlin(datetime(2027, 1, 8, 17, 0)),
                      recurrence_id=berlin(datetime(2027, 1, 8, 17, 0)),
                      status="CANCELLED")
    yield "weekly-overrides.ics", NEAR, calendar(weekly, moved, cancelled, zone=True)

    birthday = event("birthday@seed", "Ann's birthday", date(2016, 12, 20), date(2016, 12, 21),
                     rrule={"freq": "yearly"}, categories="BIRTHDAY",
                     x_apple_birthday="TRUE")
    yield "birthday.ics", NEAR, calendar(birthday)
    yield "birthday-wide.ics", WIDE, calendar(birthday)

    monthly = event("monthly@seed", "School meeting",
                    datetime(2026, 10, 12, 16, 30, tzinfo=UTC),
                    duration=timedelta(hours=1, minutes=30),
                    rrule={"freq": "monthly", "byday": ["2MO", "-1FR"], "count": 10},
                    description="Line one\nLine two; with, separators")
    yield "monthly-count.ics", NEAR, calendar(monthly)

    daily = event("daily@seed", "Medicine", datetime(2026, 12, 1, 8, 0),
                  datetime(2026, 12, 1, 8, 15),
                  rrule={"freq": "daily", "until": datetime(2027, 1, 31, 8, 0, tzinfo=UTC)},
                  rdate=[datetime(2027, 2, 14, 8, 0)])
    yield "daily-floating-rdate.ics", NEAR, calendar(daily)

    minutely = event("minutely@seed", "Ping", datetime(2020, 1, 1, 0, 0, tzinfo=UTC),
                     rrule={"freq": "minutely", "interval": 7})
    yield "minutely.ics", WIDE, calendar(minutely)

    orphan = event("orphan@seed", "Moved alone", datetime(2026, 12, 15, 9, 0, tzinfo=UTC),
                   recurrence_id=datetime(2026, 12, 14, 9, 0, tzinfo=UTC))
    theirs = event("theirs@seed", "Not ours", date(2026, 12, 24),
                   url="CORVINTA2://show?ceid=E-CARE&csrid=R1")
    ours = event("ours@seed", "Exported", datetime(2026, 12, 5, 9, 0, tzinfo=UTC),
                 datetime(2026, 12, 5, 10, 0, tzinfo=UTC),
                 url="corvinta2://show?ceid=E-CARE&csrid=R1")
    yield "mixed.ics", NEAR, calendar(orphan, theirs)
    yield "own-export.ics", NEAR, calendar(ours)


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, interval, text in seeds():
        (folder / name).write_bytes(interval + text)


if __name__ == "__main__":
    main()
