#pragma once

// The column kinds of the custody workbook. Kinds marked per child, per
// person and per tag expand into one column for each child, each person or
// each best-interest tag; every column of a kind has the kind's width.

enum class CustodySpreadsheetColumnType {
    caregiver,
    title,
    status,
    hours,
    plannedHours,
    nights,
    plannedNights,
    minutes,
    plannedMinutes,
    date,
    dateFrom,
    dateTo,
    plannedDate,
    plannedDateFrom,
    plannedDateTo,
    weekday,
    weekdayFrom,
    weekdayTo,
    plannedWeekday,
    plannedWeekdayFrom,
    plannedWeekdayTo,
    amount,
    plannedAmount,
    hoursPerChild,           // per child
    plannedHoursPerChild,    // per child
    minutesPerChild,         // per child
    plannedMinutesPerChild,  // per child
    amountPerPerson,         // per person
    plannedAmountPerPerson,  // per person
    eventPerPerson,          // per person
    deviationText,
    disagreement,
    bestInterestTag,  // per tag
    notes,
    urlText,
    locationFrom,
    locationTo,
    plannedLocationFrom,
    plannedLocationTo,
};

// The width of every column of the kind.
float width(CustodySpreadsheetColumnType kind);
