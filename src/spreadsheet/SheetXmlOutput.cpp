/*
 * Builds the worksheet XML of one sheet and its relationships part in memory, writing no files.
 * The constructor writes the fixed head and the column widths, then each row, handing every cell
 * to appendCell. appendCell routes texts through sharedStringIndex or urlTextIndex, which grow the
 * shared-string table carried over from the previous sheet and collect hyperlinks. Those
 * hyperlinks are written after the rows. relationshipsXml is then given the collected hyperlinks,
 * so its Id numbers line up with the r:id attributes already written into the sheet.
 */
#include "spreadsheet/SheetXmlOutput.h"

#include "spreadsheet/SpreadsheetColumnName.h"
#include "spreadsheet/XmlText.h"

#include "platform/foundation/Environment.h"

#include <charconv>
#include <cstdio>

using foundation::Date;

namespace {

constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The days from 1904-01-01 to 2001-01-01, the epoch of the 1904 date system.
constexpr double daysFrom1904To2001 = 35430.0;

// Writes the decimal digits of the value. The 24-byte buffer holds any long long, which needs at
// most 19 digits plus a sign.
void appendInt(QByteArray& out, long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

// The 1904-system serial of the date as a wall-clock time in the zone.
QByteArray dateSerialText(Date date, const foundation::TimeZone& zone) {
    // Takes the days since the 2001 reference, moves them to the 1904 epoch, and adds the zone's
    // offset at that instant so the cell shows local wall-clock time. For example, 1.5 days after
    // the reference in a zone at +3600 s gives 1.5 + 35430 + 0.041666… = 35431.541666….
    const double serial = date.timeIntervalSinceReferenceDate() / 86400.0 + daysFrom1904To2001 +
                          static_cast<double>(zone.secondsFromGMT(date)) / 86400.0;
    char buffer[64];
    // The %.16f format prints sixteen fraction digits, more than a double carries, so formatting
    // loses nothing.
    const int length = std::snprintf(buffer, sizeof buffer, "%.16f", serial);
    return QByteArray(buffer, length);
}

}  // namespace

// Duplicates are detected by the escaped bytes, so two raw texts that escape alike share one
// entry.
int SpreadsheetSharedStrings::insert(const QByteArray& escapedText) {
    const auto found = m_positions.constFind(escapedText);
    if (found != m_positions.constEnd()) {
        return found.value();
    }
    // The position is the count before appending, so positions run 0, 1, 2… in order of first use,
    // and m_positions stays in step with m_entries.
    const int position = count();
    m_entries.push_back(escapedText);
    m_positions.insert(escapedText, position);
    return position;
}

int SheetXmlOutput::sharedStringIndex(const QString& text) {
    // The raw text is made XML-safe, then escaped, then encoded as UTF-8, and the table stores
    // that result. For example, "a<b" is stored as "a&lt;b", and inserting it again returns the
    // same position.
    return sharedStrings.insert(xmlEscaped(xmlSafeText(text)).toUtf8());
}

int SheetXmlOutput::urlTextIndex(const QString& text, const QByteArray& ref) {
    const std::optional<QUrl> url = SpreadsheetCellValue::url(text);
    if (!url) {
        return sharedStringIndex(text);
    }
    // The stored text is the parsed URL's fully encoded form rather than the text as typed, so the
    // cell shows exactly the link's target.
    const QString absoluteText = url->toString(QUrl::FullyEncoded);
    // Pre-incrementing makes relationship numbers start at 1 and rise by one per link within this
    // sheet. The same number becomes the sheet's r:id and the Id in the relationships part.
    ++relsCounter;
    hyperlinks.push_back({ref, relsCounter, *url, xmlEscaped(absoluteText).toUtf8()});
    return sharedStringIndex(absoluteText);
}

void SheetXmlOutput::appendCell(const SpreadsheetCell& cell, const QByteArray& column,
                                const QByteArray& row) {
    // The template of the value's kind (xmlTemplate) with its placeholders
    // filled in, appended directly.
    const SpreadsheetCellValue& value = cell.value;
    QByteArray& out = contentString;
    out.append("<c r=\"");
    out.append(column);
    out.append(row);
    // Text kinds get t="s", which marks the <v> content as a shared-string position rather than a
    // literal value.
    switch (value.kind()) {
        case SpreadsheetCellValue::Kind::text:
        case SpreadsheetCellValue::Kind::urlText:
            out.append("\" t=\"s\" s=\"");
            break;
        case SpreadsheetCellValue::Kind::number:
        case SpreadsheetCellValue::Kind::date:
        case SpreadsheetCellValue::Kind::empty:
            out.append("\" s=\"");
            break;
    }
    // The style is written as its integer value, filling the template's cell-format placeholder.
    appendInt(out, static_cast<int>(cell.style));
    switch (value.kind()) {
        case SpreadsheetCellValue::Kind::text:
            out.append("\"><v>");
            appendInt(out, sharedStringIndex(value.string()));
            break;
        case SpreadsheetCellValue::Kind::urlText:
            out.append("\"><v>");
            // The reference is the letters and the row joined; "B" and "7" give "B7", where the
            // hyperlink is anchored.
            appendInt(out, urlTextIndex(value.string(), column + row));
            break;
        case SpreadsheetCellValue::Kind::number:
            out.append("\"><v>");
            out.append(value.decimal().toString());
            break;
        case SpreadsheetCellValue::Kind::date:
            out.append("\"><v>");
            out.append(dateSerialText(value.dateValue(), foundation::Environment::timeZone()));
            break;
        case SpreadsheetCellValue::Kind::empty:
            // An empty cell keeps only its style and closes without a <v>. Returning here skips
            // the closing tags appended for the other kinds.
            out.append("\"></c>");
            return;
    }
    out.append("</v></c>");
}

SheetXmlOutput::SheetXmlOutput(const SpreadsheetSheet& sheet,
                               SpreadsheetSharedStrings sharedStringsSoFar)
    : sharedStrings(std::move(sharedStringsSoFar)) {
    // Names for the declared columns are computed once and reused for every row.
    const int columnCount = sheet.colsCount();
    std::vector<QByteArray> columnNames;
    columnNames.reserve(static_cast<size_t>(std::max(columnCount, 0)));
    for (int column = 0; column < columnCount; ++column) {
        columnNames.push_back(spreadsheetColumnName(column));
    }

    QByteArray& out = contentString;
    // Reserves about 40 bytes per cell plus 4096 for the fixed parts; 100 rows of 5 columns
    // reserve 24096 bytes. The max(…, 1) keeps the estimate above zero for a sheet without
    // columns.
    out.reserve(static_cast<qsizetype>(sheet.rows.size()) * std::max(columnCount, 1) * 40 + 4096);
    out.append(declaration);
    out.append(
        "<worksheet "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    out.append("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>");
    out.append("<dimension ref=\"A1:");
    // The dimension spans from A1 to the last declared column and the last row; 3 columns and 10
    // rows give "A1:C10".
    out.append(spreadsheetColumnName(columnCount - 1));
    appendInt(out, static_cast<long long>(sheet.rows.size()));
    out.append("\"/>");
    out.append(
        "<sheetViews><sheetView workbookViewId=\"0\" showGridLines=\"0\" defaultGridColor=\"1\">"
        "</sheetView></sheetViews>");
    out.append(
        "<sheetFormatPr defaultColWidth=\"12.0\" defaultRowHeight=\"19.9\" customHeight=\"1\" "
        "outlineLevelRow=\"0\" outlineLevelCol=\"0\"/>");
    out.append("<cols>");
    // Writes one <col> per column, numbered from 1. A column listed in colWidthByIndex gets that
    // width as %f text, so 30.5 becomes "30.500000"; the others keep the default width.
    for (int column = 0; column < columnCount; ++column) {
        out.append("<col min=\"");
        appendInt(out, column + 1);
        out.append("\" max=\"");
        appendInt(out, column + 1);
        const auto width = sheet.colWidthByIndex.find(column);
        if (width != sheet.colWidthByIndex.end()) {
            char buffer[64];
            const int length =
                std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(width->second));
            out.append("\" width=\"");
            out.append(buffer, length);
            out.append("\" style=\"0\" customWidth=\"1\"/>");
        } else {
            out.append("\" style=\"0\" customWidth=\"0\"/>");
        }
    }
    out.append("</cols>");
    out.append("<sheetData>");
    long long rowNumber = 0;
    for (const SpreadsheetSheet::Row& row : sheet.rows) {
        ++rowNumber;
        // Rows are numbered from 1 in sheet order. The number's text is built once per row and
        // shared by every cell reference in it.
        QByteArray rowText;
        appendInt(rowText, rowNumber);
        out.append("<row r=\"");
        out.append(rowText);
        out.append("\" ht=\"27.65\" customHeight=\"1\">");
        for (size_t column = 0; column < row.size(); ++column) {
            // A row longer than the declared column count still gets column names, computed on the
            // spot.
            const QByteArray letters = column < columnNames.size()
                                           ? columnNames[column]
                                           : spreadsheetColumnName(static_cast<int>(column));
            appendCell(row[column], letters, rowText);
        }
        out.append("</row>");
    }
    out.append("</sheetData>");
    // Hyperlinks are known only after all cells are written, so their element follows sheetData
    // and lists them in cell order.
    if (!hyperlinks.empty()) {
        out.append("<hyperlinks>");
        for (const Hyperlink& link : hyperlinks) {
            out.append("<hyperlink ref=\"");
            out.append(link.ref);
            out.append("\" r:id=\"rId");
            appendInt(out, link.rid);
            out.append("\" location=\"\" tooltip=\"\" display=\"");
            out.append(link.xmlSafeURLText);
            out.append("\"/>");
        }
        out.append("</hyperlinks>");
    }
    out.append(
        "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.75\" bottom=\"0.75\" header=\"0.277778\" "
        "footer=\"0.277778\"/>");
    out.append(
        "<pageSetup firstPageNumber=\"1\" fitToHeight=\"1\" fitToWidth=\"1\" scale=\"100\" "
        "useFirstPageNumber=\"0\" orientation=\"portrait\" pageOrder=\"downThenOver\"/>");
    // The footer codes have their ampersands and quotes escaped for XML. They centre the page
    // number in a 12-point black font.
    out.append(
        "<headerFooter><oddFooter>&amp;C&amp;&quot;Helvetica Neue,Regular&quot;&amp;12&amp;"
        "K000000&amp;P</oddFooter></headerFooter>");
    out.append("</worksheet>");
}

// Each link becomes one external relationship, its Id built from the same rid the constructor
// wrote as r:id.
QByteArray SheetXmlOutput::relationshipsXml(const std::vector<Hyperlink>& hyperlinks) {
    QByteArray out(declaration);
    out.append(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (const Hyperlink& link : hyperlinks) {
        out.append("<Relationship Id=\"rId");
        appendInt(out, link.rid);
        out.append(
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "hyperlink\" Target=\"");
        out.append(link.xmlSafeURLText);
        out.append("\" TargetMode=\"External\"/>");
    }
    out.append("</Relationships>");
    return out;
}
