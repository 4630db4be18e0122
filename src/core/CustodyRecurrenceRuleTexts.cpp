// The words of a recurrence rule: unit and position titles, step, frequency
// and description texts, and the editor's unit and step menus.

#include "core/CustodyRecurrenceRule.h"

#include "core/Localization.h"
#include "core/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/DateFormatter.h"

#include <QStringList>

using foundation::DateFormatter;
using RuleUnit = CustodyRecurrenceRule::RuleUnit;
using WeekPosition = CustodyRecurrenceRule::WeekPosition;

// Each unit maps to a localized title, which makeUnitMenuItem uses as the menu item's title. The
// trailing empty return is reached only for a value outside the enum.
QString title(RuleUnit unit) {
    switch (unit) {
        case RuleUnit::none: return localized(QStringLiteral("NEVER"));
        case RuleUnit::days: return localized(QStringLiteral("DAILY"));
        case RuleUnit::weeks: return localized(QStringLiteral("WEEKLY"));
        case RuleUnit::weeksOfMonth: return localized(QStringLiteral("WEEKS OF MONTH"));
        case RuleUnit::months: return localized(QStringLiteral("MONTHLY"));
        case RuleUnit::years: return localized(QStringLiteral("YEARLY"));
    }
    return {};
}

QString title(WeekPosition position) {
    switch (position) {
        case WeekPosition::first: return localized(QStringLiteral("FIRST WEEK"));
        case WeekPosition::second: return localized(QStringLiteral("SECOND WEEK"));
        case WeekPosition::third: return localized(QStringLiteral("THIRD WEEK"));
        case WeekPosition::fourth: return localized(QStringLiteral("FOURTH WEEK"));
        case WeekPosition::fifth: return localized(QStringLiteral("FIFTH WEEK"));
        case WeekPosition::secondToLast: return localized(QStringLiteral("SECOND TO LAST WEEK"));
        case WeekPosition::last: return localized(QStringLiteral("LAST WEEK"));
    }
    return {};
}

// The first five positions get ordinal forms, but the last two return full phrases. This is so
// that positionsText reads naturally when they end its list.
QString shortTitle(WeekPosition position) {
    switch (position) {
        case WeekPosition::first: return localized(QStringLiteral("1ST"));
        case WeekPosition::second: return localized(QStringLiteral("2ND"));
        case WeekPosition::third: return localized(QStringLiteral("3RD"));
        case WeekPosition::fourth: return localized(QStringLiteral("4TH"));
        case WeekPosition::fifth: return localized(QStringLiteral("5TH"));
        case WeekPosition::secondToLast: return localized(QStringLiteral("SECOND TO LAST WEEK"));
        case WeekPosition::last: return localized(QStringLiteral("LAST WEEK"));
    }
    return {};
}

QString CustodyRecurrenceRule::stepText(std::int64_t step, RuleUnit unit) {
    // Looks up the localized format text for the key, then puts the step in place of %d. For
    // example, step 2 with days gives the localized "EVERY %d DAY(S)" with 2 filled in.
    auto every = [step](const char* key) {
        return localizedStringWithFormat(localized(QString::fromLatin1(key)), {step});
    };
    switch (unit) {
        case RuleUnit::none: return localized(QStringLiteral("NEVER"));
        case RuleUnit::days: return every("EVERY %d DAY(S)");
        case RuleUnit::weeks: return every("EVERY %d WEEK(S)");
        // A weeks-of-month rule has no step, so the text is "CUSTOM" whatever step is passed.
        case RuleUnit::weeksOfMonth: return localized(QStringLiteral("CUSTOM"));
        case RuleUnit::months: return every("EVERY %d MONTH(S)");
        case RuleUnit::years: return every("EVERY %d YEAR(S)");
    }
    return {};
}

// Walks allPositions in declaration order (first … fifth, secondToLast, last), not in code order.
// It collects the positions that are not excluded.
std::optional<QString> CustodyRecurrenceRule::positionsText() const {
    QStringList titles;
    for (const WeekPosition position : WeeksOfMonth::allPositions()) {
        if (!excludedWeeksOfMonth.contains(position)) {
            titles.append(shortTitle(position));
        }
    }
    // When all seven positions are excluded there is nothing to list. The absent result then
    // passes through frequencyText and ruleDescription.
    if (titles.isEmpty()) {
        return std::nullopt;
    }
    if (titles.size() == 1) {
        return titles.first();
    }
    // Example: with 2, 4, 5 and S excluded, the included titles are 1ST, 3RD and LAST WEEK. They
    // are joined as "1ST, 3RD" + " " + AND + " " + "LAST WEEK".
    const QString lastTitle = titles.takeLast();
    return titles.join(QStringLiteral(", ")) + u' ' + localized(QStringLiteral("AND")) + u' ' +
           lastTitle;
}

std::optional<QString> CustodyRecurrenceRule::frequencyText() const {
    switch (unit) {
        case RuleUnit::none: return std::nullopt;
        // The step is ignored here; only the included positions are named.
        case RuleUnit::weeksOfMonth: {
            const std::optional<QString> positions = positionsText();
            if (!positions) {
                return std::nullopt;
            }
            return localized(QStringLiteral("EVERY [POSITIONS] WEEK OF THE MONTH"),
                             {{QStringLiteral("[POSITIONS]"), *positions}});
        }
        case RuleUnit::days:
        case RuleUnit::weeks:
        case RuleUnit::months:
        // The stored step is used as it is, without checking it against maximumStep.
        case RuleUnit::years: return stepText(step, unit);
    }
    return std::nullopt;
}

std::optional<QString> CustodyRecurrenceRule::ruleDescription() const {
    const std::optional<QString> frequency = frequencyText();
    if (!frequency) {
        return std::nullopt;
    }
    // The end date is written with the medium date style and no time part.
    const QString until = DateFormatter::localizedString(
        repeatUntilDate, DateFormatter::Style::mediumStyle, DateFormatter::Style::noStyle);
    // The frequency is lowercased so it fits mid-sentence, for example "every 2 week(s)".
    return localized(QStringLiteral("REPEATS [FREQUENCY], UNTIL [DATE]"),
                     {{QStringLiteral("[FREQUENCY]"), frequency->toLower()},
                      {QStringLiteral("[DATE]"), until}});
}

MenuItem CustodyRecurrenceRule::makeUnitMenuItem(RuleUnit unit, const MenuItem::Handler& handler,
                                                 const QString& action) {
    // The item's represented object is the RuleUnit itself, and unitMenuItem matches on it. The
    // metatype declared in the header lets it travel in a QVariant.
    MenuItem item(title(unit), QVariant::fromValue(unit), action);
    item.handler = handler;
    return item;
}

MenuModel CustodyRecurrenceRule::unitMenu(const MenuItem::Handler& handler,
                                          const QString& action) {
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const RuleUnit unit : {RuleUnit::weeks, RuleUnit::months, RuleUnit::years,
                                RuleUnit::days, RuleUnit::weeksOfMonth}) {
        menu.addItem(makeUnitMenuItem(unit, handler, action));
    }
    menu.addSeparator();
    menu.addItem(makeUnitMenuItem(RuleUnit::none, handler, action));
    return menu;
}

std::optional<qsizetype> CustodyRecurrenceRule::unitMenuItem(RuleUnit unit,
                                                             const MenuModel& menu) {
    // Gives the index of the first item whose represented object is a RuleUnit equal to unit.
    // Separators and items holding other types never match, and the result is absent when nothing
    // matches.
    return menu.indexOf([unit](const MenuItem& item) {
        return item.representedObject.metaType() == QMetaType::fromType<RuleUnit>() &&
               item.representedObject.value<RuleUnit>() == unit;
    });
}

MenuModel CustodyRecurrenceRule::stepMenu(RuleUnit unit, const MenuItem::Handler& handler,
                                          const QString& action) {
    MenuModel menu;
    menu.autoenablesItems = false;
    // For none and weeksOfMonth, maximumStep is 0, so the loop adds no items. Each item holds the
    // step as qint64, which stepMenuItem reads back through representedInteger.
    for (std::int64_t step = 1; step <= maximumStep(unit); ++step) {
        MenuItem& item = menu.addItem(stepText(step, unit), QVariant::fromValue(qint64(step)),
                                      action);
        item.handler = handler;
    }
    return menu;
}

std::optional<qsizetype> CustodyRecurrenceRule::stepMenuItem(std::int64_t step,
                                                             const MenuModel& menu,
                                                             RuleUnit unit) {
    // Scans every item until a match and prints one line for each item it skips. For example,
    // searching a days menu (steps 1…20) with unit weeks prints "Step out of range" for steps 10
    // through 20. In that case a step of 12 is never found.
    for (qsizetype index = 0; index < menu.count(); ++index) {
        const std::optional<qint64> value = menu.items.at(index).representedInteger();
        if (!value) {
            printLine(QStringLiteral("Unsupported representedObject class"));
            continue;
        }
        if (*value < 1 || *value > maximumStep(unit)) {
            printLine(QStringLiteral("Step out of range"));
            continue;
        }
        // The first matching item wins, so with duplicate steps the lowest index is returned.
        if (*value == step) {
            return index;
        }
    }
    return std::nullopt;
}
