// Feeds arbitrary bytes to the archive reader as a zip archive, then runs the
// entry decoders on whatever events come out.

#include "Zr02FuzzSupport.h"
#include "database/zr02/Zr02DataMover.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zr02fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Lower limits keep each run fast; the checks are the same.
    const Zr02ZipLimits limits{
        .maxEntrySize = 4 * 1024 * 1024, .maxTotalSize = 16 * 1024 * 1024, .maxEntries = 4096};
    Zr02DataMover mover;
    mover.setLimits(limits);
    const Zr02ImportResult result = mover.importData(bytes);
    if (!result.dictionary) {
        if (result.problems.empty()) {
            zr02fuzz::fail("an archive was refused without a problem");
        }
        return 0;
    }
    if (!result.dictionary->contains(QString::fromLatin1(Zr02DataMover::photosKey))) {
        zr02fuzz::fail("a read archive has no photos");
    }
    const auto events = result.dictionary->find(QString::fromLatin1(Zr02DataMover::eventsKey));
    if (events != result.dictionary->end()) {
        for (const foundation::PlistValue& event : *events->second.array()) {
            if (const foundation::PlistDictionary* dictionary = event.dictionary()) {
                zr02fuzz::exerciseEvent(*dictionary);
            }
        }
    }

    // Every entry read on its own: a successful read has the declared size.
    if (auto archive = Zr02ZipArchive::openData(bytes, limits)) {
        for (int index = 0; index < static_cast<int>(archive->entries().size()); ++index) {
            const Zr02ZipArchive::ReadResult read = archive->read(index);
            if (read.ok() &&
                static_cast<std::uint64_t>(read.bytes.size()) !=
                    archive->entries()[static_cast<std::size_t>(index)].uncompressedSize) {
                zr02fuzz::fail("an entry read short");
            }
        }
    }
    return 0;
}
