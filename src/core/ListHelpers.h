#pragma once

// Switching one entry of a selection list on or off (event types, split
// types and texts in the sidebar and the report settings).

#include <algorithm>

// Without every element equal to `element` when the list holds it, the
// others in their order; otherwise the list with `element` appended. The
// list itself is not changed. Works for QList, std::vector and the like.
template <typename List, typename T>
List toggling(const List& list, const T& element) {
    List result = list;
    const auto first = std::find(result.begin(), result.end(), element);
    if (first == result.end()) {
        result.push_back(element);
        return result;
    }
    result.erase(std::remove(result.begin(), result.end(), element), result.end());
    return result;
}
