#pragma once

// Reads the objects waiting for a transfer batch a page at a time, so that
// filling a batch costs about the batch's size however many objects wait.

#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/Result.h"

#include <algorithm>
#include <cstddef>

// Visits, in the request's order, the objects the request answers, until the
// visitor answers false or none is left. Each page reads what `places()`
// says the batch can still take, plus one that tells whether more wait; an
// object the visitor passes over takes no place, so the next page grows past
// it (at least doubling) and goes on where the previous one ended. The
// objects visited are those a single fetch of every match would give, in
// the same order. A failed fetch ends the visit with its status.
template <typename Places, typename Visit>
objectstore::Status visitWaitingObjects(objectstore::ManagedObjectContext& context,
                                        objectstore::FetchRequest request, Places places,
                                        Visit visit) {
    std::size_t visited = 0;
    for (;;) {
        const std::size_t wanted = visited + static_cast<std::size_t>(std::max(places(), 0)) + 1;
        request.fetchLimit = static_cast<int>(std::max(wanted, visited * 2));
        const auto objects = context.fetch(request);
        if (!objects) {
            return objects.status();
        }
        for (; visited < objects->size(); ++visited) {
            if (!visit((*objects)[visited])) {
                return objectstore::Status::success();
            }
        }
        if (objects->size() < static_cast<std::size_t>(request.fetchLimit)) {
            return objectstore::Status::success();
        }
    }
}
