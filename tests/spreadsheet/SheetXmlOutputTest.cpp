/*
 * Checks the pieces that turn one sheet into worksheet XML: escaping and cleaning of cell text,
 * column letters, which URL texts become links, and SheetXmlOutput itself. A SheetXmlOutput is
 * built from a sheet and the shared-string table so far. It fills contentString, adds each text to
 * its own copy of that table, and collects hyperlinks with their relationship numbers. Passing one
 * output's sharedStrings into the next is how several sheets share one table. The helpers below
 * build cells and single-sheet fixtures named "Sheet".
 */
#include "spreadsheet/SheetXmlOutput.h"
#include "spreadsheet/SpreadsheetColumnName.h"
#include "spreadsheet/XmlText.h"

#include "platform/foundation/DateTestSupport.h"
#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using foundation::Date;
using foundation::Decimal;
using foundation::ScopedEnvironment;
using foundation::testing::utc;

// Text cells default to the generalString style; tests pass header where the style number matters.
SpreadsheetCell textCell(const QString& text,
                         SpreadsheetCellStyle style = SpreadsheetCellStyle::generalString) {
    return {SpreadsheetCellValue::text(text), style};
}

SpreadsheetCell urlCell(const QString& text) {
    return {SpreadsheetCellValue::urlText(text), SpreadsheetCellStyle::url};
}

// Width keys are zero-based column indices, so key 0 is written as col min="1"; columns absent
// from the map get no width.
SpreadsheetSheet sheetOf(std::vector<SpreadsheetSheet::Row> rows,
                         std::map<int, float> widths = {}) {
    SpreadsheetSheet sheet(QStringLiteral("Sheet"), std::move(widths));
    sheet.rows = std::move(rows);
    return sheet;
}

std::vector<QByteArray> entriesOf(const SpreadsheetSharedStrings& strings) {
    return strings.entries();
}

TEST(XmlText, EscapesTheFiveMarkupCharactersOnce) {
    EXPECT_EQ(xmlEscaped(u"&<>\"'"_s), u"&amp;&lt;&gt;&quot;&apos;"_s);
    // Input that already holds an entity is still treated as plain text, so "&amp;" becomes
    // "&amp;amp;", while non-ASCII such as é passes through unchanged.
    EXPECT_EQ(xmlEscaped(u"&amp; é"_s), u"&amp;amp; é"_s);
}

// Tab, line feed and carriage return survive, while other control characters, U+FFFE, U+FFFF and
// unpaired surrogates are dropped. The limit counts UTF-16 units: the emoji takes two, so with
// limit 3 only one unit is left after "ab" and the whole character goes.
TEST(XmlText, RemovesWhatXmlForbidsAndCutsToTheCellLimit) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    struct Case {
        QString text;
        qsizetype limit;
        QString expected;
    };
    const Case cases[] = {
        {u"a\tb\nc\rd"_s, 100, u"a\tb\nc\rd"_s},
        {u"a\x01"
         "b\x0B"
         "c\x1F"
         "d"_s +
             QChar(0xFFFE) + QChar(0xFFFF),
         100, u"abcd"_s},
        {u"x"_s + QChar(0xD800) + u"y"_s + QChar(0xDC00), 100, u"xy"_s},
        {u"ab"_s + emoji, 3, u"ab"_s},  // never half a character
        {u"ab"_s + emoji, 4, u"ab"_s + emoji},
        {QString(40000, u'z'), maximumCellTextLength, QString(32767, u'z')},
    };
    for (const Case& c : cases) {
        // Streams the input length so that a failing case can be told apart.
        EXPECT_EQ(xmlSafeText(c.text, c.limit), c.expected) << c.text.size();
    }
}

// Columns are zero-based. With no zero digit, the 26 one-letter and 676 two-letter names use up
// indices 0 to 701, so 702 is the first three-letter name, AAA.
TEST(SpreadsheetColumnName, CountsInBijectiveBase26) {
    const std::pair<int, const char*> cases[] = {{0, "A"},   {25, "Z"},  {26, "AA"},  {27, "AB"},
                                                 {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [column, letters] : cases) {
        EXPECT_EQ(spreadsheetColumnName(column), QByteArray(letters)) << column;
    }
    LogCapture capture;
    // A negative index yields an empty name and exactly this one logged error line.
    EXPECT_EQ(spreadsheetColumnName(-1), QByteArray());
    EXPECT_EQ(capture.text(),
              "Error in Int.spreadsheetColumnName: Negative integers are not supported\n");
}

TEST(SpreadsheetCellValue, MakesLinksOnlyOfWebAndMailAddresses) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"https://example.com/a b?x=1&y=2"_s, u"https://example.com/ab?x=1&y=2"_s},
        {u"http://example.com"_s, u"http://example.com"_s},
        {u"mailto:anna@example.com"_s, u"mailto:anna@example.com"_s},
        {u"   "_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"javascript:alert(1)"_s, std::nullopt},
        {u"file:///etc/passwd"_s, std::nullopt},
        {u"ftp://example.com/file"_s, std::nullopt},
        {u"www.example.com"_s, std::nullopt},
        {u"https://"_s, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto url = SpreadsheetCellValue::url(text);
        ASSERT_EQ(url.has_value(), expected.has_value()) << text.toStdString();
        if (url) {
            // Compared in fully encoded form, so the expected texts are exactly what would be
            // written out.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), *expected);
        }
    }
}

// Header cells get style 1, the date style 3 and the amount style 4. Column 0 has a custom width
// of 20, while column 1, absent from the map, is written with customWidth 0. The two header texts
// become shared strings 0 and 1, which their cells store.
TEST(SheetXmlOutput, WritesTheWholeWorksheetOfASmallSheet) {
    // Under UTC the noon value is a whole day count plus exactly .5; the next test, under its
    // default zone, expects .5416666…, which is one hour (1/24 of a day) more.
    ScopedEnvironment environment({.timeZone = u"UTC"_s});
    const SpreadsheetSheet sheet = sheetOf(
        {{textCell(u"Title"_s, SpreadsheetCellStyle::header),
          textCell(u"Date"_s, SpreadsheetCellStyle::header)},
         {{SpreadsheetCellValue::number(*Decimal::parse("1.5")), SpreadsheetCellStyle::amount},
          {SpreadsheetCellValue::date(utc(2001, 1, 1, 12)), SpreadsheetCellStyle::date}}},
        {{0, 20.0f}});
    const SheetXmlOutput output(sheet, {});
    EXPECT_EQ(
        output.contentString.toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<worksheet "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><dimension ref=\"A1:B2\"/>"
        "<sheetViews><sheetView workbookViewId=\"0\" showGridLines=\"0\" defaultGridColor=\"1\">"
        "</sheetView></sheetViews>"
        "<sheetFormatPr defaultColWidth=\"12.0\" defaultRowHeight=\"19.9\" customHeight=\"1\" "
        "outlineLevelRow=\"0\" outlineLevelCol=\"0\"/>"
        "<cols><col min=\"1\" max=\"1\" width=\"20.000000\" style=\"0\" customWidth=\"1\"/>"
        "<col min=\"2\" max=\"2\" style=\"0\" customWidth=\"0\"/></cols>"
        "<sheetData><row r=\"1\" ht=\"27.65\" customHeight=\"1\">"
        "<c r=\"A1\" t=\"s\" s=\"1\"><v>0</v></c><c r=\"B1\" t=\"s\" s=\"1\"><v>1</v></c></row>"
        "<row r=\"2\" ht=\"27.65\" customHeight=\"1\"><c r=\"A2\" s=\"4\"><v>1.5</v></c>"
        "<c r=\"B2\" s=\"3\"><v>35430.5000000000000000</v></c></row></sheetData>"
        "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.75\" bottom=\"0.75\" "
        "header=\"0.277778\" footer=\"0.277778\"/>"
        "<pageSetup firstPageNumber=\"1\" fitToHeight=\"1\" fitToWidth=\"1\" scale=\"100\" "
        "useFirstPageNumber=\"0\" orientation=\"portrait\" pageOrder=\"downThenOver\"/>"
        "<headerFooter><oddFooter>&amp;C&amp;&quot;Helvetica Neue,Regular&quot;&amp;12&amp;"
        "K000000&amp;P</oddFooter></headerFooter></worksheet>");
    // Entries appear in the order each text is first met.
    EXPECT_EQ(entriesOf(output.sharedStrings), (std::vector<QByteArray>{"Title", "Date"}));
}

TEST(SheetXmlOutput, WritesEachValueKindWithItsStyle) {
    ScopedEnvironment environment;  // Europe/Berlin: an hour ahead in winter
    struct Case {
        SpreadsheetCell cell;
        const char* element;
    };
    const Case cases[] = {
        {{SpreadsheetCellValue::empty(), SpreadsheetCellStyle::date}, "<c r=\"C7\" s=\"3\"></c>"},
        {{SpreadsheetCellValue::number(Decimal(0)), SpreadsheetCellStyle::generalNumber},
         "<c r=\"C7\" s=\"2\"><v>0</v></c>"},
        {{SpreadsheetCellValue::number(Decimal(100) / Decimal(60)),
          SpreadsheetCellStyle::generalNumber},
         "<c r=\"C7\" s=\"2\"><v>1.6666666666666666666666666666666666667</v></c>"},
        {{SpreadsheetCellValue::number(*Decimal::parse("-12.50")), SpreadsheetCellStyle::amount},
         "<c r=\"C7\" s=\"4\"><v>-12.5</v></c>"},
        {{SpreadsheetCellValue::date(utc(2001, 1, 1, 12)), SpreadsheetCellStyle::date},
         "<c r=\"C7\" s=\"3\"><v>35430.5416666666642413</v></c>"},
        {textCell(u""_s), "<c r=\"C7\" t=\"s\" s=\"0\"><v>0</v></c>"},
    };
    for (const Case& c : cases) {
        // Uses a fresh output per case and clears its content, so contentString holds only the one
        // appended cell.
        SheetXmlOutput output(sheetOf({}), {});
        output.contentString.clear();
        // Column letters and row number are passed as text, ready to go into the r attribute.
        output.appendCell(c.cell, "C", "7");
        EXPECT_EQ(output.contentString.toStdString(), c.element);
        // The element is the template of its kind, filled in.
        QString filled = QString::fromLatin1(c.cell.value.xmlTemplate());
        filled.replace(u"[CELLXFS]"_s, QString::number(int(c.cell.style)))
            .replace(u"[COL]"_s, u"C"_s)
            .replace(u"[ROW]"_s, u"7"_s);
        const QByteArray element(c.element);
        // Takes the value from the expected element as the text between <v> and </v>, skipping the
        // three characters of "<v>"; the empty cell has no v, so [VAL] stays unfilled.
        const qsizetype value = element.indexOf("<v>");
        if (value >= 0) {
            filled.replace(u"[VAL]"_s, QString::fromLatin1(element.mid(
                                           value + 3, element.indexOf("</v>") - value - 3)));
        }
        EXPECT_EQ(filled.toStdString(), c.element);
    }
}

TEST(SheetXmlOutput, SharesEachEscapedTextOnceAcrossSheets) {
    // care stores "Pickup" as 0, the empty text as 1 and the escaped markup as 2.
    const SheetXmlOutput care(
        sheetOf({{textCell(u"Pickup"_s), textCell(u""_s), textCell(u"&<>\"'"_s)}}), {});
    // memo starts from care's table, so only "Note" is new and gets index 3, while its B1 "Pickup"
    // and C1 empty text reuse 0 and 1.
    const SheetXmlOutput memo(
        sheetOf({{textCell(u"Note"_s), textCell(u"Pickup"_s), textCell(u""_s)}}),
        care.sharedStrings);
    EXPECT_EQ(entriesOf(memo.sharedStrings),
              (std::vector<QByteArray>{"Pickup", "", "&amp;&lt;&gt;&quot;&apos;", "Note"}));
    EXPECT_NE(memo.contentString.indexOf("<c r=\"B1\" t=\"s\" s=\"0\"><v>0</v></c>"), -1);
    EXPECT_NE(memo.contentString.indexOf("<c r=\"C1\" t=\"s\" s=\"0\"><v>1</v></c>"), -1);
}

TEST(SheetXmlOutput, KeepsCellTextsWithinWhatTheFormatAllows) {
    // The _s literal keeps the embedded null, which is dropped along with the bell character; the
    // 40000-character text is cut to the limit.
    const SheetXmlOutput output(
        sheetOf({{textCell(u"Bell\x07 and null\x00 gone"_s), textCell(QString(40000, u'a'))}}), {});
    ASSERT_EQ(output.sharedStrings.count(), 2);
    EXPECT_EQ(output.sharedStrings.entries()[0], "Bell and null gone");
    EXPECT_EQ(output.sharedStrings.entries()[1].size(), maximumCellTextLength);
}

TEST(SheetXmlOutput, LinksWebAddressesAndKeepsOtherUrlTextsAsWritten) {
    const SpreadsheetSheet sheet =
        sheetOf({{urlCell(u"https://example.com/?a=1&b=2"_s), urlCell(u"javascript:alert(1)"_s),
                  urlCell(u"   "_s), urlCell(u"mailto:anna@example.com"_s)}});
    const SheetXmlOutput output(sheet, {});
    // Only the https and mailto cells become links; the javascript and blank texts stay plain.
    ASSERT_EQ(output.hyperlinks.size(), 2u);
    EXPECT_EQ(output.hyperlinks[0].ref, "A1");
    // Relationship numbers follow the order of the links, not of the columns: D1 is the fourth
    // cell yet gets 2.
    EXPECT_EQ(output.hyperlinks[0].rid, 1);
    EXPECT_EQ(output.hyperlinks[0].xmlSafeURLText, "https://example.com/?a=1&amp;b=2");
    EXPECT_EQ(output.hyperlinks[1].ref, "D1");
    EXPECT_EQ(output.hyperlinks[1].rid, 2);
    EXPECT_EQ(output.relsCounter, 2);
    // Every URL cell's text still enters the shared strings, escaped, whether or not it became a
    // link.
    EXPECT_EQ(entriesOf(output.sharedStrings),
              (std::vector<QByteArray>{"https://example.com/?a=1&amp;b=2", "javascript:alert(1)",
                                       "   ", "mailto:anna@example.com"}));
    EXPECT_NE(output.contentString.indexOf(
                  "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\" location=\"\" tooltip=\"\" "
                  "display=\"https://example.com/?a=1&amp;b=2\"/>"),
              -1);
    // relationshipsXml is static and builds the sheet's relationships part from the links alone,
    // each with an External target.
    EXPECT_EQ(SheetXmlOutput::relationshipsXml(output.hyperlinks).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
              "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
              "officeDocument/2006/relationships/hyperlink\" Target=\"https://example.com/?a=1&amp;"
              "b=2\" TargetMode=\"External\"/><Relationship Id=\"rId2\" Type=\"http://"
              "schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
              "Target=\"mailto:anna@example.com\" TargetMode=\"External\"/></Relationships>");

    // Every sheet numbers its own links from 1; without links the part is an envelope.
    const SheetXmlOutput next(sheetOf({{urlCell(u"https://example.org"_s)}}), output.sharedStrings);
    // Passing sharedStrings along does not carry relationship numbers over; they restart in each
    // output.
    EXPECT_EQ(next.hyperlinks.at(0).rid, 1);
    const SheetXmlOutput plain(sheetOf({{textCell(u"x"_s)}}), {});
    EXPECT_EQ(plain.contentString.indexOf("<hyperlinks>"), -1);
    EXPECT_EQ(SheetXmlOutput::relationshipsXml(plain.hyperlinks).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://"
              "schemas.openxmlformats.org/package/2006/relationships\"></Relationships>");
}

TEST(SheetXmlOutput, SizesColumnsAndDimensionFromTheHeaderRow) {
    std::map<int, float> widths;
    for (int column = 0; column < 52; ++column) {
        widths[column] = column == 51 ? 80.0f : 12.0f;
    }
    // One row of 52 default cells; the header row sets the dimension's last column, index 51,
    // which is AZ.
    const SpreadsheetSheet sheet = sheetOf({SpreadsheetSheet::Row(52)}, widths);
    const SheetXmlOutput output(sheet, {});
    EXPECT_NE(output.contentString.indexOf("<dimension ref=\"A1:AZ1\"/>"), -1);
    // Map key 51 is written with 1-based min and max of 52.
    EXPECT_NE(output.contentString.indexOf(
                  "<col min=\"52\" max=\"52\" width=\"80.000000\" style=\"0\" customWidth=\"1\"/>"),
              -1);

    LogCapture capture;
    // A sheet with no rows still writes empty cols and sheetData elements and logs "No rows".
    const SheetXmlOutput empty(sheetOf({}), {});
    EXPECT_NE(empty.contentString.indexOf("<cols></cols><sheetData></sheetData>"), -1);
    EXPECT_TRUE(capture.contains("No rows"));
}

}  // namespace
