/*
 * Reads the entries of a zip archive through minizip from a random-access QIODevice, within limits
 * on entry count, entry size and total bytes read. open connects the Io callbacks to minizip so
 * every read and seek reaches the owned device. listEntries then walks the central directory once
 * and records each entry's name, sizes, CRC, method and position. read jumps straight to a
 * recorded position, inflates the entry in chunks, checks the limits against the real byte count,
 * and verifies size and CRC itself. m_totalBytesRead and m_totalLimitExceeded carry over between
 * reads, so the order of reads decides which one hits the total limit.
 */
#include "database/zr02/Zr02ZipArchive.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <unzip.h>
#include <zlib.h>
#include <limits>

namespace {

// The chunk in which entry bytes are taken from minizip.
constexpr int readChunkSize = 1024;
// Entry names are at most 65535 bytes long (a 16-bit field).
constexpr uLong nameBufferSize = 65536;

unzFile zipHandle(void* zip) { return static_cast<unzFile>(zip); }

}  // namespace

// Every enumerator has a case; the final return only covers values cast from outside the enum.
QString zr02ZipStatusText(Zr02ZipStatus status) {
    switch (status) {
        case Zr02ZipStatus::ok: return QStringLiteral("ok");
        case Zr02ZipStatus::missing: return QStringLiteral("missing");
        case Zr02ZipStatus::notAZip: return QStringLiteral("not a readable zip archive");
        case Zr02ZipStatus::damaged: return QStringLiteral("damaged");
        case Zr02ZipStatus::checksumMismatch: return QStringLiteral("checksum mismatch");
        case Zr02ZipStatus::readFailed: return QStringLiteral("read error");
        case Zr02ZipStatus::unsupported: return QStringLiteral("encrypted or unsupported method");
        case Zr02ZipStatus::tooLarge: return QStringLiteral("entry too large");
        case Zr02ZipStatus::archiveTooLarge: return QStringLiteral("archive too large");
        case Zr02ZipStatus::tooManyEntries: return QStringLiteral("too many entries");
        case Zr02ZipStatus::badName: return QStringLiteral("unusable entry name");
        case Zr02ZipStatus::badContent: return QStringLiteral("unreadable content");
    }
    return QStringLiteral("unknown");
}

// The device minizip reads through, and whether the device itself failed (as
// opposed to the archive ending early, which minizip reports the same way).
struct Zr02ZipArchive::Io {
    // Owned here. The Io lives as long as the archive, so minizip's stream pointer stays valid
    // until unzClose in the destructor.
    std::unique_ptr<QIODevice> device;
    bool failed = false;

    // Any mode other than read is refused. The opaque pointer, which is the Io itself, is returned
    // as the stream, so every later callback receives the Io as its stream argument.
    static voidpf ZCALLBACK openFile(voidpf opaque, const void*, int mode) {
        if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
            return nullptr;
        }
        return opaque;
    }
    static uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buffer, uLong size) {
        auto* io = static_cast<Io*>(stream);
        // Clamps the request to the qint64 range so the cast below cannot turn negative.
        if (size > static_cast<uLong>(std::numeric_limits<qint64>::max())) {
            size = static_cast<uLong>(std::numeric_limits<qint64>::max());
        }
        const qint64 count =
            io->device->read(static_cast<char*>(buffer), static_cast<qint64>(size));
        // A device error returns 0, just like the end of data; the failed flag lets testError and
        // failureStatus tell the two apart.
        if (count < 0) {
            io->failed = true;
            return 0;
        }
        return static_cast<uLong>(count);
    }
    // Writes always report 0 bytes, since the archive is only read.
    static uLong ZCALLBACK writeFile(voidpf, voidpf, const void*, uLong) { return 0; }
    static ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) {
        const qint64 position = static_cast<Io*>(stream)->device->pos();
        // The all-ones ZPOS64_T value reports an error to minizip.
        return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
    }
    static long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto* io = static_cast<Io*>(stream);
        // Offset and base are each capped at half the qint64 maximum, so their sum cannot
        // overflow. Offsets are unsigned, so no seek moves backward from the current position or
        // the end.
        constexpr auto maxOffset = static_cast<ZPOS64_T>(std::numeric_limits<qint64>::max() / 2);
        if (offset > maxOffset) {
            return -1;
        }
        qint64 base = 0;
        switch (origin) {
            case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
            case ZLIB_FILEFUNC_SEEK_CUR: base = io->device->pos(); break;
            case ZLIB_FILEFUNC_SEEK_END: base = io->device->size(); break;
            default: return -1;
        }
        if (base < 0 || base > std::numeric_limits<qint64>::max() / 2) {
            return -1;
        }
        return io->device->seek(base + static_cast<qint64>(offset)) ? 0 : -1;
    }
    static int ZCALLBACK closeFile(voidpf, voidpf) { return 0; }
    // Returns nonzero to minizip when the device has failed.
    static int ZCALLBACK testError(voidpf, voidpf stream) {
        return static_cast<Io*>(stream)->failed ? 1 : 0;
    }
};

Zr02ZipArchive::Zr02ZipArchive() = default;

Zr02ZipArchive::~Zr02ZipArchive() {
    if (m_zip) {
        unzClose(zipHandle(m_zip));
    }
}

std::unique_ptr<Zr02ZipArchive> Zr02ZipArchive::open(std::unique_ptr<QIODevice> device,
                                                     const Zr02ZipLimits& limits,
                                                     Zr02ZipStatus* status) {
    // Reports the failure through the optional status pointer and returns null. An archive already
    // built is destroyed on return, and its destructor closes minizip if it was opened.
    auto fail = [status](Zr02ZipStatus failure) {
        if (status) {
            *status = failure;
        }
        return std::unique_ptr<Zr02ZipArchive>();
    };
    if (!device) {
        return fail(Zr02ZipStatus::notAZip);
    }
    // A device that is not open is opened read-only; one that is already open is used as it is.
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly)) {
        return fail(Zr02ZipStatus::readFailed);
    }
    // minizip seeks to the central directory near the end of the data, so a sequential device
    // cannot be used.
    if (!device->isReadable() || device->isSequential()) {
        return fail(Zr02ZipStatus::readFailed);
    }

    std::unique_ptr<Zr02ZipArchive> archive(new Zr02ZipArchive);
    archive->m_limits = limits;
    archive->m_io = std::make_unique<Io>();
    archive->m_io->device = std::move(device);

    zlib_filefunc64_def functions{};
    functions.zopen64_file = &Io::openFile;
    functions.zread_file = &Io::readFile;
    functions.zwrite_file = &Io::writeFile;
    functions.ztell64_file = &Io::tellFile;
    functions.zseek64_file = &Io::seekFile;
    functions.zclose_file = &Io::closeFile;
    functions.zerror_file = &Io::testError;
    functions.opaque = archive->m_io.get();

    // minizip only hands the name to the open function, which ignores it.
    archive->m_zip = unzOpen2_64("", &functions);
    // A device error during opening reports readFailed; any other failure means the data is not a
    // zip.
    if (!archive->m_zip) {
        return fail(archive->m_io->failed ? Zr02ZipStatus::readFailed : Zr02ZipStatus::notAZip);
    }
    // All entries are listed up front, so a damaged or oversized directory fails the whole open.
    const Zr02ZipStatus listed = archive->listEntries();
    if (listed != Zr02ZipStatus::ok) {
        return fail(listed);
    }
    if (status) {
        *status = Zr02ZipStatus::ok;
    }
    return archive;
}

std::unique_ptr<Zr02ZipArchive> Zr02ZipArchive::openFile(const QString& path,
                                                         const Zr02ZipLimits& limits,
                                                         Zr02ZipStatus* status) {
    const QFileInfo info(path);
    // An empty path, a missing file or a directory fails with readFailed before any device is
    // created.
    if (path.isEmpty() || !info.exists() || !info.isFile()) {
        if (status) {
            *status = Zr02ZipStatus::readFailed;
        }
        return nullptr;
    }
    return open(std::make_unique<QFile>(path), limits, status);
}

std::unique_ptr<Zr02ZipArchive> Zr02ZipArchive::openData(const QByteArray& bytes,
                                                         const Zr02ZipLimits& limits,
                                                         Zr02ZipStatus* status) {
    auto buffer = std::make_unique<QBuffer>();
    // The QBuffer is left closed; open opens it read-only.
    buffer->setData(bytes);
    return open(std::move(buffer), limits, status);
}

// Reports readFailed when the device itself failed, and the given status otherwise.
Zr02ZipStatus Zr02ZipArchive::failureStatus(Zr02ZipStatus fallback) const {
    return m_io->failed ? Zr02ZipStatus::readFailed : fallback;
}

Zr02ZipStatus Zr02ZipArchive::listEntries() {
    unzFile zip = zipHandle(m_zip);
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        return failureStatus(Zr02ZipStatus::notAZip);
    }
    if (global.number_entry == 0) {
        return Zr02ZipStatus::ok;
    }
    // Checked against the declared count before any entry is walked. A negative limit rejects
    // every non-empty archive, while an empty archive passes whatever the limit.
    if (m_limits.maxEntries < 0 ||
        global.number_entry > static_cast<ZPOS64_T>(m_limits.maxEntries)) {
        return Zr02ZipStatus::tooManyEntries;
    }
    // One buffer is reused for every name, and a reported name length beyond it is rejected below.
    QByteArray name(static_cast<qsizetype>(nameBufferSize), '\0');
    int result = unzGoToFirstFile(zip);
    while (result == UNZ_OK) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), nameBufferSize, nullptr, 0, nullptr,
                                    0) != UNZ_OK ||
            info.size_filename > nameBufferSize) {
            return failureStatus(Zr02ZipStatus::notAZip);
        }
        // The recorded position lets read jump to the entry without walking the directory again.
        unz64_file_pos position{};
        if (unzGetFilePos64(zip, &position) != UNZ_OK) {
            return failureStatus(Zr02ZipStatus::notAZip);
        }
        Entry entry;
        // Names are kept as raw bytes and are not decoded.
        entry.name = QByteArray(name.constData(), static_cast<qsizetype>(info.size_filename));
        entry.compressedSize = info.compressed_size;
        entry.uncompressedSize = info.uncompressed_size;
        entry.crc = static_cast<std::uint32_t>(info.crc);
        entry.method = static_cast<int>(info.compression_method);
        // Bit 0 of the zip general-purpose flag marks an encrypted entry.
        entry.encrypted = (info.flag & 1U) != 0;
        entry.directoryOffset = position.pos_in_zip_directory;
        entry.fileNumber = position.num_of_file;
        m_entries.push_back(std::move(entry));
        result = unzGoToNextFile(zip);
    }
    // The walk must end with the end-of-list code; any other code fails the open.
    if (result != UNZ_END_OF_LIST_OF_FILE) {
        return failureStatus(Zr02ZipStatus::notAZip);
    }
    return Zr02ZipStatus::ok;
}

// A linear search comparing UTF-8 bytes. With duplicate names the first entry wins, and -1 means
// no match.
int Zr02ZipArchive::indexOf(const QString& name) const {
    const QByteArray wanted = name.toUtf8();
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        if (m_entries[index].name == wanted) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

Zr02ZipArchive::ReadResult Zr02ZipArchive::read(const QString& name) {
    const int index = indexOf(name);
    if (index < 0) {
        return {Zr02ZipStatus::missing, {}};
    }
    return read(index);
}

Zr02ZipArchive::ReadResult Zr02ZipArchive::read(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) {
        return {Zr02ZipStatus::missing, {}};
    }
    const Entry& entry = m_entries[static_cast<std::size_t>(index)];
    // Once the total limit has been hit, every later read fails the same way, even for small
    // entries.
    if (m_totalLimitExceeded) {
        return {Zr02ZipStatus::archiveTooLarge, {}};
    }
    // Only stored (method 0) and deflated entries are read.
    if (entry.encrypted || (entry.method != 0 && entry.method != Z_DEFLATED)) {
        return {Zr02ZipStatus::unsupported, {}};
    }
    // A negative limit counts as 0, which allows only empty entries. totalLeft is the remaining
    // budget: a limit of 5000 with 4200 already read leaves 800.
    const std::int64_t entryLimit = std::max<std::int64_t>(m_limits.maxEntrySize, 0);
    const std::int64_t totalLeft =
        std::max<std::int64_t>(m_limits.maxTotalSize - m_totalBytesRead, 0);
    // The declared entry size is checked first, so an entry over the entry limit does not set the
    // sticky total flag. Both limits are checked again against the real count while reading.
    if (entry.uncompressedSize > static_cast<std::uint64_t>(entryLimit)) {
        return {Zr02ZipStatus::tooLarge, {}};
    }
    if (entry.uncompressedSize > static_cast<std::uint64_t>(totalLeft)) {
        m_totalLimitExceeded = true;
        return {Zr02ZipStatus::archiveTooLarge, {}};
    }

    unzFile zip = zipHandle(m_zip);
    // Cleared so that a device error from an earlier read is not blamed on this one.
    m_io->failed = false;
    const unz64_file_pos position{entry.directoryOffset, entry.fileNumber};
    if (unzGoToFilePos64(zip, &position) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
        return {failureStatus(Zr02ZipStatus::damaged), {}};
    }

    QByteArray bytes;
    uLong crc = crc32(0L, Z_NULL, 0);
    Zr02ZipStatus status = Zr02ZipStatus::ok;
    char chunk[readChunkSize];
    std::int64_t count = 0;
    for (;;) {
        const int got = unzReadCurrentFile(zip, chunk, readChunkSize);
        if (got < 0) {
            status = got == UNZ_CRCERROR ? Zr02ZipStatus::checksumMismatch
                                         : failureStatus(Zr02ZipStatus::damaged);
            break;
        }
        if (got == 0) {
            break;
        }
        count += got;
        // These catch an entry that yields more than it declares. With entryLimit 1000 and a first
        // full chunk, count reaches 1024 and the read stops with tooLarge.
        if (count > entryLimit) {
            status = Zr02ZipStatus::tooLarge;
            break;
        }
        if (count > totalLeft) {
            status = Zr02ZipStatus::archiveTooLarge;
            m_totalLimitExceeded = true;
            break;
        }
        // This CRC covers only the bytes kept and is compared with the directory's value after the
        // loop.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk), static_cast<uInt>(got));
        bytes.append(chunk, got);
    }
    // minizip checks the CRC only when the whole declared size was read.
    const int closed = unzCloseCurrentFile(zip);
    // Bytes consumed count toward the total even when the read fails.
    m_totalBytesRead += count;
    if (status == Zr02ZipStatus::ok) {
        if (closed == UNZ_CRCERROR) {
            status = Zr02ZipStatus::checksumMismatch;
        } else if (closed != UNZ_OK) {
            status = failureStatus(Zr02ZipStatus::damaged);
        } else if (static_cast<std::uint64_t>(bytes.size()) != entry.uncompressedSize) {
            status = failureStatus(Zr02ZipStatus::damaged);
        } else if (static_cast<std::uint32_t>(crc) != entry.crc) {
            status = Zr02ZipStatus::checksumMismatch;
        }
    }
    // Any failure returns no bytes, even those read before it.
    if (status != Zr02ZipStatus::ok) {
        return {status, {}};
    }
    return {status, bytes};
}
