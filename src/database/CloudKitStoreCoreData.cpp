// The data-access methods of CloudKitStore: the readers and writers of
// events and persons on the view context, and the save that schedules the
// next sync pass.

#include "database/CloudKitStore.h"

#include "platform/foundation/Log.h"
#include "database/CustodyEventFromObject.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Environment.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QMap>

#include <algorithm>

namespace {

// The file name every entry of the data-access methods prints.
constexpr const char* coreDataLogFile = "CloudKitStore+CoreData";

}  // namespace

// Every data-access method below begins here. When there is no persistent container or view
// context, the error is logged under the caller's label, and the caller returns its empty, false
// or zero result.
objectstore::ManagedObjectContext* CloudKitStore::dataAccessContext(const QString& function) const {
    objectstore::ManagedObjectContext* context =
        m_persistentContainer ? m_persistentContainer->viewContext() : nullptr;
    if (!context) {
        LOG_ERROR_IN(coreDataLogFile, QStringLiteral("Unable to get persistent context"), function);
    }
    return context;
}

std::optional<CustodyEvent> CloudKitStore::event(const QString& identifier,
                                                 bool shouldLoadBlobContainer) {
    auto* context =
        dataAccessContext(QStringLiteral("event(withIdentifier:shouldLoadBlobContainer:)"));
    if (!context) {
        return std::nullopt;
    }
    // No stored object with the identifier gives none. shouldLoadBlobContainer is handed on to the
    // conversion.
    const auto object = EventManagedObject::fetchObjectWithIdentifier(identifier, *context);
    if (!object) {
        return std::nullopt;
    }
    return custodyEventFromManagedObject(*object, shouldLoadBlobContainer);
}

std::vector<CustodyEvent> CloudKitStore::events(
    EventScope scope, const std::optional<foundation::DateInterval>& interval,
    const std::optional<CustodyPerson>& caregiver, const std::optional<CustodyPerson>& beneficiary,
    std::optional<CustodyEventType> eventType) {
    auto* context = dataAccessContext(
        QStringLiteral("events(withScope:interval:caregiver:beneficiary:eventType:)"));
    if (!context) {
        return {};
    }
    // Passes the filters unchanged to the fetch; no context gives an empty list, the same as no
    // match.
    return EventManagedObject::custodyEvents(scope, interval, caregiver, beneficiary, eventType,
                                             *context);
}

std::vector<CustodyEvent> CloudKitStore::events(
    EventScope scope, const std::optional<foundation::DateInterval>& interval,
    const QStringList& identifiers) {
    auto* context = dataAccessContext(QStringLiteral("events(withScope:interval:identifiers:)"));
    // An empty identifier list returns empty without asking the store.
    if (!context || identifiers.isEmpty()) {
        return {};
    }
    return EventManagedObject::custodyEventsAmong(scope, interval, identifiers, *context);
}

// A stamp pairs the store's data version with the context's writing save count; kept answers are
// reused only while it compares equal. With unsaved changes, or no data version, there is no
// stamp, and the caches are neither reused nor filled.
std::optional<CloudKitStore::StoreStamp> CloudKitStore::storeStamp(
    objectstore::ManagedObjectContext& context) {
    if (context.hasChanges()) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> dataVersion = context.storeDataVersion();
    if (!dataVersion) {
        return std::nullopt;
    }
    return StoreStamp{*dataVersion, context.writingSaveCount()};
}

// Drops both caches, so the next calendarEvents or proposal call reads the store again.
void CloudKitStore::forgetKeptAnswers() {
    m_keptPeriod.reset();
    m_keptProposals.reset();
}

std::vector<CustodyEvent> CloudKitStore::calendarEvents(const foundation::DateInterval& interval) {
    auto* context = dataAccessContext(
        QStringLiteral("events(withScope:interval:caregiver:beneficiary:eventType:)"));
    if (!context) {
        m_keptPeriod.reset();
        return {};
    }
    const std::optional<StoreStamp> stamp = storeStamp(*context);
    const foundation::Calendar calendar = foundation::Environment::calendar();
    // Reuse needs a stamp equal to the kept one and the same calendar as when the period was kept.
    const bool unchanged = stamp && m_keptPeriod && m_keptPeriod->stamp == *stamp &&
                           m_keptPeriod->calendar == calendar;
    // An event meets the period when it starts before its end and ends at or
    // after its start (the query of the scope all, on the actual dates).
    const foundation::Date start = interval.start();
    const foundation::Date end = interval.end();
    std::optional<objectstore::Predicate> rest;
    if (unchanged) {
        const foundation::Date keptStart = m_keptPeriod->interval.start();
        const foundation::Date keptEnd = m_keptPeriod->interval.end();
        // The new period starts inside the kept one and ends at or after its end. E.g. kept [10,
        // 20], new [15, 25]: only events starting at 20 or later are read. A period strictly
        // inside the kept one matches neither branch and is read in full.
        if (keptStart <= start && start <= keptEnd && keptEnd <= end) {
            // Later: an event that starts before the kept end and meets the
            // period ends at or after the kept start, so it was kept.
            rest = objectstore::Key(QStringLiteral("rawDateFrom")) >= objectstore::Value(keptEnd);
        } else if (start <= keptStart && keptStart <= end && end <= keptEnd) {
            // Earlier: one that ends at or after the kept start and meets the
            // period starts before the kept end, so it was kept.
            rest = objectstore::Key(QStringLiteral("rawDateTo")) < objectstore::Value(keptStart);
        }
    }
    std::vector<CustodyEvent> events;
    // With no reusable part, the whole period is read with scope all and no person or type filter.
    if (!rest) {
        events = EventManagedObject::custodyEvents(EventScope::all, interval, std::nullopt,
                                                   std::nullopt, std::nullopt, *context);
    } else {
        // Reads only the events that meet the new period and also match the rest predicate; kept
        // events cover the remainder.
        std::vector<CustodyEvent> read = EventManagedObject::custodyEventsAlsoMatching(
            EventScope::all, interval, *rest, *context);
        events.reserve(m_keptPeriod->events.size() + read.size());
        for (const CustodyEvent& event : m_keptPeriod->events) {
            // The kept events are filtered with the same test the query uses. E.g. new [15, 25]: a
            // kept event [12, 14] is dropped because it ends before 15.
            if (event.dateFrom < end && event.dateTo >= start) {
                events.push_back(event);
            }
        }
        // Both lists are in the store's order (rows never move); merged so.
        const auto row = [](const CustodyEvent& event) {
            // Events without a managed object ID sort as row 0, ahead of every stored row.
            return event.managedObjectID ? event.managedObjectID->rowId() : 0;
        };
        // Marks where the kept part ends, before the fresh rows are appended.
        const auto middle = static_cast<std::ptrdiff_t>(events.size());
        events.insert(events.end(), std::make_move_iterator(read.begin()),
                      std::make_move_iterator(read.end()));
        // std::inplace_merge is stable, so on equal rows the kept events stay ahead of the fresh
        // ones.
        std::inplace_merge(events.begin(), events.begin() + middle, events.end(),
                           [&row](const CustodyEvent& left, const CustodyEvent& right) {
                               return row(left) < row(right);
                           });
    }
    if (stamp) {
        // The answer is kept only with a stamp; without one it is dropped, so a list read over
        // unsaved changes is never reused.
        m_keptPeriod = KeptPeriod{interval, *stamp, calendar, events};
    } else {
        m_keptPeriod.reset();
    }
    return events;
}

std::vector<CustodyEvent> CloudKitStore::expiringRecurringEvents(foundation::Date keyDate) {
    static const QString function = QStringLiteral("expiringRecurringEvents(keyDate:)");
    auto* context = dataAccessContext(function);
    if (!context) {
        return {};
    }
    // Every recurring series is read, with no date filter; the window is applied in memory below.
    const auto series = EventManagedObject::custodyEvents(
        EventScope::recurring, std::nullopt, std::nullopt, std::nullopt, std::nullopt, *context);
    const foundation::Calendar calendar = foundation::Environment::calendar();
    const auto start = calendar.startOfDay(keyDate);
    // When the start of day can't be computed, lower and upper stay none, and the function logs
    // and returns empty.
    const auto lower =
        start ? calendar.dateByAdding(foundation::CalendarComponent::day, -28, *start) : start;
    const auto upper =
        start ? calendar.dateByAdding(foundation::CalendarComponent::day, 21, *start) : start;
    if (!lower || !upper || *upper < *lower) {
        LOG_ERROR_IN(coreDataLogFile, QStringLiteral("Invalid date interval"), function);
        return {};
    }
    std::vector<CustodyEvent> expiring;
    for (const CustodyEvent& event : series) {
        const foundation::Date end = event.recurrenceRule.repeatUntilDate;
        // Both ends are inclusive. For a key date on day D, a series is kept when its repeat-until
        // date lies between the start of D minus 28 days and the start of D plus 21 days.
        if (*lower <= end && end <= *upper) {
            expiring.push_back(event);
        }
    }
    return expiring;
}

std::vector<CustodyEvent> CloudKitStore::editedOccurrences(const CustodyEvent& recurringEvent) {
    auto* context = dataAccessContext(QStringLiteral("editedOccurrences(of:)"));
    if (!context) {
        return {};
    }
    std::vector<CustodyEvent> edited;
    // Iterating the returned temporary directly lets each matching occurrence be moved out instead
    // of copied.
    for (CustodyEvent& occurrence : EventManagedObject::custodyEventsWithRecurrenceIdentifier(
             recurringEvent.identifier, *context)) {
        // An occurrence of the series that is no longer a generated one.
        if (occurrence.recurrenceIdentifier == recurringEvent.identifier &&
            occurrence.status != CustodyEventStatus::virtualSpot) {
            edited.push_back(std::move(occurrence));
        }
    }
    return edited;
}

bool CloudKitStore::updateOrInsertEvent(const CustodyEvent& event, bool saveAndSync,
                                        int syncDelaySeconds) {
    auto* context =
        dataAccessContext(QStringLiteral("updateOrInsertEvent(_:saveAndSync:syncDelay:)"));
    if (!context) {
        return false;
    }
    // The clones map a person identifier referenced by the event to the clone that replaces it;
    // the primary persons are passed in to build it.
    const QMap<QString, CustodyPerson> clones = event.clonedSharedPersons(
        PersonManagedObject::custodyPersons(PersonScope::primary, *context));
    CustodyEvent written = event;
    if (const auto clone = clones.find(written.caregiver); clone != clones.end()) {
        written.caregiver = clone->identifier;
    }
    // The loop walks the original list, so editing written's list during the loop does not disturb
    // it.
    for (const QString& beneficiary : event.beneficiaries) {
        if (const auto clone = clones.find(beneficiary); clone != clones.end()) {
            written.beneficiaries.removeAll(beneficiary);
            written.beneficiaries.append(clone->identifier);
            // Sorting after each swap keeps the list ordered. E.g. [a, b], with b cloned as c,
            // becomes [a, c].
            written.beneficiaries.sort();
        }
    }

    // The stored object of the identifier decides between update and insert,
    // so that a record made elsewhere (an occurrence built by the calendar)
    // never becomes a second object with the same identifier.
    EventManagedObject::WriteOutcome outcome = EventManagedObject::WriteOutcome::noObject;
    if (EventManagedObject::fetchObjectWithIdentifier(written.identifier, *context)) {
        outcome = EventManagedObject::updateEvent(written, *context);
    } else if (written.managedObjectID) {
        printLine(QStringLiteral("No event managedObject"));
    } else {
        outcome = EventManagedObject::insertEvent(written, *context);
    }
    if (outcome != EventManagedObject::WriteOutcome::written) {
        return false;
    }
    // The clones are inserted only once the event is written, in the same context, so a single
    // save stores both.
    for (const CustodyPerson& clone : clones) {
        PersonManagedObject::insertPerson(clone, *context);
    }
    // Without saveAndSync the changes stay unsaved in the view context and the call reports
    // success.
    return !saveAndSync || saveAndScheduleSync(syncDelaySeconds);
}

bool CloudKitStore::deleteEvent(const CustodyEvent& event, bool saveAndSync) {
    auto* context = dataAccessContext(QStringLiteral("deleteEvent(_:saveAndSync:)"));
    if (!context) {
        return false;
    }
    if (EventManagedObject::deleteEvent(event, *context) !=
        EventManagedObject::WriteOutcome::written) {
        return false;
    }
    // A successful delete with saveAndSync saves and starts the sync at once (delay 0).
    return !saveAndSync || saveAndScheduleSync(0);
}

std::int64_t CloudKitStore::custodyEventCount(
    EventScope scope, const std::optional<foundation::DateInterval>& interval) {
    auto* context = dataAccessContext(QStringLiteral("custodyEventCount(withScope:interval:)"));
    if (!context) {
        return 0;
    }
    // Counts with the scope and interval only, without person or type filters. No context gives 0,
    // the same as an empty store.
    return EventManagedObject::countObjects(
        EventManagedObject::custodyEventsPredicateForIdentifiers(scope, interval, std::nullopt,
                                                                 std::nullopt, std::nullopt),
        *context);
}

std::int64_t CloudKitStore::custodyEventCount(const CustodyPerson& person,
                                              bool matchingSharingUserName) {
    auto* context =
        dataAccessContext(QStringLiteral("custodyEventCount(for:matchingSharingUserName:)"));
    if (!context) {
        return 0;
    }
    return EventManagedObject::custodyEventsCount(person, matchingSharingUserName, *context);
}

std::vector<CustodyPerson> CloudKitStore::persons(PersonScope scope) {
    auto* context = dataAccessContext(QStringLiteral("persons(withScope:)"));
    if (!context) {
        return {};
    }
    return PersonManagedObject::custodyPersons(scope, *context);
}

std::vector<CustodyPerson> CloudKitStore::primaryPersonsWithoutAttachments() {
    auto* context = dataAccessContext(QStringLiteral("persons(withScope:)"));
    if (!context) {
        return {};
    }
    return PersonManagedObject::primaryCustodyPersonsWithoutAttachments(*context);
}

// Returns the proposal cache for the current stamp, replacing it with an empty one when the stamp
// has changed. With no stamp, the cache is dropped and null returned. The pointer is valid only
// until m_keptProposals is next reset or reassigned.
CloudKitStore::KeptProposals* CloudKitStore::keptProposals(
    objectstore::ManagedObjectContext& context) {
    const std::optional<StoreStamp> stamp = storeStamp(context);
    if (!stamp) {
        m_keptProposals.reset();
        return nullptr;
    }
    if (!m_keptProposals || m_keptProposals->stamp != *stamp) {
        m_keptProposals = KeptProposals{*stamp, {}, {}};
    }
    return &*m_keptProposals;
}

QStringList CloudKitStore::proposedTitles(const CustodyEvent& event) {
    auto* context = dataAccessContext(QStringLiteral("proposedTitles(for:)"));
    if (!context) {
        return {};
    }
    KeptProposals* kept = keptProposals(*context);
    if (kept) {
        // Titles are kept per event type alone, so every event of a type gets the first answer
        // read for that type.
        if (const auto found = kept->titles.find(event.type); found != kept->titles.end()) {
            return found->second;
        }
    }
    QStringList titles = EventManagedObject::distinctTitles(event, *context);
    std::sort(titles.begin(), titles.end());
    // Sorting first puts equal titles next to each other, so unique removes every duplicate.
    titles.erase(std::unique(titles.begin(), titles.end()), titles.end());
    if (kept) {
        kept->titles.emplace(event.type, titles);
    }
    return titles;
}

std::vector<foundation::Decimal> CloudKitStore::proposedAmounts(const CustodyEvent& event,
                                                                bool matchingTitle) {
    auto* context = dataAccessContext(QStringLiteral("proposedAmounts(for:matchingTitle:)"));
    if (!context) {
        return {};
    }
    KeptProposals* kept = keptProposals(*context);
    // The title is part of the key only when matching by title. Otherwise every event of the type
    // shares one entry, under an empty title.
    const auto key = std::tuple(event.type, matchingTitle, matchingTitle ? event.title : QString());
    if (kept) {
        if (const auto found = kept->amounts.find(key); found != kept->amounts.end()) {
            return found->second;
        }
    }
    std::vector<foundation::Decimal> amounts =
        EventManagedObject::distinctAmounts(event, matchingTitle, *context);
    if (kept) {
        kept->amounts.emplace(key, amounts);
    }
    return amounts;
}

std::map<QString, std::vector<CustodyPerson>> CloudKitStore::primaryPersonsBySharingUserName() {
    auto* context = dataAccessContext(QStringLiteral("primaryPersonsBySharingUserName()"));
    if (!context) {
        return {};
    }
    return PersonManagedObject::primaryPersonsBySharingUserName(*context);
}

bool CloudKitStore::updateOrInsertPerson(const CustodyPerson& person,
                                         const std::optional<CustodyPerson>& unmodifiedPerson,
                                         bool saveAndSync) {
    static const QString function =
        QStringLiteral("updateOrInsertPerson(_:unmodifiedCustodyPerson:saveAndSync:)");
    auto* context = dataAccessContext(function);
    if (!context) {
        return false;
    }
    bool written = false;
    // An object ID means update: the unmodified person is required and passed to updatePerson
    // beside the edited one. Without it the call logs and fails.
    if (person.managedObjectID) {
        if (!unmodifiedPerson) {
            LOG_ERROR_IN(coreDataLogFile, QStringLiteral("Invalid agruments"), function);
            return false;
        }
        written = PersonManagedObject::updatePerson(*unmodifiedPerson, person, *context);
    } else {
        // An insert counts as written when insertPerson returns an object.
        written = PersonManagedObject::insertPerson(person, *context) != nullptr;
    }
    if (!written) {
        return false;
    }
    return !saveAndSync || saveAndScheduleSync(0);
}

bool CloudKitStore::deletePerson(const CustodyPerson& person, bool saveAndSync) {
    auto* context = dataAccessContext(QStringLiteral("deletePerson(_:saveAndSync:)"));
    // No context and a failed delete both return false before any save.
    if (!context || !PersonManagedObject::deletePerson(person, *context)) {
        return false;
    }
    return !saveAndSync || saveAndScheduleSync(0);
}

bool CloudKitStore::saveAndScheduleSync(int delaySeconds) {
    // A failed save returns false and leaves any already scheduled sync in place.
    if (!savePersistentContentChangesPostingNotification(false)) {
        return false;
    }
    // A pending delayed sync is cancelled, so at most one is waiting. Each save restarts the
    // delay: saves at seconds 0 and 3 with a 5-second delay give one sync at second 8.
    if (m_delayedSyncWorkItem) {
        m_delayedSyncWorkItem->cancel();
        m_delayedSyncWorkItem.reset();
    }
    // A delay of zero or less starts the sync at once.
    if (delaySeconds < 1) {
        startStoreSync();
        return true;
    }
    std::weak_ptr<CloudKitStore> weakStore = weak_from_this();
    // The item holds only a weak reference, so it does nothing if the store is gone when it fires.
    auto item = foundation::DispatchWorkItem::create([weakStore] {
        if (auto store = weakStore.lock()) {
            store->performDelayedSync();
        }
    });
    m_delayedSyncWorkItem = item;
    foundation::MainQueue::asyncAfter(static_cast<double>(delaySeconds), item);
    return true;
}

void CloudKitStore::performDelayedSync() {
    // Clears the finished item first, so the store no longer holds it and a later save has nothing
    // to cancel.
    m_delayedSyncWorkItem.reset();
    startStoreSync();
}
