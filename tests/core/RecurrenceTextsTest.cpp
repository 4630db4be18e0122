/*
 * Checks the texts a CustodyRecurrenceRule shows: frequency and description strings, the unit and
 * step menus, and the lookups that map a unit or step back to a menu index. It also checks the
 * toggling list helper. The fixture installs an empty string table, so expectations are written
 * against keys and stay independent of translations. TearDown restores the default table. One test
 * calls Localization::reset itself to see the English wording, and then a German locale set
 * through the fixture's environment.
 */
#include "core/CustodyEventType.h"
#include "core/CustodyRecurrenceRule.h"
#include "core/ListHelpers.h"

#include "core/Localization.h"
#include "platform/foundation/DateTestSupport.h"
#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using foundation::ScopedEnvironment;
using foundation::testing::utc;
using Rule = CustodyRecurrenceRule;
using Unit = Rule::RuleUnit;
using Position = Rule::WeekPosition;

// Builds a weeks-of-month rule by excluding every position not in included; an empty set excludes
// all positions.
Rule weeksOfMonth(std::set<Position> included) {
    Rule value;
    value.unit = Unit::weeksOfMonth;
    value.repeatUntilDate = utc(2027, 1, 1, 12);
    for (const Position position : Rule::WeeksOfMonth::allPositions()) {
        if (!included.count(position)) {
            value.excludedWeeksOfMonth.positions.insert(position);
        }
    }
    return value;
}

// Flattens a menu to its titles, with separators as "---", so a whole menu compares as one list.
QStringList titles(const MenuModel& menu) {
    QStringList list;
    for (const MenuItem& item : menu.items) {
        list.append(item.isSeparator() ? QStringLiteral("---") : item.title);
    }
    return list;
}

// Keys show as themselves, as in an untranslated table.
class RecurrenceTextsTest : public ::testing::Test {
protected:
    // Every test starts with the empty table; TearDown resets it so later tests do not see it.
    void SetUp() override { Localization::setActiveTable(std::make_shared<const StringTable>()); }
    void TearDown() override { Localization::reset(); }

    // The step texts test changes the locale through this member.
    ScopedEnvironment environment;
};

// Positions are named in their fixed order, whatever order the set was built in, joined with
// commas and a final AND. With no positions there is no frequency and, as the second check shows,
// no description either.
TEST_F(RecurrenceTextsTest, FrequencyOfWeeksOfMonth) {
    const std::set<Position> all(Rule::WeeksOfMonth::allPositions().begin(),
                                 Rule::WeeksOfMonth::allPositions().end());
    struct Case {
        std::set<Position> included;
        std::optional<QString> frequency;
    } cases[] = {
        {{Position::second}, "EVERY 2ND WEEK OF THE MONTH"},
        {{Position::fourth, Position::second}, "EVERY 2ND AND 4TH WEEK OF THE MONTH"},
        {{Position::first, Position::third, Position::last},
         "EVERY 1ST, 3RD AND LAST WEEK WEEK OF THE MONTH"},
        {all,
         "EVERY 1ST, 2ND, 3RD, 4TH, 5TH, SECOND TO LAST WEEK AND LAST WEEK WEEK OF THE MONTH"},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const Rule rule = weeksOfMonth(c.included);
        EXPECT_EQ(rule.frequencyText(), c.frequency);
        EXPECT_EQ(rule.ruleDescription().has_value(), c.frequency.has_value());
    }
    // The description puts the frequency in lower case between the REPEATS and UNTIL keys,
    // followed by the end date.
    EXPECT_EQ(weeksOfMonth({Position::second}).ruleDescription(),
              "REPEATS every 2nd week of the month, UNTIL Jan 1, 2027");
}

TEST_F(RecurrenceTextsTest, StepTextsAndDescriptions) {
    // For days and weeks the text shows the count; none and weeksOfMonth ignore it and give NEVER
    // and CUSTOM.
    EXPECT_EQ(Rule::stepText(2, Unit::weeks), "EVERY 2 WEEK(S)");
    EXPECT_EQ(Rule::stepText(20, Unit::days), "EVERY 20 DAY(S)");
    EXPECT_EQ(Rule::stepText(3, Unit::none), "NEVER");
    EXPECT_EQ(Rule::stepText(3, Unit::weeksOfMonth), "CUSTOM");

    Rule weekly;
    weekly.unit = Unit::weeks;
    weekly.step = 2;
    weekly.repeatUntilDate = utc(2027, 1, 1, 12);
    EXPECT_EQ(weekly.frequencyText(), "EVERY 2 WEEK(S)");
    EXPECT_EQ(weekly.ruleDescription(), "REPEATS every 2 week(s), UNTIL Jan 1, 2027");

    // A default-built rule yields neither text.
    const Rule none;
    EXPECT_EQ(none.frequencyText(), std::nullopt);
    EXPECT_EQ(none.ruleDescription(), std::nullopt);

    // From here on, the default table gives English wording in place of the keys.
    Localization::reset();
    EXPECT_EQ(weekly.ruleDescription(), "Repeats every 2 week(s), until Jan 1, 2027");
    EXPECT_EQ(weeksOfMonth({Position::first, Position::last}).frequencyText(),
              "Every 1st and Last week week of the month");
    environment.setLocale(foundation::Locale("de_DE"));
    // The table stays English here; the date and number follow the locale.
    EXPECT_EQ(weekly.ruleDescription(), "Repeats every 2 week(s), until 01.01.2027");
}

TEST_F(RecurrenceTextsTest, UnitMenuOrderAndLookup) {
    const MenuModel menu = Rule::unitMenu({}, QStringLiteral("handleUnit(_:)"));
    // The menu turns off automatic enabling and lists five units, a separator, then NEVER.
    EXPECT_FALSE(menu.autoenablesItems);
    EXPECT_EQ(titles(menu), QStringList({"WEEKLY", "MONTHLY", "YEARLY", "DAILY", "WEEKS OF MONTH",
                                         "---", "NEVER"}));
    // Every unit must map to an item titled title(unit). NEVER sits at index 6 because the
    // separator takes index 5, and an empty menu yields nullopt.
    for (const Unit unit : allCases<Unit>()) {
        const auto index = Rule::unitMenuItem(unit, menu);
        ASSERT_TRUE(index) << codeOf(unit).toStdString();
        EXPECT_EQ(menu.items.at(*index).title, title(unit));
    }
    EXPECT_EQ(Rule::unitMenuItem(Unit::none, menu), 6);
    EXPECT_EQ(Rule::unitMenuItem(Unit::days, MenuModel()), std::nullopt);
}

// Worked: weeks offer 1 to 9, so the last item represents 9 and step 9 is found at index 8, the
// count minus one.
TEST_F(RecurrenceTextsTest, StepMenusOfferOneToTheMaximum) {
    for (const auto& [unit, count] : {std::pair{Unit::days, 20}, std::pair{Unit::weeks, 9},
                                      std::pair{Unit::months, 11}, std::pair{Unit::years, 3}}) {
        const MenuModel menu = Rule::stepMenu(unit);
        ASSERT_EQ(menu.count(), count);
        EXPECT_EQ(menu.items.first().title, Rule::stepText(1, unit));
        EXPECT_EQ(menu.items.last().representedInteger(), count);
        EXPECT_EQ(Rule::stepMenuItem(count, menu, unit), count - 1);
    }
    // Weeks of the month and none offer no step menu at all.
    EXPECT_TRUE(Rule::stepMenu(Unit::weeksOfMonth).isEmpty());
    EXPECT_TRUE(Rule::stepMenu(Unit::none).isEmpty());

    // Steps 0 and 10 lie outside the weeks menu and give nullopt without logging anything.
    MenuModel menu = Rule::stepMenu(Unit::weeks);
    {
        LogCapture capture;
        EXPECT_EQ(Rule::stepMenuItem(0, menu, Unit::weeks), std::nullopt);
        EXPECT_EQ(Rule::stepMenuItem(10, menu, Unit::weeks), std::nullopt);
        EXPECT_EQ(capture.text(), "");
    }
    // Two items are inserted at the front: one whose represented value is a string, one holding
    // 12. Step 2 is then found at index 3, its old index 1 moved by two, and each inserted item is
    // passed over with one line.
    menu.items.insert(0, MenuItem(QStringLiteral("odd"), QStringLiteral("2")));
    menu.items.insert(1, MenuItem(QStringLiteral("big"), QVariant::fromValue(qint64(12))));
    LogCapture capture;
    EXPECT_EQ(Rule::stepMenuItem(2, menu, Unit::weeks), 3);
    EXPECT_EQ(capture.text(), "Unsupported representedObject class\nStep out of range\n");
}

// toggling returns a new list. An item present any number of times is removed everywhere,
// otherwise it is appended. The source keeps its three items, and the same holds for enum lists.
TEST(ListHelpersTest, TogglingRemovesEveryCopyOrAppends) {
    const QStringList list{"a", "b", "a"};
    EXPECT_EQ(toggling(list, QStringLiteral("a")), QStringList({"b"}));
    EXPECT_EQ(toggling(list, QStringLiteral("c")), QStringList({"a", "b", "a", "c"}));
    EXPECT_EQ(toggling(QStringList(), QStringLiteral("a")), QStringList({"a"}));
    EXPECT_EQ(list.size(), 3);
    using Type = CustodyEventType;
    EXPECT_EQ(toggling(QList<Type>{Type::care, Type::memo}, Type::care), QList<Type>{Type::memo});
    EXPECT_EQ(toggling(QList<Type>{Type::memo}, Type::call), QList<Type>({Type::memo, Type::call}));
}

}  // namespace
