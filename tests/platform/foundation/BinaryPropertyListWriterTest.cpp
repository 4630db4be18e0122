/*
 * Checks that BinaryPropertyListWriter gives byte for byte the output of the libplist path in
 * PropertyListSerialization. It does so for files on disk, seeded random trees and lists big
 * enough to need wider references and offsets. expectLibplistBytes is the shared check: both
 * encodings must exist and match, and decoding ours and writing again must give the same bytes.
 * Trees that hold equal data twice are skipped or never generated, since libplist's bytes for them
 * are no reference. The last two tests cover equal data written once per occurrence, and texts the
 * writer refuses being left to libplist by encode.
 */
#include "platform/foundation/BinaryPropertyListWriter.h"

#include "platform/foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using foundation::BinaryPropertyListWriter;
using foundation::Date;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistFormat;
using foundation::PlistValue;
using foundation::PropertyListSerialization;

namespace {

// The binary list ends in a 32-byte trailer; this reads the 8-byte big-endian number starting at
// offset at within it, so bytes 00…07 D1 give 2001.
std::uint64_t trailerNumber(const QByteArray& bytes, int at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[bytes.size() - 32 + at + i]);
    }
    return value;
}

// Offset 8 of the trailer holds the number of objects in the list.
std::uint64_t objectCount(const QByteArray& bytes) { return trailerNumber(bytes, 8); }

// libplist shares equal data only by chance (see the writer), so its bytes for
// a tree that holds equal data twice are not a reference.
bool holdsEqualDataTwice(const PlistValue& value, std::vector<QByteArray>& seen) {
    // Walks the tree depth first, keeping every data value met so far in seen, so a repeat
    // anywhere in the tree is found. Dictionary keys are texts and are not checked.
    if (const QByteArray* data = value.data()) {
        if (std::find(seen.begin(), seen.end(), *data) != seen.end()) return true;
        seen.push_back(*data);
    } else if (const PlistArray* items = value.array()) {
        for (const PlistValue& item : *items) {
            if (holdsEqualDataTwice(item, seen)) return true;
        }
    } else if (const PlistDictionary* entries = value.dictionary()) {
        for (const auto& [key, item] : *entries) {
            if (holdsEqualDataTwice(item, seen)) return true;
        }
    }
    return false;
}

// The writer's bytes are libplist's, and read back as the value.
void expectLibplistBytes(const PlistValue& value, const std::string& what) {
    // write gives nothing for a tree it cannot write; the ASSERTs below then fail the check.
    const std::optional<QByteArray> ours = BinaryPropertyListWriter::write(value);
    const std::optional<QByteArray> reference =
        PropertyListSerialization::encodeWithLibplist(value);
    ASSERT_TRUE(ours) << what;
    ASSERT_TRUE(reference) << what;
    // Comparing as hex shows where the bytes part in the failure message.
    EXPECT_EQ(ours->toHex().toStdString(), reference->toHex().toStdString()) << what;
    // Read back, the bytes give the same bytes again (NaN is not equal to
    // itself, so the values are not compared).
    const std::optional<PlistValue> back = PropertyListSerialization::decode(*ours);
    ASSERT_TRUE(back) << what;
    EXPECT_EQ(BinaryPropertyListWriter::write(*back), ours) << what;
}

// Random trees over what libplist's writer distinguishes: every kind, the
// integers, reals and dates at the edges of each width, texts in ASCII and
// beyond (surrogate pairs too) at the lengths where counts grow, texts equal
// to keys and to each other, containers of every count class.
class TreeMaker {
public:
    // A seed fixes the whole tree, so a failing seed can be rerun on its own.
    explicit TreeMaker(std::uint32_t seed) : m_random(seed) {}

    PlistValue tree(int depth) {
        // At depth 0 only choices 0–5, the leaves, occur; deeper, 6 and 7 give arrays and 8 a
        // dictionary, so arrays come twice as often.
        const int choice = pick(depth > 0 ? 9 : 6);
        switch (choice) {
            case 0:
                return pick(2) == 0;
            case 1:
                return integer();
            case 2:
                return real();
            case 3:
                return Date(real());
            case 4:
                return text();
            case 5:
                return data();
            case 6:
            case 7: {
                PlistArray items;
                const int count = containerCount();
                for (int i = 0; i < count; ++i) items.push_back(tree(depth - 1));
                return items;
            }
            default: {
                PlistDictionary entries;
                const int count = containerCount();
                // insert_or_assign folds a repeated key into one entry, so a dictionary can have
                // fewer entries than count.
                for (int i = 0; i < count; ++i) entries.insert_or_assign(text(), tree(depth - 1));
                return entries;
            }
        }
    }

private:
    // Gives a number from 0 to count - 1.
    int pick(int count) { return static_cast<int>(m_random() % static_cast<unsigned>(count)); }

    int containerCount() {
        // 14, 15 and 16 straddle the point where a container's count no longer fits in its marker
        // byte and is written as a separate integer.
        static const int counts[] = {0, 1, 2, 5, 14, 15, 16, 40};
        return counts[pick(8)];
    }

    std::int64_t integer() {
        // Values on both sides of each byte-width step, plus negatives and the int64 limits.
        static const std::int64_t edges[] = {0,
                                             1,
                                             14,
                                             15,
                                             255,
                                             256,
                                             65535,
                                             65536,
                                             (1 << 24) - 1,
                                             1 << 24,
                                             4294967295LL,
                                             4294967296LL,
                                             -1,
                                             -256,
                                             std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max()};
        // One draw in three is a raw 32-bit random value, always non-negative and below 2^32.
        return pick(3) == 0 ? static_cast<std::int64_t>(m_random()) : edges[pick(16)];
    }

    double real() {
        static const double edges[] = {
            0.0,
            -0.0,
            0.5,
            0.1,
            -2.75,
            1e300,
            -1e-300,
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::quiet_NaN(),
            static_cast<double>(std::numeric_limits<float>::max()),
            static_cast<double>(std::numeric_limits<float>::min()),
            static_cast<double>(std::numeric_limits<float>::denorm_min()),
            std::numeric_limits<double>::denorm_min(),
            788918400.0,
            788918400.25};
        // One draw in three is a random value divided by 7, which usually leaves a fraction.
        return pick(3) == 0 ? static_cast<double>(m_random()) / 7.0 : edges[pick(16)];
    }

    QString text() {
        static const QString pieces[] = {QString(),
                                         QStringLiteral("a"),
                                         QStringLiteral("rawTitle"),
                                         QStringLiteral("Grüße"),
                                         QStringLiteral("日本"),
                                         QStringLiteral("👪"),
                                         QStringLiteral("~ \"<&>\" \x7f")};
        QString text;
        // One text in four has 20 to 319 pieces, long enough for the wider counts; the rest have 0
        // to 3 pieces, so the empty text occurs often.
        const int parts = pick(4) == 0 ? 20 + pick(300) : pick(4);
        for (int i = 0; i < parts; ++i) text += pieces[pick(7)];
        return text;
    }

    // Each data unique in the run (see holdsEqualDataTwice).
    QByteArray data() {
        static const int lengths[] = {0, 3, 14, 15, 300};
        QByteArray bytes(lengths[pick(5)], '\0');
        for (char& byte : bytes) byte = static_cast<char>(m_random());
        // The running serial appended to the bytes makes each data value distinct for this maker,
        // so no tree holds equal data twice.
        return bytes + QByteArray::number(++m_serial);
    }

    std::mt19937 m_random;
    int m_serial = 0;
};

}  // namespace

TEST(BinaryPropertyListWriter, WritesLibplistsBytesForTheFuzzCorpusAndTheShippedLists) {
    int compared = 0;
    // Both folders are walked with their subfolders, and every file in them is tried.
    for (const char* folder : {CORVINTA_FUZZ_CORPUS_DIR, CORVINTA_RESOURCES_DIR}) {
        QDirIterator files(QString::fromUtf8(folder), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const std::optional<PlistValue> value =
                PropertyListSerialization::decode(file.readAll());
            std::vector<QByteArray> seen;
            // Files that do not decode as property lists, and trees holding equal data twice, are
            // passed over without being counted.
            if (!value || holdsEqualDataTwice(*value, seen)) continue;
            expectLibplistBytes(*value, file.fileName().toStdString());
            ++compared;
        }
    }
    EXPECT_GE(compared, 8);  // six events of the corpus, the holidays, the help topics
}

TEST(BinaryPropertyListWriter, WritesLibplistsBytesForGeneratedTrees) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        TreeMaker maker(seed);
        // Depth seed % 5 runs from 0 to 4, so the shallow and the deep trees are both covered.
        expectLibplistBytes(maker.tree(static_cast<int>(seed % 5)), "seed " + std::to_string(seed));
    }
}

TEST(BinaryPropertyListWriter, WritesLibplistsBytesAtEveryReferenceAndOffsetSize) {
    // Objects past 255 and 65,535 take wider references, a file past 64 KiB
    // and 16 MiB wider offsets; repeated texts and numbers are written once.
    PlistArray events;
    for (int i = 0; i < 300; ++i) {
        // Titles repeat every 97 events, so the equal texts written once are tested too.
        events.push_back(PlistDictionary{{"index", i},
                                         {"title", QStringLiteral("Event %1").arg(i % 97)},
                                         {"start", Date(788918400.0 + i * 600.0)}});
    }
    expectLibplistBytes(events, "300 events");
    PlistArray rows;
    for (int row = 0; row < 280; ++row) {
        PlistArray numbers;
        // 70,000 distinct numbers give more than 65,535 objects, which need wider references than
        // two bytes.
        for (int i = 0; i < 250; ++i) numbers.push_back(row * 250 + i);
        rows.push_back(std::move(numbers));
    }
    expectLibplistBytes(rows, "70,000 numbers");
    // 17 << 20 bytes of data push the text after them past 16 MiB into the file, so its offset
    // needs more than three bytes.
    expectLibplistBytes(PlistArray{QByteArray(17 << 20, 'x'), QStringLiteral("after")},
                        "17 MiB of data");
}

TEST(BinaryPropertyListWriter, EqualDataAreWrittenEachTimeWhereverTheTreeLies) {
    // libplist shared equal data when their nodes' addresses happened to meet
    // in its table, so the same tree gave bytes that differed between calls.
    PlistArray items(2000, PlistValue(QByteArray("photo")));
    const PlistValue tree(items);
    const std::optional<QByteArray> first = PropertyListSerialization::encode(tree);
    std::vector<std::unique_ptr<char[]>> elsewhere;
    // Three thousand small allocations between the two encodings move later heap addresses, so the
    // second tree's nodes would lie elsewhere.
    for (int i = 0; i < 3000; ++i) elsewhere.push_back(std::make_unique<char[]>(48));
    const std::optional<QByteArray> second = PropertyListSerialization::encode(PlistValue(items));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    // 2000 data objects plus the array: equal data are not merged.
    EXPECT_EQ(objectCount(*first), 2001u);
    EXPECT_EQ(PropertyListSerialization::decode(*first), tree);
}

TEST(BinaryPropertyListWriter, LeavesTextsItCannotWriteToLibplist) {
    // A high surrogate with no low one after it, which has no UTF-16 meaning.
    const QString loneSurrogate = QStringLiteral("a") + QChar(char16_t(0xD800)) + "b";
    const QString swapped = QString(QChar(char16_t(0xDC00))) + QChar(char16_t(0xD800));
    for (const PlistValue& value :
         {PlistValue(loneSurrogate), PlistValue(PlistDictionary{{swapped, 1}}),
          PlistValue(PlistArray{"x", QString(QChar(u'\0'))})}) {
        EXPECT_FALSE(BinaryPropertyListWriter::write(value));
        // encode then gives the same result as the libplist path, so texts the writer refuses are
        // left to libplist.
        EXPECT_EQ(PropertyListSerialization::encode(value),
                  PropertyListSerialization::encodeWithLibplist(value));
    }
}
