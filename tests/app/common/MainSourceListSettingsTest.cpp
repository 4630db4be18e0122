#include "app/common/MainSourceListSettings.h"

#include "support/LogCapture.h"

#include "platform/foundation/PropertyListCoding.h"
#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using foundation::PlistDictionary;
using foundation::PlistValue;
using foundation::UserDefaults;

namespace {

class MainSourceListSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    SettingsStore store{defaults};

    void storeRaw(const PlistDictionary& fields) {
        const std::optional<QByteArray> bytes =
            foundation::PropertyListEncoder::encode(PlistValue(fields));
        ASSERT_TRUE(bytes);
        defaults.set(PlistValue(*bytes), MainSourceListSettings::userDefaultsKey());
    }

    static CustodyPerson person(const char* identifier, CustodyPersonType type) {
        CustodyPerson result = CustodyPerson::initNew(type);
        result.identifier = QString::fromUtf8(identifier);
        result.counterpartIdentifiers = QStringList{result.identifier};
        return result;
    }
};

TEST_F(MainSourceListSettingsTest, NoRecordShowsEverythingWithTheDefaults) {
    const auto settings = loadUserSettings<MainSourceListSettings>(store);
    EXPECT_EQ(settings, MainSourceListSettings{});
    EXPECT_EQ(settings.selectedCustodyEventTypes().size(), 4u);
    EXPECT_EQ(settings.barColorsRoleOrDefault(), CustodyPersonRole::beneficiary);
    EXPECT_EQ(settings.barLabelStyleOrDefault(), BarLabelStyle::titleAndPrimaryValue);
}

TEST_F(MainSourceListSettingsTest, StoredFormUsesFieldNamesAndCodes) {
    MainSourceListSettings settings;
    settings.deselectedCustodyEventTypes = {{CustodyEventType::call, CustodyEventType::memo}};
    settings.barColorsRole = CustodyPersonRole::caregiver;
    settings.barLabelStyle = BarLabelStyle::titleAndDeviation;
    settings.deselectedCalendarIdentifiers = QStringList{};
    const std::optional<PlistValue> encoded = settings.toPropertyList();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->value(QStringLiteral("barColorsRole"))->toText(), QStringLiteral("RCA"));
    EXPECT_EQ(encoded->value(QStringLiteral("barLabelStyle"))->toText(), QStringLiteral("TDE"));
    EXPECT_EQ(encoded->value(QStringLiteral("deselectedCustodyEventTypes"))->toStringList(),
              (QStringList{QStringLiteral("call"), QStringLiteral("memo")}));
    // Absent fields are left out, an empty list is kept.
    EXPECT_EQ(encoded->value(QStringLiteral("deselectedCustodyPersonIdentifiers")), nullptr);
    EXPECT_NE(encoded->value(QStringLiteral("deselectedCalendarIdentifiers")), nullptr);

    saveUserSettings(settings, store);
    EXPECT_EQ(loadUserSettings<MainSourceListSettings>(store), settings);
    EXPECT_EQ(settings.selectedCustodyEventTypes(),
              (std::vector{CustodyEventType::care, CustodyEventType::expense}));
}

TEST_F(MainSourceListSettingsTest, RoleAloneLeavesEveryOtherChoiceAtItsDefault) {
    storeRaw({{QStringLiteral("barColorsRole"), PlistValue(QStringLiteral("RCA"))},
              {QStringLiteral("somethingElse"), PlistValue(QStringLiteral("x"))}});
    MainSourceListSettings expected;
    expected.barColorsRole = CustodyPersonRole::caregiver;
    EXPECT_EQ(loadUserSettings<MainSourceListSettings>(store), expected);
}

TEST_F(MainSourceListSettingsTest, UnknownCodeMakesTheWholeRecordUnreadable) {
    storeRaw({{QStringLiteral("barColorsRole"), PlistValue(QStringLiteral("RXX"))},
              {QStringLiteral("deselectedCalendarIdentifiers"),
               PlistValue(QStringList{QStringLiteral("cal")})}});
    LogCapture log;
    EXPECT_EQ(loadUserSettings<MainSourceListSettings>(store), MainSourceListSettings{});
    EXPECT_NE(log.text().find("Error in UserDefaults.codableValue(forType:, forKey:): Unable to "
                              "decode"),
              std::string::npos);
}

TEST_F(MainSourceListSettingsTest, AbsentListDiffersFromEmptyList) {
    MainSourceListSettings empty;
    empty.deselectedCalendarIdentifiers = QStringList{};
    EXPECT_NE(empty, MainSourceListSettings{});
}

TEST_F(MainSourceListSettingsTest, EveryEventTypeDeselectedSelectsNone) {
    MainSourceListSettings settings;
    settings.deselectedCustodyEventTypes = {{CustodyEventType::memo, CustodyEventType::care,
                                             CustodyEventType::call, CustodyEventType::expense}};
    EXPECT_TRUE(settings.selectedCustodyEventTypes().empty());
}

TEST_F(MainSourceListSettingsTest, SelectedPersonsKeepAtLeastOneOfTheType) {
    const std::vector<CustodyPerson> persons{
        person("mum", CustodyPersonType::caregiver), person("ann", CustodyPersonType::child),
        person("ben", CustodyPersonType::child), person("dad", CustodyPersonType::caregiver)};
    const auto identifiers = [](const std::vector<CustodyPerson>& list) {
        QStringList result;
        for (const CustodyPerson& each : list) {
            result << each.identifier;
        }
        return result;
    };
    struct Case {
        std::optional<QStringList> deselected;
        CustodyPersonType type;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, CustodyPersonType::child, {"ann", "ben"}},
        {QStringList{"ann"}, CustodyPersonType::child, {"ben"}},
        {QStringList{"ben", "ann"}, CustodyPersonType::child, {"ann"}},
        {QStringList{"gone", "mum"}, CustodyPersonType::caregiver, {"dad"}},
        {QStringList{"mum", "dad"}, CustodyPersonType::caregiver, {"mum"}},
    };
    for (const Case& each : cases) {
        MainSourceListSettings settings;
        settings.deselectedCustodyPersonIdentifiers = each.deselected;
        EXPECT_EQ(identifiers(settings.selectedCustodyPersons(persons, each.type)), each.expected)
            << each.deselected.value_or(QStringList{}).join(',').toStdString();
    }
    EXPECT_TRUE(MainSourceListSettings{}
                    .selectedCustodyPersons({persons[0]}, CustodyPersonType::child)
                    .empty());
}

}  // namespace
