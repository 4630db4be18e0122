#pragma once

// The checks both backends apply to what clients send and to what servers
// answer: size caps, record names and types, asset files and the contents of
// zone change tokens. Names from the server are never used as paths: asset
// copies get fresh file names in the container's asset folder.

#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace cloud {

struct CloudLimits {
    static constexpr qint64 maxAssetBytes = 32 * 1024 * 1024;
    static constexpr qsizetype maxNameLength = 255;
    static constexpr qsizetype maxFieldBytes = 1024 * 1024;
    static constexpr std::size_t maxItemsPerOperation = 400;
    static constexpr int maxInvitationSeconds = 30 * 24 * 3600;

    // Invalid arguments (12) for an empty or over-long name or type, a record
    // type reserved for the service, or a share without a root.
    static OptionalError checkRecordForSave(const Record& record);
    static OptionalError checkZoneName(const QString& zoneName);

    // The bytes of an asset (its file, or those it carries in memory), or
    // invalid arguments (12) when they cannot be read, limit exceeded (27)
    // when they exceed the cap.
    static std::variant<QByteArray, CloudError> readAssetFile(const Asset& asset);
    // Writes a copy of asset bytes from the server under a fresh name in the
    // folder; the copy's path, or absent when it cannot be written.
    static std::optional<QString> writeAssetCopy(const QString& folder, const QByteArray& bytes);
};

// What a server puts in a zone change token: its own epoch (a server restored
// from a backup or replaced gets a new one), the incarnation of the zone (a
// zone deleted and created again gets a new one) and the last change
// sequence number delivered.
struct ZoneChangePosition {
    QByteArray serverEpoch;
    QByteArray zoneIncarnation;
    std::int64_t sequence = 0;

    QByteArray encoded() const;
    // Absent for bytes of another form.
    static std::optional<ZoneChangePosition> decoded(const QByteArray& bytes);
};

}  // namespace cloud
