/*
 * Tests the keyed coding layer that turns C++ structs into property-list dictionaries and back.
 * Amount and Record write each field under its name through PlistKeyedEncoder and read it back
 * through PlistKeyedDecoder, ending in finish; Kind joins in through a PlistCoding specialization
 * that stores a text code. sample builds one Record that touches every field type. The tests
 * round-trip it through bytes, inspect its dictionary, damage that dictionary case by case, and
 * give it values that cannot be written.
 */
#include "platform/foundation/PropertyListCoding.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace foundation;

namespace {

enum class Kind { care, call };

}  // namespace

// An enumeration stored by its code.
template <>
struct foundation::PlistCoding<Kind> {
    // Any value other than care is written as "call", so a new enumerator would need its own code
    // here.
    static std::optional<PlistValue> encode(Kind kind) {
        return PlistValue(kind == Kind::care ? "care" : "call");
    }
    // Only the two known codes decode; other text, such as "visit" in the damage cases, yields
    // nullopt, which fails the whole Record.
    static std::optional<Kind> decode(const PlistValue& value) {
        const auto code = value.toText();
        if (code == QStringLiteral("care")) return Kind::care;
        if (code == QStringLiteral("call")) return Kind::call;
        return std::nullopt;
    }
};

namespace {

struct Amount {
    Decimal value;
    QString currency;

    bool operator==(const Amount&) const = default;

    std::optional<PlistValue> toPropertyList() const {
        PlistKeyedEncoder fields;
        fields.encode("value", value);
        fields.encode("currency", currency);
        return fields.value();
    }
    static std::optional<Amount> fromPropertyList(const PlistValue& plist) {
        PlistKeyedDecoder fields(plist);
        Amount amount;
        // Results go straight into the fields with no check here; the tests expect finish to turn
        // any failed field into an absent Amount.
        amount.value = fields.decode<Decimal>("value");
        amount.currency = fields.decode<QString>("currency");
        return fields.finish(amount);
    }
};

struct Record {
    QString title;
    Kind kind = Kind::care;
    std::int16_t step = 1;
    bool flag = false;
    double ratio = 0;
    QByteArray photo;
    Date start;
    QStringList tags;
    std::vector<Amount> amounts;
    std::optional<Date> end;
    std::optional<QString> note;

    bool operator==(const Record&) const = default;

    std::optional<PlistValue> toPropertyList() const {
        PlistKeyedEncoder fields;
        fields.encode("title", title);
        fields.encode("kind", kind);
        fields.encode("step", step);
        fields.encode("flag", flag);
        fields.encode("ratio", ratio);
        fields.encode("photo", photo);
        fields.encode("start", start);
        fields.encode("tags", tags);
        fields.encode("amounts", amounts);
        // An empty optional leaves no key at all, as StoresFieldsUnderTheirNamesInPlainForms
        // checks for note.
        fields.encodeIfPresent("end", end);
        fields.encodeIfPresent("note", note);
        return fields.value();
    }
    static std::optional<Record> fromPropertyList(const PlistValue& plist) {
        PlistKeyedDecoder fields(plist);
        Record record;
        record.title = fields.decode<QString>("title");
        record.kind = fields.decode<Kind>("kind");
        // The tests expect a whole real such as 4.0 to be accepted, and 1.5 or 40000, which is
        // outside int16, to be refused.
        record.step = fields.decode<std::int16_t>("step");
        record.flag = fields.decode<bool>("flag");
        record.ratio = fields.decode<double>("ratio");
        record.photo = fields.decode<QByteArray>("photo");
        record.start = fields.decode<Date>("start");
        record.tags = fields.decode<QStringList>("tags");
        record.amounts = fields.decode<std::vector<Amount>>("amounts");
        // A missing key gives nullopt without failing, but a present value of the wrong kind, such
        // as the text "tomorrow", fails the decode.
        record.end = fields.decodeIfPresent<Date>("end");
        record.note = fields.decodeIfPresent<QString>("note");
        return fields.finish(std::move(record));
    }
};

Record sample() {
    Record record;
    record.title = QStringLiteral("Weekend");
    record.kind = Kind::call;
    record.step = -3;
    record.flag = true;
    record.ratio = 0.25;
    record.photo = QByteArray("\x89PNG", 4);
    // The half second is deliberate: it is kept by the binary format and dropped by XML, which the
    // round-trip test relies on.
    record.start = Date(712345678.5);
    record.tags = {QStringLiteral("b"), QStringLiteral("a")};
    // The trailing zero is not kept: the dictionary holds "12.5" for the first value.
    record.amounts = {{*Decimal::parse("12.50"), QStringLiteral("EUR")},
                      {*Decimal::parse("-0.001"), QStringLiteral("USD")}};
    record.end = Date(712349999.0);
    return record;
}

// Dereferences both the encode result and the dictionary view, relying on sample always encoding
// to a dictionary.
PlistDictionary sampleFields() { return *sample().toPropertyList()->dictionary(); }

}  // namespace

TEST(PropertyListCoding, RecordsRoundTripThroughBytesInEveryFormat) {
    const Record record = sample();
    const auto binary = PropertyListEncoder::encode(record);
    ASSERT_TRUE(binary);
    // Binary is the format used when none is given, and it is recognised by this header.
    EXPECT_TRUE(binary->startsWith("bplist00"));
    EXPECT_EQ(PropertyListDecoder::decode<Record>(*binary), record);

    const auto xml = PropertyListEncoder::encode(record, PlistFormat::xml);
    ASSERT_TRUE(xml);
    // XML keeps whole seconds of dates only.
    Record expected = record;
    // 712345678.5 is read back from XML as 712345678.0.
    expected.start = Date(712345678.0);
    EXPECT_EQ(PropertyListDecoder::decode<Record>(*xml), expected);
}

TEST(PropertyListCoding, StoresFieldsUnderTheirNamesInPlainForms) {
    const PlistDictionary fields = sampleFields();
    EXPECT_EQ(fields.at("kind"), PlistValue("call"));
    EXPECT_EQ(fields.at("start"), PlistValue(Date(712345678.5)));
    EXPECT_EQ(fields.at("amounts").array()->at(0).value("value")->toText(), QStringLiteral("12.5"));
    EXPECT_FALSE(fields.contains("note"));  // absent optionals leave no entry
}

TEST(PropertyListCoding, WrongShapesFailTheDecode) {
    struct Case {
        const char* name;
        std::function<void(PlistDictionary&)> damage;
        bool decodes;
    };
    // Each case damages a fresh copy (see the loop), so cases never affect one another.
    const Case cases[] = {
        {"unchanged", [](PlistDictionary&) {}, true},
        {"optional missing", [](PlistDictionary& d) { d.erase("end"); }, true},
        {"unknown field", [](PlistDictionary& d) { d.emplace("extra", 1); }, true},
        {"integer as real", [](PlistDictionary& d) { d["step"] = 4.0; }, true},
        {"required missing", [](PlistDictionary& d) { d.erase("title"); }, false},
        {"text as number", [](PlistDictionary& d) { d["title"] = 5; }, false},
        {"optional of wrong kind", [](PlistDictionary& d) { d["end"] = "tomorrow"; }, false},
        {"unknown code", [](PlistDictionary& d) { d["kind"] = "visit"; }, false},
        {"out of range", [](PlistDictionary& d) { d["step"] = 40000; }, false},
        {"fractional integer", [](PlistDictionary& d) { d["step"] = 1.5; }, false},
        {"bad decimal", [](PlistDictionary& d) {
             (*d["amounts"].array())[1] = PlistDictionary{{"value", "1,5"}, {"currency", "X"}};
         }, false},
        {"list with a number", [](PlistDictionary& d) { d["tags"] = PlistArray{"a", 1}; }, false},
    };
    for (const Case& c : cases) {
        PlistDictionary fields = sampleFields();
        c.damage(fields);
        EXPECT_EQ(Record::fromPropertyList(fields).has_value(), c.decodes) << c.name;
    }
    // A top-level array is not a dictionary, so the decode fails before any field is read.
    EXPECT_FALSE(Record::fromPropertyList(PlistArray{}));
    EXPECT_FALSE(PropertyListDecoder::decode<Record>(QByteArray("not a plist")));
}

TEST(PropertyListCoding, FieldsThatCannotBeWrittenFailTheEncode) {
    Record record = sample();
    // A NaN decimal has no written form, so encoding the whole record fails.
    record.amounts.push_back({Decimal::nan(), QStringLiteral("EUR")});
    EXPECT_FALSE(PropertyListEncoder::encode(record));
    record = sample();
    // A text made of a single NUL character also makes encoding fail, even in an optional field.
    record.note = QString(QChar(u'\0'));
    EXPECT_FALSE(PropertyListEncoder::encode(record));
}
