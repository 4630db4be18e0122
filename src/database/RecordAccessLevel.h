#pragma once

// The local user's access to a stored record. Records the user made are
// owned; records that come from another user's share carry that share's
// level. Stored in `rawAccessLevel` as the case name.

#include "core/StoredCode.h"

#include "platform/objectstore/Value.h"

#include <vector>

enum class RecordAccessLevel { sharedIdentifierOnly, sharedReadOnly, owned };

template <>
struct StoredCodes<RecordAccessLevel> {
    static constexpr std::string_view typeName = "RecordAccessLevel";
    static constexpr CodeEntry<RecordAccessLevel> entries[] = {
        {RecordAccessLevel::sharedIdentifierOnly, "sharedIdentifierOnly", "sharedIdentifierOnly"},
        {RecordAccessLevel::sharedReadOnly, "sharedReadOnly", "sharedReadOnly"},
        {RecordAccessLevel::owned, "owned", "owned"},
    };
};

// The stored values of the levels that the queries read: owned, sharedReadOnly.
const std::vector<objectstore::Value>& readableAccessLevelValues();
// The stored value of the level whose objects are written and uploaded: owned.
const std::vector<objectstore::Value>& ownedAccessLevelValues();
