#pragma once

// Why the actual form of an event deviates from its plan. Stored and encoded
// as its code.

#include "core/StoredCode.h"

#include <QString>

#include <optional>

enum class CustodyDeviationReason { none, disagreement };

template <>
struct StoredCodes<CustodyDeviationReason> {
    static constexpr std::string_view typeName = "CustodyDeviationReason";
    static constexpr CodeEntry<CustodyDeviationReason> entries[] = {
        {CustodyDeviationReason::none, "", "none"},
        {CustodyDeviationReason::disagreement, "DISAGREEMENT", "disagreement"},
    };
};

// The reason of a stored Event object: a missing or unknown code reads as none
// with the line "Wrong rawValue for CustodyDeviationReason, defaulting to .none".
inline CustodyDeviationReason custodyDeviationReasonFromStoredRawValue(
    const std::optional<QString>& rawValue) {
    return fromStoredCode(rawValue, CustodyDeviationReason::none);
}
