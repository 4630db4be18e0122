#pragma once

// The local user's access to a stored record. Records the user made are
// owned; records that come from another user's share carry that share's
// level. Stored in `rawAccessLevel` as the case name.

#include "core/StoredCode.h"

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
