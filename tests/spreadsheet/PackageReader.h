/*
 * Opens a written XLSX package as a zip archive and turns its parts back into plain values for
 * tests: entry names, raw part bytes, sheet names from the workbook part, the shared-string table,
 * and one text line per cell. cellLines ties these together. It takes the sheet names and shared
 * strings first, then walks each worksheet part and resolves string cells against that table.
 * Every method except isOpen reads through the archive, so isOpen must be checked first.
 */
#pragma once

// Reads a written XLSX package back for the tests: its entries, and the cells
// of every sheet as text lines "<sheet>!<ref> [<style>] <value>", the shared
// strings resolved and line breaks shown as "\n".

#include "database/zr02/Zr02ZipArchive.h"

#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>

class PackageReader {
public:
    explicit PackageReader(const QString& path) : m_archive(Zr02ZipArchive::openFile(path)) {}

    bool isOpen() const { return m_archive != nullptr; }

    QStringList entryNames() const {
        QStringList names;
        for (const auto& entry : m_archive->entries()) {
            names.append(QString::fromUtf8(entry.name));
        }
        return names;
    }

    QByteArray part(const QString& name) const { return m_archive->read(name).bytes; }

    // The sheet names in workbook order.
    QStringList sheetNames() const {
        QStringList names;
        QXmlStreamReader xml(part(QStringLiteral("xl/workbook.xml")));
        while (!xml.atEnd()) {
            // Matches sheet elements wherever they occur, in document order, so a name's list
            // position is its sheet number minus one.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet") {
                names.append(xml.attributes().value(QLatin1String("name")).toString());
            }
        }
        return names;
    }

    QStringList sharedStrings() const {
        QStringList strings;
        QXmlStreamReader xml(part(QStringLiteral("xl/sharedStrings.xml")));
        while (!xml.atEnd()) {
            // Each t element becomes one entry, and its list position is the index that a string
            // cell stores.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t") {
                strings.append(xml.readElementText());
            }
        }
        return strings;
    }

    // Every cell of every sheet, in order; an XML error shows as a line of its own.
    QStringList cellLines() const {
        const QStringList names = sheetNames();
        const QStringList strings = sharedStrings();
        QStringList lines;
        for (qsizetype index = 0; index < names.size(); ++index) {
            // Assumes names[i] lives in sheet<i+1>.xml; for example, the second name reads
            // sheet2.xml.
            QXmlStreamReader xml(part(QStringLiteral("xl/worksheets/sheet%1.xml").arg(index + 1)));
            QString ref, style, type;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"c") {
                    ref = xml.attributes().value(QLatin1String("r")).toString();
                    style = xml.attributes().value(QLatin1String("s")).toString();
                    type = xml.attributes().value(QLatin1String("t")).toString();
                    QString value;
                    // Reads on to the matching end of c and keeps the text of its v child, so a
                    // cell without v yields a line ending in "] ".
                    while (!(xml.isEndElement() && xml.name() == u"c") && !xml.atEnd()) {
                        xml.readNext();
                        if (xml.isStartElement() && xml.name() == u"v") {
                            value = xml.readElementText();
                        }
                    }
                    // t="s" means the value is an index into the shared strings; an index beyond
                    // the table shows as the placeholder text.
                    if (type == u"s") {
                        value = strings.value(value.toInt(), QStringLiteral("<missing string>"));
                    }
                    // Keeps each cell on one line of the reference file, since the lines are later
                    // joined and split on real line breaks.
                    value.replace(u'\n', QStringLiteral("\\n"));
                    lines.append(names[index] + u'!' + ref + QStringLiteral(" [") + style +
                                 QStringLiteral("] ") + value);
                }
            }
            // The error line follows the lines already read from that sheet, so a broken part
            // still shows how far reading got.
            if (xml.hasError()) {
                lines.append(names[index] + QStringLiteral(": ") + xml.errorString());
            }
        }
        return lines;
    }

private:
    std::unique_ptr<Zr02ZipArchive> m_archive;
};
