#pragma once

// Unpacks a migration archive of the earlier product generation (a zip file)
// into a dictionary of its parts:
//
//   "18/VersionInfo.bin"  -> "AppVersion"  the root's "contentAppVersion" text
//   "14/UserTexts.bin"    -> "UserTexts"   the root's non-empty texts
//   "13/Photos/<name>"    -> "Photos"      photo name -> bytes (always present)
//   "10/Database.bin"     -> "Persons", "Events"  the root's lists of that name
//
// The ".bin" entries are property lists in any format. A missing entry, or one
// whose content is not what it should hold, leaves its keys out.
//
// Archives come from outside (see Zr02ZipArchive for how reads are checked).
// So that a damaged archive is never mistaken for a sound one lacking an
// entry, the result carries the problems met next to the dictionary:
// - the dictionary is absent when the archive cannot be read at all (not a
//   zip, a cut-off or damaged directory, too many entries, a read error of the
//   directory) or when all entries together exceed the archive's size limit;
// - otherwise every entry that exists but could not be used (damaged, wrong
//   checksum, read error, too large, unusable photo name, unreadable or
//   unexpected content) is listed as a problem and its keys are left out.
// A missing entry is not a problem. Folder entries under "13/Photos/" are
// skipped. Photo names are the last path component of their entry name and
// must be valid UTF-8, not empty, not "." or "..", without "\" or U+0000.
// Two photos with the same name keep the later one in directory order.

#include "database/zr02/Zr02ZipArchive.h"
#include "platform/foundation/PlistValue.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

struct Zr02ArchiveProblem {
    QString entryName;  // empty for the archive as a whole
    Zr02ZipStatus status = Zr02ZipStatus::damaged;
    bool operator==(const Zr02ArchiveProblem&) const = default;
};

struct Zr02ImportResult {
    std::optional<foundation::PlistDictionary> dictionary;
    std::vector<Zr02ArchiveProblem> problems;

    // Read whole: a dictionary and no problem.
    bool isComplete() const { return dictionary.has_value() && problems.empty(); }
};

class Zr02DataMover {
public:
    using CompletionHandler = std::function<void(const Zr02ImportResult& result)>;

    // Entry names and result keys.
    static constexpr const char* versionInfoEntryName = "18/VersionInfo.bin";
    static constexpr const char* userTextsEntryName = "14/UserTexts.bin";
    static constexpr const char* photosEntryPrefix = "13/Photos/";
    static constexpr const char* databaseEntryName = "10/Database.bin";
    static constexpr const char* appVersionKey = "AppVersion";
    static constexpr const char* userTextsKey = "UserTexts";
    static constexpr const char* photosKey = "Photos";
    static constexpr const char* personsKey = "Persons";
    static constexpr const char* eventsKey = "Events";

    // The purpose is held for the caller; the import does not read it.
    explicit Zr02DataMover(int purpose = 0) : m_moverPurpose(purpose) {}

    int moverPurpose() const { return m_moverPurpose; }
    void setMoverPurpose(int purpose) { m_moverPurpose = purpose; }

    // The size limits of the reads (lowered by tests).
    const Zr02ZipLimits& limits() const { return m_limits; }
    void setLimits(const Zr02ZipLimits& limits) { m_limits = limits; }

    // Reads the archive at a local file URL on a pooled background thread and
    // hands the result to the handler on the main thread (through the event
    // loop). The mover need not outlive the call.
    void importURL(const QUrl& url, CompletionHandler handler) const;

    // The same read, on the caller's thread.
    Zr02ImportResult importFile(const QString& path) const;
    Zr02ImportResult importData(const QByteArray& bytes) const;
    Zr02ImportResult importArchive(Zr02ZipArchive& archive) const;

    // The bytes of the entry named exactly `name`; absent when there is no
    // such entry (status missing) or it cannot be read whole (the status says
    // why).
    static std::optional<QByteArray> readFromZip(Zr02ZipArchive& zip, const QString& name,
                                                 Zr02ZipStatus* status = nullptr);

    // The photo name of an entry name under "13/Photos/" (without the
    // prefix), or absent when it is unusable.
    static std::optional<QString> photoName(const QByteArray& nameAfterPrefix);

private:
    Zr02ImportResult importFailure(const QString& path, Zr02ZipStatus status) const;

    int m_moverPurpose = 0;
    Zr02ZipLimits m_limits;
};
