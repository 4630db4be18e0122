#include "app/shell/CalendarPageBuilder.h"

#include <QSet>

#include <algorithm>

bool isSameDeviceEvent(const DeviceEvent& a, const DeviceEvent& b) {
    if (a.eventKitEvent || b.eventKitEvent) {
        return a.eventKitEvent == b.eventKitEvent;
    }
    return a == b;
}

bool SelectionContainer::containsCustodyEvent(const QString& identifier) const {
    return std::any_of(custodyEvents.begin(), custodyEvents.end(),
                       [&](const CustodyEvent& event) { return event.identifier == identifier; });
}

bool SelectionContainer::containsDeviceEvent(const DeviceEvent& event) const {
    return std::any_of(deviceEvents.begin(), deviceEvents.end(), [&](const DeviceEvent& selected) {
        return isSameDeviceEvent(selected, event);
    });
}

QColor generatedOccurrenceColor() { return QColor(0x8E, 0x8E, 0x93); }

namespace {

// The edited events in a fixed order (by identifier), so a page never
// depends on the hash's order.
std::vector<CustodyEvent> editedEvents(const QHash<QString, CustodyEvent>& modified) {
    std::vector<CustodyEvent> events;
    events.reserve(modified.size());
    for (auto it = modified.cbegin(); it != modified.cend(); ++it) {
        events.push_back(it.value());
    }
    std::sort(events.begin(), events.end(), [](const CustodyEvent& a, const CustodyEvent& b) {
        return a.identifier < b.identifier;
    });
    return events;
}

// The occurrences of an edited series that the store does not hold yet.
void appendGeneratedOccurrences(const CustodyEvent& series, const QStringList& storedSpots,
                                std::vector<CustodyEvent>& occurrences) {
    const QSet<QString> stored(storedSpots.begin(), storedSpots.end());
    for (const foundation::Date date :
         series.recurrenceRule.repetitionDates(series.plannedDateFrom)) {
        const std::optional<QString> spot = series.recurrenceRule.spot(date);
        if (!spot || spot->isEmpty() || stored.contains(*spot)) {
            continue;
        }
        if (std::optional<CustodyEvent> occurrence =
                CustodyEvent::initWithRecurringEvent(series, date, *spot)) {
            occurrences.push_back(std::move(*occurrence));
        }
    }
}

bool anyHasCommonIdentifiers(const std::vector<CustodyPerson>& persons,
                             const QStringList& identifiers) {
    return std::any_of(persons.begin(), persons.end(), [&](const CustodyPerson& person) {
        return person.hasCommonIdentifiers(identifiers);
    });
}

QList<QColor> contentColors(const CustodyEvent& event, const CalendarPageInput& input,
                            CustodyPersonRole role) {
    if (!event.managedObjectID && event.status == CustodyEventStatus::virtualSpot) {
        return {generatedOccurrenceColor()};
    }
    const QStringList identifiers =
        role == CustodyPersonRole::caregiver ? QStringList{event.caregiver} : event.beneficiaries;
    QList<QColor> colors;
    for (const CustodyPerson& person : input.persons) {
        if (person.hasCommonIdentifiers(identifiers)) {
            colors.append(person.colorEncoded.color());
        }
    }
    return colors;
}

}  // namespace

std::vector<CustodyEvent> calendarPageEvents(const CalendarPageInput& input) {
    const std::vector<CustodyEvent> edited = editedEvents(input.modifiedEventsByIdentifier);

    std::vector<CustodyEvent> generated;
    for (const CustodyEvent& series : edited) {
        const QStringList spots = input.storedSpots ? input.storedSpots(series) : QStringList{};
        appendGeneratedOccurrences(series, spots, generated);
    }

    // An edited event replaces its stored copy; a generated occurrence
    // replaces a stored event of its identifier, unless an editor holds one.
    QSet<QString> replaced;
    for (const CustodyEvent& event : edited) {
        replaced.insert(event.identifier);
    }
    std::erase_if(generated,
                  [&](const CustodyEvent& event) { return replaced.contains(event.identifier); });
    for (const CustodyEvent& event : generated) {
        replaced.insert(event.identifier);
    }

    std::vector<CustodyEvent> merged;
    merged.reserve(input.storedEvents.size() + edited.size() + generated.size());
    for (const CustodyEvent& event : input.storedEvents) {
        if (!replaced.contains(event.identifier)) {
            merged.push_back(event);
        }
    }
    merged.insert(merged.end(), edited.begin(), edited.end());
    merged.insert(merged.end(), std::make_move_iterator(generated.begin()),
                  std::make_move_iterator(generated.end()));

    const std::vector<CustodyEventType> types = input.settings.selectedCustodyEventTypes();
    const std::vector<CustodyPerson> caregivers =
        input.settings.selectedCustodyPersons(input.persons, CustodyPersonType::caregiver);
    std::vector<CustodyPerson> shownPersons = caregivers;
    for (CustodyPerson& child :
         input.settings.selectedCustodyPersons(input.persons, CustodyPersonType::child)) {
        shownPersons.push_back(std::move(child));
    }
    std::erase_if(merged, [&](const CustodyEvent& event) {
        return std::find(types.begin(), types.end(), event.type) == types.end() ||
               !anyHasCommonIdentifiers(caregivers, {event.caregiver}) ||
               !anyHasCommonIdentifiers(shownPersons, event.beneficiaries);
    });
    return merged;
}

std::shared_ptr<CalendarContainer> buildCalendarPage(const CalendarPageInput& input) {
    std::shared_ptr<CalendarContainer> container = CalendarContainer::initFromSpan(input.span);
    const CustodyPersonRole role = input.settings.barColorsRoleOrDefault();
    const BarLabelStyle labelStyle = input.settings.barLabelStyleOrDefault();
    std::vector<CalendarEntryPtr> entries;

    for (const CustodyEvent& event : calendarPageEvents(input)) {
        const bool selected = input.selection.containsCustodyEvent(event.identifier) ||
                              input.modifiedEventsByIdentifier.contains(event.identifier);
        if (CalendarEntryPtr entry = CalendarEntry::initFromCustodyEvent(
                event, contentColors(event, input, role),
                selected ? CalendarEntry::SelectionStyle::selected
                         : CalendarEntry::SelectionStyle::none,
                labelStyle, 0)) {
            entries.push_back(std::move(entry));
        }
    }
    for (const DeviceEvent& event : input.deviceEvents) {
        const bool selected = input.selection.containsDeviceEvent(event);
        if (CalendarEntryPtr entry = CalendarEntry::initFromDeviceEvent(
                event,
                selected ? CalendarEntry::SelectionStyle::selected
                         : CalendarEntry::SelectionStyle::none,
                BarLabelStyle::titleAndPrimaryValue, 0)) {
            entries.push_back(std::move(entry));
        }
    }
    entries.insert(entries.end(), input.holidayEntries.begin(), input.holidayEntries.end());
    container->calendarEntries = std::move(entries);
    container->finalizedLayout.reset();
    return container;
}
