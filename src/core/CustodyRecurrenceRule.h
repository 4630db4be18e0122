#pragma once

// The repetition rule of a custody event: every how many days, weeks, months
// or years the event comes back, or in which weeks of each month, and until
// when. An event that does not repeat holds a rule whose unit is none.
//
// Stored form (`rawValue`): the empty text for unit none, otherwise a query
// text with the keys, in this order,
//   excludedWeeksOfMonth  the excluded week-position codes ("1LS")
//   firstWeekday          1 = Sunday ... 7 = Saturday
//   repeatUntilDate       whole seconds since 1970-01-01 00:00 UTC
//   step                  decimal integer
//   timeZoneIdentifier    the zone the dates are computed in
//   unit                  "DAY", "WEK", "WOM", "MON", "YEA"
// Reading (`fromRawValue`) never fails: unusable parts keep the defaults and
// print a line. Rules come from other users' shared records too, so the date
// walks stop at fixed limits whatever a rule holds.
//
// The rule's weekly spot (part of a synced occurrence identifier) always
// uses Sunday as first weekday, whatever the machine's locale, so that every
// machine names an occurrence alike.

#include "core/MenuModel.h"
#include "core/StoredCode.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateInterval.h"
#include "platform/foundation/PlistValue.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class CustodyRecurrenceRule {
public:
    enum class RuleUnit { none, days, weeks, weeksOfMonth, months, years };

    struct WeeksOfMonth {
        enum class WeekPosition { first, second, third, fourth, fifth, secondToLast, last };

        std::set<WeekPosition> positions;

        // All seven positions in declaration order.
        static const std::vector<WeekPosition>& allPositions();

        // The position codes sorted as characters, without separators
        // ("1", "2" ... "5", then "L", then "S").
        QString rawValue() const;
        // Each position whose code occurs anywhere in the text; other
        // characters are ignored. Never fails.
        static WeeksOfMonth fromRawValue(const QString& text);

        bool contains(WeekPosition position) const { return positions.count(position) != 0; }
        bool operator==(const WeeksOfMonth&) const = default;
    };
    using WeekPosition = WeeksOfMonth::WeekPosition;

    // The most dates a valid series holds; repetitionDates stops after one
    // more, so callers can still tell a series that is too long.
    static constexpr qsizetype maximumRepetitionCount = 432;

    // A rule that does not repeat: unit none, step 0, no end (the distant
    // past), no excluded positions, and the current calendar's first weekday
    // and time zone.
    CustodyRecurrenceRule();

    RuleUnit unit = RuleUnit::none;
    // Units between two repetitions; 0 for weeks-of-month rules.
    std::int64_t step = 0;
    // The end of the series; the distant past means none is set.
    foundation::Date repeatUntilDate = foundation::Date::distantPast();
    WeeksOfMonth excludedWeeksOfMonth;
    // 1 = Sunday ... 7 = Saturday; other values are kept but ignored.
    std::int64_t firstWeekday = 1;
    QString timeZoneIdentifier;

    // --- Stored form

    static CustodyRecurrenceRule fromRawValue(const std::optional<QString>& text);
    QString rawValue() const;

    // Inside encoded records: a dictionary with the six fields under their
    // names, the unit and the excluded positions as their codes and the end
    // as a date. Every field is required; an unknown unit code fails the
    // decode.
    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CustodyRecurrenceRule> fromPropertyList(
        const foundation::PlistValue& value);

    // The editor's clean-up after each change: unit none clears the rest;
    // steps are raised to 1 and lowered to the unit's maximum; a repeating
    // rule without an end ends at the start of the year after next.
    void normalize();

    // The largest step of a unit: days 20, weeks 9, months 11, years 3,
    // none and weeksOfMonth 0.
    static std::int64_t maximumStep(RuleUnit unit);

    // The start of the unit period (day, Sunday-first week, month, year) that
    // holds the date, in the rule's time zone, as whole seconds since 1970;
    // absent for unit none.
    std::optional<QString> spot(foundation::Date date) const;

    // --- Dates

    // Whether reaching maximumRepetitionCount + 1 dates writes the "unable to
    // generate date" line; the validity test only counts and stays silent.
    enum class CapLine { written, silent };

    // The instants after `start`, in order, at which the event comes back,
    // strictly before the start of repeatUntilDate's day in the current
    // calendar. At most maximumRepetitionCount + 1 dates.
    QList<foundation::Date> repetitionDates(foundation::Date start,
                                            CapLine capLine = CapLine::written) const;
    // The dates of repetitionDates(start, capLine) from `earliest` to `latest`
    // (both included), with the same line when the series reaches the cap.
    // Daily and weekly dates are counted from the start, so only those near
    // the window are made; other units make the whole series.
    QList<foundation::Date> repetitionDatesWithin(foundation::Date start, foundation::Date earliest,
                                                  foundation::Date latest,
                                                  CapLine capLine = CapLine::written) const;
    // The interval of the repetition at `date`: the event's wall-clock length
    // in days, hours and minutes in the rule's time zone.
    foundation::DateInterval repetitionInterval(const foundation::DateInterval& eventInterval,
                                                foundation::Date date) const;
    // Whether a repetition starts within the interval (after its start).
    bool hasRepetitionInInterval(const foundation::DateInterval& interval) const;

    // --- Texts (CustodyRecurrenceRuleTexts.cpp)

    // "NEVER", "EVERY %d DAY(S)" with the step, "CUSTOM", ...
    static QString stepText(std::int64_t step, RuleUnit unit);
    // The included week positions in words ("1ST, 3RD AND LAST WEEK").
    std::optional<QString> positionsText() const;
    // How often the rule repeats; absent for none and for a weeks-of-month
    // rule without included positions.
    std::optional<QString> frequencyText() const;
    // "REPEATS [FREQUENCY], UNTIL [DATE]"; absent when frequencyText is.
    std::optional<QString> ruleDescription() const;

    // --- Menus (CustodyRecurrenceRuleTexts.cpp)

    // weeks, months, years, days, weeksOfMonth, a separator, none; items
    // represent their unit.
    static MenuModel unitMenu(const MenuItem::Handler& handler = {}, const QString& action = {});
    static MenuItem makeUnitMenuItem(RuleUnit unit, const MenuItem::Handler& handler = {},
                                     const QString& action = {});
    static std::optional<qsizetype> unitMenuItem(RuleUnit unit, const MenuModel& menu);
    // Steps 1 ... maximumStep(unit) as integers; empty for none and
    // weeksOfMonth, which have no step.
    static MenuModel stepMenu(RuleUnit unit, const MenuItem::Handler& handler = {},
                              const QString& action = {});
    // Items that represent no integer print "Unsupported representedObject
    // class", integers outside 1 ... maximumStep(unit) print "Step out of
    // range"; both are skipped.
    static std::optional<qsizetype> stepMenuItem(std::int64_t step, const MenuModel& menu,
                                                 RuleUnit unit);

    bool operator==(const CustodyRecurrenceRule&) const = default;
};

Q_DECLARE_METATYPE(CustodyRecurrenceRule::RuleUnit)

template <>
struct StoredCodes<CustodyRecurrenceRule::RuleUnit> {
    using T = CustodyRecurrenceRule::RuleUnit;
    static constexpr std::string_view typeName = "CustodyRecurrenceRule.RuleUnit";
    static constexpr CodeEntry<T> entries[] = {
        {T::none, "", "none"},         {T::days, "DAY", "days"},
        {T::weeks, "WEK", "weeks"},    {T::weeksOfMonth, "WOM", "weeksOfMonth"},
        {T::months, "MON", "months"},  {T::years, "YEA", "years"},
    };
};

template <>
struct StoredCodes<CustodyRecurrenceRule::WeekPosition> {
    using T = CustodyRecurrenceRule::WeekPosition;
    static constexpr std::string_view typeName = "CustodyRecurrenceRule.WeeksOfMonth.WeekPosition";
    static constexpr CodeEntry<T> entries[] = {
        {T::first, "1", "first"},   {T::second, "2", "second"},
        {T::third, "3", "third"},   {T::fourth, "4", "fourth"},
        {T::fifth, "5", "fifth"},   {T::secondToLast, "S", "secondToLast"},
        {T::last, "L", "last"},
    };
};

// "NEVER", "DAILY", "WEEKLY", "WEEKS OF MONTH", "MONTHLY", "YEARLY".
QString title(CustodyRecurrenceRule::RuleUnit unit);
// "FIRST WEEK" ... "LAST WEEK".
QString title(CustodyRecurrenceRule::WeekPosition position);
// "1ST" ... "5TH", "SECOND TO LAST WEEK", "LAST WEEK".
QString shortTitle(CustodyRecurrenceRule::WeekPosition position);
