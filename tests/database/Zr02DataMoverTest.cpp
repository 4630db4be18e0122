/*
 * Tests Zr02DataMover by building zip archives in memory with the writer helpers, sometimes
 * damaging their bytes, and passing them to importData, importFile, importArchive or importURL.
 * Each test checks the result's dictionary and its list of problems. When the whole archive is
 * unusable there is no dictionary and one problem with an empty entry name. When only some entries
 * are bad, the dictionary keeps what could be read and each bad entry is reported by name. The
 * FailingBuffer device lets a test make reads fail after the archive has been opened.
 */
#include "database/Zr02ArchiveWriter.h"
#include "database/zr02/Zr02DataMover.h"
#include "platform/foundation/MainQueue.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>

using foundation::Date;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistFormat;
using foundation::PlistValue;
using zr02test::makeZip;
using zr02test::plist;
using zr02test::ZipEntry;

namespace {

// Entry names the mover looks up. A version entry supplies "AppVersion", a texts entry supplies
// "UserTexts", the database supplies "Persons" and "Events", and entries under "13/Photos/" supply
// "Photos".
const QByteArray databaseName = "10/Database.bin";
const QByteArray versionName = "18/VersionInfo.bin";
const QByteArray textsName = "14/UserTexts.bin";

// Shared by the archives and by the expected results, so both always hold the same values.
PlistArray persons() { return {PlistDictionary{{"nick", "Anna"}}}; }
PlistArray events() {
    return {PlistDictionary{{"type", "EV-ROND"}, {"date", Date(1000.0)}},
            PlistDictionary{{"type", "EV-ZASW"}}};
}
// The same content can be written as binary or as XML; the sound archive uses XML to show that
// both formats are read.
QByteArray databasePlist(PlistFormat format = PlistFormat::binary) {
    return plist(PlistDictionary{{"Persons", persons()}, {"Events", events()}, {"Other", 1}},
                 format);
}

// Covers each kind of entry: an XML version file; a texts file holding an empty string and a
// number, which are both dropped; a directory entry, which is skipped; a stored photo; an empty
// photo; a photo in a subfolder, which keeps only its last name part; an entry the mover ignores;
// and the database last, so that lookup does not depend on order.
std::vector<ZipEntry> soundEntries() {
    return {
        {versionName, plist(PlistDictionary{{"contentAppVersion", "3.4.1"}}, PlistFormat::xml)},
        {textsName, plist(PlistDictionary{{"greeting", "Hallo"}, {"empty", ""}, {"n", 5}})},
        {"13/Photos/", {}},
        {"13/Photos/a.jpg", QByteArray(1024, 'a'), false},
        {"13/Photos/sub/b.png", QByteArray(), true},
        {"13/Photos/c.gif", QByteArray(3000, 'c'), true},
        {"12/Other.bin", "ignored"},
        {databaseName, databasePlist(PlistFormat::xml)},
    };
}

// Builds an expected problem whose entry name is the Latin-1 text.
Zr02ArchiveProblem problem(const char* entry, Zr02ZipStatus status) {
    return {QString::fromLatin1(entry), status};
}

// A buffer whose reads fail once `failing` is set.
class FailingBuffer : public QBuffer {
public:
    bool failing = false;

protected:
    // Returning -1 reports a device error to QIODevice, which is not the same as returning 0 at
    // the end of the data. That lets the mover tell a failed read from a short entry.
    qint64 readData(char* data, qint64 size) override {
        return failing ? -1 : QBuffer::readData(data, size);
    }
};

}  // namespace

TEST(Zr02DataMover, ReadsEveryPartOfASoundArchive) {
    const Zr02ImportResult result = Zr02DataMover().importData(makeZip(soundEntries()));
    ASSERT_TRUE(result.isComplete());
    // Only the "greeting" text survives, "Other" from the database is dropped, and "sub/b.png"
    // becomes "b.png".
    const PlistDictionary expected{
        {"AppVersion", "3.4.1"},
        {"UserTexts", PlistDictionary{{"greeting", "Hallo"}}},
        {"Photos", PlistDictionary{{"a.jpg", QByteArray(1024, 'a')},
                                   {"b.png", QByteArray()},
                                   {"c.gif", QByteArray(3000, 'c')}}},
        {"Persons", persons()},
        {"Events", events()},
    };
    EXPECT_EQ(*result.dictionary, expected);
}

// Missing version and texts entries are not problems; "Photos" is still present as an empty
// dictionary.
TEST(Zr02DataMover, AnArchiveWithOnlyTheDatabaseHasEmptyPhotosAndNoProblem) {
    const Zr02ImportResult result =
        Zr02DataMover().importData(makeZip({{databaseName, databasePlist()}}));
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(*result.dictionary,
              (PlistDictionary{
                  {"Photos", PlistDictionary{}}, {"Persons", persons()}, {"Events", events()}}));
}

// For each case an archive is built, damaged when the case asks for it, and imported. The
// dictionary must still exist, the problems must come in the given order, and the keys must match
// in the dictionary's iteration order. Problems follow the mover's read order, not the archive's:
// texts and version are reported before the database even when the database was written first.
TEST(Zr02DataMover, DamagedEntriesAreLeftOutAndReported) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        std::function<void(QByteArray&)> damage;
        std::vector<Zr02ArchiveProblem> problems;
        QStringList keys;  // what the dictionary still holds
    };
    // The marker is a run of bytes easy to find in stored, uncompressed data. Changing one of them
    // changes the content but leaves the headers intact, so only the CRC check fails.
    const QByteArray stored =
        plist(PlistDictionary{{"Persons", persons()}, {"Marker", "ZZZZZZZZ"}});
    const QByteArray bigPhoto(5000, 'p');
    // A declared size of 10 cuts the data short, so the checksum fails; a declared size of 100000
    // asks for more than there is, so the entry is damaged. The "unusable photo names" case still
    // lists "Photos" because "ok.jpg" is kept. Its third name is built with fromUtf8, so the
    // invalid byte appears as the replacement character.
    const std::vector<Case> cases = {
        {"crc error in stored data",
         {{databaseName, stored, false},
          {versionName, plist(PlistDictionary{{"contentAppVersion", "1"}})}},
         [](QByteArray& zip) { zip[zip.indexOf("ZZZZZZZZ") + 3] = 'Y'; },
         {problem("10/Database.bin", Zr02ZipStatus::checksumMismatch)},
         {"AppVersion", "Photos"}},
        {"corrupt deflated data",
         {{"13/Photos/p.jpg", bigPhoto}, {databaseName, databasePlist()}},
         [](QByteArray& zip) {
             // A final block of the reserved type 3.
             zip[zr02test::localHeaderOffset(zip, "13/Photos/p.jpg") + 30 + 15] = 0x07;
         },
         {problem("13/Photos/p.jpg", Zr02ZipStatus::damaged)},
         {"Events", "Persons", "Photos"}},
        {"broken local header",
         {{databaseName, databasePlist()}},
         [](QByteArray& zip) { zip[zr02test::localHeaderOffset(zip, databaseName)] = 'X'; },
         {problem("10/Database.bin", Zr02ZipStatus::damaged)},
         {"Photos"}},
        {"unsupported compression method",
         {{databaseName, databasePlist(), false}},
         [](QByteArray& zip) {
             // In the zip format, byte 8 of a local header and byte 10 of a directory header hold
             // the compression method. Both are changed so they agree, and the mover reports the
             // method itself as unsupported instead of a mismatch between the headers.
             zip[zr02test::localHeaderOffset(zip, databaseName) + 8] = 12;
             zip[zr02test::directoryHeaderOffset(zip, databaseName) + 10] = 12;
         },
         {problem("10/Database.bin", Zr02ZipStatus::unsupported)},
         {"Photos"}},
        {"declared size smaller than the data",
         {{databaseName, databasePlist(), true, 10, std::nullopt}},
         {},
         {problem("10/Database.bin", Zr02ZipStatus::checksumMismatch)},
         {"Photos"}},
        {"data ends before the declared size",
         {{databaseName, databasePlist(), true, 100000, std::nullopt}},
         {},
         {problem("10/Database.bin", Zr02ZipStatus::damaged)},
         {"Photos"}},
        {"property list that does not parse",
         {{databaseName, "bplist00 broken"}, {textsName, "<plist><dict><key>"}},
         {},
         {problem("14/UserTexts.bin", Zr02ZipStatus::badContent),
          problem("10/Database.bin", Zr02ZipStatus::badContent)},
         {"Photos"}},
        {"roots and values of another kind",
         {{versionName, plist(PlistArray{"3.0"})},
          {databaseName, plist(PlistDictionary{{"Persons", persons()}, {"Events", "none"}})}},
         {},
         {problem("18/VersionInfo.bin", Zr02ZipStatus::badContent),
          problem("10/Database.bin", Zr02ZipStatus::badContent)},
         {"Persons", "Photos"}},
        {"unusable photo names",
         {{"13/Photos/..", "x"},
          {"13/Photos/a\\b.jpg", "x"},
          {"13/Photos/\xff.jpg", "x"},
          {"13/Photos/ok.jpg", "x"}},
         {},
         {problem("13/Photos/..", Zr02ZipStatus::badName),
          problem("13/Photos/a\\b.jpg", Zr02ZipStatus::badName),
          {QString::fromUtf8("13/Photos/\xff.jpg"), Zr02ZipStatus::badName}},
         {"Photos"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray zip = makeZip(c.entries);
        // An empty result means the writer failed, and none of the checks below would mean
        // anything.
        ASSERT_FALSE(zip.isEmpty());
        // Cases with no damage leave the std::function empty.
        if (c.damage) {
            c.damage(zip);
        }
        const Zr02ImportResult result = Zr02DataMover().importData(zip);
        ASSERT_TRUE(result.dictionary);
        EXPECT_FALSE(result.isComplete());
        EXPECT_EQ(result.problems, c.problems);
        QStringList keys;
        for (const auto& entry : *result.dictionary) {
            keys.append(entry.first);
        }
        EXPECT_EQ(keys, c.keys);
    }
}

// photoName keeps only the last path part and decodes it as UTF-8. It gives no name for an empty
// name, a trailing slash, ".", "..", a backslash, an embedded NUL or a cut-off UTF-8 sequence.
TEST(Zr02DataMover, PhotoNamesAreSingleUsablePathComponents) {
    EXPECT_EQ(Zr02DataMover::photoName("x/y/IMG 1.jpg"), QStringLiteral("IMG 1.jpg"));
    EXPECT_EQ(Zr02DataMover::photoName("\xc3\xa4.jpg"), QString::fromUtf8("\xc3\xa4.jpg"));
    for (const QByteArray& name :
         {QByteArray(""), QByteArray("a/"), QByteArray("."), QByteArray("a/.."), QByteArray("a\\b"),
          QByteArray("a\0b", 3), QByteArray("\xc3")}) {
        // Printed as hex because some of these names hold bytes that cannot be printed.
        EXPECT_FALSE(Zr02DataMover::photoName(name)) << name.toHex().constData();
    }
}

TEST(Zr02DataMover, UnreadableArchivesGiveNoDictionary) {
    QTemporaryDir folder;
    const QByteArray sound = makeZip(soundEntries());
    struct Case {
        const char* name;
        QByteArray bytes;
        Zr02ZipStatus status;
    };
    // "directory cut off" keeps everything before the last directory header and then adds the last
    // 22 bytes, the minimal end-of-directory record. The record then points at directory data that
    // is no longer there.
    const Case cases[] = {
        {"not a zip", "This is a text file, not an archive.\n", Zr02ZipStatus::notAZip},
        {"empty file", QByteArray(), Zr02ZipStatus::notAZip},
        {"cut off", sound.left(sound.size() / 2), Zr02ZipStatus::notAZip},
        {"directory cut off", sound.left(sound.lastIndexOf("PK\x01\x02")) + sound.right(22),
         Zr02ZipStatus::notAZip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        LogCapture log;
        const Zr02ImportResult result = Zr02DataMover().importFile(path);
        EXPECT_FALSE(result.dictionary);
        EXPECT_EQ(result.problems, (std::vector<Zr02ArchiveProblem>{{QString(), c.status}}));
        // An archive that cannot be opened is also logged, with its path.
        EXPECT_TRUE(log.contains("Can't open '" + path.toStdString() + "'"));
    }
    // A missing file and a folder both give readFailed, not notAZip, because no bytes could be
    // read from them.
    for (const QString& path : {folder.filePath("absent.zip"), folder.path()}) {
        const Zr02ImportResult result = Zr02DataMover().importFile(path);
        EXPECT_FALSE(result.dictionary);
        EXPECT_EQ(result.problems,
                  (std::vector<Zr02ArchiveProblem>{{QString(), Zr02ZipStatus::readFailed}}));
    }
}

TEST(Zr02DataMover, EntriesAndArchivesBeyondTheSizeLimitsAreRefused) {
    Zr02DataMover mover;
    // Limits of 1 MiB per entry, 1.5 MiB in total and 10 entries.
    mover.setLimits({.maxEntrySize = 1024 * 1024, .maxTotalSize = 1536 * 1024, .maxEntries = 10});

    // 2 MiB of zeros deflate to a few kilobytes.
    const QByteArray bomb(2 * 1024 * 1024, '\0');
    // "bomb.jpg" inflates to 2 MiB, which is over the entry limit, so it is tooLarge. "lying.jpg"
    // declares only 100 bytes, so it is not refused for size, but its checksum then fails. Both
    // photos are left out, while the database is still imported.
    Zr02ImportResult result =
        mover.importData(makeZip({{"13/Photos/bomb.jpg", bomb},
                                  {"13/Photos/lying.jpg", bomb, true, 100, std::nullopt},
                                  {databaseName, databasePlist()}}));
    ASSERT_TRUE(result.dictionary);
    EXPECT_EQ(result.problems,
              (std::vector<Zr02ArchiveProblem>{
                  problem("13/Photos/bomb.jpg", Zr02ZipStatus::tooLarge),
                  problem("13/Photos/lying.jpg", Zr02ZipStatus::checksumMismatch)}));
    EXPECT_EQ(result.dictionary->at("Photos"), PlistValue(PlistDictionary{}));
    EXPECT_TRUE(result.dictionary->contains("Events"));

    // Each photo fits, together they do not: the whole archive is refused.
    const QByteArray photo(800 * 1024, 'x');
    LogCapture log;
    result = mover.importData(makeZip(
        {{"13/Photos/1.jpg", photo}, {"13/Photos/2.jpg", photo}, {databaseName, databasePlist()}}));
    EXPECT_FALSE(result.dictionary);
    EXPECT_EQ(result.problems, (std::vector<Zr02ArchiveProblem>{
                                   problem("13/Photos/2.jpg", Zr02ZipStatus::archiveTooLarge)}));
    EXPECT_TRUE(log.contains("Archive refused"));

    // Eleven entries are one more than the limit, so the archive is refused as a whole, with an
    // empty entry name.
    std::vector<ZipEntry> many;
    for (int i = 0; i < 11; ++i) {
        many.push_back({"e" + QByteArray::number(i), "x"});
    }
    result = mover.importData(makeZip(many));
    EXPECT_FALSE(result.dictionary);
    EXPECT_EQ(result.problems,
              (std::vector<Zr02ArchiveProblem>{{QString(), Zr02ZipStatus::tooManyEntries}}));
}

TEST(Zr02DataMover, ReadErrorsAreReportedNotTakenForShortEntries) {
    auto device = std::make_unique<FailingBuffer>();
    FailingBuffer* buffer = device.get();
    buffer->setData(makeZip(soundEntries()));
    // Starts as something other than ok, so the check below proves that open wrote the status.
    Zr02ZipStatus status = Zr02ZipStatus::missing;
    // The archive takes ownership of the device; the raw pointer stays usable for as long as the
    // archive lives.
    const auto archive = Zr02ZipArchive::open(std::move(device), {}, &status);
    ASSERT_TRUE(archive);
    EXPECT_EQ(status, Zr02ZipStatus::ok);

    buffer->failing = true;
    const Zr02ImportResult result = Zr02DataMover().importArchive(*archive);
    ASSERT_TRUE(result.dictionary);
    EXPECT_EQ(*result.dictionary, (PlistDictionary{{"Photos", PlistDictionary{}}}));
    // Six entries are read: version, texts, the three photos and the database. The directory entry
    // and the ignored entry are not read.
    ASSERT_EQ(result.problems.size(), 6u);
    for (const auto& p : result.problems) {
        EXPECT_EQ(p.status, Zr02ZipStatus::readFailed) << p.entryName.toStdString();
    }

    buffer->failing = false;
    // A failed read leaves no lasting state in the archive: once the device works again, reads
    // succeed.
    EXPECT_EQ(archive->read(QString::fromLatin1(versionName)).status, Zr02ZipStatus::ok);
}

// Names are compared exactly: no wildcards, no case folding and no prefix matching. With two
// entries of the same name, the first one is returned.
TEST(Zr02DataMover, EntryNamesAreMatchedLiterally) {
    auto archive = Zr02ZipArchive::openData(
        makeZip({{"10/Data*.bin", "star"}, {databaseName, "first"}, {databaseName, "second"}}));
    ASSERT_TRUE(archive);
    // Starts as ok so that each failed lookup is seen to set it to missing.
    Zr02ZipStatus status = Zr02ZipStatus::ok;
    for (const char* name :
         {"10/Database.bi?", "10/database.bin", "10/Database", "10/%.bin", "", "10/Data?.bin"}) {
        EXPECT_FALSE(Zr02DataMover::readFromZip(*archive, QString::fromLatin1(name), &status))
            << name;
        EXPECT_EQ(status, Zr02ZipStatus::missing);
    }
    EXPECT_EQ(Zr02DataMover::readFromZip(*archive, "10/Database.bin"), QByteArray("first"));
    EXPECT_EQ(Zr02DataMover::readFromZip(*archive, "10/Data*.bin"), QByteArray("star"));
}

TEST(Zr02DataMover, ImportURLCompletesOnTheMainThread) {
    QTemporaryDir folder;
    const QString good = folder.filePath("good.zip");
    ASSERT_TRUE(zr02test::writeZip(good, soundEntries()));
    const QString bad = folder.filePath("bad.zip");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no zip");
    file.close();

    struct Case {
        QUrl url;
        bool complete;
    };
    for (const Case& c :
         {Case{QUrl::fromLocalFile(good), true}, Case{QUrl::fromLocalFile(bad), false},
          Case{QUrl("https://example.com/a.zip"), false}}) {
        QEventLoop loop;
        std::optional<Zr02ImportResult> received;
        bool onMainThread = false;
        // The callback copies the result and records which thread it ran on before ending the
        // loop.
        Zr02DataMover(7).importURL(c.url, [&](const Zr02ImportResult& result) {
            received = result;
            onMainThread = foundation::MainQueue::isMainThread();
            loop.quit();
        });
        // A guard so that a completion that never arrives fails the test instead of hanging it.
        QTimer::singleShot(10000, &loop, [&loop] {
            ADD_FAILURE() << "no completion";
            loop.quit();
        });
        loop.exec();
        ASSERT_TRUE(received) << c.url.toString().toStdString();
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(received->isComplete(), c.complete);
        // In these three cases the dictionary is present exactly when the result is complete; the
        // remote URL is not complete.
        EXPECT_EQ(received->dictionary.has_value(), c.complete);
    }
}
