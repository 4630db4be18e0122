// The written workbooks as other programs read them: LibreOffice (headless)
// converts each sheet to CSV, and Python's openpyxl loads them. Both programs
// are started by the tests; a missing program fails the test.

#include "spreadsheet/JournalFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Everything a sheet may hold at the edge of what the format allows: names
// that need cleaning, texts with markup and control characters, an overlong
// text, links that may and may not become hyperlinks, a sheet of its header
// only.
SpreadsheetContainer edgeWorkbook() {
    using Value = SpreadsheetCellValue;
    using Style = SpreadsheetCellStyle;
    SpreadsheetContainer container;
    auto first = std::make_shared<SpreadsheetSheet>(
        u"Notes / <&> [draft]: a name longer than allowed"_s, std::map<int, float>{{0, 30.0f}});
    first->rows = {
        {{Value::text(u"Text"_s), Style::header}, {Value::text(u"Link"_s), Style::header}},
        {{Value::text(u"Bell\x07, null\x00, <tag> & \"quotes\""_s), Style::generalString},
         {Value::urlText(u"https://example.com/?a=1&b=2"_s), Style::url}},
        {{Value::text(QString(40000, u'x')), Style::generalString},
         {Value::urlText(u"javascript:alert(1)"_s), Style::generalString}},
    };
    auto second = std::make_shared<SpreadsheetSheet>(
        u"notes / <&> [DRAFT]: a name longer than allowed"_s, std::map<int, float>{});
    second->rows = {{{Value::text(u"Only a header"_s), Style::header}}};
    container.sheets = {first, second};
    return container;
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class JournalInteropTest : public JournalFixture {
protected:
    // The journal's workbook and the edge workbook; their paths.
    QStringList writeWorkbooks() {
        const QString edge = output.filePath(u"edge.xlsx"_s);
        EXPECT_EQ(SpreadsheetRenderer().render(edgeWorkbook(), QUrl::fromLocalFile(edge)),
                  std::nullopt);
        return {writeWorkbook(), edge};
    }

    // Runs a program to its end; its standard output, or a failure.
    static ::testing::AssertionResult run(const QString& program, const QStringList& arguments,
                                          QByteArray* standardOutput = nullptr) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty()) {
            return ::testing::AssertionFailure() << program.toStdString() << " is not installed";
        }
        QProcess process;
        process.start(found, arguments);
        if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            return ::testing::AssertionFailure()
                   << program.toStdString() << " failed: " << process.exitCode() << "\n"
                   << process.readAllStandardError().toStdString();
        }
        if (standardOutput) {
            *standardOutput = process.readAllStandardOutput();
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(JournalInteropTest, LibreOfficeConvertsEveryWorkbookToCsv) {
    const QStringList workbooks = writeWorkbooks();
    QTemporaryDir profile;
    const QString csvFolder = output.filePath(u"csv"_s);
    // Every sheet into its own UTF-8 file "<workbook>-<sheet>.csv", cells as shown.
    QStringList arguments{
        u"-env:UserInstallation="_s + QUrl::fromLocalFile(profile.path()).toString(),
        u"--headless"_s,
        u"--norestore"_s,
        u"--convert-to"_s,
        u"csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"_s,
        u"--outdir"_s,
        csvFolder};
    arguments += workbooks;
    ASSERT_TRUE(run(u"soffice"_s, arguments));

    const QDir csv(csvFolder);
    EXPECT_EQ(csv.entryList({u"journal-*.csv"_s}, QDir::Files, QDir::Name),
              (QStringList{u"journal-Calls.csv"_s, u"journal-Expenses.csv"_s,
                           u"journal-Memos.csv"_s, u"journal-Parenting Time.csv"_s}));
    // Rows are compared as text: a cell with a line break spans two lines.
    const QString care = readText(csv.filePath(u"journal-Parenting Time.csv"_s));
    EXPECT_TRUE(care.startsWith(u"Caregiver,Title,Status,Hours,Nights,From,Weekday,To,"_s));
    // Dates in the 1904 system, local wall-clock times, summer time included.
    EXPECT_TRUE(care.contains(
        u"\nMary Bell,\"Weekend & \"\"sleepover\"\"\",Actual,49,2,3/6/26 5:30 PM,Friday,"
        "3/8/26 6:30 PM,Sunday,49,2,3/6/26 5:00 PM,Friday,3/8/26 6:00 PM,Sunday,49,49,49,49,"
        "30' later,\"School, Main Street 1, Springfield\""_s))
        << care.toStdString();
    EXPECT_TRUE(care.contains(u"\nDavid Bell,Visit,Canceled,0,0,,,,,4,0,3/13/26 3:00 PM"_s));
    EXPECT_TRUE(care.contains(
        u"\nDavid Bell,Easter,Planned,72,3,4/3/26 10:00 AM,Friday,4/6/26 10:00 AM,Monday"_s));
    const QString expenses = readText(csv.filePath(u"journal-Expenses.csv"_s));
    EXPECT_TRUE(expenses.contains(
        u"\nMary Bell,School books,Actual,3/11/26 9:00 AM,Wednesday,3/10/26 9:00 AM,Tuesday,"
        "10.00,12.50,0.00,0.00,5.00,5.00,0.00,0.00,6.25,6.25"_s))
        << expenses.toStdString();

    const QStringList edgeFiles = csv.entryList({u"edge-*.csv"_s}, QDir::Files, QDir::Name);
    ASSERT_EQ(edgeFiles.size(), 2) << edgeFiles.join(u", "_s).toStdString();
    const QString edge = readText(
        csv.filePath(edgeFiles.first().contains(u"(2)"_s) ? edgeFiles.last() : edgeFiles.first()));
    EXPECT_TRUE(
        edge.contains(u"\"Bell, null, <tag> & \"\"quotes\"\"\",https://example.com/?a=1&b=2"_s))
        << edge.left(200).toStdString();
    EXPECT_TRUE(edge.contains(QString(32767, u'x') + u",javascript:alert(1)"_s));
}

TEST_F(JournalInteropTest, OpenpyxlReadsEveryWorkbook) {
    const QStringList workbooks = writeWorkbooks();
    // The system's Python, which the openpyxl package installs into.
    const char* script = R"(
import sys, openpyxl
for path in sys.argv[1:]:
    book = openpyxl.load_workbook(path)
    print(book.epoch.date().isoformat(), "|".join(book.sheetnames))
    for sheet in book.worksheets:
        for row in sheet.iter_rows(min_row=1, max_row=min(sheet.max_row, 3), values_only=True):
            print(repr([len(value) if isinstance(value, str) and len(value) > 100 else value for value in row[:6]]))
    link = book.worksheets[0]["Z2"].hyperlink
    print(link.target if link else None)
)";
    QByteArray printed;
    ASSERT_TRUE(run(u"/usr/bin/python3"_s,
                    QStringList{u"-c"_s, QString::fromUtf8(script)} + workbooks, &printed));
    const QStringList lines = QString::fromUtf8(printed).split(u'\n');
    EXPECT_EQ(lines.value(0), u"1904-01-01 Parenting Time|Calls|Expenses|Memos"_s);
    EXPECT_TRUE(lines.contains(
        u"['Mary Bell', 'Weekend & \"sleepover\"', 'Actual', 49, 2, datetime.datetime(2026, 3, 6, 17, 30)]"_s))
        << printed.toStdString();
    EXPECT_TRUE(lines.contains(
        u"['Mary Bell', 'School books', 'Actual', datetime.datetime(2026, 3, 11, 9, 0), 'Wednesday', datetime.datetime(2026, 3, 10, 9, 0)]"_s))
        << printed.toStdString();
    EXPECT_TRUE(lines.contains(u"https://example.com/plan?week=10&day=fri"_s))
        << printed.toStdString();
    EXPECT_TRUE(lines.contains(
        u"1904-01-01 Notes _ <&> _draft__ a name lon|notes _ <&> _DRAFT__ a name (2)"_s))
        << printed.toStdString();
    EXPECT_TRUE(
        lines.contains(u"['Bell, null, <tag> & \"quotes\"', 'https://example.com/?a=1&b=2']"_s));
    EXPECT_TRUE(lines.contains(u"[32767, 'javascript:alert(1)']"_s));
}

}  // namespace
