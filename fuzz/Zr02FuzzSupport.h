#pragma once

// Shared by the archive reader's fuzz targets: quiet logs and the checks run
// on every decoded event dictionary and rule string.

#include "platform/foundation/Log.h"
#include "database/zr02/Zr02Event.h"
#include "database/zr02/Zr02RecurrenceFormatter.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zr02fuzz {

inline void silenceLogs() {
    logoutput::setWriter([](std::string_view) {});
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline bool small(const std::optional<foundation::Date>& date) {
    return !date || std::fabs(date->timeIntervalSince1970()) < 1e15;
}

// Parses a rule, writes it and parses that again: from the first written
// form on, the rule is stable (dates beyond 1e15 seconds lose whole seconds
// to rounding, so they are left out of the check).
inline void exerciseRule(const QString& text) {
    Zr02RecurrenceFormatter formatter(text);
    const QString written = formatter.recurrenceRule();
    formatter.shouldEvaluateSkipWeekdayOccurrenceInMonthOptions();
    formatter.shouldCollectWeeklyRepetitionWithDate(formatter.repeatUntilDate());
    formatter.shouldCollectWeeklyRepetitionWithDate(formatter.fixedDate());

    const Zr02RecurrenceFormatter again(written);
    if (small(formatter.fixedDate()) && small(formatter.repeatUntilDate()) &&
        again.recurrenceRule() != written) {
        fail("a written rule reads back differently");
    }
    if (written.isEmpty() !=
        (again.recurrenceMode() == Zr02RecurrenceFormatter::modeNoRepetition)) {
        fail("mode lost in the rule string");
    }
}

// Equal values; NaN dates (which never compare equal) count as equal to
// themselves.
inline bool same(const foundation::PlistValue& a, const foundation::PlistValue& b) {
    if (a == b) {
        return true;
    }
    const auto encodedA = foundation::PropertyListSerialization::encode(a);
    const auto encodedB = foundation::PropertyListSerialization::encode(b);
    return encodedA && encodedB && *encodedA == *encodedB;
}

inline void exerciseEvent(const foundation::PlistDictionary& event) {
    const foundation::PlistDictionary upgraded =
        Zr02Event::upgradePropertiesToCurrentVersion(event);
    for (const char* key :
         {"amount", "payeeIdentifier", "spawnDate", "recurrenceIdentifier", "recurrenceSpot",
          "recurrenceRule", "alertRules", "defaultAlertRules", "plannedAmount", "plannedAmountText",
          "unplanned", "deviationReasonType"}) {
        if (!upgraded.contains(QString::fromLatin1(key))) {
            fail("an upgraded event lacks a filled-in key");
        }
    }
    for (const auto& [key, value] : event) {
        if (key != QLatin1String("type") && !same(upgraded.at(key), value) &&
            key != QLatin1String("endDate") && key != QLatin1String("endsBy date")) {
            fail("an upgrade changed a value that was present");
        }
    }
    if (const std::optional<QString> rule =
            upgraded.at(QStringLiteral("recurrenceRule")).toText()) {
        exerciseRule(*rule);
    }
}

}  // namespace zr02fuzz
