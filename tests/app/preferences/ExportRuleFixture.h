#pragma once

// A journal with one caregiver and one child, two writable calendars and a
// read-only one, and helpers for stored export rules.

#include "PreferencesFixture.h"

#include "core/SettingsStore.h"
#include "devicecalendars/CalSyncSettings.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "services/BackgroundServiceStore.h"

class ExportRuleFixture : public PreferencesFixture {
protected:
    void SetUp() override {
        PreferencesFixture::SetUp();
        BackgroundServiceStore::resetSharedForTesting();
        loadStore();
        for (CustodyPersonType type : {CustodyPersonType::caregiver, CustodyPersonType::child}) {
            CustodyPerson person = CustodyPerson::initNew(type);
            person.name = type == CustodyPersonType::caregiver ? QStringLiteral("Alex Doe")
                                                               : QStringLiteral("Anna Doe");
            person.nick = type == CustodyPersonType::caregiver ? QStringLiteral("Alex")
                                                               : QStringLiteral("Anna");
            ASSERT_TRUE(store().updateOrInsertPerson(person, std::nullopt, false));
        }
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
        persons = store().persons(PersonScope::primary);
        ASSERT_EQ(persons.size(), 2u);
        calendars = {calendar(QStringLiteral("home/a"), QStringLiteral("Family"), true),
                     calendar(QStringLiteral("home/b"), QStringLiteral("Work"), true),
                     calendar(QStringLiteral("home/r"), QStringLiteral("Read only"), false)};
    }
    void TearDown() override {
        PreferencesFixture::TearDown();
        BackgroundServiceStore::resetSharedForTesting();
    }

    static DeviceCalendarPointer calendar(const QString& identifier, const QString& title,
                                          bool writable) {
        auto result = std::make_shared<devicecalendar::Calendar>();
        result->calendarIdentifier = identifier;
        result->title = title;
        result->sourceTitle = QStringLiteral("home");
        result->color = QColor(Qt::blue);
        result->allowsContentModifications = writable;
        return result;
    }

    // A complete rule into the calendar.
    CalSyncExportRule rule(const QString& identifier,
                           std::optional<QString> calendarIdentifier = QStringLiteral("home/a")) {
        CalSyncExportRule result;
        result.identifier = identifier;
        result.dateInterval = CalSyncExportRule::defaultDateInterval(foundation::now());
        result.calendarIdentifier = calendarIdentifier;
        result.caregiver = persons[0].identifier;
        result.beneficiaries = QStringList{persons[1].identifier};
        result.custodyEventTypes = std::vector{CustodyEventType::care};
        result.titleComponents = std::vector{CalSyncExportRule::TitleComponent::title};
        return result;
    }

    static void storeRules(const std::vector<CalSyncExportRule>& rules) {
        SettingsStore::standard().setCodableValue(CalSyncSettings{rules},
                                                  CalSyncSettings::userDefaultsKey());
    }
    static std::vector<CalSyncExportRule> storedRules() {
        const auto settings = SettingsStore::standard().codableValue<CalSyncSettings>(
            CalSyncSettings::userDefaultsKey());
        return settings && settings->exportRules ? *settings->exportRules
                                                 : std::vector<CalSyncExportRule>();
    }
    static std::vector<CalSyncDeletionRequest> deletionRequests() {
        return BackgroundServiceStore::shared().calSyncDeletionRequests();
    }

    std::vector<CustodyPerson> persons;
};
