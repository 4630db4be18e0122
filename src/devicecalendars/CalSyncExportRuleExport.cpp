/*
 * Brings a device calendar in line with the custody events a rule selects, and removes what a rule
 * exported. exportEvents resolves the calendar, caregiver and children, collects the selected
 * custody events by identifier, then walks the calendar's device events in the rule's period in
 * identifier order: an event carrying this rule's link is updated through fillEvent when its
 * custody event is still pending, and removed otherwise. Custody events left pending afterwards
 * get new device events. Every save and removal reports its own error and the run goes on; the
 * store is committed once at the end, only when the caller asks for it. removeExportedEvents uses
 * the same link test to remove this rule's events.
 */
#include "devicecalendars/CalSyncExportRule.h"

#include "core/BeneficiariesNamedOnce.h"
#include "core/CustodyEvent.h"
#include "core/CustodyEventStatus.h"
#include "platform/foundation/Log.h"
#include "core/QueryString.h"
#include "core/StringHelpers.h"
#include "core/StructuredLocation.h"
#include "database/EventManagedObject.h"
#include "database/EventScope.h"

#include <QFileInfo>
#include <QMap>
#include <QUuid>

#include <algorithm>

using devicecalendar::Calendar;
using devicecalendar::Event;
using devicecalendar::EventStore;

namespace {

// The two query keys of an export link; exportedEventIdentifier reads back the same keys that the
// link carries.
const QString eventKey = QStringLiteral("ceid");
const QString ruleKey = QStringLiteral("csrid");

// Answers the first person in list order that shares an identifier with the caregiver, so list
// order decides when several match.
std::optional<CustodyPerson> caregiverPerson(const std::vector<CustodyPerson>& persons,
                                             const QString& caregiver) {
    for (const CustodyPerson& person : persons) {
        if (person.hasCommonIdentifiers({caregiver})) {
            return person;
        }
    }
    return std::nullopt;
}

// The custody event identifier of a device event this rule exported. Only a
// link spelled exactly as the export writes it counts: another program's
// entry is never changed or removed.
std::optional<QString> exportedEventIdentifier(const Event& event, const QString& ruleIdentifier) {
    // A link without a query cannot carry the rule and event keys, so it is not this rule's
    // export.
    if (!event.hasApplicationLink() || !event.url->hasQuery()) {
        return std::nullopt;
    }
    const std::optional<QueryDictionary> query =
        queryDictionary(event.url->query(QUrl::FullyEncoded));
    // Both keys must be present and the rule key must equal this rule's identifier exactly; a
    // query that cannot be parsed or is empty is skipped.
    if (!query || query->isEmpty() || query->value(ruleKey) != ruleIdentifier ||
        !query->contains(eventKey)) {
        return std::nullopt;
    }
    return query->value(eventKey);
}

// Answers nothing only when the event has neither a location text nor coordinates; with
// coordinates alone the title stays absent.
std::optional<StructuredLocation> structuredLocationOf(const Event& event) {
    if (!event.location && !event.geoLocation) {
        return std::nullopt;
    }
    StructuredLocation location;
    location.title = event.location;
    if (event.geoLocation) {
        location.geoLocation =
            LocationCoordinate2D{event.geoLocation->latitude, event.geoLocation->longitude};
    }
    return location;
}

// Clearing sets both fields to absent, and a location without coordinates also clears any stale
// coordinates left on the event.
void setLocation(Event& event, const std::optional<StructuredLocation>& location) {
    if (!location) {
        event.location.reset();
        event.geoLocation.reset();
        return;
    }
    event.location = location->title;
    if (location->geoLocation) {
        event.geoLocation = devicecalendar::GeoPosition{location->geoLocation->latitude,
                                                        location->geoLocation->longitude};
    } else {
        event.geoLocation.reset();
    }
}

// Assigns only when the value differs, so a field already holding the wanted value is left
// untouched.
template <class T>
void assignIfDifferent(T& field, const T& value) {
    if (!(field == value)) {
        field = value;
    }
}

// The device events of the rule's calendar that the journal read of the same
// interval would select: those that start before its end and do not end
// before its start. The store leaves out an event that ends exactly at the
// start, so it is asked from a moment earlier and the rest dropped here;
// otherwise such an event would be exported again on every run.
std::vector<std::shared_ptr<Event>> deviceEventsOfInterval(
    const EventStore& store, const foundation::DateInterval& interval,
    const std::shared_ptr<const Calendar>& calendar) {
    std::vector<std::shared_ptr<Event>> result;
    for (std::shared_ptr<Event>& event :
         store.events(interval.start() - 1.0, interval.end(), {calendar})) {
        // With an interval starting at S, an event ending at S-0.5 is returned by the store
        // because it is asked from S-1, but is dropped here; one ending exactly at S is kept.
        // Events lacking a start or end are dropped.
        if (event->startDate && event->endDate && *event->startDate < interval.end() &&
            !(*event->endDate < interval.start())) {
            result.push_back(std::move(event));
        }
    }
    return result;
}

// The device events in a stable order, their identifiers ascending, so that
// of two entries carrying one custody event the same one is kept on every
// run and every machine, whatever order the store reads them in.
std::vector<std::shared_ptr<Event>> inStableOrder(std::vector<std::shared_ptr<Event>> events) {
    // Being a stable sort, events with equal identifiers keep the order the store gave them.
    std::stable_sort(events.begin(), events.end(),
                     [](const std::shared_ptr<Event>& a, const std::shared_ptr<Event>& b) {
                         return a->eventIdentifier() < b->eventIdentifier();
                     });
    return events;
}

// The identifier of a new entry: the same for one rule and one custody
// event wherever the export runs, so that two machines exporting into one
// synchronised folder write one file, not two. A file of that name made by
// anything else is never written over: then the store picks a new one.
QString newEntryIdentifier(const Calendar& calendar, const QString& ruleIdentifier,
                           const QString& eventIdentifier) {
    // A fixed namespace makes the name-based UUID of "rule/event" repeatable; it is written
    // uppercase without braces.
    static const QUuid space = QUuid::fromString(u"6f1c2a4e-3b7d-4c59-9e1a-0d2f8b6c4a71");
    const QString identifier =
        QUuid::createUuidV5(space, ruleIdentifier + QLatin1Char('/') + eventIdentifier)
            .toString(QUuid::WithoutBraces)
            .toUpper();
    // The check looks for "<identifier>.ics" in the calendar's folder; when it exists, an empty
    // string is answered instead, leaving the choice of identifier to the store.
    if (QFileInfo::exists(calendar.folderPath + QLatin1Char('/') + identifier +
                          QStringLiteral(".ics"))) {
        return QString();
    }
    return identifier;
}

// On failure the store's error text is printed and false answered; the caller turns that into a
// failed result.
bool commitStore(EventStore& store) {
    QString error;
    if (!store.commit(&error)) {
        printLine(error);
        return false;
    }
    return true;
}

}  // namespace

// Checks run in order: caregiver, at least one child, event type listed, then the three status
// exclusions.
bool CalSyncExportRule::selects(const CustodyEvent& event, const CustodyPerson& caregiverPerson,
                                const std::vector<CustodyPerson>& beneficiaryPersons) const {
    if (!caregiverPerson.hasCommonIdentifiers({event.caregiver})) {
        return false;
    }
    if (!event.hasBeneficiaryAmong(beneficiaryPersons)) {
        return false;
    }
    if (!custodyEventTypes || std::find(custodyEventTypes->begin(), custodyEventTypes->end(),
                                        event.type) == custodyEventTypes->end()) {
        return false;
    }
    const CustodyEventStatus status = event.status;
    // Planned covers planned and virtualSpot, concluded covers actual and unscheduled, canceled
    // only canceled; a status named in none of these checks is never excluded.
    if (excludePlanned.value_or(false) &&
        (status == CustodyEventStatus::planned || status == CustodyEventStatus::virtualSpot)) {
        return false;
    }
    if (excludeConcluded.value_or(false) &&
        (status == CustodyEventStatus::actual || status == CustodyEventStatus::unscheduled)) {
        return false;
    }
    return !(excludeCanceled.value_or(false) && status == CustodyEventStatus::canceled);
}

// The parts appear in a fixed order whatever the order of components; e.g. caregiver "A", children
// "B, C", title "T" and status text S give "A: B, C - T (S)".
QString CalSyncExportRule::exportTitle(const CustodyEvent& event,
                                       const std::vector<CustodyPerson>& persons,
                                       const std::vector<TitleComponent>& components) {
    const auto has = [&components](TitleComponent component) {
        return std::find(components.begin(), components.end(), component) != components.end();
    };
    std::optional<QString> caregiverText;
    if (has(TitleComponent::caregiver)) {
        // The caregiver is shown only when found among persons with a non-empty nick.
        const std::optional<CustodyPerson> person = caregiverPerson(persons, event.caregiver);
        if (person && !person->nick.isEmpty()) {
            caregiverText = person->nick;
        }
    }
    std::optional<QString> beneficiariesText;
    if (has(TitleComponent::beneficiaries)) {
        // A child listed with its own record and its shared copy answers for
        // the same beneficiaries: it is named once.
        QStringList nicks;
        for (const CustodyPerson& person : beneficiaryPersonsNamedOnce(event, persons)) {
            nicks.append(person.nick);
        }
        const QString joined = nicks.join(QStringLiteral(", "));
        // An empty joined text, such as no children found, leaves the children part out entirely.
        if (!joined.isEmpty()) {
            beneficiariesText = joined;
        }
    }
    QString text;
    // When the caregiver's nick equals the children text, e.g. both "A", it is shown once as "A"
    // rather than "A: A".
    if (caregiverText && beneficiariesText) {
        text = *caregiverText == *beneficiariesText
                   ? *caregiverText
                   : *caregiverText + QStringLiteral(": ") + *beneficiariesText;
    } else if (caregiverText) {
        text = *caregiverText;
    } else if (beneficiariesText) {
        text = *beneficiariesText;
    }
    if (has(TitleComponent::title) && !event.title.isEmpty()) {
        if (!text.isEmpty()) {
            text += QStringLiteral(" - ");
        }
        text += event.title;
    }
    if (has(TitleComponent::status)) {
        if (!text.isEmpty()) {
            text += QStringLiteral(" ");
        }
        // The status is added whenever its component is listed, even when nothing precedes it.
        text += QStringLiteral("(") + ::title(event.status) + QStringLiteral(")");
    }
    return text;
}

void CalSyncExportRule::fillEvent(const CustodyEvent& custodyEvent,
                                  const std::shared_ptr<const Calendar>& calendar, Event& event,
                                  const std::vector<CustodyPerson>& persons) const {
    // Without an export URL an error is printed and the event is left as it was.
    const std::optional<QUrl> url = custodyEvent.showURL(identifier);
    if (!url) {
        printLine(QStringLiteral("Error in CalSyncExportRule: No export URL"));
        return;
    }
    assignIfDifferent(event.url, std::optional<QUrl>(*url));
    // Calendars are compared by identifier, so a different object for the same calendar is not
    // reassigned.
    if (!event.calendar || !calendar ||
        event.calendar->calendarIdentifier != calendar->calendarIdentifier) {
        event.calendar = calendar;
    }
    assignIfDifferent(event.startDate, std::optional<foundation::Date>(custodyEvent.dateFrom));
    assignIfDifferent(event.endDate, std::optional<foundation::Date>(custodyEvent.dateTo));
    assignIfDifferent(event.title, std::optional<QString>(exportTitle(
                                       custodyEvent, persons,
                                       titleComponents.value_or(std::vector<TitleComponent>{}))));
    // Notes hold the custody event's notes and its URL text, separated by a blank line.
    assignIfDifferent(event.notes,
                      std::optional<QString>(strings::joinedNonEmpty(
                          {custodyEvent.notes, custodyEvent.urlString}, QStringLiteral("\n\n"))));
    // The current location is read before deciding, so an unchanged location is not written again.
    const std::optional<StructuredLocation> current = structuredLocationOf(event);
    // With locations turned off, any location already on the event is cleared.
    if (!includeLocation.value_or(false)) {
        if (current) {
            setLocation(event, std::nullopt);
        }
        return;
    }
    const std::optional<StructuredLocation> wanted = custodyEvent.structuredLocation();
    if (!wanted) {
        if (current) {
            setLocation(event, std::nullopt);
        }
    } else if (!current || !current->isEquivalent(*wanted)) {
        setLocation(event, wanted);
    }
}

CalSyncExportRule::ExportResult CalSyncExportRule::exportEvents(
    EventStore& eventStore, const std::vector<CustodyPerson>& persons,
    objectstore::ManagedObjectContext& context, bool commit) const {
    // Calendar, caregiver and children are resolved first; any failure returns incompleteRule
    // before the store is touched.
    const std::shared_ptr<const Calendar> calendar =
        calendarIdentifier ? eventStore.calendarWithIdentifier(*calendarIdentifier) : nullptr;
    if (!calendar) {
        return ExportResult::incompleteRule;
    }
    const std::optional<CustodyPerson> caregiverMatch =
        caregiver ? caregiverPerson(persons, *caregiver) : std::nullopt;
    if (!caregiverMatch) {
        return ExportResult::incompleteRule;
    }
    // The children are all persons sharing an identifier with the rule's list; none found makes
    // the rule incomplete.
    const std::vector<CustodyPerson> beneficiaryPersons =
        beneficiaries ? CustodyPerson::filterHavingCommonIdentifiers(persons, *beneficiaries)
                      : std::vector<CustodyPerson>{};
    if (beneficiaryPersons.empty()) {
        return ExportResult::incompleteRule;
    }

    // Keyed by custody event identifier, keeping the first occurrence; the map also orders the
    // later creation of new events by identifier.
    QMap<QString, CustodyEvent> pending;
    for (const CustodyEvent& event : EventManagedObject::custodyEvents(
             EventScope::all, dateInterval, std::nullopt, std::nullopt, std::nullopt, context)) {
        if (selects(event, *caregiverMatch, beneficiaryPersons) &&
            !pending.contains(event.identifier)) {
            pending.insert(event.identifier, event);
        }
    }

    bool failed = false;
    // A failure is printed and remembered, but the export continues with the remaining events.
    const auto report = [&failed](bool ok, const QString& error) {
        if (!ok) {
            printLine(error);
            failed = true;
        }
    };
    for (const std::shared_ptr<Event>& event :
         inStableOrder(deviceEventsOfInterval(eventStore, dateInterval, calendar))) {
        const std::optional<QString> eventIdentifier = exportedEventIdentifier(*event, identifier);
        if (!eventIdentifier) {
            continue;
        }
        QString error;
        const auto found = pending.find(*eventIdentifier);
        // A linked device event whose custody event is not pending is removed, whether it is no
        // longer selected or a second entry for an already matched event.
        if (found == pending.end()) {
            report(eventStore.removeEvent(event, false, &error), error);
            continue;
        }
        fillEvent(*found, calendar, *event, persons);
        report(eventStore.saveEvent(event, false, &error), error);
        // Erasing after the first match makes any later entry for the same custody event be
        // removed, which is why the events are walked in a stable order.
        pending.erase(found);
    }
    // What is still pending has no device event yet, so each gets a new one with a repeatable
    // identifier.
    for (const CustodyEvent& custodyEvent : pending) {
        std::shared_ptr<Event> event = eventStore.newEvent();
        event->calendarItemExternalIdentifier =
            newEntryIdentifier(*calendar, identifier, custodyEvent.identifier);
        fillEvent(custodyEvent, calendar, *event, persons);
        QString error;
        report(eventStore.saveEvent(event, false, &error), error);
    }
    // A failed commit also makes the result failed, even when every save and removal succeeded.
    if (commit && !commitStore(eventStore)) {
        failed = true;
    }
    return failed ? ExportResult::failed : ExportResult::success;
}

// Needs only the calendar, not caregiver or children, since every event carrying this rule's link
// is removed.
CalSyncExportRule::ExportResult CalSyncExportRule::removeExportedEvents(EventStore& eventStore,
                                                                        bool commit) const {
    const std::shared_ptr<const Calendar> calendar =
        calendarIdentifier ? eventStore.calendarWithIdentifier(*calendarIdentifier) : nullptr;
    if (!calendar) {
        return ExportResult::incompleteRule;
    }
    bool failed = false;
    for (const std::shared_ptr<Event>& event :
         deviceEventsOfInterval(eventStore, dateInterval, calendar)) {
        if (!exportedEventIdentifier(*event, identifier)) {
            continue;
        }
        QString error;
        if (!eventStore.removeEvent(event, false, &error)) {
            printLine(error);
            failed = true;
        }
    }
    if (commit && !commitStore(eventStore)) {
        failed = true;
    }
    return failed ? ExportResult::failed : ExportResult::success;
}
