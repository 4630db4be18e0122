#include "app/maincalendar/CalendarPageBuilder.h"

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
// Only dates whose occurrence can reach the page are made: an occurrence
// never moves, so one far from the page is not on it, and a stored event of
// its identifier would be that same occurrence, far from the page too.
void appendGeneratedOccurrences(const CustodyEvent& series, const QStringList& storedSpots,
                                const foundation::DateInterval& page,
                                std::vector<CustodyEvent>& occurrences) {
    // A day's margin each side covers a wall-clock length across a change
    // of daylight-saving time.
    constexpr double margin = 2 * 86400.0;
    const double length = std::max(0.0, series.plannedDateTo - series.plannedDateFrom);
    const QSet<QString> stored(storedSpots.begin(), storedSpots.end());
    // The window is a second wider than the test below, which decides.
    for (const foundation::Date date : series.recurrenceRule.repetitionDatesWithin(
             series.plannedDateFrom, page.start() - length - margin - 1, page.end() + margin + 1)) {
        if (date > page.end() + margin || date + length + margin < page.start()) {
            continue;
        }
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

// The identifiers under which a group of persons is known, for matching
// many events against it; a person without them matches nothing (its line
// is written once).
class PersonIdentifiers {
public:
    explicit PersonIdentifiers(const std::vector<CustodyPerson>& persons) {
        for (const CustodyPerson& person : persons) {
            if (!person.counterpartIdentifiers) {
                (void)person.hasCommonIdentifiers({});
                continue;
            }
            for (const QString& identifier : *person.counterpartIdentifiers) {
                if (!identifier.isEmpty()) {
                    m_identifiers.insert(identifier);
                }
            }
        }
    }
    // Some person shares a non-empty identifier with the list.
    bool meets(const QStringList& identifiers) const {
        return std::any_of(identifiers.begin(), identifiers.end(), [&](const QString& identifier) {
            return !identifier.isEmpty() && m_identifiers.contains(identifier);
        });
    }

private:
    QSet<QString> m_identifiers;
};

// Each person's own identifiers and colour, for the bar colours.
struct ColorPerson {
    PersonIdentifiers identifiers;
    QColor color;
};

std::vector<ColorPerson> colorPersons(const std::vector<CustodyPerson>& persons) {
    std::vector<ColorPerson> result;
    result.reserve(persons.size());
    for (const CustodyPerson& person : persons) {
        result.push_back({PersonIdentifiers({person}), person.colorEncoded.color()});
    }
    return result;
}

QList<QColor> contentColors(const CustodyEvent& event, const std::vector<ColorPerson>& persons,
                            CustodyPersonRole role) {
    if (!event.managedObjectID && event.status == CustodyEventStatus::virtualSpot) {
        return {generatedOccurrenceColor()};
    }
    const QStringList identifiers =
        role == CustodyPersonRole::caregiver ? QStringList{event.caregiver} : event.beneficiaries;
    QList<QColor> colors;
    for (const ColorPerson& person : persons) {
        if (person.identifiers.meets(identifiers)) {
            colors.append(person.color);
        }
    }
    return colors;
}

}  // namespace

std::vector<CustodyEvent> calendarPageEvents(const CalendarPageInput& input) {
    const std::vector<CustodyEvent> edited = editedEvents(input.modifiedEventsByIdentifier);

    std::vector<CustodyEvent> generated;
    for (const CustodyEvent& series : edited) {
        if (series.recurrenceRule.unit == CustodyRecurrenceRule::RuleUnit::none) {
            continue;
        }
        const QStringList spots = input.storedSpots ? input.storedSpots(series) : QStringList{};
        appendGeneratedOccurrences(series, spots, input.span.calendarDateInterval, generated);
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
    std::vector<CustodyPerson> caregivers =
        input.settings.selectedCustodyPersons(input.persons, CustodyPersonType::caregiver);
    const PersonIdentifiers shownCaregivers(caregivers);
    for (CustodyPerson& child :
         input.settings.selectedCustodyPersons(input.persons, CustodyPersonType::child)) {
        caregivers.push_back(std::move(child));
    }
    const PersonIdentifiers shownPersons(caregivers);
    std::erase_if(merged, [&](const CustodyEvent& event) {
        return std::find(types.begin(), types.end(), event.type) == types.end() ||
               !shownCaregivers.meets({event.caregiver}) ||
               !shownPersons.meets(event.beneficiaries);
    });
    return merged;
}

std::shared_ptr<CalendarContainer> buildCalendarPage(const CalendarPageInput& input) {
    std::shared_ptr<CalendarContainer> container = CalendarContainer::initFromSpan(input.span);
    const CustodyPersonRole role = input.settings.barColorsRoleOrDefault();
    const BarLabelStyle labelStyle = input.settings.barLabelStyleOrDefault();
    const std::vector<ColorPerson> persons = colorPersons(input.persons);
    std::vector<CalendarEntryPtr> entries;

    for (const CustodyEvent& event : calendarPageEvents(input)) {
        const bool selected = input.selection.containsCustodyEvent(event.identifier) ||
                              input.modifiedEventsByIdentifier.contains(event.identifier);
        if (CalendarEntryPtr entry = CalendarEntry::initFromCustodyEvent(
                event, contentColors(event, persons, role),
                selected ? CalendarEntry::SelectionStyle::selected
                         : CalendarEntry::SelectionStyle::none,
                labelStyle, 0)) {
            // A stored event as stored (not an editor's version, not an
            // occurrence made for the page) keeps its label texts.
            if (input.keptBarLabelTexts && event.managedObjectID &&
                !input.modifiedEventsByIdentifier.contains(event.identifier)) {
                entry->keptBarLabelTexts = input.keptBarLabelTexts(event.identifier);
            }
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
