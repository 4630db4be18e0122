#pragma once

// What a context fetch asks for: the objects (or attribute dictionaries) of
// one entity that match a predicate, in the order of the sort descriptors,
// at most `fetchLimit` of them (0: no limit).

#include "platform/objectstore/Predicate.h"
#include "platform/objectstore/Value.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace objectstore {

// Orders by one attribute. Ascending puts absent values first, descending
// last; ties fall back to the order in which the objects were stored.
struct SortDescriptor {
    QString key;
    bool ascending = true;
};

// One result of a dictionary fetch: attribute name to value; absent values
// have no entry.
using Dictionary = std::map<QString, Value>;

struct FetchRequest {
    FetchRequest() = default;
    explicit FetchRequest(QString entity) : entityName(std::move(entity)) {}
    FetchRequest(QString entity, Predicate filter)
        : entityName(std::move(entity)), predicate(std::move(filter)) {}

    QString entityName;
    Predicate predicate;
    std::vector<SortDescriptor> sortDescriptors;
    int fetchLimit = 0;
    // Dictionary fetches: the attributes each dictionary holds, and whether
    // equal dictionaries are given once (the first in sort order stays).
    QStringList propertiesToFetch;
    bool returnsDistinctResults = false;
};

}  // namespace objectstore
