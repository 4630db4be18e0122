#include "app/preferences/CalSyncExportRuleEditing.h"

#include "core/Localization.h"
#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using foundation::Date;
using Component = CalSyncExportRule::TitleComponent;
using namespace Qt::Literals::StringLiterals;

class CalSyncExportRuleEditingTest : public ::testing::Test {
protected:
    static Date day(int year, int month, int dayOfMonth) {
        foundation::DateComponents components;
        components.year = year;
        components.month = month;
        components.day = dayOfMonth;
        return *foundation::Environment::calendar().date(components);
    }
    static CustodyPerson person(CustodyPersonType type, const QString& identifier,
                                QStringList counterparts = {}) {
        CustodyPerson result = CustodyPerson::initNew(type);
        result.identifier = identifier;
        result.name = identifier;
        result.nick = identifier;
        result.counterpartIdentifiers =
            counterparts.isEmpty() ? QStringList{identifier} : counterparts;
        return result;
    }
    static DeviceCalendarPointer calendar(const QString& identifier, bool writable = true) {
        auto result = std::make_shared<devicecalendar::Calendar>();
        result->calendarIdentifier = identifier;
        result->title = identifier;
        result->allowsContentModifications = writable;
        return result;
    }
    // A complete rule for calendar "a", caregiver "car" and child "kid".
    CalSyncExportRuleEditing complete() {
        CalSyncExportRule rule;
        rule.identifier = u"rule"_s;
        rule.dateInterval = {day(2026, 1, 1), day(2027, 1, 1)};
        rule.calendarIdentifier = u"a"_s;
        rule.caregiver = u"car"_s;
        rule.beneficiaries = QStringList{u"kid"_s};
        rule.custodyEventTypes = std::vector{CustodyEventType::care};
        rule.excludeCanceled = true;
        rule.titleComponents =
            std::vector{Component::caregiver, Component::beneficiaries, Component::title};
        CalSyncExportRuleEditing editing(rule);
        editing.writableCalendars = {calendar(u"a"_s), calendar(u"b"_s)};
        editing.designatedPersons = {person(CustodyPersonType::caregiver, u"car"_s),
                                     person(CustodyPersonType::child, u"kid"_s)};
        return editing;
    }

    foundation::ScopedEnvironment environment;
};

TEST_F(CalSyncExportRuleEditingTest, ThePeriodStaysBetweenOneDayAndTwoYears) {
    const struct {
        const char* name;
        Date start, end;
        bool from;
        Date committed;
        Date expectedStart, expectedEnd;
    } cases[] = {
        {"FROM pulls a far TO in", day(2026, 1, 1), day(2030, 1, 1), true, day(2026, 1, 1),
         day(2026, 1, 1), day(2028, 1, 1)},
        {"TO before FROM gives TO's day", day(2026, 3, 1), day(2026, 4, 1), false, day(2026, 2, 10),
         day(2026, 2, 10), day(2026, 2, 11)},
        {"FROM after TO gives FROM's day", day(2026, 3, 1), day(2026, 4, 1), true, day(2026, 5, 10),
         day(2026, 5, 10), day(2026, 5, 11)},
        {"TO pushes FROM forward", day(2020, 1, 1), day(2021, 1, 1), false, day(2025, 6, 30),
         day(2023, 7, 1), day(2025, 7, 1)},
        {"a time of day counts as its day", day(2026, 1, 1), day(2026, 2, 1), true,
         day(2026, 1, 15) + 3600 * 15, day(2026, 1, 15), day(2026, 2, 1)},
        {"year 1", day(2026, 1, 1), day(2026, 2, 1), true, day(1, 1, 1), day(1, 1, 1),
         day(3, 1, 1)},
        {"year 9999", day(2026, 1, 1), day(2026, 2, 1), false, day(9999, 12, 31), day(9998, 1, 1),
         day(10000, 1, 1)},
    };
    for (const auto& entry : cases) {
        CalSyncExportRuleEditing editing = complete();
        editing.exportRule.dateInterval = {entry.start, entry.end};
        if (entry.from) {
            editing.commitDateFrom(entry.committed);
        } else {
            editing.commitDateTo(entry.committed);
        }
        EXPECT_EQ(editing.exportRule.dateInterval.start(), entry.expectedStart) << entry.name;
        EXPECT_EQ(editing.exportRule.dateInterval.end(), entry.expectedEnd) << entry.name;
    }
    CalSyncExportRuleEditing editing = complete();
    EXPECT_EQ(editing.displayedEndDate(), day(2026, 12, 31));
    // Now is 13 December 2026.
    EXPECT_EQ(CalSyncExportRuleEditing::proposedFromDates(foundation::now()),
              (QList<Date>{day(2026, 1, 1), day(2026, 12, 1), day(2026, 12, 13)}));
    EXPECT_EQ(CalSyncExportRuleEditing::proposedToDates(foundation::now()),
              (QList<Date>{day(2026, 12, 31)}));
}

TEST_F(CalSyncExportRuleEditingTest, ListsAreSortedAndSaveFollowsCompletenessAndChange) {
    CalSyncExportRuleEditing editing = complete();
    EXPECT_FALSE(editing.canSaveChanges()) << "unchanged";
    editing.setTitleComponent(Component::caregiver, false);
    editing.setTitleComponent(Component::caregiver, true);
    EXPECT_EQ(*editing.exportRule.titleComponents,
              (std::vector{Component::beneficiaries, Component::caregiver, Component::title}));
    EXPECT_TRUE(editing.canSaveChanges());

    editing.setEventType(CustodyEventType::memo, true);
    editing.setEventType(CustodyEventType::call, true);
    EXPECT_EQ(
        *editing.exportRule.custodyEventTypes,
        (std::vector{CustodyEventType::call, CustodyEventType::care, CustodyEventType::memo}));

    EXPECT_FALSE(editing.chooseCalendar(*calendar(u"a"_s))) << "the calendar chosen already";
    for (auto status : {CalSyncExportRuleEditing::ExcludedStatus::planned,
                        CalSyncExportRuleEditing::ExcludedStatus::concluded,
                        CalSyncExportRuleEditing::ExcludedStatus::canceled}) {
        editing.setStatusExported(status, false);
    }
    EXPECT_FALSE(editing.canSaveChanges()) << "no status exported";
    editing.setStatusExported(CalSyncExportRuleEditing::ExcludedStatus::planned, true);
    EXPECT_EQ(editing.exportRule.excludePlanned, false);
    EXPECT_TRUE(editing.canSaveChanges());

    // A calendar that is no longer writable makes the copy incomplete.
    editing.writableCalendars = {calendar(u"b"_s)};
    EXPECT_EQ(editing.targetCalendar(), nullptr);
    EXPECT_FALSE(editing.canSaveChanges());
    EXPECT_TRUE(editing.chooseCalendar(*calendar(u"b"_s)));
    EXPECT_TRUE(editing.canSaveChanges());
    editing.chooseCaregiver(std::nullopt);
    EXPECT_FALSE(editing.canSaveChanges());
}

TEST_F(CalSyncExportRuleEditingTest, TheListDecidesABeneficiaryClick) {
    CalSyncExportRuleEditing editing = complete();
    editing.exportRule.beneficiaries = QStringList{u"b"_s, u"c"_s};
    const CustodyPerson shared = person(CustodyPersonType::child, u"a"_s, {u"a"_s, u"b"_s});
    EXPECT_TRUE(editing.isBeneficiary(shared));
    EXPECT_TRUE(editing.toggleBeneficiary(shared));
    EXPECT_EQ(*editing.exportRule.beneficiaries, QStringList{u"c"_s});
    EXPECT_TRUE(editing.toggleBeneficiary(shared));
    EXPECT_EQ(*editing.exportRule.beneficiaries, (QStringList{u"a"_s, u"c"_s}));

    CustodyPerson without = person(CustodyPersonType::child, u"z"_s);
    without.counterpartIdentifiers.reset();
    LogCapture log;
    EXPECT_FALSE(editing.toggleBeneficiary(without));
    EXPECT_TRUE(log.contains("No counterpartIdentifiers"));
    EXPECT_EQ(*editing.exportRule.beneficiaries, (QStringList{u"a"_s, u"c"_s}));
}

TEST_F(CalSyncExportRuleEditingTest, TheFootnoteKeepsTheNumberWithItsUnit) {
    const QString footnote = CalSyncExportRuleEditing::periodFootnote();
    EXPECT_TRUE(footnote.contains(u"2\u00A0year(s)"_s)) << footnote.toStdString();
    const auto writable = CalSyncExportRuleEditing::writableCalendarsOf(
        {calendar(u"r"_s, false), calendar(u""_s), calendar(u"w"_s)});
    ASSERT_EQ(writable.size(), 1u);
    EXPECT_EQ(writable.front()->calendarIdentifier, u"w"_s);
}

}  // namespace
