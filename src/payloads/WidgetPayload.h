#pragma once

// The records the application hands to the desktop widgets: one binary
// property-list file per widget in the group folder "group.tovquel.widgetkit"
// ("calendar.plist", "reminders.plist"). The application writes them; the
// widget plug-ins read them with the same keys (load()). Nothing here links
// QtWidgets or the database.
//
// Every field is written under its own name. A date interval is a dictionary
// of "start" (a date) and "duration" (seconds); a URL is a dictionary with
// its absolute text under "relative". A reader meeting a missing required key
// or a value of the wrong kind refuses the whole file; extra keys are ignored.
//
// saveToAppGroup() replaces the file atomically (a complete new file is
// renamed over the old one), so a widget reading at any moment sees either
// the old payload or the new one, never a part.

#include "core/CalendarSettings.h"
#include "core/ColorEncoded.h"
#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"

#include "platform/foundation/DateInterval.h"
#include "platform/foundation/PropertyListCoding.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

struct WidgetPersonPayload {
    QString identifier;
    CustodyPersonType type = CustodyPersonType::caregiver;
    QString nick;
    ColorEncoded colorEncoded;

    static WidgetPersonPayload fromPerson(const CustodyPerson& person);

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<WidgetPersonPayload> fromPropertyList(const foundation::PlistValue& value);
    bool operator==(const WidgetPersonPayload&) const = default;
};

struct WidgetEventPayload {
    QString identifier;
    CustodyEventType type = CustodyEventType::care;
    CustodyEventStatus status = CustodyEventStatus::planned;
    QString title;
    // The identifier of the listed person who is the caregiver, or empty.
    QString caregiver;
    // The identifiers of the listed persons who are beneficiaries.
    QStringList beneficiaries;
    foundation::Date plannedDateFrom;
    foundation::Date plannedDateTo;
    foundation::Date dateFrom;
    foundation::Date dateTo;
    // The planned amount with two decimals in the current locale, or empty.
    QString dueAmountText;
    QString notes;
    std::optional<QUrl> actionURL;

    // The event as the widgets see it, naming only persons of the list.
    WidgetEventPayload() = default;
    WidgetEventPayload(const CustodyEvent& custodyEvent, const std::vector<CustodyPerson>& persons);

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<WidgetEventPayload> fromPropertyList(const foundation::PlistValue& value);
    bool operator==(const WidgetEventPayload&) const = default;
};

// The file name, saving and loading shared by both payloads.
template <class Payload>
class PersistentWidgetPayload {
public:
    // "group.tovquel.widgetkit"
    static QString appGroupIdentifier() { return QStringLiteral("group.tovquel.widgetkit"); }

    // The payload file in the group folder; none (with its line) without
    // the folder.
    static std::optional<QUrl> payloadURL();
    // Encodes the payload and replaces its file; each failure prints its
    // line and the caller goes on.
    void saveToAppGroup() const;
    // The payload in its file; none when it is missing or cannot be decoded.
    static std::optional<Payload> load();
};

struct CalendarWidgetPayload : PersistentWidgetPayload<CalendarWidgetPayload> {
    static constexpr const char* typeName = "CalendarWidgetPayload";
    static QString fileName() { return QStringLiteral("calendar.plist"); }

    CalendarSettings calendarSettings;
    foundation::DateInterval dateInterval;
    std::vector<WidgetEventPayload> events;
    std::vector<WidgetPersonPayload> persons;

    // The weeks the calendar widget shows around today: from the start of
    // the week holding the earlier of the previous week's start and the
    // month's first day, 16 weeks long (whole weeks, midnight to midnight).
    static std::optional<foundation::DateInterval> widgetDateInterval(
        const CalendarSettings& settings, foundation::Date now);

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CalendarWidgetPayload> fromPropertyList(
        const foundation::PlistValue& value);
    bool operator==(const CalendarWidgetPayload& other) const {
        return calendarSettings == other.calendarSettings &&
               dateInterval.start() == other.dateInterval.start() &&
               dateInterval.end() == other.dateInterval.end() && events == other.events &&
               persons == other.persons;
    }
};

struct RemindersWidgetPayload : PersistentWidgetPayload<RemindersWidgetPayload> {
    static constexpr const char* typeName = "RemindersWidgetPayload";
    static QString fileName() { return QStringLiteral("reminders.plist"); }

    std::vector<WidgetEventPayload> events;
    std::vector<WidgetPersonPayload> persons;

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<RemindersWidgetPayload> fromPropertyList(
        const foundation::PlistValue& value);
    bool operator==(const RemindersWidgetPayload& other) const {
        return events == other.events && persons == other.persons;
    }
};

extern template class PersistentWidgetPayload<CalendarWidgetPayload>;
extern template class PersistentWidgetPayload<RemindersWidgetPayload>;
