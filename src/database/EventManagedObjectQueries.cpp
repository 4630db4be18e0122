// The queries of EventManagedObject: fetches, the period query, counts and
// the editor's proposals.

#include "database/EventManagedObject.h"

#include "core/CustodyEvent.h"
#include "core/CustodyRecurrenceRule.h"
#include "platform/foundation/Log.h"
#include "database/CustodyEventFromObject.h"
#include "database/RecordNeed.h"

#include "platform/objectstore/ManagedObjectContext.h"

#include <algorithm>

using objectstore::Key;
using objectstore::Predicate;
using objectstore::Value;

namespace {

// Builds object-store predicates over event rows, then uses them to fetch or count event objects
// and to gather the editor's title and amount proposals. Fixed predicates are kept in
// function-local statics, so each is built once on first call and returned by reference. For
// period queries, custodyEvents passes people through custodyEventsPredicate and then
// custodyEventsPredicateForIdentifiers; readEvents then runs fetchObjects and turns each object
// into a CustodyEvent. When a fetch or count fails, the code writes a log line and returns an
// empty list, zero or no proposals, so callers cannot tell failure apart from no match.
const QString& statusKey() {
    static const QString key = QStringLiteral("rawStatus");
    return key;
}

// Keeps the order given and maps each status through codeOf, so the result can feed a Key::in
// list.
std::vector<Value> statusCodes(std::initializer_list<CustodyEventStatus> statuses) {
    std::vector<Value> codes;
    for (CustodyEventStatus status : statuses) {
        codes.emplace_back(codeOf(status));
    }
    return codes;
}

// The identifiers that can name a person: empty ones name nobody.
std::vector<Value> personIdentifierValues(const QStringList& identifiers) {
    std::vector<Value> values;
    // The full size is only an upper bound, because empty identifiers are dropped below.
    values.reserve(static_cast<size_t>(identifiers.size()));
    for (const QString& identifier : identifiers) {
        if (!identifier.isEmpty()) {
            values.emplace_back(identifier);
        }
    }
    return values;
}

// Matches rows whose rawCaregiver equals any non-empty identifier; for example, ["a", ""] gives
// the in-list ["a"].
Predicate caregiverPredicate(const QStringList& identifiers) {
    return Key(QStringLiteral("rawCaregiver")).in(personIdentifierValues(identifiers));
}

// Beneficiaries sit together in one encoded text column, so each non-empty identifier becomes its
// own contains test, and the tests are OR-ed; for example, ["a", "b"] gives contains "a" or
// contains "b".
Predicate beneficiaryPredicate(const QStringList& identifiers) {
    std::vector<Predicate> alternatives;
    for (const QString& identifier : identifiers) {
        if (!identifier.isEmpty()) {
            alternatives.push_back(
                Key(QStringLiteral("rawBeneficiariesEncoded")).contains(identifier));
        }
    }
    return Predicate::orPredicate(std::move(alternatives));
}

// Shared by fetchObjects and countObjects, so that a failed fetch or count logs the predicate that
// caused it.
void printFetchFailure(const QString& error, const Predicate& predicate) {
    printLine(error + QStringLiteral(" for predicate: ") + predicate.description() +
              QStringLiteral(")"));
}

// Gives a one-line text of the entity, predicate and fetched properties, used only for the log
// when fetchProposals fails.
QString requestDescription(const objectstore::FetchRequest& request) {
    return QStringLiteral("<FetchRequest entity: ") + request.entityName +
           QStringLiteral("; predicate: ") + request.predicate.description() +
           QStringLiteral("; properties: ") + request.propertiesToFetch.join(QStringLiteral(", ")) +
           QStringLiteral(">");
}

// The dictionaries of the proposals request, or none (with its line).
std::optional<std::vector<objectstore::Dictionary>> fetchProposals(
    CustodyEventType type, const std::optional<QString>& title, const QStringList& properties,
    objectstore::ManagedObjectContext& context) {
    // The AND combines the event type, an optional exact title and the not-virtual, not-removed
    // and readable filters, so proposals come only from stored, visible events.
    std::vector<Predicate> parts;
    parts.push_back(Key(QStringLiteral("rawType")) == Value(codeOf(type)));
    if (title) {
        parts.push_back(Key(QStringLiteral("rawTitle")) == Value(*title));
    }
    parts.push_back(EventManagedObject::notVirtualPredicate());
    parts.push_back(EventManagedObject::notRemovedPredicate());
    parts.push_back(EventManagedObject::readablePredicate());
    objectstore::FetchRequest request(EventManagedObject::entityName(),
                                      Predicate::andPredicate(std::move(parts)));
    request.propertiesToFetch = properties;
    // Only the listed properties are fetched and results are distinct, so rows with the same
    // values collapse into one dictionary. They are ordered by last modification date.
    request.returnsDistinctResults = true;
    request.sortDescriptors = {{CloudSyncableManagedObject::lastModificationDateKey(), false}};
    auto results = context.fetchDictionaries(request);
    // Failure becomes nullopt, which both distinctTitles and distinctAmounts turn into an empty
    // result.
    if (!results) {
        printLine(results.error() + QStringLiteral(" for request: ") + requestDescription(request) +
                  QStringLiteral(")"));
        return std::nullopt;
    }
    return std::move(results).value();
}

}  // namespace

// Drops removed spots and permanently deleted events; every other status, virtual spots included,
// passes.
const Predicate& EventManagedObject::notRemovedPredicate() {
    static const Predicate predicate =
        !Key(statusKey())
             .in(statusCodes(
                 {CustodyEventStatus::removedSpot, CustodyEventStatus::permanentlyDeleted}));
    return predicate;
}

// Excludes only virtual spots, so removed events still pass unless notRemovedPredicate is also
// applied.
const Predicate& EventManagedObject::notVirtualPredicate() {
    static const Predicate predicate =
        Key(statusKey()) != Value(codeOf(CustodyEventStatus::virtualSpot));
    return predicate;
}

// Leaves out unscheduled and removed statuses. Canceled is in this set and also in the actual set
// below.
const Predicate& EventManagedObject::scheduledStatusesPredicate() {
    static const Predicate predicate =
        Key(statusKey())
            .in(statusCodes({CustodyEventStatus::planned, CustodyEventStatus::canceled,
                             CustodyEventStatus::actual, CustodyEventStatus::virtualSpot}));
    return predicate;
}

// Planned scope covers planned events and virtual spots, but not canceled ones.
const Predicate& EventManagedObject::plannedStatusesPredicate() {
    static const Predicate predicate =
        Key(statusKey())
            .in(statusCodes({CustodyEventStatus::planned, CustodyEventStatus::virtualSpot}));
    return predicate;
}

// Actual scope adds unscheduled events and keeps canceled ones, but drops planned ones and virtual
// spots.
const Predicate& EventManagedObject::actualStatusesPredicate() {
    static const Predicate predicate =
        Key(statusKey())
            .in(statusCodes({CustodyEventStatus::actual, CustodyEventStatus::unscheduled,
                             CustodyEventStatus::canceled}));
    return predicate;
}

// Restricts rows to access levels found in readableAccessLevelValues; it is added to every period
// query and proposal request.
const Predicate& EventManagedObject::readablePredicate() {
    static const Predicate predicate =
        Key(CloudSyncableManagedObject::accessLevelKey()).in(readableAccessLevelValues());
    return predicate;
}

const Predicate& EventManagedObject::repeatingPredicate() {
    // A rule that does not repeat is stored as the empty text, the least of
    // all texts: any other rule is greater. Unlike "not equal to the empty
    // text", which reads every row, this searches the rule column's index.
    // A missing rule counts as repeating, as with "not equal".
    static const QString noRule = CustodyRecurrenceRule().rawValue();
    // Q_ASSERT is compiled out of release builds, so there the empty-text premise goes unchecked.
    Q_ASSERT(noRule.isEmpty());
    static const Key rule(QStringLiteral("rawRecurrenceRule"));
    static const Predicate predicate = rule > Value(noRule) || rule == Value();
    return predicate;
}

// readStore selects context.fetch or context.fetchUnsaved. Objects that do not cast to
// EventManagedObject are silently dropped, and a failed fetch is logged and returns an empty
// vector.
std::vector<std::shared_ptr<EventManagedObject>> EventManagedObject::fetchObjects(
    const Predicate& predicate, objectstore::ManagedObjectContext& context, bool readStore) {
    std::vector<std::shared_ptr<EventManagedObject>> events;
    const objectstore::FetchRequest request(entityName(), predicate);
    const auto objects = readStore ? context.fetch(request) : context.fetchUnsaved(request);
    if (!objects) {
        printFetchFailure(objects.error(), predicate);
        return events;
    }
    events.reserve(objects->size());
    for (const auto& object : *objects) {
        if (auto event = std::dynamic_pointer_cast<EventManagedObject>(object)) {
            events.push_back(std::move(event));
        }
    }
    return events;
}

// An empty counterpart list stays empty; it does not fall back to person.identifier.
QStringList EventManagedObject::personIdentifiers(const CustodyPerson& person) {
    return person.counterpartIdentifiers.value_or(QStringList{person.identifier});
}

// An absent person leaves that role unfiltered, while a present one becomes an identifier list for
// the identifier-based builder.
Predicate EventManagedObject::custodyEventsPredicate(
    EventScope scope, const std::optional<foundation::DateInterval>& interval,
    const std::optional<CustodyPerson>& caregiver, const std::optional<CustodyPerson>& beneficiary,
    std::optional<CustodyEventType> eventType) {
    std::optional<QStringList> caregivers;
    std::optional<QStringList> beneficiaries;
    if (caregiver) {
        caregivers = personIdentifiers(*caregiver);
    }
    if (beneficiary) {
        beneficiaries = personIdentifiers(*beneficiary);
    }
    return custodyEventsPredicateForIdentifiers(scope, interval, caregivers, beneficiaries,
                                                eventType);
}

Predicate EventManagedObject::custodyEventsPredicateForIdentifiers(
    EventScope scope, const std::optional<foundation::DateInterval>& interval,
    const std::optional<QStringList>& caregiverIdentifiers,
    const std::optional<QStringList>& beneficiaryIdentifiers,
    std::optional<CustodyEventType> eventType) {
    std::vector<Predicate> parts;
    // The scope picks the date columns: when matchesPlannedDates is true, rawPlannedDateFrom/To
    // are tested against the interval's start and end; otherwise rawDateFrom/To are used.
    if (interval) {
        const bool planned = matchesPlannedDates(scope);
        parts.push_back(Predicate::period(
            planned ? QStringLiteral("rawPlannedDateFrom") : QStringLiteral("rawDateFrom"),
            planned ? QStringLiteral("rawPlannedDateTo") : QStringLiteral("rawDateTo"),
            Value(interval->start()), Value(interval->end())));
    }
    if (eventType) {
        parts.push_back(Key(QStringLiteral("rawType")) == Value(codeOf(*eventType)));
    }
    if (caregiverIdentifiers) {
        parts.push_back(caregiverPredicate(*caregiverIdentifiers));
    }
    if (beneficiaryIdentifiers) {
        parts.push_back(beneficiaryPredicate(*beneficiaryIdentifiers));
    }
    // The status and readable filters are always added, so even a call with no options is limited
    // to the scope's statuses and to readable rows.
    parts.push_back(statusPredicate(scope));
    parts.push_back(readablePredicate());
    return Predicate::andPredicate(std::move(parts));
}

namespace {

// Each fetched object is converted with custodyEventFromManagedObject, and a failed fetch yields
// an empty list.
std::vector<CustodyEvent> readEvents(const Predicate& predicate,
                                     objectstore::ManagedObjectContext& context) {
    std::vector<CustodyEvent> events;
    const auto objects = EventManagedObject::fetchObjects(predicate, context);
    events.reserve(objects.size());
    for (const auto& object : objects) {
        events.push_back(custodyEventFromManagedObject(*object, false));
    }
    return events;
}

}  // namespace

std::vector<CustodyEvent> EventManagedObject::custodyEvents(
    EventScope scope, const std::optional<foundation::DateInterval>& interval,
    const std::optional<CustodyPerson>& caregiver, const std::optional<CustodyPerson>& beneficiary,
    std::optional<CustodyEventType> eventType, objectstore::ManagedObjectContext& context) {
    return readEvents(custodyEventsPredicate(scope, interval, caregiver, beneficiary, eventType),
                      context);
}

// Identifiers are not filtered for emptiness here. The event-identifier list is ANDed with the
// scope and optional interval filters, without any person or type filter.
std::vector<CustodyEvent> EventManagedObject::custodyEventsAmong(
    EventScope scope, const std::optional<foundation::DateInterval>& interval,
    const QStringList& identifiers, objectstore::ManagedObjectContext& context) {
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(identifiers.size()));
    for (const QString& identifier : identifiers) {
        values.emplace_back(identifier);
    }
    return readEvents(
        Key(QStringLiteral("rawEventIdentifier")).in(std::move(values)) &&
            custodyEventsPredicate(scope, interval, std::nullopt, std::nullopt, std::nullopt),
        context);
}

// The caller's extra predicate is ANDed after the standard scope, interval and readable filters,
// so it can only narrow the result.
std::vector<CustodyEvent> EventManagedObject::custodyEventsAlsoMatching(
    EventScope scope, const foundation::DateInterval& interval, const Predicate& also,
    objectstore::ManagedObjectContext& context) {
    return readEvents(
        custodyEventsPredicate(scope, interval, std::nullopt, std::nullopt, std::nullopt) && also,
        context);
}

std::vector<CustodyEvent> EventManagedObject::custodyEventsWithRecurrenceIdentifier(
    const QString& recurrenceIdentifier, objectstore::ManagedObjectContext& context) {
    if (recurrenceIdentifier.isEmpty()) {
        // Occurrences always name their series: "" would select every event
        // that is no occurrence.
        return {};
    }
    // Unlike the period queries, this applies no status or readable filter, so every occurrence of
    // the series is returned.
    return readEvents(Key(QStringLiteral("rawRecurrenceIdentifier")) == Value(recurrenceIdentifier),
                      context);
}

// A failed count is logged and reported as 0.
std::int64_t EventManagedObject::countObjects(const Predicate& predicate,
                                              objectstore::ManagedObjectContext& context) {
    const auto count = context.count(objectstore::FetchRequest(entityName(), predicate));
    if (!count) {
        printFetchFailure(count.error(), predicate);
        return 0;
    }
    return *count;
}

// Uses counterpartIdentifiers directly, not personIdentifiers, so a person without counterparts
// counts as 0 and a log line is written.
std::int64_t EventManagedObject::custodyEventsCount(const CustodyPerson& person,
                                                    bool matchingSharingUserName,
                                                    objectstore::ManagedObjectContext& context) {
    return custodyEventsCountForIdentifiers(
        person.counterpartIdentifiers,
        matchingSharingUserName ? std::optional<QString>(person.sharingUserName) : std::nullopt,
        context);
}

std::int64_t EventManagedObject::custodyEventsCountForIdentifiers(
    const std::optional<QStringList>& counterpartIdentifiers,
    const std::optional<QString>& sharingUserName, objectstore::ManagedObjectContext& context) {
    if (!counterpartIdentifiers) {
        printLine(
            QStringLiteral("EventManagedObject.custodyEventsCount: No counterpartIdentifiers"));
        return 0;
    }
    // Counts events where any identifier is the caregiver or appears among the beneficiaries. No
    // status or readable filter is applied.
    Predicate predicate = caregiverPredicate(*counterpartIdentifiers) ||
                          beneficiaryPredicate(*counterpartIdentifiers);
    // The sharing-user-name test is put in front and ANDed, so the count can only get smaller.
    if (sharingUserName) {
        predicate =
            (Key(CloudSyncableManagedObject::sharingUserNameKey()) == Value(*sharingUserName)) &&
            predicate;
    }
    return countObjects(predicate, context);
}

// Titles keep the fetch order. Dictionaries without a title are skipped, but any non-text title
// makes the whole result empty.
QStringList EventManagedObject::distinctTitles(CustodyEventType type,
                                               objectstore::ManagedObjectContext& context) {
    static const QString titleKey = QStringLiteral("rawTitle");
    QStringList titles;
    const auto results = fetchProposals(type, std::nullopt, {titleKey}, context);
    if (!results) {
        return titles;
    }
    for (const auto& dictionary : *results) {
        const auto found = dictionary.find(titleKey);
        if (found == dictionary.end()) {
            continue;
        }
        const QString* title = found->second.textIf();
        if (!title) {
            printLine(QStringLiteral("Unexpected fetchResults"));
            return {};
        }
        titles << *title;
    }
    return titles;
}

// Planned and actual amounts are gathered in turn and then sorted and de-duplicated, because
// distinct rows are distinct pairs and can repeat an amount. For example, planned 10 and 5 with
// actual 5 gives [5, 10]. Any non-decimal value makes the result empty.
std::vector<foundation::Decimal> EventManagedObject::distinctAmounts(
    CustodyEventType type, const std::optional<QString>& title,
    objectstore::ManagedObjectContext& context) {
    static const QString plannedKey = QStringLiteral("rawPlannedAmount");
    static const QString actualKey = QStringLiteral("rawAmount");
    std::vector<foundation::Decimal> amounts;
    const auto results = fetchProposals(type, title, {plannedKey, actualKey}, context);
    if (!results) {
        return amounts;
    }
    for (const QString& key : {plannedKey, actualKey}) {
        for (const auto& dictionary : *results) {
            const auto found = dictionary.find(key);
            if (found == dictionary.end()) {
                continue;
            }
            const foundation::Decimal* amount = found->second.decimalIf();
            if (!amount) {
                printLine(QStringLiteral("Unexpected fetchResults"));
                return {};
            }
            amounts.push_back(*amount);
        }
    }
    std::sort(amounts.begin(), amounts.end());
    amounts.erase(std::unique(amounts.begin(), amounts.end()), amounts.end());
    return amounts;
}

// Forwards only the event's type; the event's title plays no part here.
QStringList EventManagedObject::distinctTitles(const CustodyEvent& event,
                                               objectstore::ManagedObjectContext& context) {
    return distinctTitles(event.type, context);
}

// matchingTitle decides whether proposals are limited to events with exactly this event's title.
std::vector<foundation::Decimal> EventManagedObject::distinctAmounts(
    const CustodyEvent& event, bool matchingTitle, objectstore::ManagedObjectContext& context) {
    return distinctAmounts(
        event.type, matchingTitle ? std::optional<QString>(event.title) : std::nullopt, context);
}
