/*
 * Tests LastUsedValues, which remembers from saved custody events the caregiver and beneficiary
 * nicks, the alert rules per event type and the places. applyingLastUsedValues maps remembered
 * nicks back to identifiers through the family list and fills in only what a new event lacks.
 * update compares a saved event with its unedited version and changes only the fields that differ.
 * The stored form goes through toPropertyList, fromPropertyList and a SettingsStore over a
 * UserDefaults file in a temporary folder. The last test checks the Add Event menu built by
 * addEventMenuItem.
 */
#include "core/LastUsedValues.h"

#include "core/CustodyEventFixture.h"
#include "core/CustodyEventTypeMenu.h"
#include "core/CustodyPersonFixture.h"
#include "support/LogCapture.h"

#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using eventfixture::place;
using eventfixture::validEvent;
using foundation::Date;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;
using personfixture::stored;
using Type = CustodyLocation::LocationType;

namespace {

CustodyPerson person(const QString& identifier, const QString& nick, CustodyPersonType type) {
    // Builds an owned fixture person whose identifier and nick drive the nick-to-identifier
    // mapping checked below.
    return stored(identifier, nick, nick, {identifier}, RecordAccessLevel::owned, type);
}

// Caregivers first, then children, as the store lists them.
std::vector<CustodyPerson> family() {
    // The order matters: with nothing remembered, the first caregiver (MOM) and the first child
    // (ANNA) become the defaults.
    return {person("MOM", "Mom", CustodyPersonType::caregiver),
            person("DAD", "Dad", CustodyPersonType::caregiver),
            person("ANNA", "Anna", CustodyPersonType::child),
            person("BEN", "Ben", CustodyPersonType::child)};
}

CustodyEvent newEvent(CustodyEventType type) {
    CustodyEvent event = CustodyEvent::initNew(type, QStringLiteral("NEW"));
    // Clearing alertRules lets each row start from exactly the rules it sets.
    event.alertRules.clear();
    return event;
}

}  // namespace

TEST(LastUsedValuesTest, NewEventsTakeTheirDefaults) {
    foundation::ScopedEnvironment environment;
    LastUsedValues dadAndBoth;
    // dadAndBoth remembers the caregiver Dad and the beneficiaries Mom and Ben. It also remembers
    // a valid rule code for care, an unreadable one for call and an empty one for memo.
    dadAndBoth.lastCaregiverNick = "Dad";
    dadAndBoth.lastBeneficiariesNicks = QStringList{"Mom", "Ben"};
    dadAndBoth.rawAlertRulesByType =
        std::map<CustodyEventType, QString>{{CustodyEventType::care, "BEFORE-DAYS-1"},
                                            {CustodyEventType::call, "NOT-A-RULE"},
                                            {CustodyEventType::memo, ""}};
    LastUsedValues childNickAsCaregiver;
    // A child's nick in the caregiver slot must be ignored, so the default caregiver applies.
    childNickAsCaregiver.lastCaregiverNick = "Anna";

    struct Case {
        const char* name;
        LastUsedValues values;
        CustodyEventType type;
        std::vector<AlertRule> alertRules;
        QString caregiver;
        QStringList beneficiaries;
        std::vector<AlertRule> expectedAlertRules;
    };
    // For care with dadAndBoth, Dad maps to DAD. Of Mom and Ben only the child is kept, giving
    // BEN, and the empty rule list takes BEFORE-DAYS-1 as daysBefore1. An expense or a memo also
    // keeps the caregiver Mom. A first rule of none is replaced by the remembered rule and any
    // other first rule stays. An unreadable code leaves the rules alone, and an empty code gives a
    // single none.
    const Case cases[] = {
        {"nothing remembered: first caregiver, first child, own rules",
         {},
         CustodyEventType::care,
         {AlertRule::hoursBefore2},
         "MOM",
         {"ANNA"},
         {AlertRule::hoursBefore2}},
        {"a child's nick gives no caregiver",
         childNickAsCaregiver,
         CustodyEventType::care,
         {},
         "MOM",
         {"ANNA"},
         {}},
        {"care takes only the children among the nicks",
         dadAndBoth,
         CustodyEventType::care,
         {},
         "DAD",
         {"BEN"},
         {AlertRule::daysBefore1}},
        {"an expense takes caregivers too",
         dadAndBoth,
         CustodyEventType::expense,
         {},
         "DAD",
         {"MOM", "BEN"},
         {}},
        {"a first rule of none takes the remembered one",
         dadAndBoth,
         CustodyEventType::care,
         {AlertRule::none},
         "DAD",
         {"BEN"},
         {AlertRule::daysBefore1}},
        {"a first rule other than none stays",
         dadAndBoth,
         CustodyEventType::care,
         {AlertRule::onTime},
         "DAD",
         {"BEN"},
         {AlertRule::onTime}},
        {"an unknown remembered code changes nothing",
         dadAndBoth,
         CustodyEventType::call,
         {AlertRule::none},
         "DAD",
         {"BEN"},
         {AlertRule::none}},
        {"a remembered empty code is never",
         dadAndBoth,
         CustodyEventType::memo,
         {},
         "DAD",
         {"MOM", "BEN"},
         {AlertRule::none}},
    };
    for (const Case& row : cases) {
        // SCOPED_TRACE attaches the row's name to every failure reported in this iteration.
        SCOPED_TRACE(row.name);
        CustodyEvent event = newEvent(row.type);
        event.alertRules = row.alertRules;
        const CustodyEvent result = applyingLastUsedValues(event, row.values, family());
        EXPECT_EQ(result.caregiver, row.caregiver);
        EXPECT_EQ(result.beneficiaries, row.beneficiaries);
        EXPECT_EQ(result.alertRules, row.expectedAlertRules);
    }

    // Persons already chosen stay, and without persons nothing is filled in.
    CustodyEvent chosen = newEvent(CustodyEventType::care);
    chosen.caregiver = "MOM";
    chosen.beneficiaries = {"ANNA"};
    // An event whose persons are already set keeps them, even though dadAndBoth names others.
    EXPECT_EQ(applyingLastUsedValues(chosen, dadAndBoth, family()).caregiver, "MOM");
    EXPECT_EQ(applyingLastUsedValues(chosen, dadAndBoth, family()).beneficiaries,
              QStringList{"ANNA"});
    // With no remembered values and no persons there is no default to pick, so both stay empty.
    const CustodyEvent alone = applyingLastUsedValues(newEvent(CustodyEventType::care), {}, {});
    EXPECT_TRUE(alone.caregiver.isEmpty());
    EXPECT_TRUE(alone.beneficiaries.isEmpty());
}

TEST(LastUsedValuesTest, StoredFormHoldsPresentFieldsAndAlternatesTypesAndRules) {
    QTemporaryDir folder;
    // A UserDefaults file in a fresh temporary folder starts empty, so the first load must return
    // the default value.
    foundation::UserDefaults defaults(folder.filePath("defaults.plist"));
    const SettingsStore store(defaults);
    EXPECT_EQ(LastUsedValues::load(store), LastUsedValues{});

    LastUsedValues values;
    values.lastCaregiverNick = "Dad";
    values.rawAlertRulesByType = std::map<CustodyEventType, QString>{
        {CustodyEventType::memo, ""}, {CustodyEventType::care, "BEFORE-HOURS-1"}};
    const std::optional<PlistValue> plist = values.toPropertyList();
    ASSERT_TRUE(plist);
    // Only present fields are written, so the unset lastBeneficiariesNicks is missing. The rule
    // map becomes one flat array that alternates type name and rule code in the map's key order,
    // which puts care before memo.
    const PlistDictionary expected{
        {"lastCaregiverNick", PlistValue("Dad")},
        {"rawAlertRulesByType", PlistValue(PlistArray{"care", "BEFORE-HOURS-1", "memo", ""})}};
    EXPECT_EQ(*plist, PlistValue(expected));

    // Storing under userDefaultsKey and loading again must give back an equal value, including the
    // empty memo code.
    store.setCodableValue(values, LastUsedValues::userDefaultsKey());
    EXPECT_EQ(LastUsedValues::load(store), values);
    EXPECT_EQ(LastUsedValues::userDefaultsKey(),
              "tovquel.custodyEventViewControllerLastUsedValues");

    // Each damaged array must make fromPropertyList fail. An odd length leaves a type without a
    // code, "visit" is not accepted as a type name, and 3 is a number where a code string is
    // required.
    for (const PlistArray& damaged :
         {PlistArray{"care"}, PlistArray{"visit", ""}, PlistArray{"care", PlistValue(3)}}) {
        EXPECT_FALSE(LastUsedValues::fromPropertyList(
            PlistValue(PlistDictionary{{"rawAlertRulesByType", PlistValue(damaged)}})));
    }
    // A number where the nick string belongs makes decoding fail. load then falls back to the
    // default value and logs one line.
    store.setCodableValue(PlistValue(PlistDictionary{{"lastCaregiverNick", PlistValue(7)}}),
                          LastUsedValues::userDefaultsKey());
    // Capturing starts only after the write, so the comparison sees just the line logged by load.
    LogCapture log;
    EXPECT_EQ(LastUsedValues::load(store), LastUsedValues{});
    EXPECT_EQ(log.entries(),
              "Error in UserDefaults.codableValue(forType:, forKey:): Unable to decode\n");
}

TEST(LastUsedValuesTest, SavingRemembersWhatChanged) {
    foundation::ScopedEnvironment environment;
    CustodyEvent unedited = validEvent(CustodyEventType::care);
    // The event's one-hour rule differs from the remembered BEFORE-DAYS-1, so a change to the
    // rules would show in the map.
    unedited.alertRules = {AlertRule::hoursBefore1};
    LastUsedValues values;
    values.lastCaregiverNick = "Mom";
    values.rawAlertRulesByType =
        std::map<CustodyEventType, QString>{{CustodyEventType::care, "BEFORE-DAYS-1"}};

    // Unchanged persons and rules keep what was remembered.
    values.update(unedited, unedited, family());
    // Saved and unedited are equal, so nothing is overwritten and the unset beneficiaries stay
    // unset.
    EXPECT_EQ(values.lastCaregiverNick, "Mom");
    EXPECT_FALSE(values.lastBeneficiariesNicks);

    CustodyEvent saved = unedited;
    saved.caregiver = "DAD";
    saved.beneficiaries = {"BEN", "ANNA"};
    saved.alertRules.clear();
    // The changed persons are stored as nicks: DAD becomes Dad, and BEN with ANNA becomes Anna and
    // Ben. The cleared rules remove the care entry rather than storing an empty code.
    values.update(saved, unedited, family());
    EXPECT_EQ(values.lastCaregiverNick, "Dad");
    EXPECT_EQ(values.lastBeneficiariesNicks, (QStringList{"Anna", "Ben"}));
    EXPECT_EQ(values.rawAlertRulesByType, (std::map<CustodyEventType, QString>{}));

    // A caregiver no person matches any more is forgotten.
    CustodyEvent removed = saved;
    removed.caregiver = "GONE";
    // GONE matches no person in family(), so update clears lastCaregiverNick instead of keeping
    // Dad.
    values.update(removed, saved, family());
    EXPECT_FALSE(values.lastCaregiverNick);
}

TEST(LastUsedValuesTest, SavedPlacesComeFirstWithoutNearDuplicatesAndAtMostTwelve) {
    foundation::ScopedEnvironment environment;
    const Date when = berlintime::berlin(2026, 3, 2, 10);
    const CustodyEvent unedited = validEvent(CustodyEventType::care);
    LastUsedValues values;
    QStringList remembered;
    // This builds twelve valid places at latitudes 50 through 61, with Place 0 first. The
    // unreadable entry inserted at index 3 makes thirteen raw strings.
    for (int index = 0; index < 12; ++index) {
        remembered.append(
            place(Type::userSpecified, QString("Place %1").arg(index), 50.0 + index, 8.0, when)
                .rawValue());
    }
    // One that no longer reads is dropped on the way.
    remembered.insert(3, "latitude=oops");
    values.rawCustodyLocations = remembered;

    // Unchanged places (in any order) leave the list as it is.
    values.update(unedited, unedited, family());
    // Because no place changed, the list stays exactly as given, unreadable entry included.
    EXPECT_EQ(values.rawCustodyLocations, remembered);

    CustodyEvent saved = unedited;
    // 300 m from "Place 5" with the same texts: replaces it.
    saved.locationFrom = place(Type::deviceLocation, "Place 5", 55.0027, 8.0, when);
    saved.plannedLocationFrom = place(Type::userSpecified, "School", 52.5, 13.4, when);
    // The saved places now lead: Place 5 at its new position with the userSpecified type, then
    // School. The thirteen distinct places exceed the cap of twelve, so the last one, Place 11, is
    // dropped, and the unreadable entry is gone.
    values.update(saved, unedited, family());
    const std::vector<CustodyLocation> locations = values.custodyLocations();
    ASSERT_EQ(locations.size(), 12u);
    EXPECT_EQ(locations[0].title, "Place 5");
    EXPECT_EQ(locations[0].type, Type::userSpecified);
    EXPECT_DOUBLE_EQ(locations[0].coordinate.latitude, 55.0027);
    EXPECT_EQ(locations[1].title, "School");
    QStringList titles;
    for (const CustodyLocation& location : locations) {
        titles.append(location.title);
    }
    EXPECT_EQ(titles.count("Place 5"), 1);
    // The oldest made room.
    EXPECT_FALSE(titles.contains("Place 11"));
    EXPECT_TRUE(titles.contains("Place 10"));
}

TEST(CustodyEventTypeMenuTest, AddEventListsTheFourTypes) {
    foundation::ScopedEnvironment environment;
    std::vector<CustodyEventType> chosen;
    // The handler records the CustodyEventType that each chosen item carries. The action name is
    // passed on to every submenu item.
    const MenuItem item = addEventMenuItem(
        [&chosen](const MenuItem& choice) {
            chosen.push_back(choice.representedObject.value<CustodyEventType>());
        },
        "handleCreateCustodyEvent(_:)");
    EXPECT_EQ(item.title, "Add Event");
    // The top item only opens its submenu, so it has no action of its own.
    EXPECT_TRUE(item.action.isEmpty());
    ASSERT_TRUE(item.hasSubmenu());
    const MenuModel& submenu = *item.submenu();
    const QStringList titles{"Parenting Time", "Call", "Expense", "Memo"};
    const std::vector<CustodyEventType> types = allCases<CustodyEventType>();
    ASSERT_EQ(submenu.count(), 4);
    for (qsizetype index = 0; index < 4; ++index) {
        EXPECT_EQ(submenu.items[index].title, titles[index]);
        EXPECT_EQ(submenu.items[index].action, "handleCreateCustodyEvent(_:)");
        // Triggering each item in turn must reach the handler, so chosen collects the types in
        // menu order, and that order must equal allCases.
        EXPECT_TRUE(submenu.trigger(index));
    }
    EXPECT_EQ(chosen, types);
}
