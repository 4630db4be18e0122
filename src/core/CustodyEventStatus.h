#pragma once

// Where an event stands between plan and fact. Stored and encoded as its
// code; the status sets decide how events are listed, counted and drawn.

#include "core/StoredCode.h"
#include "core/TextAttributes.h"
#include "core/NamedColors.h"

#include <QString>

#include <optional>
#include <vector>

enum class CustodyEventStatus {
    planned,
    canceled,
    actual,
    unscheduled,
    virtualSpot,
    removedSpot,
    permanentlyDeleted
};

template <>
struct StoredCodes<CustodyEventStatus> {
    static constexpr std::string_view typeName = "CustodyEventStatus";
    static constexpr CodeEntry<CustodyEventStatus> entries[] = {
        {CustodyEventStatus::planned, "PLA", "planned"},
        {CustodyEventStatus::canceled, "CAN", "canceled"},
        {CustodyEventStatus::actual, "ACT", "actual"},
        {CustodyEventStatus::unscheduled, "UNS", "unscheduled"},
        {CustodyEventStatus::virtualSpot, "VIS", "virtualSpot"},
        {CustodyEventStatus::removedSpot, "RES", "removedSpot"},
        {CustodyEventStatus::permanentlyDeleted, "", "permanentlyDeleted"},
    };
};

// The status of a stored Event object. The empty code is permanentlyDeleted;
// a missing or unknown code reads as permanentlyDeleted with the line
// "Wrong rawValue for CustodyEventStatus, defaulting to .permanentlyDeleted".
CustodyEventStatus custodyEventStatusFromStoredRawValue(const std::optional<QString>& rawValue);

// "PLANNED", "CANCELED", "ACTUAL" (localised); removedSpot and
// permanentlyDeleted have the empty text.
QString title(CustodyEventStatus status);

// The status sets, fixed lists in the order given; made once per process.
const std::vector<CustodyEventStatus>& plannedStatuses();  // planned, virtualSpot
const std::vector<CustodyEventStatus>& actualStatuses();   // actual, unscheduled
const std::vector<CustodyEventStatus>&
scheduledStatuses();  // planned, canceled, actual, virtualSpot
const std::vector<CustodyEventStatus>& concludedStatuses();  // actual, unscheduled, canceled
const std::vector<CustodyEventStatus>& deviationStatuses();  // canceled, actual, unscheduled
const std::vector<CustodyEventStatus>& removedStatuses();    // removedSpot, permanentlyDeleted

bool isPlanned(CustodyEventStatus status);
bool isActual(CustodyEventStatus status);
bool isScheduled(CustodyEventStatus status);
bool isConcluded(CustodyEventStatus status);

// How an event's title or row is printed in the report: greys, a black
// strikethrough for canceled events, nothing for removed and deleted ones.
TextAttributes printTextAttributes(CustodyEventStatus status);

// How an event's title or row is drawn on screen in the appearance: the label
// colour, no strikethrough and a clear background, with the named colours
// "PlannedCustodyEvent_Screen" / "VirtualCustodyEvent_Screen" for planned and
// virtual events (no foreground entry when the registry lacks the name) and a
// single strikethrough for canceled ones.
TextAttributes screenTextAttributes(CustodyEventStatus status, Appearance appearance);
TextAttributes screenTextAttributes(CustodyEventStatus status);
