/*
 * Exercises SpreadsheetRenderer end to end. render takes a SpreadsheetContainer and either a file
 * URL or an open QIODevice, and returns nullopt on success or a SpreadsheetRenderError otherwise.
 * Results are read back with PackageReader, and with minizip's unzip calls where entry timestamps
 * are needed. The cases cover part order and content, save-time stamps, content-type overrides, an
 * empty workbook, the sheet-name rules, and failures that must leave an existing destination
 * untouched with no extra files beside it.
 */
#include "spreadsheet/SpreadsheetRenderer.h"

#include "spreadsheet/PackageReader.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <unzip.h>

using namespace Qt::StringLiterals;

namespace {

// Each sheet has one custom column width and a single header-styled text cell.
std::shared_ptr<SpreadsheetSheet> sheetNamed(const QString& name, const QString& text = u"x"_s) {
    auto sheet = std::make_shared<SpreadsheetSheet>(name, std::map<int, float>{{0, 12.0f}});
    sheet->rows = {{{SpreadsheetCellValue::text(text), SpreadsheetCellStyle::header}}};
    return sheet;
}

// The name doubles as the cell text, so the shared strings come out equal to the sheet names, in
// order.
SpreadsheetContainer workbookOf(const QStringList& names) {
    SpreadsheetContainer container;
    for (const QString& name : names) {
        container.sheets.push_back(sheetNamed(name, name));
    }
    return container;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // An unreadable path gives an empty array, so a comparison fails instead of the test stopping;
    // this also reads ":/" resource paths.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A device that accepts a number of bytes and then fails every write.
class FailingDevice : public QBuffer {
public:
    // Opened here so that render can write to it at once; the budget counts bytes from the start
    // of the buffer.
    explicit FailingDevice(qint64 budget) : m_budget(budget) { open(QIODevice::ReadWrite); }

protected:
    qint64 writeData(const char* data, qint64 length) override {
        // A write that would end past the budget fails whole: with budget 100, writing 20 bytes at
        // position 90 would reach 110 and returns -1, and budget 0 refuses any nonempty write.
        if (pos() + length > m_budget) {
            return -1;
        }
        return QBuffer::writeData(data, length);
    }

private:
    qint64 m_budget;
};

class SpreadsheetRendererTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // QTemporaryDir removes the folder and its files when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(SpreadsheetRendererTest, WritesThePartsInPackageOrder) {
    const SpreadsheetContainer container =
        workbookOf({u"Care"_s, u"Calls"_s, u"Expenses"_s, u"Memos"_s});
    ASSERT_EQ(SpreadsheetRenderer().render(container, url(u"book.xlsx"_s)), std::nullopt);
    const PackageReader package(path(u"book.xlsx"_s));
    ASSERT_TRUE(package.isOpen());
    // Fixed parts come first, each worksheet is directly followed by its relationships part, and
    // the shared strings come last, after every sheet has added to them.
    EXPECT_EQ(package.entryNames(),
              (QStringList{u"_rels/.rels"_s, u"docProps/app.xml"_s, u"docProps/core.xml"_s,
                           u"xl/theme/theme1.xml"_s, u"xl/styles.xml"_s, u"[Content_Types].xml"_s,
                           u"xl/_rels/workbook.xml.rels"_s, u"xl/workbook.xml"_s,
                           u"xl/worksheets/sheet1.xml"_s, u"xl/worksheets/_rels/sheet1.xml.rels"_s,
                           u"xl/worksheets/sheet2.xml"_s, u"xl/worksheets/_rels/sheet2.xml.rels"_s,
                           u"xl/worksheets/sheet3.xml"_s, u"xl/worksheets/_rels/sheet3.xml.rels"_s,
                           u"xl/worksheets/sheet4.xml"_s, u"xl/worksheets/_rels/sheet4.xml.rels"_s,
                           u"xl/sharedStrings.xml"_s}));
    EXPECT_EQ(package.part(u"docProps/core.xml"_s), fileBytes(u":/spreadsheet/core.xml"_s));
    const QByteArray workbook = package.part(u"xl/workbook.xml"_s);
    EXPECT_TRUE(workbook.contains("<workbookPr date1904=\"1\"/>"));
    // Sheet n gets sheetId n and relationship rId(n+3); the relationships part maps that id to
    // worksheets/sheet<n>.xml.
    EXPECT_TRUE(workbook.contains(
        "<sheets><sheet name=\"Care\" sheetId=\"1\" r:id=\"rId4\"/><sheet name=\"Calls\" "
        "sheetId=\"2\" r:id=\"rId5\"/><sheet name=\"Expenses\" sheetId=\"3\" r:id=\"rId6\"/>"
        "<sheet name=\"Memos\" sheetId=\"4\" r:id=\"rId7\"/></sheets>"));
    EXPECT_TRUE(package.part(u"xl/_rels/workbook.xml.rels"_s)
                    .contains("<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/"
                              "officeDocument/2006/relationships/worksheet\" "
                              "Target=\"worksheets/sheet4.xml\"/></Relationships>"));
    EXPECT_EQ(package.sharedStrings(),
              (QStringList{u"Care"_s, u"Calls"_s, u"Expenses"_s, u"Memos"_s}));
}

// Every entry carries the moment of the save on the user's wall clock, a
// date a zip reader takes (never month 0).
TEST_F(SpreadsheetRendererTest, StampsEveryEntryWithTheSaveTime) {
    const struct {
        const char* name;
        double now;                                       // seconds since 2001 (UTC)
        unsigned year, month, day, hour, minute, second;  // in Berlin, month 1 to 12
    } cases[] = {
        {"winter", 818852400.0, 2026, 12, 13, 12, 0, 0},
        {"summer", 804592807.0, 2026, 7, 1, 12, 0, 6},  // two-second steps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the current moment is fixed; the zone is the environment's default, so the expected
        // fields are wall-clock values there.
        foundation::ScopedEnvironment environment({.now = foundation::Date(c.now)});
        const QString file = path(QString::fromLatin1(c.name) + u".xlsx"_s);
        ASSERT_FALSE(SpreadsheetRenderer().render(workbookOf({u"A"_s}), QUrl::fromLocalFile(file)));
        // Opened with minizip directly because the stored DOS date and time fields are what a zip
        // reader sees.
        unzFile zip = unzOpen64(QFile::encodeName(file).constData());
        ASSERT_NE(zip, nullptr);
        int entries = 0;
        // Walks every entry; any status other than UNZ_OK, including the end of the list, stops
        // the loop.
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
            unz_file_info64 info{};
            char name[256] = {};
            ASSERT_EQ(
                unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0),
                UNZ_OK);
            SCOPED_TRACE(name);
            ++entries;
            const tm_unz& date = info.tmu_date;
            EXPECT_EQ(date.tm_year, c.year);
            // tm_mon is zero-based in minizip, hence the +1 when comparing against the 1-to-12
            // month.
            EXPECT_EQ(date.tm_mon + 1, c.month);
            EXPECT_EQ(date.tm_mday, c.day);
            EXPECT_EQ(date.tm_hour, c.hour);
            EXPECT_EQ(date.tm_min, c.minute);
            EXPECT_EQ(date.tm_sec, c.second);
        }
        unzClose(zip);
        // More than five entries shows that the loop read the package rather than stopping at
        // once.
        EXPECT_GT(entries, 5);
    }
}

TEST_F(SpreadsheetRendererTest, NamesOnlyPartsThePackageHolds) {
    ASSERT_EQ(SpreadsheetRenderer().render(workbookOf({u"A"_s, u"B"_s}), url(u"book.xlsx"_s)),
              std::nullopt);
    const PackageReader package(path(u"book.xlsx"_s));
    QXmlStreamReader types(package.part(u"[Content_Types].xml"_s));
    QStringList overrides;
    while (!types.atEnd()) {
        if (types.readNext() == QXmlStreamReader::StartElement && types.name() == u"Override") {
            overrides.append(types.attributes().value(QLatin1String("PartName")).toString());
        }
    }
    EXPECT_FALSE(types.hasError());
    EXPECT_EQ(overrides.size(), 8);  // six fixed parts and two sheets
    for (const QString& part : overrides) {
        // PartName begins with "/", which zip entry names lack, so mid(1) strips it before the
        // lookup.
        EXPECT_TRUE(package.entryNames().contains(part.mid(1))) << part.toStdString();
    }
}

TEST_F(SpreadsheetRendererTest, WritesAnEmptyWorkbook) {
    ASSERT_EQ(SpreadsheetRenderer().render(SpreadsheetContainer(), url(u"empty.xlsx"_s)),
              std::nullopt);
    const PackageReader package(path(u"empty.xlsx"_s));
    // No sheets means no worksheet parts, yet the workbook and shared-strings parts are still
    // written, each with empty content.
    EXPECT_EQ(package.entryNames().filter(u"worksheets"_s), QStringList());
    EXPECT_TRUE(package.part(u"xl/workbook.xml"_s).contains("<sheets></sheets>"));
    EXPECT_EQ(package.part(u"xl/sharedStrings.xml"_s),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst uniqueCount=\"0\" "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"></sst>");
}

TEST(SpreadsheetRendererNames, KeepsSheetNamesWithinTheFormatsLimits) {
    const QString long40 = QString(40, u'n');
    struct Case {
        QStringList names;
        QStringList expected;
    };
    const Case cases[] = {
        {{u"Care / Genre"_s, u"a[b]c:d*e?f\\g"_s}, {u"Care _ Genre"_s, u"a_b_c_d_e_f_g"_s}},
        {{long40}, {QString(31, u'n')}},
        {{u""_s, u"'quoted'"_s, u"\x01\x02"_s}, {u"Sheet1"_s, u"quoted"_s, u"Sheet3"_s}},
        {{u"Memos"_s, u"MEMOS"_s, u"memos"_s}, {u"Memos"_s, u"MEMOS (2)"_s, u"memos (3)"_s}},
        {{long40, long40}, {QString(31, u'n'), QString(27, u'n') + u" (2)"_s}},
        {{u"Tom & \"Jerry\" <x>"_s}, {u"Tom & \"Jerry\" <x>"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpreadsheetRenderer::workbookSheetNames(workbookOf(c.names)), c.expected);
    }
    // Escaped in the workbook part, which stays well-formed.
    const QByteArray workbook =
        SpreadsheetRenderer::workbookXML(workbookOf({u"Tom & \"Jerry\" <x>"_s}));
    EXPECT_TRUE(workbook.contains("name=\"Tom &amp; &quot;Jerry&quot; &lt;x&gt;\""));
    // Reading to the end makes any malformed markup show up in hasError.
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd()) {
        xml.readNext();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

TEST_F(SpreadsheetRendererTest, RefusesADestinationWithoutPath) {
    LogCapture capture;
    // An empty URL and a web URL both lack a local file path, and both are refused with
    // invalidDestination.
    EXPECT_EQ(SpreadsheetRenderer().render(workbookOf({u"A"_s}), QUrl()),
              SpreadsheetRenderError::invalidDestination);
    EXPECT_EQ(SpreadsheetRenderer().render(workbookOf({u"A"_s}), QUrl(u"https://example.com/a"_s)),
              SpreadsheetRenderError::invalidDestination);
    EXPECT_TRUE(capture.contains("render(_:to:) [#"));
    EXPECT_TRUE(capture.contains("] Invalid destinationURL\n"));
}

TEST_F(SpreadsheetRendererTest, ReportsFailuresAndLeavesTheDestinationAsItWas) {
    const QByteArray previous = "previous workbook";
    {
        QFile file(path(u"book.xlsx"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(previous);
    }
    // A template part is missing.
    QTemporaryDir templates;
    // Only three templates are copied, so rendering finds no theme part.
    for (const char* name : {"[dot]rels[no_extenstion].xml", "app.xml", "core.xml"}) {
        ASSERT_TRUE(QFile::copy(u":/spreadsheet/"_s + QString::fromUtf8(name),
                                templates.filePath(QString::fromUtf8(name))));
    }
    SpreadsheetRenderer renderer;
    // Points the renderer's template lookup at that folder.
    renderer.resourceDirectory = templates.path();
    {
        LogCapture capture;
        EXPECT_EQ(renderer.render(workbookOf({u"A"_s}), url(u"book.xlsx"_s)),
                  SpreadsheetRenderError::writeFailed);
        EXPECT_TRUE(capture.contains("] No resource: theme1\n"));
    }
    // The old bytes remain and no other file is left in the folder, so nothing was written in
    // place of or beside the destination.
    EXPECT_EQ(fileBytes(path(u"book.xlsx"_s)), previous);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{u"book.xlsx"_s});

    // The destination's folder does not exist.
    {
        LogCapture capture;
        // A destination in a folder that does not exist fails with writeFailed rather than
        // invalidDestination.
        EXPECT_EQ(SpreadsheetRenderer().render(workbookOf({u"A"_s}), url(u"missing/book.xlsx"_s)),
                  SpreadsheetRenderError::writeFailed);
        EXPECT_TRUE(capture.contains("Unable to create file at URL: "));
    }
    // The renderer does not create the folder.
    EXPECT_FALSE(QFile::exists(path(u"missing"_s)));
}

TEST(SpreadsheetRendererDevice, ReportsAFailedWrite) {
    SpreadsheetContainer container = workbookOf({u"A"_s});
    // Budgets 0, 100 and 3000 make writing fail at different points of the output; each must give
    // writeFailed and a logged "Unable to" line.
    for (const qint64 budget : {0, 100, 3000}) {
        LogCapture capture;
        FailingDevice device(budget);
        EXPECT_EQ(SpreadsheetRenderer().render(container, device),
                  SpreadsheetRenderError::writeFailed)
            << budget;
        EXPECT_TRUE(capture.contains("Unable to")) << budget;
    }
    // 1 << 20 is 1,048,576 bytes, enough room for this one-sheet workbook, so the same container
    // then renders without error.
    FailingDevice roomy(1 << 20);
    EXPECT_EQ(SpreadsheetRenderer().render(container, roomy), std::nullopt);
}

TEST_F(SpreadsheetRendererTest, ReplacesAnEarlierWorkbook) {
    {
        QFile file(path(u"book.xlsx"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // An existing file at the destination is replaced, not refused.
    ASSERT_EQ(SpreadsheetRenderer().render(workbookOf({u"New"_s}), url(u"book.xlsx"_s)),
              std::nullopt);
    EXPECT_EQ(PackageReader(path(u"book.xlsx"_s)).sheetNames(), QStringList{u"New"_s});
    // Only the workbook remains, so nothing is left over beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{u"book.xlsx"_s});
}

}  // namespace
