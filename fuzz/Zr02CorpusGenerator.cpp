// Writes the seed corpus of the archive reader's fuzz targets:
//   zr02_corpus_generator <fuzz/corpus folder>
// Archives like the ones the reader's tests make, event dictionaries in both
// property-list formats, and rule strings.

#include "database/Zr02ArchiveWriter.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

using foundation::Date;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistFormat;
using zr02test::plist;
using zr02test::ZipEntry;

namespace {

// Opens the file for writing, which truncates any earlier file, and treats a short write like a
// failed open. It reports the path on stderr and returns false, so the caller can note the failure
// and go on writing the other seeds.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Three event dictionaries with different types, dates given in seconds, an amount with its text,
// and a rule with a skip option. They serve twice: inside each database seed and as stand-alone
// event seeds.
PlistArray events() {
    return {
        PlistDictionary{{"type", "EV-ROND"}, {"date", Date(1000.0)}, {"enabled", "PLANNED"}},
        PlistDictionary{{"type", "EV-ZASW"},
                        {"spawnDate", Date(5000.0)},
                        {"spawnInfo", "AL-1H"},
                        {"amount", 12.5},
                        {"amountText", "12,50"}},
        PlistDictionary{{"type", "EV-CARE"},
                        {"date", Date(2000.0)},
                        {"endDate", Date(9000.0)},
                        {"recurrenceRule", "WEEK-1-90-SkipFirstWeekdayOccurrenceInMonth"}},
    };
}

// One database property list holding a persons list and the shared events, encoded in the format
// asked for. This is how one content becomes both an XML and a binary seed.
QByteArray database(PlistFormat format) {
    return plist(PlistDictionary{{"Persons", PlistArray{PlistDictionary{{"nick", "Anna"}}}},
                                 {"Events", events()}},
                 format);
}

}  // namespace

// Takes exactly one argument and exits with 2 otherwise. It returns 1 if any seed could not be
// written, 0 if all were.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // The result of mkpath is not checked. A folder that could not be made shows up later as
    // failed writes into it.
    for (const char* folder : {"zr02_archive", "zr02_event", "zr02_rule"}) {
        root.mkpath(QString::fromLatin1(folder));
    }
    bool ok = true;

    // The archive seeds are a full archive with version info, texts, a photo folder and files,
    // then database-only archives in both plist formats, an entry named with "..", and an empty
    // archive. The extra ZipEntry fields are passed to makeZip exactly as written.
    const std::vector<std::pair<const char*, std::vector<ZipEntry>>> archives = {
        {"sound.zip",
         {{"18/VersionInfo.bin",
           plist(PlistDictionary{{"contentAppVersion", "3.4.1"}}, PlistFormat::xml)},
          {"14/UserTexts.bin", plist(PlistDictionary{{"greeting", "Hallo"}, {"empty", ""}})},
          {"13/Photos/", {}},
          {"13/Photos/a.jpg", QByteArray(64, 'a'), false},
          {"13/Photos/sub/b.png", QByteArray()},
          {"10/Database.bin", database(PlistFormat::xml)}}},
        {"database-only.zip", {{"10/Database.bin", database(PlistFormat::binary)}}},
        {"stored.zip",
         {{"10/Database.bin", database(PlistFormat::binary), false}, {"13/Photos/..", "x", false}}},
        {"raw-sizes.zip",
         {{"10/Database.bin", database(PlistFormat::binary), true, 20, std::nullopt}}},
        {"empty.zip", {}},
    };
    // The write is put before "&& ok" so it still runs after an earlier failure. With "ok &&
    // write" the remaining seeds would be skipped.
    for (const auto& [name, entries] : archives) {
        ok = write(root.filePath(QStringLiteral("zr02_archive/") + QString::fromLatin1(name)),
                   zr02test::makeZip(entries)) &&
             ok;
    }

    // Each event is written in both formats, binary first. Three events therefore give event-1 to
    // event-6, with odd numbers binary and even numbers XML.
    int number = 0;
    for (const foundation::PlistValue& event : events()) {
        for (PlistFormat format : {PlistFormat::binary, PlistFormat::xml}) {
            ok = write(root.filePath(QStringLiteral("zr02_event/event-%1.plist").arg(++number)),
                       plist(event, format)) &&
                 ok;
        }
    }

    // There are eight rule strings, counting the empty one, which becomes an empty file. The last
    // entry is a single string: the adjacent literals join into two skip options separated by a
    // comma.
    const char* rules[] = {"",
                           "DATE-90",
                           "DATE-90.7",
                           "WEEK-2-90",
                           "MONTH-3-1700000000",
                           "YEAR-1-0",
                           "DAY-1-90",
                           ("WEEK-1-90-SkipLastWeekdayOccurrenceInMonth,"
                            "SkipFirstWeekdayOccurrenceInMonth")};
    // The counter is reset so rule files are numbered rule-1 to rule-8, separately from the event
    // files.
    number = 0;
    for (const char* rule : rules) {
        ok = write(root.filePath(QStringLiteral("zr02_rule/rule-%1.txt").arg(++number)),
                   QByteArray(rule)) &&
             ok;
    }
    return ok ? 0 : 1;
}
