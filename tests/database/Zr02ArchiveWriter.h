#pragma once

// Writes small zip archives for the archive reader's tests and its fuzz
// corpus, with minizip's writer, and finds the places in them that a test
// damages.

#include "platform/foundation/PlistValue.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "support/ZlibDeflate.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <zip.h>
#include <zlib.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace zr02test {

struct ZipEntry {
    ZipEntry(QByteArray name, QByteArray bytes, bool deflated = true,
             std::optional<std::uint64_t> declaredSize = std::nullopt,
             std::optional<std::uint32_t> declaredCrc = std::nullopt)
        : name(std::move(name)),
          bytes(std::move(bytes)),
          deflated(deflated),
          declaredSize(declaredSize),
          declaredCrc(declaredCrc) {}

    QByteArray name;
    QByteArray bytes;
    bool deflated;
    // When set, the entry is written raw (deflated here) and the directory
    // declares these values instead of the true ones.
    std::optional<std::uint64_t> declaredSize;
    std::optional<std::uint32_t> declaredCrc;
};

inline std::uint32_t crcOf(const QByteArray& bytes) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                            reinterpret_cast<const Bytef*>(bytes.constData()),
                                            static_cast<uInt>(bytes.size())));
}

// A raw deflate stream of the bytes.
inline QByteArray rawDeflate(const QByteArray& bytes) {
    return deflatedWithZlib(bytes, -MAX_WBITS, 8);
}

inline bool writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        const bool raw = entry.declaredSize || entry.declaredCrc;
        const int method = entry.deflated || raw ? Z_DEFLATED : 0;
        ok = ok &&
             zipOpenNewFileInZip2_64(zip, entry.name.constData(), &info, nullptr, 0, nullptr, 0,
                                     nullptr, method, Z_BEST_COMPRESSION, raw ? 1 : 0, 0) == ZIP_OK;
        const QByteArray data = raw ? rawDeflate(entry.bytes) : entry.bytes;
        ok = ok && zipWriteInFileInZip(zip, data.constData(), static_cast<unsigned>(data.size())) ==
                       ZIP_OK;
        if (raw) {
            ok = ok &&
                 zipCloseFileInZipRaw64(
                     zip,
                     entry.declaredSize.value_or(static_cast<std::uint64_t>(entry.bytes.size())),
                     entry.declaredCrc.value_or(crcOf(entry.bytes))) == ZIP_OK;
        } else {
            ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
        }
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The archive's bytes (empty when it could not be written).
inline QByteArray makeZip(const std::vector<ZipEntry>& entries) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("archive.zip"));
    if (!writeZip(path, entries)) {
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray plist(const foundation::PlistValue& value,
                        foundation::PlistFormat format = foundation::PlistFormat::binary) {
    return foundation::PropertyListSerialization::encode(value, format).value_or(QByteArray());
}

// Offsets of an entry's local header and directory header: the name's first
// occurrence follows the 30-byte local header, its second the 46-byte
// directory header.
inline qsizetype localHeaderOffset(const QByteArray& zip, const QByteArray& name) {
    const qsizetype at = zip.indexOf(name);
    return at < 0 ? -1 : at - 30;
}
inline qsizetype directoryHeaderOffset(const QByteArray& zip, const QByteArray& name) {
    const qsizetype first = zip.indexOf(name);
    const qsizetype second = first < 0 ? -1 : zip.indexOf(name, first + 1);
    return second < 0 ? -1 : second - 46;
}

}  // namespace zr02test
