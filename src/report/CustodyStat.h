#pragma once

// The custody figures of one caregiver and one child: how many events of a
// type, the child's share of the money spent, the time and the nights with
// the caregiver and their share of the period. Chapters format the values.

#include "core/CustodyEvent.h"
#include "core/CustodyEventType.h"
#include "core/CustodyPerson.h"

#include "platform/foundation/DateInterval.h"
#include "platform/foundation/Decimal.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// In the order the statistics are listed.
enum class CustodyStatType {
    eventCount,
    totalAmount,
    totalDurationMinutes,
    totalDurationHours,
    overnightsCount,
    timesharePercentage,
    nightsharePercentage
};

// "EVENTS COUNT", "AMOUNT", "DURATION" (both durations), "NIGHTS",
// "TIME PERCENTAGE", "NIGHTS PERCENTAGE".
QString title(CustodyStatType type);

struct CustodyStat {
    CustodyStatType type;
    foundation::Decimal value;

    bool operator==(const CustodyStat&) const = default;

    // The statistics of the caregiver and child for the events of the type
    // that overlap the period (all time when none is given). Canceled events
    // count as events but add no amount, time or night. Shares are given
    // only for a finite period of positive length (the night share only
    // when the period holds a night).
    static std::vector<CustodyStat> stats(const CustodyPerson& caregiver,
                                          const CustodyPerson& beneficiary, CustodyEventType type,
                                          const std::optional<foundation::DateInterval>& interval,
                                          const std::vector<CustodyEvent>& events);

    // "2h 5'", "0h 0'", "-1h 30'".
    static QString durationText(std::int64_t minutes);
};

// The sorted, disjoint union of the intervals; touching ones are joined.
std::vector<foundation::DateInterval> mergedIntervals(
    std::vector<foundation::DateInterval> intervals);

// Readers of a list of statistics: the value of the first of the type, that
// value rounded to an integer (halves away from zero), and the nights as
// "<n> " + "NIGHT SYMBOL".
std::optional<foundation::Decimal> custodyStatValue(const std::vector<CustodyStat>& stats,
                                                    CustodyStatType type);
std::optional<std::int64_t> custodyStatIntegerValue(const std::vector<CustodyStat>& stats,
                                                    CustodyStatType type);
std::optional<QString> nightsText(const std::vector<CustodyStat>& stats);
