#pragma once

// Patching a list of events read from the store after a save that changed a
// few of them (CloudKitStore::eventIdentifiersChangedSince): the changed ones
// are read again and put where a full read would list them, so the list is
// the same as a full read's without one.

#include "core/CustodyEvent.h"

#include <QStringList>

#include <cstddef>
#include <limits>
#include <vector>

// What replacing the changed events of a list did.
struct ChangedEventsPatch {
    static constexpr std::size_t removed = std::numeric_limits<std::size_t>::max();
    // For each event listed before, its index now, or `removed` when it was
    // one of the changed events.
    std::vector<std::size_t> newIndexOfOld;
    // The indices of the events read again, ascending: what was derived
    // from the events at these places is stale, also where an event read
    // again took the place of its earlier version.
    std::vector<std::size_t> rereadIndices;
};

// Replaces in `listed` (events as a full read lists them: in the store's
// order, that of their rows) the events of `identifiers` by `reread`: those
// of them that the same query lists now, in the store's order. Afterwards
// `listed` is what the full read would list now.
ChangedEventsPatch replaceChangedEvents(std::vector<CustodyEvent>& listed,
                                        const QStringList& identifiers,
                                        std::vector<CustodyEvent> reread);
