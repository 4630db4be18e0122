#pragma once

// Every key under which the application keeps settings in the user
// defaults, and the change notification of each settings record: the one
// place these names are written down.

#include <QLatin1String>

#include <array>

namespace settingskeys {

// --- settings records ------------------------------------------------------
//
// Each record is stored whole, as binary property-list data, under its key.
// A record's owner posts its change notification after each write; an empty
// notification means the record has none. Records marked read-only are
// observed but never written by the application.

struct SettingsRecordKey {
    QLatin1String record;
    QLatin1String key;
    QLatin1String changeNotification;
    bool readOnly = false;
};

inline constexpr SettingsRecordKey reportSettings{
    QLatin1String("ReportSettings"), QLatin1String("tovquel.masterReportSettings"),
    QLatin1String("tovquel.reportSettingsDidChangeNotification")};
inline constexpr SettingsRecordKey notificationSettings{
    QLatin1String("NotificationSettings"), QLatin1String("tovquel.notificationSettings"),
    QLatin1String("tovquel.notificationSettingsDidChangeNotification")};
inline constexpr SettingsRecordKey appRatingSettings{
    QLatin1String("AppRatingSettings"), QLatin1String("tovquel.appRatingSettings"),
    QLatin1String()};
inline constexpr SettingsRecordKey appLaunchSettings{
    QLatin1String("AppLaunchSettings"), QLatin1String("tovquel.appLaunchSettings"),
    QLatin1String()};
inline constexpr SettingsRecordKey mainSourceListSettings{
    QLatin1String("MainSourceListSettings"), QLatin1String("tovquel.mainSourceListSettings"),
    QLatin1String("tovquel.mainSourceListSettingsDidChangeNotification")};
inline constexpr SettingsRecordKey renderReportOperationStatus{
    QLatin1String("BackgroundServiceStore.RenderReportOperationStatus"),
    QLatin1String("tovquel.backgroundServiceStore.renderReportOperationStatus"), QLatin1String()};
inline constexpr SettingsRecordKey custodyEventViewControllerLastUsedValues{
    QLatin1String("CustodyEventViewController.LastUsedValues"),
    QLatin1String("tovquel.custodyEventViewControllerLastUsedValues"), QLatin1String()};
inline constexpr SettingsRecordKey calSyncSettings{
    QLatin1String("CalSyncSettings"), QLatin1String("tovquel.calSyncSettings"),
    QLatin1String("tovquel.calSyncSettingsDidChangeNotification")};
inline constexpr SettingsRecordKey calSyncVisibilitySettings{
    QLatin1String("CalSyncVisibilitySettings"), QLatin1String("tovquel.calSyncVisibilitySettings"),
    QLatin1String("tovquel.calSyncVisibilitySettingsDidChangeNotification")};
inline constexpr SettingsRecordKey calendarSettings{
    QLatin1String("CalendarSettings"), QLatin1String("tovquel.calendarSettings"),
    QLatin1String("tovquel.firstWeekdaySettingsDidChangeNotification"), true};
inline constexpr SettingsRecordKey cloudDriveSettings{
    QLatin1String("CloudDriveSettings"), QLatin1String("tovquel.cloudDriveSettings"),
    QLatin1String("tovquel.cloudDriveSettingsDidChangeNotification"), true};
inline constexpr SettingsRecordKey dropboxSettings{
    QLatin1String("DropboxSettings"), QLatin1String("tovquel.dropboxSettings"),
    QLatin1String("tovquel.dropboxSettingsDidChangeNotification"), true};

inline constexpr std::array settingsRecords{
    reportSettings,         notificationSettings,
    appRatingSettings,      appLaunchSettings,
    mainSourceListSettings, renderReportOperationStatus,
    custodyEventViewControllerLastUsedValues,
    calSyncSettings,        calSyncVisibilitySettings,
    calendarSettings,       cloudDriveSettings,
    dropboxSettings,
};

// --- dictionary settings ---------------------------------------------------
//
// Plain dictionaries of named entries, changed one entry at a time.

enum class EntryKind { boolean, text, sortedTextList };

struct DictionaryEntryKey {
    QLatin1String dictionary;
    QLatin1String entry;
    EntryKind kind;
};

inline constexpr QLatin1String cloudKitStoreSettings("tovquel.cloudKitStoreSettings");
inline constexpr QLatin1String deviceEventStoreSettings("tovquel.deviceEventStoreSettings");
inline constexpr QLatin1String internalHolidayStoreSettings("tovquel.internalHolidayStoreSettings");
inline constexpr QLatin1String soundPlayerSettings("tovquel.soundPlayerSettings");

inline constexpr DictionaryEntryKey synchronizationTurnedOff{
    cloudKitStoreSettings, QLatin1String("SynchronizationTurnedOff"), EntryKind::boolean};
inline constexpr DictionaryEntryKey linkedMasterRecordUniqueIdentifier{
    cloudKitStoreSettings, QLatin1String("LinkedMasterRecordUniqueIdentifier"), EntryKind::text};
inline constexpr DictionaryEntryKey linkedUserName{
    cloudKitStoreSettings, QLatin1String("LinkedUserName"), EntryKind::text};
inline constexpr DictionaryEntryKey autodetectHolidaysOff{
    deviceEventStoreSettings, QLatin1String("AutodetectHolidaysOff"), EntryKind::boolean};
inline constexpr DictionaryEntryKey holidaysCalendarIdentifiers{
    deviceEventStoreSettings, QLatin1String("HolidaysCalendarIdentifiers"),
    EntryKind::sortedTextList};
inline constexpr DictionaryEntryKey deselectedCalendarIdentifiers{
    deviceEventStoreSettings, QLatin1String("deselectedCalendarIdentifiers"),
    EntryKind::sortedTextList};
inline constexpr DictionaryEntryKey builtInCalendarOff{
    internalHolidayStoreSettings, QLatin1String("BuiltInCalendarOff"), EntryKind::boolean};
// Read only: nothing in the application writes it.
inline constexpr DictionaryEntryKey soundEffectsOff{
    soundPlayerSettings, QLatin1String("SoundEffectsOff"), EntryKind::boolean};

inline constexpr std::array dictionaryEntries{
    synchronizationTurnedOff,    linkedMasterRecordUniqueIdentifier, linkedUserName,
    autodetectHolidaysOff,       holidaysCalendarIdentifiers,        deselectedCalendarIdentifiers,
    builtInCalendarOff,          soundEffectsOff,
};

// Where the place search, the reverse geocoder and the map tiles are fetched
// from. A missing entry means the public OpenStreetMap services; an empty
// one turns that service off, so every place stays on the machine.
inline constexpr QLatin1String mapsSettings("corvinta.mapsSettings");
inline constexpr DictionaryEntryKey geocoderBaseAddress{
    mapsSettings, QLatin1String("GeocoderBaseAddress"), EntryKind::text};
inline constexpr DictionaryEntryKey mapTilesBaseAddress{
    mapsSettings, QLatin1String("MapTilesBaseAddress"), EntryKind::text};

// Entries of the cloud-store dictionary that the sync engine reads and writes
// itself; the entry writes above keep them.
inline constexpr QLatin1String lastCorrectSyncDateEntry("lastCorrectSyncDate");
inline constexpr QLatin1String linkedShareRecordUniqueIdentifiersByUserNameEntry(
    "LinkedShareRecordUniqueIdentifiersByUserName");

// --- server change tokens --------------------------------------------------
//
// One key per record zone: the prefix, the zone name, "-", the owner name.

inline constexpr QLatin1String serverChangeTokenKeyPrefix("tovquel.serverChangeToken-");
// What removing all tokens matches: the prefix without its trailing "-".
inline constexpr QLatin1String serverChangeTokenKeyStem("tovquel.serverChangeToken");

// The cloud account: where the sync server is and who signs in. The password
// is kept in the desktop keyring, never here.
inline constexpr QLatin1String cloudAccountSettings("tovquel.cloudAccountSettings");
inline constexpr QLatin1String cloudAccountServerEntry("Server");
inline constexpr QLatin1String cloudAccountPortEntry("Port");
inline constexpr QLatin1String cloudAccountDatabaseEntry("Database");
inline constexpr QLatin1String cloudAccountUserNameEntry("UserName");

}  // namespace settingskeys
