#pragma once

// The rows of the two journal lists (the diary and the reminders): what a row
// stands for, how its day column reads, and what the painting delegate of the
// rows asks of the list that owns it.
//
// The list is a view over an item model of header rows and timeline rows.
// Header rows carry their text as Qt::DisplayRole; timeline rows carry a
// TimelineRowContext and the day style of their day column. The model holds
// events without attachments; the delegate reads a visible row's event with
// its attachments through the host.

#include "core/BlobItem.h"
#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"

#include <QList>
#include <QMetaType>
#include <QModelIndex>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// How a timeline row shows its event.
enum class TimelineCellStyle {
    reminder,            // a row of the reminders list (one row per planned event)
    singleDayEvent,      // a diary row of an event within one day, or of a call
    multidayEventStart,  // the diary row at the start of an event spanning days
    multidayEventEnd,    // the diary row at the end of an event spanning days
};

// What the day column of a row shows.
enum class CalendarDayStyle {
    none,       // nothing (a later row of the same day)
    weekday,    // the day number over the short weekday
    monthYear,  // the day number over the short month and the year ("Jun'24")
};

struct TimelineRowContext {
    // The instant by which the row is sorted and grouped; its day is the one
    // the day column shows.
    foundation::Date keyDate;
    foundation::Date keyDateStartOfMonth;
    // The event as fetched for the list, without its attachments.
    CustodyEvent custodyEvent;
    TimelineCellStyle cellStyle = TimelineCellStyle::reminder;
};

// Item-model roles of the rows.
namespace TimelineRole {
enum : int {
    isHeader = Qt::UserRole + 1,  // bool; a header's text is Qt::DisplayRole
    // std::shared_ptr<const TimelineRowContext> (timeline rows only): shared,
    // since a list asks every row for it each time it lays its rows out.
    rowContext,
    calendarDayStyle,  // int(CalendarDayStyle) (timeline rows only)
};
}  // namespace TimelineRole

// The context of a timeline row of the model; null for header rows.
inline std::shared_ptr<const TimelineRowContext> timelineRowContext(const QModelIndex& index) {
    return index.data(TimelineRole::rowContext).value<std::shared_ptr<const TimelineRowContext>>();
}

// What the row delegate asks of the list it paints, and where it reports the
// clicks on a row's thumbnails and link. A click is offered first and acted on
// only when the host accepts it.
class TimelineRowHost {
public:
    virtual ~TimelineRowHost() = default;

    // Caregivers, then children, as fetched with the events.
    virtual const std::vector<CustodyPerson>& designatedPersons() const = 0;
    // The event of a visible row with its attachments, read again from the
    // store; none when it is no longer stored.
    virtual std::optional<CustodyEvent> eventWithAttachments(const QString& identifier) = 0;
    // The store's change token seen at the last fetch; caches of the rows'
    // thumbnails are dropped when it changes.
    virtual QString contentChangeToken() const = 0;
    // The row is selected while the list has the focus in the active window.
    virtual bool isRowSelectedAndEmphasized(int row) const = 0;

    virtual bool shouldAcceptItemClick(int row, const BlobItem& clicked) = 0;
    // `rowItems` are the row's attachments in the order of its thumbnails.
    virtual void didClickItem(int row, const QList<BlobItem>& rowItems,
                              const BlobItem& clicked) = 0;
    virtual bool shouldAcceptURLTextClick(int row, const QString& text) = 0;
    virtual void didClickURLText(int row, const QString& text) = 0;
};
