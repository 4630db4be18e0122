#include "platform/foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using foundation::Date;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistFormat;
using foundation::PlistValue;
using foundation::PropertyListSerialization;

namespace {

PlistValue sampleTree() {
    PlistDictionary nested{{"flag", false}, {"list", PlistValue(QStringList{"b", "a"})}};
    return PlistDictionary{
        {"yes", true},
        {"zero", 0},
        {"negative", std::int64_t{-42}},
        {"min", std::numeric_limits<std::int64_t>::min()},
        {"max", std::numeric_limits<std::int64_t>::max()},
        {"real", 2.5},
        {"text", QStringLiteral("Grüße 👪 \"<&>\"")},
        {"empty text", QString()},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"empty data", QByteArray()},
        {"date", Date(700000000.0)},
        {"array", PlistArray{1, "two", 3.5, PlistArray{}}},
        {"nested", nested},
    };
}

// A binary plist from raw objects: one-byte markers and 4-byte references.
QByteArray binaryPlist(const std::vector<QByteArray>& objects, std::uint64_t top = 0) {
    QByteArray bytes("bplist00");
    std::vector<std::uint32_t> offsets;
    for (const QByteArray& object : objects) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        bytes += object;
    }
    const auto tableOffset = static_cast<std::uint64_t>(bytes.size());
    auto appendBigEndian = [&](std::uint64_t value, int size) {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
            bytes.append(static_cast<char>((value >> shift) & 0xff));
        }
    };
    for (std::uint32_t offset : offsets) {
        appendBigEndian(offset, 4);
    }
    bytes.append(QByteArray(6, '\0'));
    bytes.append(char(4));  // offset size
    bytes.append(char(4));  // reference size
    appendBigEndian(objects.size(), 8);
    appendBigEndian(top, 8);
    appendBigEndian(tableOffset, 8);
    return bytes;
}

QByteArray arrayObject(const std::vector<std::uint32_t>& references) {
    QByteArray object(1, static_cast<char>(0xA0 | references.size()));
    for (std::uint32_t reference : references) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            object.append(static_cast<char>((reference >> shift) & 0xff));
        }
    }
    return object;
}

QByteArray nestedXml(int depth) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) {
        xml += "<array>";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</array>";
    }
    return xml + "</plist>";
}

PlistValue nestedValue(int depth) {
    PlistValue value = PlistArray{};
    for (int i = 1; i < depth; ++i) {
        value = PlistArray{value};
    }
    return value;
}

}  // namespace

TEST(PropertyListSerialization, RoundTripsEveryKindInBothFormats) {
    const PlistValue tree = sampleTree();
    for (PlistFormat format : {PlistFormat::binary, PlistFormat::xml}) {
        const std::optional<QByteArray> bytes = PropertyListSerialization::encode(tree, format);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->startsWith("bplist00"), format == PlistFormat::binary);
        PlistFormat found = format == PlistFormat::binary ? PlistFormat::xml : PlistFormat::binary;
        const std::optional<PlistValue> back = PropertyListSerialization::decode(*bytes, &found);
        ASSERT_TRUE(back);
        EXPECT_EQ(found, format);
        EXPECT_EQ(*back, tree) << bytes->toStdString();
    }
}

TEST(PropertyListSerialization, BinaryKeepsDatesExactly) {
    // libplist's own date accessors truncate to microseconds, lose the sign of
    // dates just before 2001 and hold int32 seconds only (1933 to 2069).
    const double seconds[] = {0.0,
                              -0.5,
                              -1.25,
                              700000000.123,
                              1e-7,
                              -978307200.0,
                              3.5e9,
                              Date::distantPast().timeIntervalSinceReferenceDate(),
                              Date::distantFuture().timeIntervalSinceReferenceDate()};
    for (double value : seconds) {
        const auto bytes = PropertyListSerialization::encode(PlistArray{Date(value)});
        ASSERT_TRUE(bytes) << value;
        const auto back = PropertyListSerialization::decode(*bytes);
        ASSERT_TRUE(back) << value;
        EXPECT_EQ(back->array()->at(0).toDate(), Date(value)) << value;
    }
}

TEST(PropertyListSerialization, BinaryKeepsDatesExactlyTogether) {
    // Dates read in one plist, some of them alike to the microsecond (or
    // beyond libplist's int32 seconds) and some repeated.
    const double seconds[] = {0.0,
                              1e-7,
                              2e-7,
                              -0.5,
                              700000000.1234561,
                              700000000.1234562,
                              700000000.1234561,
                              -978307200.0,
                              3.5e9,
                              3.5e9 + 1e-6,
                              Date::distantPast().timeIntervalSinceReferenceDate(),
                              Date::distantFuture().timeIntervalSinceReferenceDate()};
    PlistArray dates;
    PlistDictionary named;
    for (double value : seconds) {
        dates.emplace_back(Date(value));
        named.emplace(QString::number(value, 'g', 17), Date(value));
    }
    const PlistValue tree(PlistDictionary{{"list", dates}, {"named", named}});
    const auto bytes = PropertyListSerialization::encode(tree);
    ASSERT_TRUE(bytes);
    const auto back = PropertyListSerialization::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, tree);
}

TEST(PropertyListSerialization, XmlDatesReadToTheSecond) {
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>d</key><date>2001-01-02T00:00:00Z</date></dict></plist>";
    const auto value = PropertyListSerialization::decode(xml);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->value("d")->toDate(), Date(86400.0));
}

TEST(PropertyListSerialization, SameTreeGivesSameBytes) {
    PlistDictionary first;
    PlistDictionary second;
    const char* keys[] = {"zeta", "alpha", "Mu", "beta"};
    for (int i = 0; i < 4; ++i) {
        first.emplace(keys[i], i);
        second.emplace(keys[3 - i], 3 - i);
    }
    EXPECT_EQ(PropertyListSerialization::encode(first), PropertyListSerialization::encode(second));
}

TEST(PropertyListSerialization, ReadsLongArrays) {
    // Reading an array item by item through libplist's index took time
    // growing with the square of the length (minutes for these).
    PlistArray numbers;
    for (int i = 0; i < 200000; ++i) numbers.push_back(i);
    const std::optional<QByteArray> bytes = PropertyListSerialization::encode(numbers);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(PropertyListSerialization::decode(*bytes), PlistValue(numbers));
}

TEST(PropertyListSerialization, RefusesWhatItCannotWrite) {
    EXPECT_FALSE(PropertyListSerialization::encode(QString(QChar(u'\0')) + "tail"));
    EXPECT_FALSE(
        PropertyListSerialization::encode(PlistDictionary{{QString("a") + QChar(u'\0'), 1}}));
    const int maxDepth = PropertyListSerialization::maxDepth;
    EXPECT_TRUE(PropertyListSerialization::encode(nestedValue(maxDepth)));
    EXPECT_FALSE(PropertyListSerialization::encode(nestedValue(maxDepth + 1)));
}

TEST(PropertyListSerialization, GarbageAndTruncationsAnswerAbsentOrAValueNeverACrash) {
    for (const QByteArray& garbage : {QByteArray(), QByteArray("bplist00"), QByteArray("hello"),
                                      QByteArray(64, '\xff'), QByteArray("<plist><dict>")}) {
        EXPECT_FALSE(PropertyListSerialization::decode(garbage)) << garbage.toStdString();
    }
    for (PlistFormat format : {PlistFormat::binary, PlistFormat::xml}) {
        const QByteArray whole = *PropertyListSerialization::encode(sampleTree(), format);
        int readable = 0;
        for (qsizetype length = 0; length < whole.size(); ++length) {
            readable += PropertyListSerialization::decode(whole.left(length)) ? 1 : 0;
        }
        if (format == PlistFormat::binary) {
            EXPECT_EQ(readable, 0);  // the trailer sits at the end
        }
    }
}

TEST(PropertyListSerialization, SurvivesRandomDamage) {
    std::mt19937 random(20240229);
    for (PlistFormat format : {PlistFormat::binary, PlistFormat::xml}) {
        const QByteArray whole = *PropertyListSerialization::encode(sampleTree(), format);
        for (int round = 0; round < 2000; ++round) {
            QByteArray damaged = whole;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i) {
                damaged[static_cast<qsizetype>(random() % damaged.size())] =
                    static_cast<char>(random() & 0xff);
            }
            (void)PropertyListSerialization::decode(damaged);
        }
    }
}

TEST(PropertyListSerialization, RefusesHostileStructures) {
    using Serialization = PropertyListSerialization;
    // Deep nesting: libplist would recurse until the stack runs out.
    EXPECT_TRUE(Serialization::decode(nestedXml(Serialization::maxDepth)));
    EXPECT_FALSE(Serialization::decode(nestedXml(Serialization::maxDepth + 1)));
    EXPECT_FALSE(Serialization::decode(nestedXml(200000)));

    std::vector<QByteArray> chain;
    for (std::uint32_t i = 0; i < 200000; ++i) {
        chain.push_back(arrayObject({i + 1}));
    }
    chain.push_back(arrayObject({}));
    EXPECT_FALSE(Serialization::decode(binaryPlist(chain)));

    std::vector<QByteArray> shallow(chain.end() - Serialization::maxDepth, chain.end());
    for (std::uint32_t i = 0; i + 1 < shallow.size(); ++i) {
        shallow[i] = arrayObject({i + 1});
    }
    EXPECT_TRUE(Serialization::decode(binaryPlist(shallow)));

    // A cycle, a reference out of range, and shared objects that would expand
    // into 2^60 nodes.
    EXPECT_FALSE(Serialization::decode(binaryPlist({arrayObject({1}), arrayObject({0})})));
    EXPECT_FALSE(Serialization::decode(binaryPlist({arrayObject({7})})));
    std::vector<QByteArray> doubling;
    for (std::uint32_t i = 0; i < 60; ++i) {
        doubling.push_back(arrayObject({i + 1, i + 1}));
    }
    doubling.push_back(QByteArray(1, '\x09'));  // true
    EXPECT_FALSE(Serialization::decode(binaryPlist(doubling)));
    // The same sharing, shallow and small, is fine.
    EXPECT_EQ(Serialization::decode(binaryPlist({arrayObject({1, 1}), QByteArray(1, '\x09')})),
              PlistValue(PlistArray{true, true}));
}
