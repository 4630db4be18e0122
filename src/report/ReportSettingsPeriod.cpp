/*
 * Turns the period option into a concrete half-open date interval and builds the year and month
 * pick-lists for the custom period. periodDateInterval reads the period type (custom when absent)
 * and computes month or year boundaries around the reference date with the calendar helpers. If a
 * boundary cannot be formed, the period collapses to an empty interval at the reference date. The
 * menu functions attach an integer to each item, and customYearMenuItem and customMonthMenuItem
 * find the item whose integer equals the stored number.
 */
#include "report/ReportSettings.h"

#include "core/DateHelpers.h"

#include "platform/foundation/DateComponents.h"

using foundation::Calendar;
using foundation::Date;
using foundation::DateInterval;

namespace {

// Both bounds must exist; otherwise the period becomes empty at the reference date rather than
// half-open.
DateInterval between(const std::optional<Date>& start, const std::optional<Date>& end, Date date) {
    if (!start || !end) {
        return DateInterval(date, date);
    }
    return DateInterval(*start, *end);
}

// Day 1 of the month of the year in the calendar; the date itself when the
// calendar cannot form it or the month is no month of the year.
Date firstDay(std::int64_t yearNumber, std::int64_t monthNumber, const Calendar& calendar,
              Date fallback) {
    // Guards against stored month numbers such as 0 or 13, which the calendar might otherwise roll
    // into a neighbouring year.
    if (monthNumber < 1 || monthNumber > 12) {
        return fallback;
    }
    foundation::DateComponents parts;
    parts.year = yearNumber;
    parts.month = monthNumber;
    parts.day = 1;
    return calendar.date(parts).value_or(fallback);
}

std::optional<qsizetype> itemRepresenting(const std::optional<std::int64_t>& number,
                                          const MenuModel& menu) {
    for (qsizetype index = 0; index < menu.count(); ++index) {
        const std::optional<qint64> value = menu.items.at(index).representedInteger();
        // A stored number matches the first item carrying that integer. An absent number matches
        // the first item that carries no integer.
        if (number ? value == *number : !value) {
            return index;
        }
    }
    return std::nullopt;
}

}  // namespace

DateInterval ReportSettings::periodDateInterval(Date date, const Calendar& calendar) const {
    const Date d = date;
    switch (periodTypeOrDefault()) {
        case PeriodType::custom:
            // A stored custom interval is used exactly as stored. If none is stored, the default
            // three-year interval around the date applies.
            return customDateInterval.value_or(defaultCustomDateInterval(d));
        case PeriodType::currentMonth:
            return between(startOfMonth(d, calendar), startOfNextMonth(d, calendar), d);
        case PeriodType::previousMonth:
            return between(startOfPreviousMonth(d, calendar), startOfMonth(d, calendar), d);
        case PeriodType::nextMonth:
            return between(startOfNextMonth(d, calendar), startOfMonthAddingMonths(d, calendar, 2),
                           d);
        case PeriodType::customMonth: {
            // Missing custom numbers are taken from the reference date, so an unset custom month
            // behaves like the current month.
            const std::int64_t y = customYearNumber ? *customYearNumber : year(d).value_or(2001);
            const std::int64_t m = customMonthNumber ? *customMonthNumber : month(d).value_or(1);
            // With an invalid month, firstDay returns d, so the period becomes the month
            // containing d.
            const Date first = firstDay(y, m, calendar, d);
            return between(startOfMonth(first, calendar), startOfNextMonth(first, calendar), d);
        }
        case PeriodType::currentYear:
            return between(startOfYear(d, calendar), startOfNextYear(d, calendar), d);
        case PeriodType::previousYear:
            return between(startOfPreviousYear(d, calendar), startOfYear(d, calendar), d);
        case PeriodType::nextYear:
            return between(startOfNextYear(d, calendar), startOfYearAddingYears(d, calendar, 2), d);
        case PeriodType::customYear: {
            const std::int64_t y = customYearNumber ? *customYearNumber : year(d).value_or(2001);
            // January 1 of the chosen year is formed first, and the year boundaries are then taken
            // around that day.
            const Date first = firstDay(y, 1, calendar, d);
            return between(startOfYear(first, calendar), startOfNextYear(first, calendar), d);
        }
        case PeriodType::yearToDate:
            // Ends at the start of the next day, so the reference day itself is inside the
            // half-open period.
            return between(startOfYear(d, calendar), startOfNextDay(d, calendar), d);
    }
    return DateInterval(d, d);
}

MenuModel ReportSettings::customYearMenu(const MenuItem::Handler& handler, const QString& action) {
    MenuModel menu;
    // Automatic enabling is turned off, so every item stays enabled whatever the handler or action
    // is.
    menu.autoenablesItems = false;
    // Runs inclusive at both ends, giving 41 items, 2000 through 2040.
    for (int yearNumber = 2000; yearNumber <= 2040; ++yearNumber) {
        MenuItem& item =
            menu.addItem(QString::number(yearNumber), QVariant::fromValue(yearNumber), action);
        item.handler = handler;
    }
    return menu;
}

MenuModel ReportSettings::customMonthMenu(const MenuItem::Handler& handler, const QString& action) {
    MenuModel menu;
    menu.autoenablesItems = false;
    const QStringList names = Calendar::current().standaloneMonthSymbols();
    for (int monthNumber = 1; monthNumber <= 12; ++monthNumber) {
        MenuItem& item =
            menu.addItem(monthNumber <= names.size() ? names.at(monthNumber - 1) : QString(),
                         QVariant::fromValue(monthNumber), action);
        item.handler = handler;
    }
    return menu;
}

std::optional<qsizetype> ReportSettings::customYearMenuItem(const MenuModel& menu) const {
    return itemRepresenting(customYearNumber, menu);
}

std::optional<qsizetype> ReportSettings::customMonthMenuItem(const MenuModel& menu) const {
    return itemRepresenting(customMonthNumber, menu);
}
