/*
 * Holds the upload options for the two cloud storage services in one shared field set: for each
 * document type, an upload switch and an optional file name without extension. Both settings types
 * reuse the same property-list coding. They differ only in their user-defaults key and their
 * change notification.
 */
#include "services/CloudStorageSettings.h"

#include "core/ApplicationFolders.h"
#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"
#include "services/BackgroundServiceStore.h"

#include "platform/foundation/PropertyListCoding.h"

// An unset switch means off.
bool CloudStorageSettingsFields::uploadOn(RenderedDocumentType type) const {
    const std::optional<bool>& flag =
        type == RenderedDocumentType::report ? reportUploadOn : spreadsheetUploadOn;
    return flag.value_or(false);
}

// A non-empty custom name gets the type's extension, e.g. "Summary" + "." + fileExtension(type).
// If the custom name or the full name isn't a single path component, an error is logged and the
// default rendered name is used. An empty or unset name goes straight to the default.
QString CloudStorageSettingsFields::fileName(RenderedDocumentType type) const {
    const std::optional<QString>& custom = type == RenderedDocumentType::report
                                               ? reportCustomFilenameNoExtension
                                               : spreadsheetCustomFilenameNoExtension;
    if (custom && !custom->isEmpty()) {
        const QString name =
            *custom + QLatin1Char('.') + BackgroundServiceStore::fileExtension(type);
        // The name is the user's: it must stay inside the destination folder.
        if (ApplicationFolders::isSingleComponent(*custom) &&
            ApplicationFolders::isSingleComponent(name)) {
            return name;
        }
        LOG_ERROR(QStringLiteral("Invalid custom filename; using the default name"),
                  QStringLiteral("fileName(_:)"));
    }
    return BackgroundServiceStore::renderedDocumentFileName(type);
}

// Only fields that are set are written, so unset ones stay absent instead of being stored as
// defaults.
std::optional<foundation::PlistValue> CloudStorageSettingsFields::toPropertyList() const {
    foundation::PlistKeyedEncoder fields;
    fields.encodeIfPresent("spreadsheetUploadOn", spreadsheetUploadOn);
    fields.encodeIfPresent("reportUploadOn", reportUploadOn);
    fields.encodeIfPresent("spreadsheetCustomFilenameNoExtension",
                           spreadsheetCustomFilenameNoExtension);
    fields.encodeIfPresent("reportCustomFilenameNoExtension", reportCustomFilenameNoExtension);
    return fields.value();
}

std::optional<CloudStorageSettingsFields> CloudStorageSettingsFields::fromPropertyList(
    const foundation::PlistValue& value) {
    // Absent keys decode to nullopt. Whether the decode as a whole succeeds is left to finish.
    foundation::PlistKeyedDecoder fields(value);
    CloudStorageSettingsFields settings;
    settings.spreadsheetUploadOn = fields.decodeIfPresent<bool>("spreadsheetUploadOn");
    settings.reportUploadOn = fields.decodeIfPresent<bool>("reportUploadOn");
    settings.spreadsheetCustomFilenameNoExtension =
        fields.decodeIfPresent<QString>("spreadsheetCustomFilenameNoExtension");
    settings.reportCustomFilenameNoExtension =
        fields.decodeIfPresent<QString>("reportCustomFilenameNoExtension");
    return fields.finish(settings);
}

QString CloudDriveSettings::userDefaultsKey() { return settingskeys::cloudDriveSettings.key; }

QString CloudDriveSettings::changeNotificationName() {
    return settingskeys::cloudDriveSettings.changeNotification;
}

std::optional<CloudDriveSettings> CloudDriveSettings::fromPropertyList(
    const foundation::PlistValue& value) {
    std::optional<CloudStorageSettingsFields> fields =
        CloudStorageSettingsFields::fromPropertyList(value);
    // A failed decode of the shared fields makes the whole settings nullopt.
    return fields ? std::optional<CloudDriveSettings>(CloudDriveSettings{*fields}) : std::nullopt;
}

QString DropboxSettings::userDefaultsKey() { return settingskeys::dropboxSettings.key; }

QString DropboxSettings::changeNotificationName() {
    return settingskeys::dropboxSettings.changeNotification;
}

std::optional<DropboxSettings> DropboxSettings::fromPropertyList(
    const foundation::PlistValue& value) {
    std::optional<CloudStorageSettingsFields> fields =
        CloudStorageSettingsFields::fromPropertyList(value);
    // Same as the cloud-drive case: the shared fields are wrapped, or nullopt is passed on.
    return fields ? std::optional<DropboxSettings>(DropboxSettings{*fields}) : std::nullopt;
}
