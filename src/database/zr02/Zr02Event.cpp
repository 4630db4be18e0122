/*
 * Brings one stored event dictionary up to the current layout. upgradePropertiesToCurrentVersion
 * copies the input, fills absent keys with defaults, renames an old type code, and derives the
 * planned values from older keys: recurrence rule, alert rules, planned dates and amounts.
 * eventStatusWithEnabled maps the "enabled" text to a Status code; here it decides whether a
 * round's default end is also written to its end-date keys. Later steps read keys that earlier
 * steps fill in, so the steps must run in this order. Failures are printed, and the failing step
 * leaves its key absent or empty.
 */
#include "database/zr02/Zr02Event.h"

#include "platform/foundation/Log.h"
#include "database/zr02/Zr02RecurrenceFormatter.h"

using foundation::Date;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

constexpr const char* upgradeMethod = "upgradePropertiesToCurrentVersion:";
constexpr double roundDuration = 7200.0;

void printError(const QString& failure) {
    printLine(QStringLiteral("Error in ") + QLatin1String(upgradeMethod) + u' ' + failure);
}

// Gives nullptr when the key is absent; the kind of the value found is not checked here.
const PlistValue* find(const PlistDictionary& dictionary, const char* key) {
    const auto it = dictionary.find(QString::fromLatin1(key));
    return it == dictionary.end() ? nullptr : &it->second;
}

bool has(const PlistDictionary& dictionary, const char* key) {
    return find(dictionary, key) != nullptr;
}

// Gives nullopt for an absent key; otherwise whatever toText gives for the value.
std::optional<QString> textOf(const PlistDictionary& dictionary, const char* key) {
    const PlistValue* value = find(dictionary, key);
    return value ? value->toText() : std::nullopt;
}

std::optional<Date> dateOf(const PlistDictionary& dictionary, const char* key) {
    const PlistValue* value = find(dictionary, key);
    return value ? value->toDate() : std::nullopt;
}

// try_emplace leaves an existing value untouched, whatever its kind, so a present key holding the
// wrong kind is kept as it is.
void setIfMissing(PlistDictionary& dictionary, const char* key, const PlistValue& value) {
    dictionary.try_emplace(QString::fromLatin1(key), value);
}

// insert_or_assign replaces any existing value.
void set(PlistDictionary& dictionary, const char* key, const PlistValue& value) {
    dictionary.insert_or_assign(QString::fromLatin1(key), value);
}

}  // namespace

// The comparisons are exact and case-sensitive, so "yes" or " YES" gives unknown.
int Zr02Event::eventStatusWithEnabled(const std::optional<QString>& enabledText) {
    if (!enabledText) {
        return unknown;
    }
    if (*enabledText == QLatin1String("YES")) {
        return enabled;
    }
    if (*enabledText == QLatin1String("PLANNED")) {
        return planned;
    }
    if (*enabledText == QLatin1String("DELETED")) {
        return deleted;
    }
    if (*enabledText == QLatin1String("HIDDEN")) {
        return hidden;
    }
    return unknown;
}

PlistDictionary Zr02Event::upgradePropertiesToCurrentVersion(const PlistDictionary& properties) {
    // Works on a copy, so the caller's dictionary is never changed.
    PlistDictionary event = properties;

    setIfMissing(event, "amount", 0.0);
    setIfMissing(event, "payeeIdentifier", QString());
    // distantPast marks a missing spawn date, and the recurrence step below treats it as no date.
    setIfMissing(event, "spawnDate", Date::distantPast());

    // An absent or non-text type compares unequal here, so only the old code is rewritten. isRound
    // is read after the rename.
    if (textOf(event, "type") == QLatin1String("EV-ZASW")) {
        set(event, "type", QStringLiteral("EV-DIAL"));
    }
    const bool isRound = textOf(event, "type") == QLatin1String("EV-ROND");

    setIfMissing(event, "recurrenceIdentifier", QString());
    setIfMissing(event, "recurrenceSpot", QString());

    if (!has(event, "recurrenceRule")) {
        const std::optional<Date> spawnDate = dateOf(event, "spawnDate");
        QString rule;
        // Only a finite spawn date later than distantPast gives a fixed-date "DATE-<seconds>"
        // rule. Any other case, including the default set above, stores the empty no-repetition
        // string.
        if (spawnDate && spawnDate->isFinite() && *spawnDate > Date::distantPast()) {
            Zr02RecurrenceFormatter formatter;
            formatter.setRecurrenceWithFixedDate(*spawnDate);
            rule = formatter.recurrenceRule();
        }
        set(event, "recurrenceRule", rule);
    }

    if (!has(event, "alertRules")) {
        // The old spawnInfo value is carried over as the alert rules, whatever its kind.
        if (const PlistValue* spawnInfo = find(event, "spawnInfo")) {
            set(event, "alertRules", *spawnInfo);
        } else {
            printError(QStringLiteral("spawnInfo value is nil"));
            set(event, "alertRules", QString());
        }
    }
    setIfMissing(event, "defaultAlertRules", QString());

    // Without a date key the planned start stays absent, and the planned end below then has no
    // default either.
    if (!has(event, "plannedDateFrom")) {
        if (const PlistValue* date = find(event, "date")) {
            set(event, "plannedDateFrom", *date);
        } else {
            printError(QStringLiteral("date value is nil"));
        }
    }

    if (!has(event, "plannedDateTo")) {
        // "endsBy date" wins over "endDate". A value that is present but not a date is passed over
        // as if it were absent.
        if (const std::optional<Date> endsBy = dateOf(event, "endsBy date")) {
            set(event, "plannedDateTo", *endsBy);
        } else if (const std::optional<Date> endDate = dateOf(event, "endDate")) {
            set(event, "plannedDateTo", *endDate);
        } else {
            // The default: the start, two hours later for a round. A round
            // whose start is no date has no default.
            std::optional<PlistValue> defaultEnd;
            if (const PlistValue* date = find(event, "date")) {
                // For an event that is not a round, any value under "date" is copied, even one
                // that is not a date.
                if (!isRound) {
                    defaultEnd = *date;
                } else if (const std::optional<Date> start = date->toDate()) {
                    // A start at time t gives a planned end at t + 7200 seconds.
                    defaultEnd = PlistValue(start->addingTimeInterval(roundDuration));
                }
            }
            if (defaultEnd) {
                set(event, "plannedDateTo", *defaultEnd);
                const int status = eventStatusWithEnabled(textOf(event, "enabled"));
                // A round that is still planned, or whose status cannot be read, also gets the
                // default end in endDate and "endsBy date". Neither key held a usable date at this
                // point, so any non-date values there are overwritten.
                if (isRound && (status == planned || status == unknown)) {
                    set(event, "endDate", *defaultEnd);
                    set(event, "endsBy date", *defaultEnd);
                }
            } else {
                printError(QStringLiteral("Unable to determine default plannedDateTo"));
            }
        }
    }

    if (!has(event, "plannedAmount")) {
        set(event, "plannedAmount", *find(event, "amount"));
    }
    if (!has(event, "plannedAmountText")) {
        if (const PlistValue* amountText = find(event, "amountText")) {
            set(event, "plannedAmountText", *amountText);
        } else {
            set(event, "plannedAmountText", QString());
            printError(QStringLiteral("amountText value is nil"));
        }
    }
    setIfMissing(event, "unplanned", QString());
    setIfMissing(event, "deviationReasonType", QString());
    return event;
}
