#pragma once

// One device calendar: a folder of ".ics" files in the calendars root (the
// vdir layout that calendar tools on Linux share). Its "displayname" and
// "color" files give its title and colour; the folder it sits in names its
// account. A value: the store hands out shared, read-only copies.

#include <QColor>
#include <QString>

#include <optional>

namespace devicecalendar {

// The kinds of calendar, numbered as the application stores them.
enum class CalendarType { local = 0, calDAV = 1, exchange = 2, subscription = 3, birthday = 4 };

struct Calendar {
    // The folder's path below the calendars root ("account/calendar"), which
    // stays the same from run to run.
    QString calendarIdentifier;
    QString title;
    CalendarType type = CalendarType::local;
    // The account: the name of the folder that holds the calendar.
    QString sourceTitle;
    // Absent when the calendar has none (the store gives every calendar on
    // disk one: its "color" file's, or a default).
    std::optional<QColor> color;
    // Whether the application may write into the folder.
    bool allowsContentModifications = false;
    // The folder's absolute path.
    QString folderPath;

    bool operator==(const Calendar&) const = default;
};

}  // namespace devicecalendar
