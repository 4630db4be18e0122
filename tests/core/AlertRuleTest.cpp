/*
 * Checks how AlertRule values turn into text codes, date offsets, space-joined lists, display
 * titles and menu items, and back again. Each test walks a table of rows and compares both
 * directions where the code offers them. Before titles are read, the fixture's string table is
 * switched with useKeys for raw keys or with useEnglish for English text. The environment member
 * is where the title test sets a German locale.
 */
#include "core/AlertRule.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include "StringTableFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using R = AlertRule;
using Rules = std::vector<AlertRule>;

class AlertRules : public StringTableFixture {
protected:
    // Through this member a test changes the locale; it lives as long as the fixture.
    foundation::ScopedEnvironment environment;
};

TEST_F(AlertRules, CodesAndLeadTimes) {
    // One expectation per rule: its code, and which of day or hour its offset sets, if any. An
    // empty optional means that component stays unset.
    struct Row {
        R rule;
        QString code;
        std::optional<std::int64_t> day;
        std::optional<std::int64_t> hour;
    };
    // none has the empty code and no offset. onTime has a code but no component set, so its offset
    // equals a default DateComponents.
    const Row rows[] = {
        {R::none, u""_s, {}, {}},
        {R::onTime, u"BEFORE-HOURS-0"_s, {}, {}},
        {R::hoursBefore1, u"BEFORE-HOURS-1"_s, {}, 1},
        {R::hoursBefore3, u"BEFORE-HOURS-3"_s, {}, 3},
        {R::daysBefore1, u"BEFORE-DAYS-1"_s, 1, {}},
        {R::daysBefore7, u"BEFORE-DAYS-7"_s, 7, {}},
        {R::daysBefore14, u"BEFORE-DAYS-14"_s, 14, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code.toStdString());
        EXPECT_EQ(codeOf(row.rule), row.code);
        EXPECT_EQ(fromCode<R>(row.code), row.rule);
        // Built from a default DateComponents, so every other component must also stay unset for
        // the comparison to pass.
        foundation::DateComponents expected;
        expected.day = row.day;
        expected.hour = row.hour;
        EXPECT_EQ(offsetDateComponents(row.rule), expected);
    }
    // The table lists seven rules but allCases has thirteen; the menu test reaches the rest
    // through their titles.
    EXPECT_EQ(allCases<R>().size(), 13u);
    // Codes are matched case-sensitively, and an unknown unit such as WEEKS gives no rule at all
    // rather than none.
    EXPECT_EQ(fromCode<R>(u"before-hours-1"), std::nullopt);
    EXPECT_EQ(fromCode<R>(u"BEFORE-WEEKS-1"), std::nullopt);
}

TEST_F(AlertRules, EncodedListsSortAsTextAndKeepEveryEntry) {
    // Encoding sorts the codes as text, so BEFORE-DAYS-14 comes before BEFORE-DAYS-2, and
    // duplicates stay. none encodes as an empty piece: alone it yields an empty string, and next
    // to onTime it leaves a leading blank.
    const std::pair<Rules, QString> encodings[] = {
        {{R::hoursBefore1, R::daysBefore2}, u"BEFORE-DAYS-2 BEFORE-HOURS-1"_s},
        {{R::daysBefore2, R::daysBefore14, R::daysBefore1},
         u"BEFORE-DAYS-1 BEFORE-DAYS-14 BEFORE-DAYS-2"_s},
        {{}, u""_s},
        {{R::none}, u""_s},
        {{R::none, R::onTime}, u" BEFORE-HOURS-0"_s},
        {{R::onTime, R::onTime}, u"BEFORE-HOURS-0 BEFORE-HOURS-0"_s},
    };
    for (const auto& [rules, text] : encodings) {
        EXPECT_EQ(encodedAlertRules(rules), text);
    }

    // text may be absent. warnings counts how many pieces are expected to log the fallback
    // message.
    struct Decoding {
        std::optional<QString> text;
        Rules rules;
        int warnings;
    };
    // Decoding splits on blanks, drops the empty pieces left by runs of blanks, and orders the
    // pieces as text before mapping them. Each unknown piece becomes none and logs once. In the
    // mixed row, uppercase BEFORE-DAYS-2 sorts ahead of lowercase before-hours-1 and x, which
    // gives daysBefore2, none, none and two warnings.
    const Decoding decodings[] = {
        {u"BEFORE-HOURS-1 BEFORE-DAYS-14"_s, {R::daysBefore14, R::hoursBefore1}, 0},
        {std::nullopt, {}, 0},
        {u""_s, {}, 0},
        {u" BEFORE-HOURS-0"_s, {R::onTime}, 0},
        {u"  BEFORE-DAYS-3   BEFORE-DAYS-1 "_s, {R::daysBefore1, R::daysBefore3}, 0},
        {u"BEFORE-HOURS-0 BEFORE-HOURS-0"_s, {R::onTime, R::onTime}, 0},
        {u"BEFORE-WEEKS-1"_s, {R::none}, 1},
        {u"before-hours-1 BEFORE-DAYS-2 x"_s, {R::daysBefore2, R::none, R::none}, 2},
        // Only the blank separates: a tab stays inside the piece.
        {u"BEFORE-DAYS-1\tBEFORE-DAYS-2"_s, {R::none}, 1},
    };
    for (const Decoding& d : decodings) {
        SCOPED_TRACE(d.text.value_or(u"<none>"_s).toStdString());
        // A fresh capture for each row, so one row's warnings cannot count toward the next.
        LogCapture capture;
        EXPECT_EQ(alertRulesFromEncoded(d.text), d.rules);
        std::string expected;
        // One line per expected warning, in the exact text logged.
        for (int i = 0; i < d.warnings; ++i) {
            expected += "Wrong rawValue for AlertRule, defaulting to .none\n";
        }
        EXPECT_EQ(capture.text(), expected);
    }
}

TEST_F(AlertRules, TitlesSpellOutTheLeadTime) {
    // With raw keys the fixed words stay as their keys, while the duration is still spelled out
    // and filled into the BEFORE key.
    useKeys();
    EXPECT_EQ(title(R::none), u"NEVER"_s);
    EXPECT_EQ(title(R::onTime), u"AT TIME OF EVENT"_s);
    EXPECT_EQ(title(R::daysBefore2), u"2 days BEFORE"_s);
    // Expects every key the titles use to have an English entry, so the English pass below never
    // shows a raw key.
    EXPECT_EQ(missingEnglishEntries({u"NEVER"_s, u"AT TIME OF EVENT"_s, u"[DURATION] BEFORE"_s}),
              QStringList());

    useEnglish();
    const std::pair<R, QString> titles[] = {
        {R::none, u"Never"_s},
        {R::onTime, u"At time of event"_s},
        {R::hoursBefore1, u"1 hour before"_s},
        {R::hoursBefore3, u"3 hours before"_s},
        {R::daysBefore1, u"1 day before"_s},
        {R::daysBefore14, u"14 days before"_s},
    };
    for (const auto& [rule, text] : titles) {
        EXPECT_EQ(title(rule), text);
    }
    // Only the duration follows the locale: under de_DE the number and unit come out in German,
    // while the word before still comes from the English table.
    environment.setLocale(foundation::Locale(u"de_DE"_s));
    EXPECT_EQ(durationTitle(R::daysBefore2), u"2 Tage before"_s);
}

TEST_F(AlertRules, MenuListsRulesThenSeparatorThenNever) {
    useKeys();
    std::vector<AlertRule> chosen;
    // The callback records the rule each triggered item represents, so triggering can be checked
    // against the order of calls.
    const MenuModel menu = alertRuleMenu(
        [&chosen](const MenuItem& item) { chosen.push_back(item.representedObject.value<R>()); },
        u"selectAlertRule(_:)"_s);
    // Automatic enabling is off, so the items' own enabled state is what the menu shows.
    EXPECT_FALSE(menu.autoenablesItems);
    // Twelve rule items, one separator and none at the end make fourteen; ASSERT stops here so the
    // indexing below stays in range.
    ASSERT_EQ(menu.count(), 14);
    QStringList titles;
    for (const MenuItem& item : menu.items) {
        titles.append(item.isSeparator() ? u"-"_s : item.title);
    }
    // Rules run from onTime through hours to days, and never comes last after the separator.
    EXPECT_EQ(titles, (QStringList{u"AT TIME OF EVENT"_s, u"1 hour BEFORE"_s, u"2 hours BEFORE"_s,
                                   u"3 hours BEFORE"_s, u"1 day BEFORE"_s, u"2 days BEFORE"_s,
                                   u"3 days BEFORE"_s, u"4 days BEFORE"_s, u"5 days BEFORE"_s,
                                   u"6 days BEFORE"_s, u"7 days BEFORE"_s, u"14 days BEFORE"_s,
                                   u"-"_s, u"NEVER"_s}));
    EXPECT_EQ(menu.items[0].action, u"selectAlertRule(_:)"_s);

    // Every case, none included, must be findable, and the item found must carry that very rule.
    for (const R rule : allCases<R>()) {
        const std::optional<qsizetype> index = alertRuleMenuItem(rule, menu);
        ASSERT_TRUE(index) << codeOf(rule).toStdString();
        EXPECT_EQ(menu.items[*index].representedObject.value<R>(), rule);
    }
    EXPECT_EQ(alertRuleMenuItem(R::none, menu), 13);

    // Items that stand for something else are skipped.
    MenuModel mixed;
    mixed.addItem(u"code text"_s, u"BEFORE-DAYS-1"_s);
    mixed.addItem(u"number"_s, 5);  // the value of daysBefore1 as a plain number
    mixed.addItem(u"nothing"_s);
    // The lookup matches only items whose represented object is an AlertRule. A text code, a bare
    // number or no object at all does not count, even when it would stand for the same rule.
    EXPECT_EQ(alertRuleMenuItem(R::daysBefore1, mixed), std::nullopt);
    mixed.addItem(makeAlertRuleMenuItem(R::daysBefore1));
    // An item built by makeAlertRuleMenuItem is found at its position, after the three skipped
    // items.
    EXPECT_EQ(alertRuleMenuItem(R::daysBefore1, mixed), 3);

    // Triggering never and then the first item records the rules in call order.
    EXPECT_TRUE(menu.trigger(13));
    EXPECT_TRUE(menu.trigger(0));
    EXPECT_EQ(chosen, (Rules{R::none, R::onTime}));
}

}  // namespace
