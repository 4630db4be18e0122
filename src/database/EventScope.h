#pragma once

// Which events a period query returns: each scope has its set of statuses
// and the pair of dates (planned or actual) an interval is matched against.
// Every scope returns only objects the user may read (owned or shared
// read-only).
//
//   scope      code  statuses                                   dates
//   all        0     all but removedSpot, permanentlyDeleted    actual
//   scheduled  1     planned, canceled, actual, virtualSpot     planned
//   planned    2     planned, virtualSpot                       planned
//   actual     3     actual, unscheduled, canceled              actual
//   recurring  4     repeating rule, not removed or deleted     actual

#include "platform/objectstore/Predicate.h"

#include <optional>

enum class EventScope { all = 0, scheduled = 1, planned = 2, actual = 3, recurring = 4 };

// The scope's code (0 to 4).
int codeOf(EventScope scope);
// The scope of a code; none for a code outside 0 to 4.
std::optional<EventScope> eventScopeFromCode(int code);

// Whether an interval is matched against the planned dates (scheduled and
// planned) rather than the actual ones.
bool matchesPlannedDates(EventScope scope);

// The status part of the scope's query; for recurring, the repeating rule
// followed by "not removed".
objectstore::Predicate statusPredicate(EventScope scope);
