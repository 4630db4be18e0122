#pragma once

// What a custody event is: parenting time, a call, an expense or a memo.
// Stored and encoded as its code (the case name); titles are localised keys,
// looked up at each call.

#include "core/StoredCode.h"

#include <QString>

#include <optional>

enum class CustodyEventType { care, call, expense, memo };

template <>
struct StoredCodes<CustodyEventType> {
    static constexpr std::string_view typeName = "CustodyEventType";
    static constexpr CodeEntry<CustodyEventType> entries[] = {
        {CustodyEventType::care, "care", "care"},
        {CustodyEventType::call, "call", "call"},
        {CustodyEventType::expense, "expense", "expense"},
        {CustodyEventType::memo, "memo", "memo"},
    };
};

// The type of a stored Event object: an unknown or missing code reads as care
// with the line "Wrong rawValue for CustodyEventType, defaulting to .care".
CustodyEventType custodyEventTypeFromStoredRawValue(const std::optional<QString>& rawValue);

// The singular name of the type in menus and lists.
QString title(CustodyEventType type);
// The title a new event of the type receives.
QString defaultTitle(CustodyEventType type);
// The name of the type as a group (sidebar, report settings, export rules).
QString pluralTitle(CustodyEventType type);
// The sheet name of the type in the spreadsheet.
QString genreTitle(CustodyEventType type);
// The heading of the type's schedule in the report's statement.
QString scheduleTitle(CustodyEventType type);

// Editor row titles and undo action names.
QString caregiverRoleTitle(CustodyEventType type);
QString changeCaregiverActionName(CustodyEventType type);
QString beneficiaryRoleTitle(CustodyEventType type);
QString beneficiariesRoleTitle(CustodyEventType type);
QString changeBeneficiaryActionName(CustodyEventType type);

// The title of the event's start date, planned or actual.
QString startDateRowTitle(CustodyEventType type, bool planned);

// Whether the editor edits the duration on its own: true for calls, false for
// expenses and memos, absent for parenting time.
std::optional<bool> hasEditableDuration(CustodyEventType type);
