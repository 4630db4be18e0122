/*
 * Checks ColorEncoded, a picker index and a version kept as a query-style text. It covers reading
 * stored texts with fallback and logged lines, writing them index-first so they round-trip, and
 * mapping indices onto the palette's named colours with a red fallback. Some tests remove a named
 * colour or change the current appearance in the shared NamedColors registry, so the fixture
 * resets that registry after every test and no test depends on run order.
 */
#include "core/ColorEncoded.h"
#include "core/NamedColors.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using namespace Qt::Literals::StringLiterals;

class ColorEncodedTest : public ::testing::Test {
protected:
    // Undoes the NamedColors::remove and setCurrentAppearance calls below. Without this, a later
    // test could find a palette colour missing or the dark appearance still set.
    void TearDown() override { NamedColors::reset(); }
};

// Every failing case reads back index 7 and version 183, the same as a default value. Only the
// captured log line tells one failure from another.
TEST_F(ColorEncodedTest, StoredTextsReadOrFallBackToTheDefault) {
    struct Case {
        std::optional<QString> stored;
        qint64 index;
        std::string line;
    };
    // Values are percent-decoded before they are parsed, so %2D1 gives -1 and %2B4 gives 4, while
    // %20 (a leading space) and %2B%2D (two signs) are rejected. The largest qint64 reads, and one
    // more overflows and fails. A good index with a missing or different version reports the
    // version. A pair without '=' fails earlier, while the dictionary is built, and logs two
    // lines.
    const Case cases[] = {
        {u"pickerIndex=3&pickerVersion=183"_s, 3, ""},
        {u"pickerVersion=183&pickerIndex=3"_s, 3, ""},
        {u"pickerIndex=20&pickerVersion=183"_s, 20, ""},
        {u"pickerIndex=%2D1&pickerVersion=183"_s, -1, ""},
        {u"pickerIndex=%2B4&pickerVersion=183"_s, 4, ""},
        {u"pickerIndex=9223372036854775807&pickerVersion=183"_s, 9223372036854775807, ""},
        {std::nullopt, 7, ""},
        {u""_s, 7, ""},
        {u"pickerIndex=3&pickerVersion=182"_s, 7, "Invalid colorEncoded version\n"},
        {u"pickerIndex=3"_s, 7, "Invalid colorEncoded version\n"},
        {u"&"_s, 7, "Invalid colorEncoded version\n"},
        {u"pickerIndex=x&pickerVersion=183"_s, 7, "Invalid colorEncoded index\n"},
        {u"pickerVersion=183"_s, 7, "Invalid colorEncoded index\n"},
        {u"pickerIndex=%203&pickerVersion=183"_s, 7, "Invalid colorEncoded index\n"},
        {u"pickerIndex=3.0&pickerVersion=183"_s, 7, "Invalid colorEncoded index\n"},
        {u"pickerIndex=9223372036854775808&pickerVersion=183"_s, 7, "Invalid colorEncoded index\n"},
        {u"pickerIndex=%2B%2D3&pickerVersion=183"_s, 7, "Invalid colorEncoded index\n"},
        {u"pickerIndex&pickerVersion=183"_s, 7,
         "queryDictionary: Invalid key-value pair in string: pickerIndex&pickerVersion=183\n"
         "Error in ColorEncoded initializer: No dictionary\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"<none>"_s).toStdString());
        // The capture is created anew for each case, so each expected text is compared with that
        // case's output only.
        LogCapture capture;
        const ColorEncoded color = ColorEncoded::fromRawValue(c.stored);
        EXPECT_EQ(color.index, c.index);
        EXPECT_EQ(color.version, u"183"_s);
        EXPECT_EQ(capture.text(), c.line);
    }
}

TEST_F(ColorEncodedTest, WritesIndexFirstAndRoundTrips) {
    // A default value writes index 7, which matches the read fallback. The index is written first
    // whatever order the text was read in.
    EXPECT_EQ(ColorEncoded().rawValue(), u"pickerIndex=7&pickerVersion=183"_s);
    EXPECT_EQ(ColorEncoded::fromRawValue(u"pickerVersion=183&pickerIndex=3"_s).rawValue(),
              u"pickerIndex=3&pickerVersion=183"_s);
    // The minus sign is written percent-encoded as %2D, the same form the reader accepts above.
    EXPECT_EQ((ColorEncoded{u"183"_s, -1}).rawValue(), u"pickerIndex=%2D1&pickerVersion=183"_s);
    for (const qint64 index : {qint64(0), qint64(14), qint64(-1), qint64(1) << 62}) {
        const ColorEncoded color{u"183"_s, index};
        // 1 << 62 is a large value well inside qint64. Equality needs both the version and the
        // index to survive the round trip.
        EXPECT_EQ(ColorEncoded::fromRawValue(color.rawValue()), color);
    }
}

TEST_F(ColorEncodedTest, PaletteColoursAreDistinctAndOthersPaintRed) {
    const QStringList& names = ColorEncoded::paletteColorNames();
    // Entry 7 is the colour a default value paints, as the dark-appearance check at the end
    // confirms.
    ASSERT_EQ(names.size(), 15);
    EXPECT_EQ(names[7], u"PersonProfile.BlueCuracao"_s);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QColor red = *NamedColors::color(NamedColors::redColorName(), appearance);
        QSet<QRgb> seen;
        // In each appearance, each index from 0 to 14 must give its named colour and never red.
        // All fifteen must differ by rgba, so the set ends with 15 entries.
        for (qint64 index = 0; index < 15; ++index) {
            const QColor color = ColorEncoded{u"183"_s, index}.color(appearance);
            EXPECT_EQ(color, NamedColors::color(names[index], appearance));
            EXPECT_NE(color, red);
            seen.insert(color.rgba());
        }
        EXPECT_EQ(seen.size(), 15);
        // Index 15 is one past the palette and -1 is below it. Both paint red rather than failing.
        EXPECT_EQ((ColorEncoded{u"183"_s, 15}).color(appearance), red);
        EXPECT_EQ((ColorEncoded{u"183"_s, -1}).color(appearance), red);
    }
    // After the name behind index 3 is removed, that index also falls back to red. The fallback
    // therefore covers a missing colour as well as an index out of range.
    NamedColors::remove(names[3]);
    EXPECT_EQ((ColorEncoded{u"183"_s, 3}).color(), NamedColors::color(NamedColors::redColorName()));

    // color() without an argument follows the current appearance set on NamedColors.
    NamedColors::setCurrentAppearance(Appearance::dark);
    EXPECT_EQ(ColorEncoded().color(), NamedColors::color(names[7], Appearance::dark));
}

}  // namespace
