#pragma once

// The upload a stored record waits for. Stored in `rawUploadNeed` as "",
// "create" or "update".

#include "core/StoredCode.h"

#include "platform/objectstore/Value.h"

#include <vector>

enum class RecordNeed { none, create, update };

template <>
struct StoredCodes<RecordNeed> {
    static constexpr std::string_view typeName = "RecordNeed";
    static constexpr CodeEntry<RecordNeed> entries[] = {
        {RecordNeed::none, "", "none"},
        {RecordNeed::create, "create", "create"},
        {RecordNeed::update, "update", "update"},
    };
};

// The stored values of the needs that an upload serves: create, update.
const std::vector<objectstore::Value>& uploadableRecordNeedValues();

// The stored values of the access levels that the queries read: owned,
// sharedReadOnly.
const std::vector<objectstore::Value>& readableAccessLevelValues();
// The stored value of the level whose objects are written and uploaded: owned.
const std::vector<objectstore::Value>& ownedAccessLevelValues();
