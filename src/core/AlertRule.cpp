/*
 * Turns each alert rule into its lead time, its menu title and its stored code, builds the pop-up
 * from those titles, and converts rule lists to and from stored text. offsetDateComponents feeds
 * durationTitle, which title uses for every rule after onTime; menu items carry their rule as a
 * QVariant, which alertRuleMenuItem matches. Both encoding and decoding sort, so a list read back
 * comes out in ascending code order, whatever order it was written in.
 */
#include "core/AlertRule.h"

#include "core/Localization.h"

#include "platform/foundation/DateComponentsFormatter.h"

#include <QStringList>

#include <algorithm>

using foundation::CalendarComponent;
using foundation::DateComponents;

foundation::DateComponents offsetDateComponents(AlertRule rule) {
    DateComponents components;
    // Each rule sets at most one field, either hour or day, so the formatter shows a single unit.
    switch (rule) {
    case AlertRule::none:
    case AlertRule::onTime:
        break;
    case AlertRule::hoursBefore1:
        components.hour = 1;
        break;
    case AlertRule::hoursBefore2:
        components.hour = 2;
        break;
    case AlertRule::hoursBefore3:
        components.hour = 3;
        break;
    case AlertRule::daysBefore1:
        components.day = 1;
        break;
    case AlertRule::daysBefore2:
        components.day = 2;
        break;
    case AlertRule::daysBefore3:
        components.day = 3;
        break;
    case AlertRule::daysBefore4:
        components.day = 4;
        break;
    case AlertRule::daysBefore5:
        components.day = 5;
        break;
    case AlertRule::daysBefore6:
        components.day = 6;
        break;
    case AlertRule::daysBefore7:
        components.day = 7;
        break;
    case AlertRule::daysBefore14:
        components.day = 14;
        break;
    }
    return components;
}

QString title(AlertRule rule) {
    switch (rule) {
    case AlertRule::none:
        return localized(QStringLiteral("NEVER"));
    case AlertRule::onTime:
        return localized(QStringLiteral("AT TIME OF EVENT"));
    // Reached by every hour and day rule.
    default:
        return durationTitle(rule);
    }
}

QString durationTitle(AlertRule rule) {
    foundation::DateComponentsFormatter formatter;
    formatter.setUnitsStyle(foundation::DateComponentsFormatter::UnitsStyle::full);
    // Weeks are not an allowed unit, so daysBefore14 is spelled as 14 days.
    formatter.setAllowedUnits(
        {CalendarComponent::day, CalendarComponent::hour, CalendarComponent::minute});
    const std::optional<QString> duration = formatter.string(offsetDateComponents(rule));
    // An empty title here avoids showing "[DURATION] BEFORE" with nothing put in its place.
    if (!duration) {
        return QString();
    }
    return localized(QStringLiteral("[DURATION] BEFORE"),
                     {{QStringLiteral("[DURATION]"), *duration}});
}

MenuItem makeAlertRuleMenuItem(AlertRule rule, const MenuItem::Handler& handler,
                               const QString& action) {
    MenuItem item(title(rule), QVariant::fromValue(rule), action);
    item.handler = handler;
    return item;
}

MenuModel alertRuleMenu(const MenuItem::Handler& handler, const QString& action) {
    MenuModel menu;
    menu.autoenablesItems = false;
    // none is left out of the loop so that it can go last, below the separator.
    for (const AlertRule rule :
         {AlertRule::onTime, AlertRule::hoursBefore1, AlertRule::hoursBefore2,
          AlertRule::hoursBefore3, AlertRule::daysBefore1, AlertRule::daysBefore2,
          AlertRule::daysBefore3, AlertRule::daysBefore4, AlertRule::daysBefore5,
          AlertRule::daysBefore6, AlertRule::daysBefore7, AlertRule::daysBefore14}) {
        menu.addItem(makeAlertRuleMenuItem(rule, handler, action));
    }
    menu.addSeparator();
    menu.addItem(makeAlertRuleMenuItem(AlertRule::none, handler, action));
    return menu;
}

std::optional<qsizetype> alertRuleMenuItem(AlertRule rule, const MenuModel& menu) {
    return menu.indexOf([rule](const MenuItem& item) {
        // The type check comes first because value<AlertRule>() of an empty QVariant gives none,
        // which would make an item without a rule match none.
        return item.representedObject.metaType() == QMetaType::fromType<AlertRule>() &&
               item.representedObject.value<AlertRule>() == rule;
    });
}

QString encodedAlertRules(const std::vector<AlertRule>& rules) {
    QStringList codes;
    codes.reserve(qsizetype(rules.size()));
    for (const AlertRule rule : rules) {
        // none adds its empty code, which sorts first: {daysBefore1, none} becomes ["",
        // "BEFORE-DAYS-1"] and encodes as " BEFORE-DAYS-1".
        codes.append(codeOf(rule));
    }
    // All codes are ASCII, so UTF-16 order is byte order.
    std::sort(codes.begin(), codes.end());
    return codes.join(QLatin1Char(' '));
}

std::vector<AlertRule> alertRulesFromEncoded(const std::optional<QString>& encoded) {
    std::vector<AlertRule> rules;
    if (!encoded) {
        return rules;
    }
    // SkipEmptyParts drops the empty piece that none left, so " BEFORE-DAYS-1" reads back as just
    // daysBefore1.
    QStringList pieces = encoded->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // This is a text sort, so "BEFORE-DAYS-14" comes before "BEFORE-DAYS-2", and the text is
    // ordered even when encodedAlertRules did not write it.
    std::sort(pieces.begin(), pieces.end());
    rules.reserve(size_t(pieces.size()));
    for (const QString& piece : pieces) {
        rules.push_back(fromStoredCode(std::optional<QString>(piece), AlertRule::none));
    }
    return rules;
}
