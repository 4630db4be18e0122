/*
 * Exports snapshots of custody events and people for the calendar and reminders widgets. Each
 * export operation comes from makeExportOperation with a fresh background context. Inside
 * performAndWait it builds a payload from the store and saves it to the app group. Its completion
 * then asks the widget center, on the main queue, to reload that widget kind's timelines. Both
 * operations go onto the sequential queue under their own names. A container that isn't loaded
 * gives no operation, only a log entry.
 */
#include "services/BackgroundServiceStore.h"

#include "platform/foundation/Log.h"
#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"
#include "platform/usernotifications/WidgetCenter.h"

using foundation::CancellationFlag;
using foundation::OperationQueue;

namespace {

// Gives one payload per person, in the same order.
std::vector<WidgetPersonPayload> personPayloads(const std::vector<CustodyPerson>& persons) {
    std::vector<WidgetPersonPayload> payloads;
    payloads.reserve(persons.size());
    for (const CustodyPerson& person : persons) {
        payloads.push_back(WidgetPersonPayload::fromPerson(person));
    }
    return payloads;
}

// Each event payload is built from its event and the full person list, keeping the event order.
std::vector<WidgetEventPayload> eventPayloads(const std::vector<CustodyEvent>& events,
                                              const std::vector<CustodyPerson>& persons) {
    std::vector<WidgetEventPayload> payloads;
    payloads.reserve(events.size());
    for (const CustodyEvent& event : events) {
        payloads.emplace_back(event, persons);
    }
    return payloads;
}

// The shared shape of both exports: the completion runs on every path once
// the body has started.
template <class Build>
std::optional<OperationQueue::Block> makeExportOperation(
    BackgroundServiceStore::Completion completion,
    const objectstore::PersistentContainer* container, Build build) {
    // A missing container, an unloaded one, or a missing context means no operation at all, and
    // the callers log this.
    if (!container || !container->isLoaded()) {
        return std::nullopt;
    }
    std::shared_ptr<objectstore::ManagedObjectContext> context = container->newBackgroundContext();
    if (!context) {
        return std::nullopt;
    }
    return [context, completion = std::move(completion),
            build = std::move(build)](const CancellationFlag& cancellation) {
        if (cancellation.isCancelled()) {
            completion();
            return;
        }
        // build runs to its end on the context's queue before completion is called; cancellation
        // is not checked again after this point.
        context->performAndWait([&] { build(*context); });
        completion();
    };
}

}  // namespace

// Takes events of every scope within the widget's date interval. If no interval can be computed
// from the settings, it falls back to an empty interval that starts and ends at now.
CalendarWidgetPayload BackgroundServiceStore::calendarWidgetPayload(
    objectstore::ManagedObjectContext& context, const CalendarSettings& calendarSettings) {
    CalendarWidgetPayload payload;
    payload.calendarSettings = calendarSettings;
    const foundation::Date now = foundation::now();
    payload.dateInterval = CalendarWidgetPayload::widgetDateInterval(calendarSettings, now)
                               .value_or(foundation::DateInterval(now, now));
    const std::vector<CustodyPerson> persons =
        PersonManagedObject::custodyPersons(PersonScope::primary, context);
    payload.events = eventPayloads(
        EventManagedObject::custodyEvents(EventScope::all, payload.dateInterval, std::nullopt,
                                          std::nullopt, std::nullopt, context),
        persons);
    payload.persons = personPayloads(persons);
    return payload;
}

// Takes every planned event with no date limit, together with the primary persons.
RemindersWidgetPayload BackgroundServiceStore::remindersWidgetPayload(
    objectstore::ManagedObjectContext& context) {
    RemindersWidgetPayload payload;
    const std::vector<CustodyPerson> persons =
        PersonManagedObject::custodyPersons(PersonScope::primary, context);
    payload.events = eventPayloads(
        EventManagedObject::custodyEvents(EventScope::planned, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt, context),
        persons);
    payload.persons = personPayloads(persons);
    return payload;
}

std::optional<OperationQueue::Block>
BackgroundServiceStore::makeExportCalendarWidgetPayloadOperation(
    Completion completion, const objectstore::PersistentContainer* container) {
    return makeExportOperation(
        std::move(completion), container, [](objectstore::ManagedObjectContext& context) {
            // Calendar settings are read when the block runs, not when it was queued, so the
            // export uses the values current at that moment.
            const CalendarSettings settings = loadUserSettings<CalendarSettings>();
            calendarWidgetPayload(context, settings).saveToAppGroup();
        });
}

std::optional<OperationQueue::Block>
BackgroundServiceStore::makeExportRemindersWidgetPayloadOperation(
    Completion completion, const objectstore::PersistentContainer* container) {
    return makeExportOperation(std::move(completion), container,
                               [](objectstore::ManagedObjectContext& context) {
                                   remindersWidgetPayload(context).saveToAppGroup();
                               });
}

void BackgroundServiceStore::addExportCalendarWidgetPayloadOperation() {
    std::optional<OperationQueue::Block> operation = makeExportCalendarWidgetPayloadOperation(
        [] { reloadCalendarWidgetTimelines(); }, CloudKitStore::shared().persistentContainer());
    if (!operation) {
        LOG_ERROR(QStringLiteral("No operation"),
                  QStringLiteral("addExportCalendarWidgetPayloadOperation()"));
        return;
    }
    addToSequentialQueue(rawValue(OperationName::exportCalendarWidgetPayload),
                         std::move(*operation));
}

void BackgroundServiceStore::addExportRemindersWidgetPayloadOperation() {
    std::optional<OperationQueue::Block> operation = makeExportRemindersWidgetPayloadOperation(
        [] { reloadRemindersWidgetTimelines(); }, CloudKitStore::shared().persistentContainer());
    if (!operation) {
        LOG_ERROR(QStringLiteral("No operation"),
                  QStringLiteral("addExportRemindersWidgetPayloadOperation()"));
        return;
    }
    addToSequentialQueue(rawValue(OperationName::exportRemindersWidgetPayload),
                         std::move(*operation));
}

// Reloads go through the main queue, so completions running on the operation's thread can call
// this.
void BackgroundServiceStore::reloadCalendarWidgetTimelines() {
    foundation::MainQueue::async(
        [] { usernotifications::WidgetCenter::reloadTimelines(calendarWidgetKind()); });
}

void BackgroundServiceStore::reloadRemindersWidgetTimelines() {
    foundation::MainQueue::async(
        [] { usernotifications::WidgetCenter::reloadTimelines(remindersWidgetKind()); });
}
