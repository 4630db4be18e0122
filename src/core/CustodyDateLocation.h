#pragma once

// A location of an event together with the date it belongs to.

#include "core/CustodyDateType.h"
#include "core/CustodyEventStatus.h"
#include "core/CustodyLocation.h"

struct CustodyDateLocation {
    CustodyLocation location;
    CustodyDateType dateType = CustodyDateType::dateFrom;
    // A device location taken within 300 seconds of the event's date of that
    // date type.
    bool confirmed = false;

    bool operator==(const CustodyDateLocation&) const = default;
};

// Whether an event of the status has places at dates of the type: planned,
// canceled and virtual events at their planned dates, unscheduled ones at
// their actual dates, actual ones at all four, removed and deleted ones at
// none.
bool includesDateType(CustodyEventStatus status, CustodyDateType dateType);
