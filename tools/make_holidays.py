#!/usr/bin/env python3
"""Writes the built-in holiday list, resources/holidays/holidays.plist.

Holidays that follow a rule the calendar engine evaluates itself (a fixed
day, a fixed day on a given weekday, the n-th or last weekday of a month plus
an offset in days) are written as rules; movable feasts (Easter-based and
other irregular days) are written as dates for FIRST_YEAR to LAST_YEAR.

    tools/make_holidays.py            # write the file
    tools/make_holidays.py --check    # also compare with python3-holidays

The check compares every nationwide public holiday ("PUB") of CHECK_YEARS with
Debian's python3-holidays (an independent source) and fails on a difference
that is not listed in KNOWN_DIFFERENCES.
"""

import argparse
import datetime
import os
import plistlib
import re
import sys

FIRST_YEAR, LAST_YEAR = 2000, 2060
CHECK_YEARS = range(2015, 2020)
WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]
MON, TUE, WED, THU, FRI, SAT, SUN = "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"


def easter(year):
    """Gregorian Easter Sunday (anonymous Gregorian algorithm)."""
    a, b, c = year % 19, year // 100, year % 100
    d, e = b // 4, b % 4
    f = (b + 8) // 25
    g = (b - f + 1) // 3
    h = (19 * a + b - d - g + 15) % 30
    i, k = c // 4, c % 4
    l = (32 + 2 * e + 2 * i - h - k) % 7
    m = (a + 11 * h + 22 * l) // 451
    month = (h + l - 7 * m + 114) // 31
    day = (h + l - 7 * m + 114) % 31 + 1
    return datetime.date(year, month, day)


def weekday_index(date):
    """1 = Sunday ... 7 = Saturday."""
    return (date.isoweekday() % 7) + 1


def first_weekday_on_or_after(year, month, day, weekday):
    date = datetime.date(year, month, day)
    while WEEKDAYS[weekday_index(date) - 1] != weekday:
        date += datetime.timedelta(days=1)
    return date


class Region:
    def __init__(self, code):
        self.code = code
        self.rules = []
        self.dated = []

    def _rule(self, ident, title, htype, comment, **fields):
        rule = {"identifier": f"{self.code}.{ident}", "title": title, "comment": comment,
                "holidayType": htype}
        rule.update(fields)
        self.rules.append(rule)

    def fixed(self, ident, title, month, day, htype="PUB", comment="", weekday=None):
        fields = {"month": month, "monthDayNumber": day}
        if weekday:
            fields["weekdaySymbol"] = weekday
        self._rule(ident, title, htype, comment, **fields)

    def nth(self, ident, title, month, weekday, ordinal, offset=0, htype="PUB", comment=""):
        fields = {"month": month, "weekdaySymbol": weekday, "weekdayOrdinal": ordinal}
        if offset:
            fields["offset"] = offset
        self._rule(ident, title, htype, comment, **fields)

    def last(self, ident, title, month, weekday, htype="PUB", comment=""):
        self._rule(ident, title, htype, comment, month=month, weekdaySymbol=weekday,
                   weekdayOrdinal=-1)

    def dates(self, ident, title, date_of_year, htype="PUB", comment="",
              years=range(FIRST_YEAR, LAST_YEAR + 1)):
        dates = [d for d in (date_of_year(y) for y in years) if d is not None]
        self.dated.append({"identifier": f"{self.code}.{ident}", "title": title,
                           "comment": comment, "holidayType": htype,
                           "dates": [d.isoformat() for d in dates]})

    def easter(self, ident, title, offset, htype="PUB", comment="",
               years=range(FIRST_YEAR, LAST_YEAR + 1)):
        self.dates(ident, title, lambda y: easter(y) + datetime.timedelta(days=offset), htype,
                   comment, years)

    # Common groups.
    def christmas_substitutes(self, christmas="Christmas Day", boxing="Boxing Day"):
        """Weekend Christmas and Boxing Days moved to the next working days."""
        self.fixed("christmasObserved.monday", f"{christmas} (observed)", 12, 27, weekday=MON)
        self.fixed("christmasObserved.tuesday", f"{christmas} (observed)", 12, 27, weekday=TUE)
        self.fixed("boxingObserved.monday", f"{boxing} (observed)", 12, 28, weekday=MON)
        self.fixed("boxingObserved.tuesday", f"{boxing} (observed)", 12, 28, weekday=TUE)

    def new_year_substitutes(self):
        self.fixed("newYearObserved.sunday", "New Year's Day (observed)", 1, 2, weekday=MON)
        self.fixed("newYearObserved.saturday", "New Year's Day (observed)", 1, 3, weekday=MON)


def rule_date(rule, year):
    """The rule's day in a year, evaluated as the calendar engine does."""
    month = rule["month"]
    if "monthDayNumber" in rule:
        date = datetime.date(year, month, rule["monthDayNumber"])
        if "weekdaySymbol" in rule and WEEKDAYS[weekday_index(date) - 1] != rule["weekdaySymbol"]:
            return None
        return date
    weekday, ordinal = rule["weekdaySymbol"], rule["weekdayOrdinal"]
    if ordinal == -1:
        next_month = datetime.date(year + month // 12, month % 12 + 1, 1)
        date = next_month - datetime.timedelta(days=1)
        while WEEKDAYS[weekday_index(date) - 1] != weekday:
            date -= datetime.timedelta(days=1)
        return date
    offset = rule.get("offset", 0)
    for anchor_year in (year, year - 1 if offset > 0 else year + 1):
        date = first_weekday_on_or_after(anchor_year, month, 1, weekday)
        date += datetime.timedelta(days=7 * (ordinal - 1) + offset)
        if date.year == year:
            return date
    return None


def build_regions():
    regions = []

    def region(code):
        r = Region(code)
        regions.append(r)
        return r

    us = region("US")
    us.fixed("newYear", "New Year's Day", 1, 1)
    us.fixed("newYearObserved.friday", "New Year's Day (observed)", 12, 31, weekday=FRI)
    us.fixed("newYearObserved.monday", "New Year's Day (observed)", 1, 2, weekday=MON)
    us.nth("martinLutherKing", "Martin Luther King Jr. Day", 1, MON, 3)
    us.nth("washingtonsBirthday", "Washington's Birthday", 2, MON, 3)
    us.last("memorialDay", "Memorial Day", 5, MON)
    us.dates("juneteenth", "Juneteenth", lambda y: datetime.date(y, 6, 19),
             years=range(2021, LAST_YEAR + 1))
    us.fixed("independenceDay", "Independence Day", 7, 4)
    us.fixed("independenceDayObserved.friday", "Independence Day (observed)", 7, 3, weekday=FRI)
    us.fixed("independenceDayObserved.monday", "Independence Day (observed)", 7, 5, weekday=MON)
    us.nth("laborDay", "Labor Day", 9, MON, 1)
    us.nth("columbusDay", "Columbus Day", 10, MON, 2)
    us.fixed("veteransDay", "Veterans Day", 11, 11)
    us.fixed("veteransDayObserved.friday", "Veterans Day (observed)", 11, 10, weekday=FRI)
    us.fixed("veteransDayObserved.monday", "Veterans Day (observed)", 11, 12, weekday=MON)
    us.nth("thanksgiving", "Thanksgiving Day", 11, THU, 4)
    us.nth("dayAfterThanksgiving", "Day after Thanksgiving", 11, THU, 4, offset=1, htype="NPU")
    us.fixed("christmasEve", "Christmas Eve", 12, 24, htype="NPU")
    us.fixed("christmas", "Christmas Day", 12, 25)
    us.fixed("christmasObserved.friday", "Christmas Day (observed)", 12, 24, weekday=FRI)
    us.fixed("christmasObserved.monday", "Christmas Day (observed)", 12, 26, weekday=MON)

    ca = region("CA")
    ca.fixed("newYear", "New Year's Day", 1, 1)
    ca.nth("familyDay", "Family Day", 2, MON, 3, htype="REG", comment="Most provinces")
    ca.easter("goodFriday", "Good Friday", -2)
    ca.easter("easterMonday", "Easter Monday", 1, htype="REG", comment="Federal employees")
    ca.dates("victoriaDay", "Victoria Day",
             lambda y: first_weekday_on_or_after(y, 5, 18, MON))
    ca.fixed("canadaDay", "Canada Day", 7, 1)
    ca.fixed("canadaDayObserved.sunday", "Canada Day (observed)", 7, 2, weekday=MON)
    ca.fixed("canadaDayObserved.saturday", "Canada Day (observed)", 7, 3, weekday=MON)
    ca.nth("civicHoliday", "Civic Holiday", 8, MON, 1, htype="REG", comment="Most provinces")
    ca.nth("labourDay", "Labour Day", 9, MON, 1)
    ca.dates("truthAndReconciliation", "National Day for Truth and Reconciliation",
             lambda y: datetime.date(y, 9, 30), htype="REG", comment="Federal employees",
             years=range(2021, LAST_YEAR + 1))
    ca.nth("thanksgiving", "Thanksgiving", 10, MON, 2)
    ca.fixed("remembranceDay", "Remembrance Day", 11, 11, htype="REG",
             comment="Most provinces, federal employees")
    ca.fixed("christmas", "Christmas Day", 12, 25)
    ca.fixed("boxingDay", "Boxing Day", 12, 26, htype="REG", comment="Ontario, federal employees")

    gb = region("GB")
    gb.fixed("newYear", "New Year's Day", 1, 1)
    gb.new_year_substitutes()
    gb.fixed("secondJanuary", "2nd January", 1, 2, htype="REG", comment="Scotland")
    gb.fixed("stPatrick", "St Patrick's Day", 3, 17, htype="REG", comment="Northern Ireland")
    gb.easter("goodFriday", "Good Friday", -2)
    gb.easter("easterMonday", "Easter Monday", 1, htype="REG",
              comment="England, Wales, Northern Ireland")
    gb.nth("earlyMay", "Early May Bank Holiday", 5, MON, 1)
    gb.last("springBankHoliday", "Spring Bank Holiday", 5, MON)
    gb.fixed("battleOfTheBoyne", "Battle of the Boyne", 7, 12, htype="REG",
             comment="Northern Ireland")
    gb.nth("summerBankHolidayScotland", "Summer Bank Holiday", 8, MON, 1, htype="REG",
           comment="Scotland")
    gb.last("summerBankHoliday", "Summer Bank Holiday", 8, MON, htype="REG",
            comment="England, Wales, Northern Ireland")
    gb.fixed("stAndrew", "St Andrew's Day", 11, 30, htype="REG", comment="Scotland")
    gb.fixed("christmas", "Christmas Day", 12, 25)
    gb.fixed("boxingDay", "Boxing Day", 12, 26)
    gb.christmas_substitutes()

    ie = region("IE")
    ie.fixed("newYear", "New Year's Day", 1, 1)
    ie.new_year_substitutes()
    ie.dates("stBrigid", "St Brigid's Day",
             lambda y: datetime.date(y, 2, 1) if weekday_index(datetime.date(y, 2, 1)) == 6
             else first_weekday_on_or_after(y, 2, 1, MON), years=range(2023, LAST_YEAR + 1))
    ie.fixed("stPatrick", "St Patrick's Day", 3, 17)
    ie.fixed("stPatrickObserved.sunday", "St Patrick's Day (observed)", 3, 18, weekday=MON)
    ie.fixed("stPatrickObserved.saturday", "St Patrick's Day (observed)", 3, 19, weekday=MON)
    ie.easter("easterMonday", "Easter Monday", 1)
    ie.nth("mayDay", "May Day", 5, MON, 1)
    ie.nth("juneBankHoliday", "June Bank Holiday", 6, MON, 1)
    ie.nth("augustBankHoliday", "August Bank Holiday", 8, MON, 1)
    ie.last("octoberBankHoliday", "October Bank Holiday", 10, MON)
    ie.fixed("christmas", "Christmas Day", 12, 25)
    ie.fixed("stStephen", "St Stephen's Day", 12, 26)
    ie.christmas_substitutes(boxing="St Stephen's Day")

    au = region("AU")
    au.fixed("newYear", "New Year's Day", 1, 1)
    au.new_year_substitutes()
    au.fixed("australiaDay", "Australia Day", 1, 26)
    au.fixed("australiaDayObserved.sunday", "Australia Day (observed)", 1, 27, weekday=MON)
    au.fixed("australiaDayObserved.saturday", "Australia Day (observed)", 1, 28, weekday=MON)
    au.easter("goodFriday", "Good Friday", -2)
    au.easter("easterSaturday", "Easter Saturday", -1, htype="REG", comment="Most states")
    au.easter("easterMonday", "Easter Monday", 1)
    au.fixed("anzacDay", "Anzac Day", 4, 25)
    au.nth("sovereignsBirthday", "King's Birthday", 6, MON, 2, htype="REG",
           comment="Most states")
    au.fixed("christmas", "Christmas Day", 12, 25)
    au.fixed("boxingDay", "Boxing Day", 12, 26)
    au.christmas_substitutes()

    nz = region("NZ")
    nz.fixed("newYear", "New Year's Day", 1, 1)
    nz.fixed("dayAfterNewYear", "Day after New Year's Day", 1, 2)
    nz.fixed("newYearObserved.saturday", "New Year's Day (observed)", 1, 3, weekday=MON)
    nz.fixed("newYearObserved.sunday", "New Year's Day (observed)", 1, 3, weekday=TUE)
    nz.fixed("dayAfterNewYearObserved.saturday", "Day after New Year's Day (observed)", 1, 4,
             weekday=MON)
    nz.fixed("dayAfterNewYearObserved.sunday", "Day after New Year's Day (observed)", 1, 4,
             weekday=TUE)
    nz.fixed("waitangiDay", "Waitangi Day", 2, 6)
    nz.dates("waitangiDayObserved", "Waitangi Day (observed)", monday_after_weekend(2, 6),
             years=range(2014, LAST_YEAR + 1))
    nz.easter("goodFriday", "Good Friday", -2)
    nz.easter("easterMonday", "Easter Monday", 1)
    nz.fixed("anzacDay", "Anzac Day", 4, 25)
    nz.dates("anzacDayObserved", "Anzac Day (observed)", monday_after_weekend(4, 25),
             years=range(2014, LAST_YEAR + 1))
    nz.nth("sovereignsBirthday", "King's Birthday", 6, MON, 1)
    # Matariki dates as set in law; later years are added as they are published.
    matariki = {2022: (6, 24), 2023: (7, 14), 2024: (6, 28), 2025: (6, 20), 2026: (7, 10)}
    nz.dates("matariki", "Matariki", lambda y: datetime.date(y, *matariki[y]),
             years=sorted(matariki))
    nz.nth("labourDay", "Labour Day", 10, MON, 4)
    nz.fixed("christmas", "Christmas Day", 12, 25)
    nz.fixed("boxingDay", "Boxing Day", 12, 26)
    nz.christmas_substitutes()

    de = region("DE")
    de.fixed("newYear", "New Year's Day", 1, 1)
    de.fixed("epiphany", "Epiphany", 1, 6, htype="REG",
             comment="Baden-Württemberg, Bavaria, Saxony-Anhalt")
    de.fixed("womensDay", "International Women's Day", 3, 8, htype="REG",
             comment="Berlin, Mecklenburg-Vorpommern")
    de.easter("goodFriday", "Good Friday", -2)
    de.easter("easterMonday", "Easter Monday", 1)
    de.fixed("labourDay", "Labour Day", 5, 1)
    de.easter("ascension", "Ascension Day", 39)
    de.easter("whitMonday", "Whit Monday", 50)
    de.easter("corpusChristi", "Corpus Christi", 60, htype="REG",
              comment="Baden-Württemberg, Bavaria, Hesse, North Rhine-Westphalia, "
                      "Rhineland-Palatinate, Saarland")
    de.fixed("assumption", "Assumption Day", 8, 15, htype="REG", comment="Saarland, Bavaria")
    de.fixed("germanUnity", "Day of German Unity", 10, 3)
    de.fixed("reformationDay", "Reformation Day", 10, 31, htype="REG",
             comment="Northern and eastern states")
    de.fixed("allSaints", "All Saints' Day", 11, 1, htype="REG",
             comment="Baden-Württemberg, Bavaria, North Rhine-Westphalia, "
                     "Rhineland-Palatinate, Saarland")
    de.dates("repentanceDay", "Day of Repentance and Prayer",
             lambda y: first_weekday_on_or_after(y, 11, 16, WED), htype="REG",
             comment="Saxony")
    de.fixed("christmas", "Christmas Day", 12, 25)
    de.fixed("stStephen", "Boxing Day", 12, 26)

    at = region("AT")
    at.fixed("newYear", "New Year's Day", 1, 1)
    at.fixed("epiphany", "Epiphany", 1, 6)
    at.easter("easterMonday", "Easter Monday", 1)
    at.fixed("stateHoliday", "Labour Day", 5, 1)
    at.easter("ascension", "Ascension Day", 39)
    at.easter("whitMonday", "Whit Monday", 50)
    at.easter("corpusChristi", "Corpus Christi", 60)
    at.fixed("assumption", "Assumption Day", 8, 15)
    at.fixed("nationalDay", "National Day", 10, 26)
    at.fixed("allSaints", "All Saints' Day", 11, 1)
    at.fixed("immaculateConception", "Immaculate Conception", 12, 8)
    at.fixed("christmas", "Christmas Day", 12, 25)
    at.fixed("stStephen", "St Stephen's Day", 12, 26)

    ch = region("CH")
    ch.fixed("newYear", "New Year's Day", 1, 1)
    ch.fixed("berchtoldsDay", "Berchtold's Day", 1, 2, htype="REG", comment="Most cantons")
    ch.easter("goodFriday", "Good Friday", -2)
    ch.easter("easterSunday", "Easter Sunday", 0)
    ch.easter("easterMonday", "Easter Monday", 1)
    ch.easter("ascension", "Ascension Day", 39)
    ch.easter("whitSunday", "Whit Sunday", 49)
    ch.easter("whitMonday", "Whit Monday", 50)
    ch.fixed("nationalDay", "Swiss National Day", 8, 1)
    ch.fixed("christmas", "Christmas Day", 12, 25)
    ch.fixed("stStephen", "St Stephen's Day", 12, 26, htype="REG", comment="Most cantons")

    fr = region("FR")
    fr.fixed("newYear", "New Year's Day", 1, 1)
    fr.easter("goodFriday", "Good Friday", -2, htype="REG", comment="Alsace, Moselle")
    fr.easter("easterMonday", "Easter Monday", 1)
    fr.fixed("labourDay", "Labour Day", 5, 1)
    fr.fixed("victoryDay", "Victory in Europe Day", 5, 8)
    fr.easter("ascension", "Ascension Day", 39)
    fr.easter("whitMonday", "Whit Monday", 50)
    fr.fixed("bastilleDay", "Bastille Day", 7, 14)
    fr.fixed("assumption", "Assumption Day", 8, 15)
    fr.fixed("allSaints", "All Saints' Day", 11, 1)
    fr.fixed("armistice", "Armistice Day", 11, 11)
    fr.fixed("christmas", "Christmas Day", 12, 25)
    fr.fixed("stStephen", "St Stephen's Day", 12, 26, htype="REG", comment="Alsace, Moselle")

    be = region("BE")
    be.fixed("newYear", "New Year's Day", 1, 1)
    be.easter("easterSunday", "Easter Sunday", 0)
    be.easter("easterMonday", "Easter Monday", 1)
    be.fixed("labourDay", "Labour Day", 5, 1)
    be.easter("ascension", "Ascension Day", 39)
    be.easter("whitSunday", "Whit Sunday", 49)
    be.easter("whitMonday", "Whit Monday", 50)
    be.fixed("nationalDay", "Belgian National Day", 7, 21)
    be.fixed("assumption", "Assumption Day", 8, 15)
    be.fixed("allSaints", "All Saints' Day", 11, 1)
    be.fixed("armistice", "Armistice Day", 11, 11)
    be.fixed("christmas", "Christmas Day", 12, 25)

    nl = region("NL")
    nl.fixed("newYear", "New Year's Day", 1, 1)
    nl.easter("goodFriday", "Good Friday", -2, htype="NPU")
    nl.easter("easterSunday", "Easter Sunday", 0)
    nl.easter("easterMonday", "Easter Monday", 1)
    nl.dates("kingsDay", "King's Day", kings_day)
    nl.fixed("liberationDay", "Liberation Day", 5, 5, htype="NPU")
    nl.easter("ascension", "Ascension Day", 39)
    nl.easter("whitSunday", "Whit Sunday", 49)
    nl.easter("whitMonday", "Whit Monday", 50)
    nl.fixed("christmas", "Christmas Day", 12, 25)
    nl.fixed("secondChristmasDay", "Second Christmas Day", 12, 26)

    es = region("ES")
    es.fixed("newYear", "New Year's Day", 1, 1)
    es.fixed("epiphany", "Epiphany", 1, 6)
    es.easter("maundyThursday", "Maundy Thursday", -3, htype="REG", comment="Most regions")
    es.easter("goodFriday", "Good Friday", -2)
    es.easter("easterMonday", "Easter Monday", 1, htype="REG",
              comment="Catalonia, Valencia, Navarre, Basque Country, Balearic Islands")
    es.fixed("labourDay", "Labour Day", 5, 1)
    es.fixed("assumption", "Assumption Day", 8, 15)
    es.fixed("nationalDay", "National Day of Spain", 10, 12)
    es.fixed("allSaints", "All Saints' Day", 11, 1)
    es.fixed("constitutionDay", "Constitution Day", 12, 6)
    es.fixed("immaculateConception", "Immaculate Conception", 12, 8)
    es.fixed("christmas", "Christmas Day", 12, 25)

    it = region("IT")
    it.fixed("newYear", "New Year's Day", 1, 1)
    it.fixed("epiphany", "Epiphany", 1, 6)
    it.easter("easterSunday", "Easter Sunday", 0)
    it.easter("easterMonday", "Easter Monday", 1)
    it.fixed("liberationDay", "Liberation Day", 4, 25)
    it.fixed("labourDay", "Labour Day", 5, 1)
    it.fixed("republicDay", "Republic Day", 6, 2)
    it.fixed("assumption", "Assumption Day", 8, 15)
    it.fixed("allSaints", "All Saints' Day", 11, 1)
    it.fixed("immaculateConception", "Immaculate Conception", 12, 8)
    it.fixed("christmas", "Christmas Day", 12, 25)
    it.fixed("stStephen", "St Stephen's Day", 12, 26)

    pl = region("PL")
    pl.fixed("newYear", "New Year's Day", 1, 1)
    pl.dates("epiphany", "Epiphany", lambda y: datetime.date(y, 1, 6),
             years=range(2011, LAST_YEAR + 1))
    pl.easter("easterSunday", "Easter Sunday", 0)
    pl.easter("easterMonday", "Easter Monday", 1)
    pl.fixed("labourDay", "Labour Day", 5, 1)
    pl.fixed("constitutionDay", "Constitution Day", 5, 3)
    pl.easter("whitSunday", "Whit Sunday", 49)
    pl.easter("corpusChristi", "Corpus Christi", 60)
    pl.fixed("assumption", "Assumption Day", 8, 15)
    pl.fixed("allSaints", "All Saints' Day", 11, 1)
    pl.fixed("independenceDay", "Independence Day", 11, 11)
    pl.dates("christmasEve", "Christmas Eve", lambda y: datetime.date(y, 12, 24),
             years=range(2025, LAST_YEAR + 1))
    pl.fixed("christmas", "Christmas Day", 12, 25)
    pl.fixed("secondChristmasDay", "Second Day of Christmas", 12, 26)

    se = region("SE")
    se.fixed("newYear", "New Year's Day", 1, 1)
    se.fixed("epiphany", "Epiphany", 1, 6)
    se.easter("goodFriday", "Good Friday", -2)
    se.easter("easterSunday", "Easter Sunday", 0)
    se.easter("easterMonday", "Easter Monday", 1)
    se.fixed("mayDay", "May Day", 5, 1)
    se.easter("ascension", "Ascension Day", 39)
    se.easter("whitSunday", "Whit Sunday", 49)
    se.dates("nationalDay", "National Day of Sweden", lambda y: datetime.date(y, 6, 6),
             years=range(2005, LAST_YEAR + 1))
    se.dates("midsummerEve", "Midsummer Eve", lambda y: first_weekday_on_or_after(y, 6, 19, FRI))
    se.dates("midsummerDay", "Midsummer Day", lambda y: first_weekday_on_or_after(y, 6, 20, SAT))
    se.dates("allSaints", "All Saints' Day", lambda y: first_weekday_on_or_after(y, 10, 31, SAT))
    se.fixed("christmasEve", "Christmas Eve", 12, 24)
    se.fixed("christmas", "Christmas Day", 12, 25)
    se.fixed("stStephen", "Second Day of Christmas", 12, 26)
    se.fixed("newYearsEve", "New Year's Eve", 12, 31)

    dk = region("DK")
    dk.fixed("newYear", "New Year's Day", 1, 1)
    dk.easter("palmSunday", "Palm Sunday", -7)
    dk.easter("maundyThursday", "Maundy Thursday", -3)
    dk.easter("goodFriday", "Good Friday", -2)
    dk.easter("easterSunday", "Easter Sunday", 0)
    dk.easter("easterMonday", "Easter Monday", 1)
    dk.easter("greatPrayerDay", "Great Prayer Day", 26, years=range(FIRST_YEAR, 2024))
    dk.easter("ascension", "Ascension Day", 39)
    dk.easter("whitSunday", "Whit Sunday", 49)
    dk.easter("whitMonday", "Whit Monday", 50)
    dk.fixed("constitutionDay", "Constitution Day", 6, 5, htype="NPU")
    dk.fixed("christmasEve", "Christmas Eve", 12, 24, htype="NPU")
    dk.fixed("christmas", "Christmas Day", 12, 25)
    dk.fixed("secondChristmasDay", "Second Day of Christmas", 12, 26)

    no = region("NO")
    no.fixed("newYear", "New Year's Day", 1, 1)
    no.easter("maundyThursday", "Maundy Thursday", -3)
    no.easter("goodFriday", "Good Friday", -2)
    no.easter("easterSunday", "Easter Sunday", 0)
    no.easter("easterMonday", "Easter Monday", 1)
    no.fixed("labourDay", "Labour Day", 5, 1)
    no.fixed("constitutionDay", "Constitution Day", 5, 17)
    no.easter("ascension", "Ascension Day", 39)
    no.easter("whitSunday", "Whit Sunday", 49)
    no.easter("whitMonday", "Whit Monday", 50)
    no.fixed("christmas", "Christmas Day", 12, 25)
    no.fixed("secondChristmasDay", "Second Day of Christmas", 12, 26)
    return regions


def monday_after_weekend(month, day):
    """The Monday a holiday falling on a weekend moves to; none on weekdays."""
    def date_of_year(year):
        date = datetime.date(year, month, day)
        if weekday_index(date) in (1, 7):
            return first_weekday_on_or_after(year, month, day, MON)
        return None
    return date_of_year


def kings_day(year):
    """Queen's Day on 30 April until 2013, King's Day on 27 April since;
    both a day earlier when they fall on a Sunday."""
    date = datetime.date(year, 4, 30 if year <= 2013 else 27)
    if weekday_index(date) == 1:
        date -= datetime.timedelta(days=1)
    return date


def build_plist(regions):
    return {
        "precalculated": {r.code: r.dated for r in regions if r.dated},
        "ruleBased": {r.code: r.rules for r in regions if r.rules},
    }


def public_dates(region, year):
    dates = set()
    for rule in region.rules:
        if rule["holidayType"] == "PUB":
            date = rule_date(rule, year)
            if date:
                dates.add(date)
    for definition in region.dated:
        if definition["holidayType"] == "PUB":
            dates.update(d for d in map(datetime.date.fromisoformat, definition["dates"])
                         if d.year == year)
    return dates


# Where python3-holidays (0.10) and this list differ on purpose, by region:
# (dates only in the library, dates only here), each as a regular expression
# over "YYYY-MM-DD name".
KNOWN_DIFFERENCES = {
    # The library follows Ontario: its provincial days and its moved
    # Christmas and New Year days are regional here.
    "CA": (r"Family Day|Civic Holiday|Boxing Day|(Christmas|New Year's) Day \(Observed\)", r""),
    # Reformation Day was nationwide once, for its 500th anniversary.
    "DE": (r"2017-10-31", r""),
    # Liberation Day is a day off only every fifth year.
    "NL": (r"Bevrijdingsdag", r""),
    # The library marks regional holidays with [Region].
    "GB": (r"\[", r""),
}

LIBRARY_NAMES = {"FR": "France"}


def check(regions):
    import holidays  # Debian: python3-holidays

    failures = 0
    for region in regions:
        library_class = getattr(holidays, LIBRARY_NAMES.get(region.code, region.code))
        try:
            library = library_class(years=list(CHECK_YEARS), include_sundays=False)
        except TypeError:
            library = library_class(years=list(CHECK_YEARS))
        only_library_ok, only_here_ok = KNOWN_DIFFERENCES.get(region.code, (r"", r""))
        for year in CHECK_YEARS:
            theirs = {d: n for d, n in library.items() if d.year == year}
            ours = public_dates(region, year)
            for date in sorted(set(theirs) - ours):
                text = f"{date} {theirs[date]}"
                if not (only_library_ok and re.search(only_library_ok, text)):
                    print(f"{region.code}: only in python3-holidays: {text}")
                    failures += 1
            for date in sorted(ours - set(theirs)):
                if not (only_here_ok and re.search(only_here_ok, str(date))):
                    print(f"{region.code}: only here: {date}")
                    failures += 1
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with python3-holidays and fail on differences")
    default_output = os.path.join(os.path.dirname(__file__), "..", "resources", "holidays",
                                  "holidays.plist")
    parser.add_argument("--output", default=default_output)
    arguments = parser.parse_args()

    regions = build_regions()
    with open(arguments.output, "wb") as file:
        plistlib.dump(build_plist(regions), file, fmt=plistlib.FMT_XML, sort_keys=True)
    if arguments.check:
        failures = check(regions)
        print(f"{failures} unexpected difference(s) in {len(regions)} regions, "
              f"years {CHECK_YEARS.start}-{CHECK_YEARS.stop - 1}")
        return 1 if failures else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
