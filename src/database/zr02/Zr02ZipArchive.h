#pragma once

// A zip archive opened for reading through minizip, over a file, bytes in
// memory or any readable QIODevice. Archives come from outside, so every read
// is checked:
// - the central directory is listed once when the archive opens; an archive
//   whose directory cannot be read whole, or that lists more entries than the
//   limit, does not open;
// - entries are found by their exact name, byte for byte (no patterns, no
//   case folding); the first entry of a repeated name wins;
// - an entry is read whole or not at all: its bytes are counted as they come
//   (declared sizes are not trusted), and the count and the CRC-32 must match
//   the directory; a read error, damaged compressed data, encryption or a
//   compression method other than stored and deflated fail the read;
// - every entry, and all entries read together, stay below the size limits.
// Nothing is written anywhere. An archive is used from one thread at a time.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

enum class Zr02ZipStatus {
    ok,
    missing,           // no entry has that name
    notAZip,           // no zip archive at all, or one whose directory is cut off or damaged
    damaged,           // broken entry headers or compressed data, sizes that do not add up
    checksumMismatch,  // the bytes read do not match the entry's CRC-32
    readFailed,        // the file or device reported a read error
    unsupported,       // encrypted, or compressed with a method other than stored or deflated
    tooLarge,          // the entry is larger than the limit for one entry
    archiveTooLarge,   // the entries read together go beyond the limit for the archive
    tooManyEntries,    // the archive lists more entries than the limit
    badName,           // an entry name that cannot be used (see Zr02DataMover)
    badContent,        // an entry whose content cannot be read as what it should hold
};

// A short English description ("checksum mismatch"), for logs.
QString zr02ZipStatusText(Zr02ZipStatus status);

struct Zr02ZipLimits {
    static constexpr std::int64_t defaultMaxEntrySize = 64LL * 1024 * 1024;
    static constexpr std::int64_t defaultMaxTotalSize = 512LL * 1024 * 1024;
    static constexpr std::int64_t defaultMaxEntries = 100000;

    std::int64_t maxEntrySize = defaultMaxEntrySize;
    std::int64_t maxTotalSize = defaultMaxTotalSize;
    std::int64_t maxEntries = defaultMaxEntries;
};

class Zr02ZipArchive {
public:
    struct Entry {
        QByteArray name;  // as stored, usually UTF-8
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;  // as declared by the directory
        std::uint32_t crc = 0;
        int method = 0;
        bool encrypted = false;
        std::uint64_t directoryOffset = 0;
        std::uint64_t fileNumber = 0;
    };

    struct ReadResult {
        Zr02ZipStatus status = Zr02ZipStatus::missing;
        QByteArray bytes;  // empty unless the status is ok
        bool ok() const { return status == Zr02ZipStatus::ok; }
    };

    // Opens a readable device (opened here when it is not open yet). On
    // failure answers null and sets `status` when given.
    static std::unique_ptr<Zr02ZipArchive> open(std::unique_ptr<QIODevice> device,
                                                const Zr02ZipLimits& limits = {},
                                                Zr02ZipStatus* status = nullptr);
    // A regular file; anything else (a folder, a device node) does not open.
    static std::unique_ptr<Zr02ZipArchive> openFile(const QString& path,
                                                    const Zr02ZipLimits& limits = {},
                                                    Zr02ZipStatus* status = nullptr);
    static std::unique_ptr<Zr02ZipArchive> openData(const QByteArray& bytes,
                                                    const Zr02ZipLimits& limits = {},
                                                    Zr02ZipStatus* status = nullptr);

    ~Zr02ZipArchive();
    Zr02ZipArchive(const Zr02ZipArchive&) = delete;
    Zr02ZipArchive& operator=(const Zr02ZipArchive&) = delete;

    // The entries in directory order.
    const std::vector<Entry>& entries() const { return m_entries; }
    // The index of the first entry named exactly `name` (compared as UTF-8
    // bytes), or -1.
    int indexOf(const QString& name) const;

    // Reads one entry whole. Once the archive's total limit has been passed,
    // every further read answers archiveTooLarge.
    ReadResult read(int index);
    ReadResult read(const QString& name);

    // The bytes taken out of the archive so far, counting failed reads.
    std::int64_t totalBytesRead() const { return m_totalBytesRead; }
    bool totalLimitExceeded() const { return m_totalLimitExceeded; }

private:
    struct Io;

    Zr02ZipArchive();
    Zr02ZipStatus listEntries();
    Zr02ZipStatus failureStatus(Zr02ZipStatus fallback) const;

    std::unique_ptr<Io> m_io;
    void* m_zip = nullptr;
    Zr02ZipLimits m_limits;
    std::vector<Entry> m_entries;
    std::int64_t m_totalBytesRead = 0;
    bool m_totalLimitExceeded = false;
};
