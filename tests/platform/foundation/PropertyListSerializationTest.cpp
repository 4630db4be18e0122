#include "platform/foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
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

// A canonical text of a read value, reals and dates bit for bit (so that NaN
// equals NaN), or "none".
std::string dump(const std::optional<PlistValue>& value) {
    if (!value) {
        return "none";
    }
    const auto bits = [](double number) {
        return std::to_string(std::bit_cast<std::uint64_t>(number));
    };
    switch (value->kind()) {
        case PlistValue::Kind::boolean:
            return *value->toBool() ? "true" : "false";
        case PlistValue::Kind::integer:
            return "int " + std::to_string(*value->toInteger());
        case PlistValue::Kind::real:
            return "real " + bits(*value->toReal());
        case PlistValue::Kind::text:
            return "text " + value->toText()->toUtf8().toHex().toStdString();
        case PlistValue::Kind::data:
            return "data " + value->toData()->toHex().toStdString();
        case PlistValue::Kind::date:
            return "date " + bits(value->toDate()->timeIntervalSinceReferenceDate());
        case PlistValue::Kind::array: {
            std::string text = "[";
            for (const PlistValue& item : *value->array()) {
                text += dump(item) + ",";
            }
            return text + "]";
        }
        case PlistValue::Kind::dictionary: {
            std::string text = "{";
            for (const auto& [key, item] : *value->dictionary()) {
                text += key.toUtf8().toHex().toStdString() + ":" + dump(item) + ",";
            }
            return text + "}";
        }
    }
    return "?";
}

QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values) {
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

// A one-entry dictionary object whose key is object 1 and value object 2.
QByteArray pairObject() { return bytesOf({0xD1, 0, 0, 0, 1, 0, 0, 0, 2}); }

void appendBigEndian(QByteArray& bytes, std::uint64_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xff));
    }
}

// An object whose count follows its marker as a 4-byte integer.
QByteArray countedObject(int type, std::uint32_t count) {
    QByteArray object = bytesOf({(type << 4) | 0x0F, 0x12});
    appendBigEndian(object, count, 4);
    return object;
}

// An array object holding `count` references to one object.
QByteArray repeatingArrayObject(std::uint32_t count, std::uint32_t reference) {
    QByteArray object = countedObject(0xA, count);
    QByteArray item;
    appendBigEndian(item, reference, 4);
    return object + item.repeated(count);
}

QByteArray plistXml(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>";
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

// 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z (proleptic Gregorian, as
// ISO 8601 counts), the first and last seconds the XML format can write.
constexpr double firstXmlSecond = -63113904000.0;
constexpr double lastXmlSecond = 252423993599.0;

TEST(PropertyListSerialization, XmlDatesReadBackAsWrittenOrAreRefusedWhenWritten) {
    struct Case {
        double seconds;
        bool written;
    };
    const Case cases[] = {
        {0.0, true},
        {-86400.0, true},
        {700000000.0, true},
        {firstXmlSecond, true},
        {-62987673600.0, true},  // 0005-01-01
        {-31556995200.0, true},  // 1001-01-01
        {Date::distantFuture().timeIntervalSinceReferenceDate(), true},
        {lastXmlSecond, true},
        {lastXmlSecond + 1, false},                                   // 10000-01-01
        {872282081706.0, false},                                      // year 29642
        {-82398320563.0, false},                                      // year -613
        {firstXmlSecond - 1, false},                                  // year 0
        {Date::distantPast().timeIntervalSinceReferenceDate(), false},  // 0000-12-30
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const PlistValue tree = PlistDictionary{{"d", Date(c.seconds)}};
        const auto xml = PropertyListSerialization::encode(tree, PlistFormat::xml);
        ASSERT_EQ(bool(xml), c.written);
        if (xml) {
            const auto back = PropertyListSerialization::decode(*xml);
            ASSERT_TRUE(back) << xml->toStdString();
            EXPECT_EQ(*back, tree) << xml->toStdString();
        }
        // The binary format keeps every date as it is.
        const auto binary = PropertyListSerialization::encode(tree);
        ASSERT_TRUE(binary);
        const auto back = PropertyListSerialization::decode(*binary);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->value("d")->toDate()->timeIntervalSinceReferenceDate() == c.seconds,
                  !std::isnan(c.seconds));
    }
}

TEST(PropertyListSerialization, XmlDateTextsOutsideTheCalendarAreRefused) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"2001-01-02T00:00:00Z", 86400.0},
        {"0001-01-01T00:00:00Z", firstXmlSecond},
        {"1582-10-10T00:00:00Z", -13198032000.0},
        {"9999-12-31T23:59:59Z", lastXmlSecond},
        {"2000-02-29T12:00:00Z", -26481600.0},
        {"29642-07-09T10:15:06Z", std::nullopt},
        {"-613-10-12T01:37:17Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"2001-13-01T00:00:00Z", std::nullopt},
        {"2001-02-29T00:00:00Z", std::nullopt},
        {"2001-01-01T24:00:00Z", std::nullopt},
        {"2001-01-01T00:60:00Z", std::nullopt},
        {"2001-01-01", std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                          "<plist version=\"1.0\"><array><date>") +
                               c.text + "</date></array></plist>";
        const auto value = PropertyListSerialization::decode(xml);
        ASSERT_EQ(bool(value), bool(c.seconds));
        if (value) {
            EXPECT_EQ(value->array()->at(0).toDate(), Date(*c.seconds));
        }
    }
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

// A parser that only looks for tags counts an end tag inside a comment, a
// CDATA section, a processing instruction, a DOCTYPE declaration or a quoted
// attribute value, and takes <dict a="/>"> for an empty element; libplist
// skips them and nests as deep as the document says (and freed a million
// levels on the stack). The nesting is counted as libplist reads it: to
// maxDepth the document reads as the tree it is.
TEST(PropertyListSerialization, CountsXmlNestingAsLibplistReadsIt) {
    struct Case {
        const char* name;
        QByteArray open;
        QByteArray close;
        PlistValue (*wrap)(PlistValue);
    };
    const auto inArray = [](PlistValue inner) { return PlistValue(PlistArray{inner}); };
    const Case cases[] = {
        {"comment", "<array><!--</array>-->", "</array>", inArray},
        {"CDATA", "<array><string><![CDATA[</array>]]></string>", "</array>",
         [](PlistValue inner) {
             return PlistValue(PlistArray{"</array>", inner});
         }},
        {"processing instruction", "<array><?note </array>?>", "</array>", inArray},
        {"DOCTYPE", "<array><!DOCTYPE x [</array>]>", "</array>", inArray},
        {"attribute", "<array note=\"</array>\">", "</array>", inArray},
        {"seemingly empty", "<dict note=\"/>\"><key>k</key>", "</dict>",
         [](PlistValue inner) {
             return PlistValue(PlistDictionary{{"k", inner}});
         }},
    };
    const auto document = [](const Case& c, int depth) {
        return plistXml(c.open.repeated(depth) + "<true/>" + c.close.repeated(depth));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlistValue deepest = true;
        for (int i = 0; i < PropertyListSerialization::maxDepth; ++i) {
            deepest = c.wrap(deepest);
        }
        EXPECT_EQ(
            PropertyListSerialization::decode(document(c, PropertyListSerialization::maxDepth)),
            deepest);
        EXPECT_FALSE(PropertyListSerialization::decode(
            document(c, PropertyListSerialization::maxDepth + 1)));
    }
    // A million levels (30 MB) overflowed the stack when libplist freed them.
    EXPECT_FALSE(PropertyListSerialization::decode(document(cases[0], 1000000)));
}

// The containers nested in a tree of libplist's, counting its root.
int libplistDepth(plist_t node) {
    int deepest = 0;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            deepest = std::max(deepest, libplistDepth(plist_array_get_item(node, i)));
        }
        return deepest + 1;
    }
    if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            free(key);
            if (!item) {
                break;
            }
            deepest = std::max(deepest, libplistDepth(item));
        }
        free(iterator);
        return deepest + 1;
    }
    return 0;
}

// Documents nested about maxDepth deep, with what a plain scan for tags
// misreads between their elements (tags inside comments, processing
// instructions, DOCTYPE declarations, CDATA sections and attribute values):
// each is read exactly when libplist reads it into a tree no deeper than
// maxDepth.
TEST(PropertyListSerialization, ReadsXmlExactlyWhenLibplistNestsItWithinTheBound) {
    const char* fillers[] = {"<!--</array>-->",
                             "<!--<dict>-->",
                             "<?note </array>?>",
                             "<?note \"?>\" <array>?>",
                             "<!DOCTYPE x [</array>]>",
                             "<!DOCTYPE x \"[\" >",
                             "<string><![CDATA[</array>]]></string>",
                             "<string><![CDATA[<array>]]></string>",
                             "<string>a<!--</dict>--></string>",
                             "<true/>",
                             "<array/>",
                             "<dict/>",
                             "<array note=\"</array>\"></array>",
                             "<dict note=\"/>\"></dict>",
                             "<array ></array >",
                             "<integer>1</integer>",
                             "<date>2001-01-01T00:00:00Z</date >"};
    std::mt19937 random(20250311);
    int deeper = 0;
    int read = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray document = "<plist>";
        std::vector<bool> dictionaries;
        int keys = 0;
        const auto fill = [&] {
            if (dictionaries.empty() || random() % 3 != 0) {
                return;
            }
            const QByteArray filler = fillers[random() % std::size(fillers)];
            if (dictionaries.back() && filler[1] != '!' && filler[1] != '?') {
                document += "<key>k" + QByteArray::number(keys++) + "</key>";
            }
            document += filler;
        };
        const int depth = PropertyListSerialization::maxDepth - 4 + int(random() % 10);
        for (int level = 0; level < depth; ++level) {
            fill();
            if (!dictionaries.empty() && dictionaries.back()) {
                document += "<key>k" + QByteArray::number(keys++) + "</key>";
            }
            dictionaries.push_back(random() % 3 == 0);
            document += dictionaries.back() ? "<dict>" : "<array>";
        }
        document += dictionaries.back() ? "<key>last</key><true/>" : "<true/>";
        while (!dictionaries.empty()) {
            fill();
            document += dictionaries.back() ? "</dict>" : "</array>";
            dictionaries.pop_back();
        }
        document += "</plist>";

        plist_t node = nullptr;
        plist_from_xml(document.constData(), uint32_t(document.size()), &node);
        const int nested = node ? libplistDepth(node) : -1;
        plist_free(node);
        deeper += nested > PropertyListSerialization::maxDepth ? 1 : 0;
        read += nested >= 0 ? 1 : 0;
        ASSERT_EQ(PropertyListSerialization::decode(document).has_value(),
                  nested >= 0 && nested <= PropertyListSerialization::maxDepth)
            << nested << " " << document.toStdString();
    }
    // Both kinds were met.
    EXPECT_GT(deeper, 40);
    EXPECT_GT(read - deeper, 40);
}

// Date texts are mapped to the date nodes libplist made, in its tree's
// order: dates that are not elements for libplist do not shift the mapping.
// A date whose text libplist puts together around a comment or from CDATA
// is refused, as is one libplist reads wrongly.
TEST(PropertyListSerialization, MapsXmlDatesToTheDatesLibplistReads) {
    const PlistValue secondDay = Date(86400.0);
    struct Case {
        const char* body;
        std::optional<PlistValue> expected;
    };
    const Case cases[] = {
        {"<array><!--<date>2001-01-01T00:00:00Z</date>--><date>2001-01-02T00:00:00Z</date></array>",
         PlistArray{secondDay}},
        {"<array><string><![CDATA[<date>2001-01-01T00:00:00Z</date>]]></string>"
         "<date>2001-01-02T00:00:00Z</date></array>",
         PlistArray{"<date>2001-01-01T00:00:00Z</date>", secondDay}},
        {"<array><?note <date>2001-01-01T00:00:00Z</date>?>"
         "<date note=\"<date>\">2001-01-02T00:00:00Z</date ></array>",
         PlistArray{secondDay}},
        // libplist reads nothing after a scalar root.
        {"<date>2001-01-02T00:00:00Z</date></plist><date>2001-01-03T00:00:00Z</date>", secondDay},
        {"<array><date>2001-01-<!-- -->02T00:00:00Z</date></array>", std::nullopt},
        {"<array><date><![CDATA[2001-01-02T00:00:00Z]]></date></array>", std::nullopt},
        {"<array><date/></array>", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertyListSerialization::decode(plistXml(c.body)), c.expected) << c.body;
    }
}

// A list may hold one object referred to from many places; every reference
// is read as a copy. Read values are bounded by the list's size plus
// maxDecodedExtraBytes, however they share: 82 KB that refer 16,384 times to
// 64 KiB of data took a gigabyte, 16 MiB of references to one Boolean 900 MB.
TEST(PropertyListSerialization, RefusesListsWhoseValuesOutgrowTheirBound) {
    const qint64 allowance = PropertyListSerialization::maxDecodedExtraBytes;
    struct Case {
        const char* name;
        QByteArray shared;
        std::uint32_t references;  // whose copies take about twice the allowance
    };
    const Case cases[] = {
        {"data", countedObject(0x4, 65536) + QByteArray(65536, 'd'),
         std::uint32_t(allowance / 32768)},
        {"ASCII text", countedObject(0x5, 32768) + QByteArray(32768, 't'),
         std::uint32_t(allowance / 32768)},
        {"UTF-16 text", countedObject(0x6, 32768) + QByteArray(65536, 'u'),
         std::uint32_t(allowance / 32768)},
        {"Boolean", bytesOf({0x09}), std::uint32_t(allowance / 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bomb = binaryPlist({repeatingArrayObject(c.references, 1), c.shared});
        EXPECT_FALSE(PropertyListSerialization::decode(bomb));
        EXPECT_FALSE(PropertyListSerialization::decodeBinaryWithLibplist(bomb));
        // Shared as often as a writer shares equal objects, it reads.
        const QByteArray shared = binaryPlist({repeatingArrayObject(16, 1), c.shared});
        const std::optional<PlistValue> copies = PropertyListSerialization::decode(shared);
        ASSERT_TRUE(copies);
        EXPECT_EQ(copies->array()->size(), 16u);
        EXPECT_EQ(copies, PropertyListSerialization::decodeBinaryWithLibplist(shared));
    }
}

// Integers are read exactly or refused: 16 bytes holding 2^64 read as 0,
// 2^64 + 7 as 7 and 2^63 as -2^63. 8-byte integers are two's complement, as
// libplist and our writer write negative values. In UTF-16 texts a surrogate
// without its partner reads as U+FFFD, and a pair stays a pair: libplist
// paired a lead with a trail beyond other units and dropped two leads in a
// row. Our reader and libplist's agree on every case.
TEST(PropertyListSerialization, ReadsIntegersAndTextsExactlyOrRefusesThem) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    struct BinaryCase {
        QByteArray object;
        std::optional<PlistValue> expected;
    };
    const auto sixteen = [](std::uint64_t upper, std::uint64_t lower) {
        QByteArray object = bytesOf({0x14});
        appendBigEndian(object, upper, 8);
        appendBigEndian(object, lower, 8);
        return object;
    };
    const auto utf16 = [](std::initializer_list<int> units) {
        QByteArray object = bytesOf({0x60 | int(units.size())});
        for (int unit : units) {
            appendBigEndian(object, std::uint64_t(unit), 2);
        }
        return object;
    };
    const QChar replacement = QChar::ReplacementCharacter;
    const QString pair = QString::fromUtf16(u"\U0001F600");
    const BinaryCase binaryCases[] = {
        {sixteen(0, 7), std::int64_t{7}},
        {sixteen(0, largest), largest},
        {sixteen(0, std::uint64_t{1} << 63), std::nullopt},
        {sixteen(1, 0), std::nullopt},
        {sixteen(1, 7), std::nullopt},
        // A negative value in 16 bytes, which libplist reads as 2^64 - 1.
        {sixteen(~std::uint64_t{0}, ~std::uint64_t{0}), std::nullopt},
        {bytesOf({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), std::int64_t{-1}},
        {bytesOf({0x13, 0x80, 0, 0, 0, 0, 0, 0, 0}), smallest},
        {bytesOf({0x12, 0xFF, 0xFF, 0xFF, 0xFF}), std::int64_t{0xFFFFFFFF}},
        {utf16({0xD800, 'A', 0xDC00}), QString(replacement) + "A" + replacement},
        {utf16({0xD800, 0xD83D, 0xDE00}), QString(replacement) + pair},
        {utf16({0xD83D, 0xDE00, 0xDC00}), pair + replacement},
        {utf16({0xDC00, 0xD800}), QString(replacement) + replacement},
        {utf16({'A', 0xD800}), QString("A") + replacement},
        // The same text as a key.
        {pairObject(), std::nullopt},
    };
    for (const BinaryCase& c : binaryCases) {
        const QByteArray bytes =
            c.object == pairObject()
                ? binaryPlist({pairObject(), utf16({0xD800, 'A', 0xDC00}), bytesOf({0x09})})
                : binaryPlist({c.object});
        const std::optional<PlistValue> expected =
            c.object == pairObject() ? std::optional<PlistValue>(PlistDictionary{
                                           {QString(replacement) + "A" + replacement, true}})
                                     : c.expected;
        EXPECT_EQ(dump(PropertyListSerialization::decode(bytes)), dump(expected))
            << bytes.toHex().toStdString();
        EXPECT_EQ(dump(PropertyListSerialization::decodeBinaryWithLibplist(bytes)), dump(expected))
            << bytes.toHex().toStdString();
    }

    // libplist reads an XML integer as one sign and strtoull's number, and
    // wraps what does not fit.
    struct XmlCase {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const XmlCase xmlCases[] = {
        {"9223372036854775807", largest},
        {"-9223372036854775808", smallest},
        {"0x7fffffffffffffff", largest},
        {" 42", 42},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"-0x8000000000000001", std::nullopt},
        {"--5", std::nullopt},
    };
    for (const XmlCase& c : xmlCases) {
        const std::optional<PlistValue> value = PropertyListSerialization::decode(
            plistXml(QByteArray("<array><integer>") + c.text + "</integer></array>"));
        EXPECT_EQ(value,
                  c.expected ? std::optional<PlistValue>(PlistArray{*c.expected}) : std::nullopt)
            << c.text;
    }
}

// The binary format is read by a reader of our own. For what our writer
// makes, for objects only other writers make, and for thousands of damaged
// copies of both, it answers what libplist's reader answers: the same value,
// or none.
TEST(PropertyListSerialization, ReadsTheBinaryFormatAsLibplistDoes) {
    PlistArray events;
    for (int i = 0; i < 40; ++i) {
        events.push_back(PlistDictionary{
            {"identifier", QStringLiteral("E-%1").arg(i)},
            {"dateFrom", Date(700000000.0 + i * 3600.5)},
            {"amount", i * 1000003},
            {"share", i / 7.0},
            {"title", i % 3 ? QStringLiteral("Zeit mit Papa") : QStringLiteral("時間 👪")},
        });
    }
    const QByteArray ascii = bytesOf({0x51, 'k'});
    const std::vector<QByteArray> seeds = {
        *PropertyListSerialization::encode(sampleTree()),
        *PropertyListSerialization::encode(PlistDictionary{{"events", events}}),
        // Texts in UTF-16: plain, a lone lead or trail, two leads, a lead
        // before a plain unit and its trail, a lead at the end, none at all.
        binaryPlist({bytesOf({0x62, 0, 'a', 0xD8, 0x3D})}),
        binaryPlist({bytesOf({0x63, 0xDC, 0x00, 0, 'b', 0xD8, 0x3D})}),
        binaryPlist({bytesOf({0x64, 0xD8, 0x3D, 0xD8, 0x3D, 0xDC, 0x6A, 0, 'c'})}),
        binaryPlist({bytesOf({0x63, 0xD8, 0x3D, 0, 'A', 0xDC, 0x6A})}),
        binaryPlist({bytesOf({0x60})}),
        binaryPlist({pairObject(), bytesOf({0x62, 0x00, 0xE9, 0x4E, 0x2D}), bytesOf({0x09})}),
        // Integers of 1 to 16 bytes and beyond, reals of 4, 8 and 2 bytes,
        // dates of 8 and 4.
        binaryPlist({bytesOf({0x10, 0xFF})}),
        binaryPlist({bytesOf({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})}),
        binaryPlist({bytesOf({0x14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})}),
        binaryPlist({bytesOf({0x15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})}),
        binaryPlist({bytesOf({0x22, 0x40, 0x20, 0, 0})}),
        binaryPlist({bytesOf({0x23, 0x7F, 0xF8, 0, 0, 0, 0, 0, 1})}),
        binaryPlist({bytesOf({0x21, 0x40, 0x20})}),
        binaryPlist({bytesOf({0x33, 0x41, 0xC4, 0, 0, 0, 0, 0, 0})}),
        binaryPlist({bytesOf({0x32, 0x41, 0xC4, 0, 0})}),
        // Null, fill, a UID, a set, markers of no type, a long count.
        binaryPlist({bytesOf({0x00})}),
        binaryPlist({bytesOf({0x0F})}),
        binaryPlist({bytesOf({0x80, 0x01})}),
        binaryPlist({bytesOf({0xC1, 0, 0, 0, 1}), bytesOf({0x08})}),
        binaryPlist({bytesOf({0x70})}),
        binaryPlist({bytesOf({0xB0})}),
        binaryPlist({bytesOf({0xE0})}),
        binaryPlist({bytesOf({0x5F, 0x10, 0x03, 'a', 'b', 'c'})}),
        binaryPlist({bytesOf({0x5F, 0x20, 0x03, 'a', 'b', 'c'})}),
        // Keys: an integer, a repeated key, keys out of order.
        binaryPlist({pairObject(), bytesOf({0x10, 0x01}), bytesOf({0x09})}),
        binaryPlist({bytesOf({0xD2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}), ascii,
                     bytesOf({0x08}), bytesOf({0x09})}),
        binaryPlist({bytesOf({0xD2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 3}),
                     bytesOf({0x51, 'z'}), ascii, bytesOf({0x09})}),
    };
    // An object behind the offset table: a valid structure, but libplist reads
    // objects only before it.
    QByteArray behind = binaryPlist({bytesOf({0xA1, 0, 0, 0, 1}), bytesOf({0x09})});
    behind.insert(behind.size() - 32, '\x09');
    behind[8 + 5 + 1 + 4 + 3] = static_cast<char>(behind.size() - 33);  // object 1's offset

    std::mt19937 random(20261215);
    int compared = 0;
    int differing = 0;
    const auto compare = [&](const QByteArray& bytes) {
        ++compared;
        const std::string ours = dump(PropertyListSerialization::decode(bytes));
        const std::string libplist =
            dump(PropertyListSerialization::decodeBinaryWithLibplist(bytes));
        if (ours != libplist && ++differing <= 5) {
            ADD_FAILURE() << bytes.toHex().toStdString() << "\n ours:     " << ours
                          << "\n libplist: " << libplist;
        }
    };
    compare(behind);
    for (const QByteArray& seed : seeds) {
        compare(seed);
        for (int round = 0; round < 800; ++round) {
            QByteArray damaged = seed;
            const int changes = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < changes; ++i) {
                // Half of the changes in the object bytes, near the start.
                const qsizetype span =
                    round % 2 ? damaged.size() : std::min<qsizetype>(damaged.size(), 48);
                damaged[static_cast<qsizetype>(random() % span)] =
                    static_cast<char>(random() & 0xff);
            }
            compare(damaged);
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
}
