/*
 * Reads a zip migration archive section by section into one property-list dictionary, and records
 * a problem for each entry that exists but cannot be used. importFile, importData and importURL
 * open the archive and then meet in importArchive, which runs the four section readers in a fixed
 * order through a Reader holding the archive and the result being filled. A reader returns false
 * only when the archive's total size limit has been passed; that stops the chain, and the
 * dictionary is then dropped while the problems are kept. importURL does the same work on a pool
 * thread and hands the result back on the main queue.
 */
#include "database/zr02/Zr02DataMover.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QStringDecoder>
#include <QThreadPool>

using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

const QString functionName = QStringLiteral("importURL(_:withCompletionHandler:)");

QString key(const char* latin1) { return QString::fromLatin1(latin1); }

// Collects the parts of one archive.
class Reader {
public:
    Reader(Zr02ZipArchive& archive, Zr02ImportResult& result)
        : m_archive(archive), m_result(result) {}

    // The root dictionary of a property-list entry; absent when the entry is
    // missing or unusable (which is then noted).
    std::optional<PlistDictionary> dictionaryEntry(const char* entryName) {
        // readFromZip overwrites this status. A missing entry returns quietly; every other failure
        // status is recorded as a problem.
        Zr02ZipStatus status = Zr02ZipStatus::missing;
        const std::optional<QByteArray> bytes =
            Zr02DataMover::readFromZip(m_archive, key(entryName), &status);
        if (!bytes) {
            if (status != Zr02ZipStatus::missing) {
                note(key(entryName), status);
            }
            return std::nullopt;
        }
        // A decode failure and a root that is not a dictionary are both reported as badContent.
        std::optional<PlistValue> root = foundation::PropertyListSerialization::decode(*bytes);
        if (!root || !root->isDictionary()) {
            note(key(entryName), Zr02ZipStatus::badContent);
            return std::nullopt;
        }
        return std::move(*root->dictionary());
    }

    void note(const QString& entryName, Zr02ZipStatus status) {
        m_result.problems.push_back({entryName, status});
    }

    // The readers stop as soon as this is true; a failure of any other kind only skips the entry.
    bool refused() const { return m_archive.totalLimitExceeded(); }

private:
    Zr02ZipArchive& m_archive;
    Zr02ImportResult& m_result;
};

bool readVersionInfo(Reader& reader, PlistDictionary& parts) {
    const std::optional<PlistDictionary> root =
        reader.dictionaryEntry(Zr02DataMover::versionInfoEntryName);
    if (!root) {
        // A missing or unusable entry still lets the import go on, unless its read passed the
        // total size limit.
        return !reader.refused();
    }
    const auto version = root->find(QStringLiteral("contentAppVersion"));
    if (version == root->end()) {
        return true;
    }
    // A non-text version is recorded as a problem, but reading goes on with AppVersion left out.
    if (!version->second.isText()) {
        reader.note(key(Zr02DataMover::versionInfoEntryName), Zr02ZipStatus::badContent);
        return true;
    }
    parts[key(Zr02DataMover::appVersionKey)] = version->second;
    return true;
}

bool readUserTexts(Reader& reader, PlistDictionary& parts) {
    const std::optional<PlistDictionary> root =
        reader.dictionaryEntry(Zr02DataMover::userTextsEntryName);
    if (!root) {
        return !reader.refused();
    }
    PlistDictionary texts;
    for (const auto& [name, value] : *root) {
        const std::optional<QString> text = value.toText();
        // Values that are not text, or that are empty text, are dropped without being recorded as
        // problems.
        if (text && !text->isEmpty()) {
            texts.emplace(name, value);
        }
    }
    // The key is set even when no text survives, so an existing entry always yields UserTexts.
    parts[key(Zr02DataMover::userTextsKey)] = std::move(texts);
    return true;
}

bool readPhotos(Zr02ZipArchive& archive, Reader& reader, PlistDictionary& parts) {
    const QByteArray prefix(Zr02DataMover::photosEntryPrefix);
    PlistDictionary photos;
    const auto& entries = archive.entries();
    // The loop uses an index because entries are read by position, which avoids a second lookup by
    // name.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const QByteArray& entryName = entries[index].name;
        if (!entryName.startsWith(prefix)) {
            continue;
        }
        const QByteArray rest = entryName.mid(prefix.size());
        // For example, "13/Photos/" alone and "13/Photos/sub/" are folder entries and are not
        // counted as problems.
        if (rest.isEmpty() || rest.endsWith('/')) {
            continue;  // a folder
        }
        const std::optional<QString> name = Zr02DataMover::photoName(rest);
        if (!name) {
            reader.note(QString::fromUtf8(entryName), Zr02ZipStatus::badName);
            continue;
        }
        Zr02ZipArchive::ReadResult read = archive.read(static_cast<int>(index));
        if (!read.ok()) {
            reader.note(QString::fromUtf8(entryName), read.status);
            // Only a read that pushed the archive past its total limit ends the import; any other
            // failed photo is skipped.
            if (reader.refused()) {
                return false;
            }
            continue;
        }
        // Assignment overwrites an existing name, so the later photo in directory order wins.
        photos[*name] = std::move(read.bytes);
    }
    parts[key(Zr02DataMover::photosKey)] = std::move(photos);
    return true;
}

bool readDatabase(Reader& reader, PlistDictionary& parts) {
    const std::optional<PlistDictionary> root =
        reader.dictionaryEntry(Zr02DataMover::databaseEntryName);
    if (!root) {
        return !reader.refused();
    }
    // Each list is checked on its own, so a malformed Persons list does not cost the Events list;
    // two malformed lists give two problems under the same entry name.
    for (const char* listKey : {Zr02DataMover::personsKey, Zr02DataMover::eventsKey}) {
        const auto list = root->find(key(listKey));
        if (list == root->end()) {
            continue;
        }
        if (!list->second.isArray()) {
            reader.note(key(Zr02DataMover::databaseEntryName), Zr02ZipStatus::badContent);
            continue;
        }
        parts[key(listKey)] = list->second;
    }
    return true;
}

}  // namespace

std::optional<QString> Zr02DataMover::photoName(const QByteArray& nameAfterPrefix) {
    // lastIndexOf returns -1 when there is no slash, so mid(0) keeps the whole name. For example,
    // "a/b.png" gives "b.png" and "x.png" stays "x.png".
    const QByteArray last = nameAfterPrefix.mid(nameAfterPrefix.lastIndexOf('/') + 1);
    if (last.isEmpty() || last == "." || last == ".." || last.contains('\\') ||
        last.contains('\0')) {
        return std::nullopt;
    }
    // A stateless decoder together with hasError rejects invalid UTF-8 instead of quietly
    // inserting replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = decoder.decode(last);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return name;
}

std::optional<QByteArray> Zr02DataMover::readFromZip(Zr02ZipArchive& zip, const QString& name,
                                                     Zr02ZipStatus* status) {
    Zr02ZipArchive::ReadResult read = zip.read(name);
    // The status is written on success as well, so the caller sees the real outcome either way.
    if (status) {
        *status = read.status;
    }
    if (!read.ok()) {
        return std::nullopt;
    }
    return std::move(read.bytes);
}

Zr02ImportResult Zr02DataMover::importArchive(Zr02ZipArchive& archive) const {
    Zr02ImportResult result;
    Reader reader(archive, result);
    PlistDictionary parts;
    // && short-circuits: once a reader returns false, the later sections are never read.
    const bool read = readVersionInfo(reader, parts) && readUserTexts(reader, parts) &&
                      readPhotos(archive, reader, parts) && readDatabase(reader, parts);
    // The limit is checked again because readers that received their data return true without
    // looking at it.
    if (read && !archive.totalLimitExceeded()) {
        result.dictionary = std::move(parts);
    } else {
        logError(QStringLiteral("Archive refused: its entries exceed ") +
                     QString::number(m_limits.maxTotalSize) + QStringLiteral(" bytes"),
                 functionName, __FILE__, __LINE__);
    }
    return result;
}

Zr02ImportResult Zr02DataMover::importFailure(const QString& path, Zr02ZipStatus status) const {
    logError(
        QStringLiteral("Can't open '") + path + QStringLiteral("': ") + zr02ZipStatusText(status),
        functionName, __FILE__, __LINE__);
    Zr02ImportResult result;
    // An empty entry name marks a problem with the archive as a whole.
    result.problems.push_back({QString(), status});
    return result;
}

Zr02ImportResult Zr02DataMover::importFile(const QString& path) const {
    Zr02ZipStatus status = Zr02ZipStatus::notAZip;
    const std::unique_ptr<Zr02ZipArchive> archive =
        Zr02ZipArchive::openFile(path, m_limits, &status);
    if (!archive) {
        return importFailure(path, status);
    }
    return importArchive(*archive);
}

Zr02ImportResult Zr02DataMover::importData(const QByteArray& bytes) const {
    Zr02ZipStatus status = Zr02ZipStatus::notAZip;
    const std::unique_ptr<Zr02ZipArchive> archive =
        Zr02ZipArchive::openData(bytes, m_limits, &status);
    if (!archive) {
        return importFailure(QStringLiteral("<data>"), status);
    }
    return importArchive(*archive);
}

void Zr02DataMover::importURL(const QUrl& url, CompletionHandler handler) const {
    // Non-local URLs get an empty path and end as readFailed under their display string, with no
    // attempt to read them.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QString label = url.toDisplayString();
    // The mover is copied into the task, so the caller's object may be destroyed before the task
    // runs.
    const Zr02DataMover mover = *this;
    QThreadPool::globalInstance()->start([mover, path, label,
                                          handler = std::move(handler)]() mutable {
        Zr02ImportResult result = path.isEmpty()
                                      ? mover.importFailure(label, Zr02ZipStatus::readFailed)
                                      : mover.importFile(path);
        foundation::MainQueue::async([handler = std::move(handler), result = std::move(result)] {
            // An empty handler is skipped, and the result is then discarded.
            if (handler) {
                handler(result);
            }
        });
    });
}
