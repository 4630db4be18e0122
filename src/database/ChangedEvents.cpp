#include "database/ChangedEvents.h"

#include <QSet>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

// A full read lists the events in the order of their rows.
std::int64_t storedRow(const CustodyEvent& event) {
    return event.managedObjectID ? event.managedObjectID->rowId() : 0;
}

// The common case, an edit that keeps its events listed: each event read
// again takes the place of its row. False (and `listed` untouched) when an
// event joins or leaves the list.
bool replaceInPlace(std::vector<CustodyEvent>& listed, const QStringList& identifiers,
                    std::vector<CustodyEvent>& reread, ChangedEventsPatch& patch) {
    std::vector<std::size_t> places;
    places.reserve(reread.size());
    QSet<QString> placed;
    for (const CustodyEvent& event : reread) {
        const std::int64_t row = storedRow(event);
        const auto found = std::lower_bound(
            listed.begin(), listed.end(), row,
            [](const CustodyEvent& other, std::int64_t value) { return storedRow(other) < value; });
        if (found == listed.end() || storedRow(*found) != row ||
            found->identifier != event.identifier) {
            return false;
        }
        places.push_back(static_cast<std::size_t>(found - listed.begin()));
        placed.insert(event.identifier);
    }
    // A changed event that is no longer read again must not be listed.
    QSet<QString> gone;
    for (const QString& identifier : identifiers) {
        if (!placed.contains(identifier)) {
            gone.insert(identifier);
        }
    }
    if (!gone.isEmpty() && std::any_of(listed.begin(), listed.end(), [&gone](const auto& event) {
            return gone.contains(event.identifier);
        })) {
        return false;
    }
    for (std::size_t index = 0; index < reread.size(); ++index) {
        listed[places[index]] = std::move(reread[index]);
    }
    patch.newIndexOfOld.resize(listed.size());
    std::iota(patch.newIndexOfOld.begin(), patch.newIndexOfOld.end(), std::size_t{0});
    std::sort(places.begin(), places.end());
    patch.rereadIndices = std::move(places);
    return true;
}

}  // namespace

ChangedEventsPatch replaceChangedEvents(std::vector<CustodyEvent>& listed,
                                        const QStringList& identifiers,
                                        std::vector<CustodyEvent> reread) {
    std::stable_sort(
        reread.begin(), reread.end(),
        [](const CustodyEvent& a, const CustodyEvent& b) { return storedRow(a) < storedRow(b); });
    ChangedEventsPatch patch;
    if (replaceInPlace(listed, identifiers, reread, patch)) {
        return patch;
    }
    const QSet<QString> changed(identifiers.begin(), identifiers.end());
    patch.newIndexOfOld.assign(listed.size(), ChangedEventsPatch::removed);
    patch.rereadIndices.reserve(reread.size());
    std::vector<CustodyEvent> merged;
    merged.reserve(listed.size() + reread.size());
    auto next = reread.begin();
    for (std::size_t index = 0; index < listed.size(); ++index) {
        CustodyEvent& event = listed[index];
        if (changed.contains(event.identifier)) {
            continue;
        }
        // A read event goes after the listed ones of its row or lower.
        for (; next != reread.end() && storedRow(*next) < storedRow(event); ++next) {
            patch.rereadIndices.push_back(merged.size());
            merged.push_back(std::move(*next));
        }
        patch.newIndexOfOld[index] = merged.size();
        merged.push_back(std::move(event));
    }
    for (; next != reread.end(); ++next) {
        patch.rereadIndices.push_back(merged.size());
        merged.push_back(std::move(*next));
    }
    listed = std::move(merged);
    return patch;
}
