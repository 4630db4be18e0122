#pragma once

// When, before the start of a custody event, the user is reminded of it.
// Stored as its code; an event keeps its lists of rules as one text of codes
// sorted ascending and joined by single blanks.

#include "core/MenuModel.h"
#include "core/StoredCode.h"

#include "platform/foundation/DateComponents.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

enum class AlertRule {
    none,
    onTime,
    hoursBefore1,
    hoursBefore2,
    hoursBefore3,
    daysBefore1,
    daysBefore2,
    daysBefore3,
    daysBefore4,
    daysBefore5,
    daysBefore6,
    daysBefore7,
    daysBefore14
};

Q_DECLARE_METATYPE(AlertRule)

template <>
struct StoredCodes<AlertRule> {
    using T = AlertRule;
    static constexpr std::string_view typeName = "AlertRule";
    static constexpr CodeEntry<AlertRule> entries[] = {
        {T::none, "", "none"},
        {T::onTime, "BEFORE-HOURS-0", "onTime"},
        {T::hoursBefore1, "BEFORE-HOURS-1", "hoursBefore1"},
        {T::hoursBefore2, "BEFORE-HOURS-2", "hoursBefore2"},
        {T::hoursBefore3, "BEFORE-HOURS-3", "hoursBefore3"},
        {T::daysBefore1, "BEFORE-DAYS-1", "daysBefore1"},
        {T::daysBefore2, "BEFORE-DAYS-2", "daysBefore2"},
        {T::daysBefore3, "BEFORE-DAYS-3", "daysBefore3"},
        {T::daysBefore4, "BEFORE-DAYS-4", "daysBefore4"},
        {T::daysBefore5, "BEFORE-DAYS-5", "daysBefore5"},
        {T::daysBefore6, "BEFORE-DAYS-6", "daysBefore6"},
        {T::daysBefore7, "BEFORE-DAYS-7", "daysBefore7"},
        {T::daysBefore14, "BEFORE-DAYS-14", "daysBefore14"},
    };
};

// The lead time, counted backwards from the event's start: hours or days
// only; nothing set for none and onTime.
foundation::DateComponents offsetDateComponents(AlertRule rule);

// "NEVER", "AT TIME OF EVENT", otherwise the duration title.
QString title(AlertRule rule);
// "[DURATION] BEFORE" with the lead time spelled out in the environment's
// language ("2 days before"); empty when the duration has no text.
QString durationTitle(AlertRule rule);

// The editor's pop-up: at time of event, the hour rules, the day rules, a
// separator, never. Each item represents its rule (QVariant of AlertRule) and
// calls the handler when chosen.
MenuModel alertRuleMenu(const MenuItem::Handler& handler = {}, const QString& action = {});
MenuItem makeAlertRuleMenuItem(AlertRule rule, const MenuItem::Handler& handler = {},
                               const QString& action = {});
// The index of the first item that represents the rule; items that represent
// nothing or something else are skipped.
std::optional<qsizetype> alertRuleMenuItem(AlertRule rule, const MenuModel& menu);

// The stored list: codes sorted ascending as texts, joined with single blanks;
// every entry kept (none adds its empty code).
QString encodedAlertRules(const std::vector<AlertRule>& rules);
// Reads a stored list: blank-separated pieces, sorted, each read as a code;
// an unknown piece reads as none with the line "Wrong rawValue for AlertRule,
// defaulting to .none". No text gives the empty list.
std::vector<AlertRule> alertRulesFromEncoded(const std::optional<QString>& encoded);
