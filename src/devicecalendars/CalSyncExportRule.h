#pragma once

// A rule that exports custody events into a device calendar: which events
// (period, persons, types, statuses) go into which calendar and how their
// titles are made. Rules are kept in the settings store as property lists.
//
// Stored form: a dictionary with the field names as keys. `identifier` and
// `dateInterval` are always written and required; every other key is written
// only when its field is present, and a missing key reads as absent. Event
// types are stored as their words, title components as their three-letter
// codes; an unknown code fails the decode. The interval is a dictionary of
// "start" (a date) and "duration" (seconds, not negative).

#include "core/CustodyEventType.h"
#include "core/CustodyPerson.h"
#include "core/StoredCode.h"

#include "platform/devicecalendar/Calendar.h"
#include "platform/devicecalendar/Event.h"
#include "platform/devicecalendar/EventStore.h"

#include "platform/foundation/DateInterval.h"
#include "platform/foundation/PlistValue.h"

#include <QString>
#include <QStringList>

#include <memory>

struct CustodyEvent;
namespace objectstore {
class ManagedObjectContext;
}
#include <optional>
#include <vector>

struct CalSyncExportRule {
    // The parts an exported event's title is made of.
    enum class TitleComponent { caregiver, beneficiaries, title, status };

    // How an export ended: the rule could not run; everything was written;
    // some save, removal or the commit failed.
    enum class ExportResult { incompleteRule, success, failed };
    static QString caseName(ExportResult result);

    // Written into every exported event's link as "csrid".
    QString identifier;
    // The period whose events are exported.
    foundation::DateInterval dateInterval;
    // The target device calendar.
    std::optional<QString> calendarIdentifier;
    // A person identifier naming the caregiver whose events are exported.
    std::optional<QString> caregiver;
    // Person identifiers of the children.
    std::optional<QStringList> beneficiaries;
    std::optional<std::vector<CustodyEventType>> custodyEventTypes;
    // Absent Booleans count as false, absent lists as empty.
    std::optional<bool> excludePlanned;
    std::optional<bool> excludeConcluded;
    std::optional<bool> excludeCanceled;
    std::optional<std::vector<TitleComponent>> titleComponents;
    // Whether the exported event gets the custody event's start location.
    std::optional<bool> includeLocation;

    bool operator==(const CalSyncExportRule&) const = default;

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CalSyncExportRule> fromPropertyList(const foundation::PlistValue& value);

    // The localised title of a component: "CAREGIVER", "BENEFICIARIES",
    // "TITLE", "STATUS".
    static QString title(TitleComponent component);
    // Components order by their codes as texts: beneficiaries, caregiver,
    // status, title.
    static bool titleComponentLess(TitleComponent left, TitleComponent right);

    // Whether the rule may be saved: its calendar is among the given ones,
    // its caregiver and at least one child match persons, it has event types,
    // not all three exclusions are on, and it has title components.
    bool isComplete(const std::vector<std::shared_ptr<const devicecalendar::Calendar>>& calendars,
                    const std::vector<CustodyPerson>& persons) const;

    // A new rule's period: from the start of the date's year to the start of
    // the year after the next one, in the current calendar.
    static foundation::DateInterval defaultDateInterval(foundation::Date date);

    // "CalSyncExportRule(identifier: …, dateInterval: …, …)": every field
    // with its value, for log lines.
    QString description() const;

    // --- Export into the device calendar (CalSyncExportRuleExport.cpp)
    //
    // Exported events are known only by their link: "corvinta2://show?" with
    // "ceid" (the custody event) and "csrid" (the rule). Events without such
    // a link, or with another rule's, are never touched.

    // Brings the rule's calendar in line with the custody events the rule
    // selects in its period: one device event each, kept up to date; events
    // this rule exported earlier that no longer have a selected custody
    // event behind them are removed. incompleteRule when the calendar,
    // caregiver or children cannot be resolved (nothing is changed); failed
    // when a save, removal or the commit failed (each failure is printed and
    // the export goes on).
    ExportResult exportEvents(devicecalendar::EventStore& eventStore,
                              const std::vector<CustodyPerson>& persons,
                              objectstore::ManagedObjectContext& context, bool commit) const;

    // Writes the custody event into the device event, each field only when
    // it differs.
    void fillEvent(const CustodyEvent& custodyEvent,
                   const std::shared_ptr<const devicecalendar::Calendar>& calendar,
                   devicecalendar::Event& event, const std::vector<CustodyPerson>& persons) const;

    // Removes every event of the rule's calendar and period that this rule
    // exported. incompleteRule when the rule has no calendar or it is gone,
    // failed when a removal or the commit failed.
    ExportResult removeExportedEvents(devicecalendar::EventStore& eventStore, bool commit) const;

    // Whether the rule exports the custody event.
    bool selects(const CustodyEvent& event, const CustodyPerson& caregiverPerson,
                 const std::vector<CustodyPerson>& beneficiaryPersons) const;

    // The exported event's title: caregiver, children, title and status, as
    // far as they are among the components, in that order. Each child is
    // named once, also when it is listed with its own record and its shared
    // copy.
    static QString exportTitle(const CustodyEvent& event, const std::vector<CustodyPerson>& persons,
                               const std::vector<TitleComponent>& components);
};

template <>
struct StoredCodes<CalSyncExportRule::TitleComponent> {
    using T = CalSyncExportRule::TitleComponent;
    static constexpr std::string_view typeName = "CalSyncExportRule.TitleComponent";
    static constexpr CodeEntry<T> entries[] = {
        {T::caregiver, "CAR", "caregiver"},
        {T::beneficiaries, "BEN", "beneficiaries"},
        {T::title, "TIT", "title"},
        {T::status, "STA", "status"},
    };
};
