#pragma once

// The SpreadsheetML text of one sheet of the workbook model: the worksheet
// part, the sheet's relationships part with its hyperlinks, and the growing
// shared-string table of the whole workbook. Writes no files.
//
// Texts are UTF-8. Every text a cell shows goes into the shared-string table
// once, made safe for XML (see xmlSafeText) and escaped; cells refer to it by
// position. Dates are 1904-system serials in the current time zone, which the
// workbook part declares.

#include "spreadsheet/SpreadsheetContainer.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <vector>

// The workbook's shared strings: each distinct escaped text once, in order of
// first use.
class SpreadsheetSharedStrings {
public:
    // Escaped UTF-8 texts; a cell refers to one by its 0-based position.
    const std::vector<QByteArray>& entries() const { return m_entries; }
    int count() const { return static_cast<int>(m_entries.size()); }

    // The position of the escaped text, appended when it is new.
    int insert(const QByteArray& escapedText);

private:
    std::vector<QByteArray> m_entries;
    QHash<QByteArray, int> m_positions;
};

class SheetXmlOutput {
public:
    struct Hyperlink {
        // The cell reference, "B7".
        QByteArray ref;
        // The relationship number within the sheet, from 1.
        int rid = 0;
        QUrl url;
        // The URL's absolute text, XML-escaped.
        QByteArray xmlSafeURLText;
    };

    // Writes the sheet; `sharedStrings` is the table left by the previous
    // sheet (empty for the first) and comes back extended.
    SheetXmlOutput(const SpreadsheetSheet& sheet, SpreadsheetSharedStrings sharedStrings);

    // The sheet's relationships part: one external hyperlink relationship per
    // link, only the envelope without links.
    static QByteArray relationshipsXml(const std::vector<Hyperlink>& hyperlinks);

    // Appends the cell element of the cell at the column letters and row number.
    void appendCell(const SpreadsheetCell& cell, const QByteArray& column, const QByteArray& row);
    // The position of the raw text in the shared strings.
    int sharedStringIndex(const QString& text);
    // The position of a URL cell's text: the cleaned URL, with a hyperlink at
    // the reference, when the text makes a link; the text as written otherwise.
    int urlTextIndex(const QString& text, const QByteArray& ref);

    // The complete worksheet part.
    QByteArray contentString;
    SpreadsheetSharedStrings sharedStrings;
    int relsCounter = 0;
    // In the order the cells were written.
    std::vector<Hyperlink> hyperlinks;
};
