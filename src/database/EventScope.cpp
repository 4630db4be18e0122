/*
 * Translates an EventScope into its integer code and back, and into the date pair and status
 * filter of a period query. The codes are the enumerator values, which run without gaps from all
 * (0) to recurring (4).
 */
#include "database/EventScope.h"

#include "database/EventManagedObject.h"

int codeOf(EventScope scope) {
    return static_cast<int>(scope);
}

std::optional<EventScope> eventScopeFromCode(int code) {
    // A code outside that range, e.g. 5 or -1, gives none.
    if (code < codeOf(EventScope::all) || code > codeOf(EventScope::recurring)) {
        return std::nullopt;
    }
    return static_cast<EventScope>(code);
}

bool matchesPlannedDates(EventScope scope) {
    return scope == EventScope::scheduled || scope == EventScope::planned;
}

objectstore::Predicate statusPredicate(EventScope scope) {
    switch (scope) {
        case EventScope::all:
            return EventManagedObject::notRemovedPredicate();
        case EventScope::scheduled:
            return EventManagedObject::scheduledStatusesPredicate();
        case EventScope::planned:
            return EventManagedObject::plannedStatusesPredicate();
        case EventScope::actual:
            return EventManagedObject::actualStatusesPredicate();
        case EventScope::recurring:
            return EventManagedObject::repeatingPredicate() &&
                   EventManagedObject::notRemovedPredicate();
    }
    // Reached only for a value outside the enumerators; it falls back to the all scope's filter.
    return EventManagedObject::notRemovedPredicate();
}
