#include "platform/cloud/CloudLimits.h"

#include "platform/foundation/BoundedRead.h"
#include "platform/foundation/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

namespace cloud {

namespace {
const QByteArray tokenMagic("CZT1");
constexpr qsizetype idBytes = 16;
}  // namespace

OptionalError CloudLimits::checkZoneName(const QString& zoneName) {
    if (zoneName.isEmpty() || zoneName.size() > maxNameLength) {
        return CloudError(CloudErrorCode::invalidArguments, QStringLiteral("Invalid zone name"));
    }
    return std::nullopt;
}

OptionalError CloudLimits::checkRecordForSave(const Record& record) {
    const QString& name = record.recordID().recordName;
    const QString& type = record.recordType();
    if (name.isEmpty() || name.size() > maxNameLength || type.isEmpty() ||
        type.size() > maxNameLength) {
        return CloudError(CloudErrorCode::invalidArguments,
                          QStringLiteral("Invalid record name or type"));
    }
    if (record.isShare() != (type == Record::shareRecordType())) {
        return CloudError(CloudErrorCode::invalidArguments,
                          QStringLiteral("Record type reserved for shares"));
    }
    if (record.isShare() && record.share()->rootRecordID.recordName.isEmpty()) {
        return CloudError(CloudErrorCode::invalidArguments, QStringLiteral("Share without root"));
    }
    if (const OptionalError zone = checkZoneName(record.recordID().zoneID.zoneName)) {
        return zone;
    }
    for (const auto& [key, value] : record.fields()) {
        if (key.isEmpty() || key.size() > maxNameLength) {
            return CloudError(CloudErrorCode::invalidArguments,
                              QStringLiteral("Invalid field name"));
        }
        const QString* text = std::get_if<QString>(&value);
        const QByteArray* data = std::get_if<QByteArray>(&value);
        if ((text && text->size() > maxFieldBytes) || (data && data->size() > maxFieldBytes)) {
            return CloudError(CloudErrorCode::limitExceeded, QStringLiteral("Field too large"));
        }
    }
    return std::nullopt;
}

std::variant<QByteArray, CloudError> CloudLimits::readAssetFile(const Asset& asset) {
    if (asset.isInMemory()) {
        if (asset.data->size() > maxAssetBytes) {
            return CloudError(CloudErrorCode::limitExceeded,
                              QStringLiteral("Asset file too large"));
        }
        return *asset.data;
    }
    // Every record of a download passes here: the file is opened and read
    // once, straight into the result, at most to the cap.
    foundation::RegularFileRead read = foundation::readRegularFile(asset.fileURL, maxAssetBytes);
    switch (read.status) {
        case foundation::RegularFileRead::Status::read:
            return std::move(read.data);
        case foundation::RegularFileRead::Status::notRegularFile:
            break;
        case foundation::RegularFileRead::Status::tooLarge:
            return CloudError(CloudErrorCode::limitExceeded,
                              QStringLiteral("Asset file too large"));
        case foundation::RegularFileRead::Status::unreadable:
            return CloudError(CloudErrorCode::invalidArguments,
                              QStringLiteral("Asset file not readable"));
    }
    return CloudError(CloudErrorCode::invalidArguments, QStringLiteral("Asset file not found"));
}

std::optional<QString> CloudLimits::writeAssetCopy(const QString& folder, const QByteArray& bytes) {
    if (folder.isEmpty() || bytes.size() > maxAssetBytes) {
        return std::nullopt;
    }
    const QString path =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // A scratch copy for the caller to read: a crash loses
    // nothing that the next fetch does not bring again, so the write does not
    // wait for the disk. The folder is made only when the file cannot be
    // created without it (a download writes one copy a record).
    const QByteArray name = QFile::encodeName(path);
    const auto create = [&name] {
        return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    };
    int descriptor = create();
    if (descriptor < 0 && !QFileInfo(folder).isDir() && QDir().mkpath(folder)) {
        descriptor = create();
    }
    if (descriptor < 0) {
        return std::nullopt;
    }
    const bool written = foundation::writeFully(descriptor, bytes.constData(), bytes.size());
    if (::close(descriptor) != 0 || !written) {
        ::unlink(name.constData());
        return std::nullopt;
    }
    return path;
}

QByteArray ZoneChangePosition::encoded() const {
    QByteArray bytes = tokenMagic;
    bytes += serverEpoch.leftJustified(idBytes, '\0', true);
    bytes += zoneIncarnation.leftJustified(idBytes, '\0', true);
    char sequenceBytes[8];
    qToBigEndian<qint64>(sequence, sequenceBytes);
    bytes += QByteArray(sequenceBytes, 8);
    return bytes;
}

std::optional<ZoneChangePosition> ZoneChangePosition::decoded(const QByteArray& bytes) {
    if (bytes.size() != tokenMagic.size() + 2 * idBytes + 8 || !bytes.startsWith(tokenMagic)) {
        return std::nullopt;
    }
    ZoneChangePosition position;
    position.serverEpoch = bytes.mid(tokenMagic.size(), idBytes);
    position.zoneIncarnation = bytes.mid(tokenMagic.size() + idBytes, idBytes);
    position.sequence = qFromBigEndian<qint64>(bytes.constData() + tokenMagic.size() + 2 * idBytes);
    if (position.sequence < 0) {
        return std::nullopt;
    }
    return position;
}

}  // namespace cloud
