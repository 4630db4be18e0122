/*
 * Checks both directions between a QueryDictionary and query text. queryString sorts the keys,
 * escapes only the values, and refuses keys that could not be read back. queryDictionary splits
 * the pairs, decodes only the values, and rejects a whole malformed text with one log line. A
 * LogCapture around each call lets good input require silence and bad input require the exact
 * line. The last test feeds queryString's output to queryDictionary to show that the two agree.
 */
#include "core/QueryString.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;

// Prefix of the single line logged for rejected text; each expectation appends the whole input and
// a newline.
const std::string kInvalid = "queryDictionary: Invalid key-value pair in string: ";

// Keys come out sorted ("a" before "b", "Z" before "pickerIndex"), and an empty value still writes
// its "=". Characters such as "-", ".", space and "+&=%:/" in values are percent-escaped. Ordering
// by scalar value differs from comparing UTF-16 code units, under which the emoji's surrogate pair
// would sort before U+FF21.
TEST(QueryString, BuildsSortedKeysAndEncodedValues) {
    const struct {
        QueryDictionary dictionary;
        QString expected;
    } cases[] = {
        {{{u"b"_s, u"x y"_s}, {u"a"_s, u"-1.5"_s}}, u"a=%2D1%2E5&b=x%20y"_s},
        {{{u"lat"_s, u"-33.868800"_s}}, u"lat=%2D33%2E868800"_s},
        {{{u"k"_s, u"+&=%:/"_s}}, u"k=%2B%26%3D%25%3A%2F"_s},
        {{{u"pickerVersion"_s, u"2"_s}, {u"pickerIndex"_s, u""_s}, {u"Z"_s, u"1"_s}},
         u"Z=1&pickerIndex=&pickerVersion=2"_s},
        // Letters, marks and digits of any script stay; an emoji is encoded.
        {{{u"name"_s, u"Z\u00FCrich \u6771\u4EAC e\u0301 \u0663"_s}},
         u"name=Z\u00FCrich%20\u6771\u4EAC%20e\u0301%20\u0663"_s},
        {{{u"e"_s, u"\U0001F600"_s}}, u"e=%F0%9F%98%80"_s},
        // Keys order by scalar value: U+1F600 after U+FF21.
        {{{u"\U0001F600"_s, u"1"_s}, {u"\uFF21"_s, u"2"_s}}, u"\uFF21=2&\U0001F600=1"_s},
        {{}, u""_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(queryString(c.dictionary), c.expected) << c.expected.toStdString();
    }
}

// Keys are written unescaped, so an empty key, or a key holding & or =, could not be split back
// into the same pair, and queryString returns nullopt. The last check shows that a value alone can
// also cause refusal.
TEST(QueryString, RefusesKeysThatCannotBeReadBack) {
    for (const QString& key : {u""_s, u"a&b"_s, u"a=b"_s}) {
        EXPECT_EQ(queryString({{key, u"1"_s}}), std::nullopt) << key.toStdString();
    }
    EXPECT_EQ(queryString({{u"a"_s, QString(QChar(0xDC00))}}), std::nullopt);
}

// In values, + becomes a space and %2B a plus, and escapes in either case may mix with raw text.
// Keys stay as written. Empty segments are skipped, text after a second = is dropped, and a
// repeated key keeps its last value.
TEST(QueryString, ReadsPairs) {
    const struct {
        QString text;
        QueryDictionary expected;
    } cases[] = {
        {u""_s, {}},
        {u"&&"_s, {}},
        {u"a=1&&b=2"_s, {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}},
        {u"a="_s, {{u"a"_s, u""_s}}},
        {u"a=1=2"_s, {{u"a"_s, u"1"_s}}},
        {u"a=x+y"_s, {{u"a"_s, u"x y"_s}}},
        {u"a=x%2By"_s, {{u"a"_s, u"x+y"_s}}},
        {u"a=1&a=2"_s, {{u"a"_s, u"2"_s}}},
        {u"a%20b=1"_s, {{u"a%20b"_s, u"1"_s}}},
        {u"k+=%e2%82%AC\u00FC"_s, {{u"k+"_s, u"\u20AC\u00FC"_s}}},
        {u"n=%00"_s, {{u"n"_s, QString(QChar(0))}}},
    };
    for (const auto& c : cases) {
        // A fresh capture per case lets each case require that nothing at all was logged.
        LogCapture capture;
        EXPECT_EQ(queryDictionary(c.text), c.expected) << c.text.toStdString();
        EXPECT_EQ(capture.text(), "") << c.text.toStdString();
    }
}

// Any one of these rejects the whole input, including valid pairs before it, with exactly one
// line: a pair without =, an empty key, an invalid or cut-off escape, or escapes whose bytes do
// not form text.
TEST(QueryString, RejectsTheWholeTextWithOneLine) {
    const QString texts[] = {
        u"a"_s,       u"=1"_s,      u"a=1&b"_s,     u"a=%zz"_s,     u"a=%4"_s,
        u"a=%"_s,     u"a=%C3"_s,   u"a=%C0%AF"_s,  u"a=%ED%A0%80"_s, u"a=%FF"_s,
    };
    for (const QString& text : texts) {
        LogCapture capture;
        EXPECT_EQ(queryDictionary(text), std::nullopt) << text.toStdString();
        EXPECT_EQ(capture.text(), kInvalid + text.toStdString() + "\n");
    }
}

// Round-tripping holds because queryDictionary leaves keys undecoded just as queryString leaves
// them unescaped, so a key like "a%b+c" comes back as written.
TEST(QueryString, RoundTrips) {
    const QueryDictionary dictionaries[] = {
        {{u"ceid"_s, u"0F1E2D3C-AAAA-BBBB-CCCC-000011112222"_s}, {u"csrid"_s, u"x"_s}},
        {{u"title"_s, u"Caf\u00E9 & Bar = 100% \"best\"\n\t+ \U0001F468\u200D\U0001F467"_s},
         {u"empty"_s, u""_s},
         {u"a%b+c"_s, u"%2B"_s}},
    };
    for (const QueryDictionary& dictionary : dictionaries) {
        const std::optional<QString> text = queryString(dictionary);
        ASSERT_TRUE(text);
        EXPECT_EQ(queryDictionary(*text), dictionary) << text->toStdString();
    }
}

}  // namespace
