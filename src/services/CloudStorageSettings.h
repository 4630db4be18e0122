#pragma once

// Whether, and under which name, the rendered documents go to a storage
// service: one record per service, "tovquel.cloudDriveSettings"
// (CloudDriveSettings) and "tovquel.dropboxSettings" (DropboxSettings). The
// application only reads them; nothing stored means no upload.

#include "core/PersistentUserSettings.h"
#include "report/ReportEnumerations.h"

#include "platform/foundation/PlistValue.h"

#include <QString>

#include <optional>

struct CloudStorageSettingsFields {
    std::optional<bool> spreadsheetUploadOn;
    std::optional<bool> reportUploadOn;
    std::optional<QString> spreadsheetCustomFilenameNoExtension;
    std::optional<QString> reportCustomFilenameNoExtension;

    // The type's flag; absent means off.
    bool uploadOn(RenderedDocumentType type) const;
    // The custom name of the type when it is set, not empty and makes one
    // safe file name with the extension; otherwise the rendered document's
    // localised name (a refused custom name is logged).
    QString fileName(RenderedDocumentType type) const;

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CloudStorageSettingsFields> fromPropertyList(
        const foundation::PlistValue& value);
    bool operator==(const CloudStorageSettingsFields&) const = default;
};

struct CloudDriveSettings : CloudStorageSettingsFields {
    static QString userDefaultsKey();
    static QString changeNotificationName();
    static std::optional<CloudDriveSettings> fromPropertyList(const foundation::PlistValue& value);
};

struct DropboxSettings : CloudStorageSettingsFields {
    static QString userDefaultsKey();
    static QString changeNotificationName();
    static std::optional<DropboxSettings> fromPropertyList(const foundation::PlistValue& value);
};
