/*
 * Builds an XLSX package from the workbook model and streams it into a zip archive. render(url)
 * opens a QSaveFile at the local path and hands it to render(device), then commits the file only
 * on success. render(device) feeds a PackageWriter, whose ZipWriter routes minizip's file
 * callbacks to the Qt device. The four template parts are copied from resource files and the rest
 * are generated here. The shared strings pass through every sheet's SheetXmlOutput before they are
 * written last. The first failure turns every later write into a no-op and comes back as
 * writeFailed.
 */
#include "spreadsheet/SpreadsheetRenderer.h"

#include "spreadsheet/XmlText.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TimeZone.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QSet>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Every generated part starts its buffer from this declaration.
constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr char spreadsheetMLNamespace[] =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char relationshipTypePrefix[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Formats an integer with std::to_chars, independent of locale; 24 bytes hold any long long, whose
// longest form is 20 characters with its sign.
QByteArray number(long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

// Worksheet part names count from 1: index 0 gives "sheet1".
QByteArray sheetPartName(size_t index) {
    return "sheet" + number(static_cast<long long>(index) + 1);
}

// rId1 to rId3 go to the shared strings, styles and theme in workbookRelsXML, so sheets start at
// rId4: index 0 gives "rId4". workbookXML calls the same function, which keeps each sheet's r:id
// equal to its relationship id.
QByteArray sheetRelationshipId(size_t index) {
    return "rId" + number(static_cast<long long>(index) + 4);
}

// The wall-clock moment in the user's zone as a zip entry stamps it (DOS
// time: 1980 to 2107, two-second steps).
tm_zip zipTime(foundation::Date moment) {
    // Adds the zone's offset for that moment to the UTC seconds and builds a UTC QDateTime from
    // the sum, so its fields read as local wall-clock values; a non-finite sum falls back to 0,
    // which the clamp then raises to the first DOS moment.
    const foundation::TimeZone zone = foundation::Environment::timeZone();
    const double seconds = moment.timeIntervalSince1970() + zone.secondsFromGMT(moment);
    QDateTime local = QDateTime::fromSecsSinceEpoch(
        std::isfinite(seconds) ? static_cast<qint64>(std::floor(seconds)) : 0, Qt::UTC);
    const QDateTime first(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC);
    // The upper bound ends on an even second, the last one DOS time holds; moments outside the
    // range are pinned to its ends.
    const QDateTime last(QDate(2107, 12, 31), QTime(23, 59, 58), Qt::UTC);
    local = std::clamp(local, first, last);
    tm_zip time{};
    time.tm_sec = static_cast<unsigned>(local.time().second());
    time.tm_min = static_cast<unsigned>(local.time().minute());
    time.tm_hour = static_cast<unsigned>(local.time().hour());
    time.tm_mday = static_cast<unsigned>(local.date().day());
    time.tm_mon = static_cast<unsigned>(local.date().month() - 1);  // 0 to 11
    time.tm_year = static_cast<unsigned>(local.date().year());
    return time;
}

// A zip archive written through minizip into a Qt device, every entry
// stamped with the moment the archive was begun. Device failures come back
// from minizip as failed calls.
class ZipWriter {
public:
    // minizip gets this object both as its opaque pointer and as its file name, and openFile
    // returns it as the stream, so every callback casts the stream back to this ZipWriter. If
    // zipOpen2_64 fails, m_zip stays null and every later call returns false.
    explicit ZipWriter(QIODevice& device) : m_device(device) {
        m_entryInfo.tmz_date = zipTime(foundation::now());
        zlib_filefunc64_def functions{};
        functions.zopen64_file = &openFile;
        functions.zread_file = &readFile;
        functions.zwrite_file = &writeFile;
        functions.ztell64_file = &tellFile;
        functions.zseek64_file = &seekFile;
        functions.zclose_file = &closeFile;
        functions.zerror_file = &testError;
        functions.opaque = this;
        m_zip = zipOpen2_64(this, APPEND_STATUS_CREATE, nullptr, &functions);
    }
    // Closes an archive that close() never finished so minizip's state is released; the result is
    // ignored here.
    ~ZipWriter() {
        if (m_zip) {
            zipClose(m_zip, nullptr);
        }
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    // One whole entry at the default compression level.
    bool writeEntry(const QByteArray& name, const QByteArray& bytes) {
        if (!m_zip) {
            return false;
        }
        // Every entry is deflated at the default level and carries the timestamp taken when the
        // writer was made.
        if (zipOpenNewFileInZip64(m_zip, name.constData(), &m_entryInfo, nullptr, 0, nullptr, 0,
                                  nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
            return false;
        }
        bool written = true;
        qsizetype offset = 0;
        // zipWriteInFileInZip takes an unsigned length, so the bytes go in chunks of at most 2^30:
        // a 3 GiB entry takes three calls. An empty entry writes no chunk but is still opened and
        // closed.
        while (written && offset < bytes.size()) {
            const auto chunk =
                static_cast<unsigned>(std::min<qsizetype>(bytes.size() - offset, 1 << 30));
            written = zipWriteInFileInZip(m_zip, bytes.constData() + offset, chunk) == ZIP_OK;
            offset += chunk;
        }
        // The entry is closed even after a failed chunk; m_failed also catches device errors that
        // minizip's return codes did not carry.
        const bool closed = zipCloseFileInZip(m_zip) == ZIP_OK;
        return written && closed && !m_failed;
    }

    // Writes the central directory; the archive is complete when true.
    bool close() {
        if (!m_zip) {
            return false;
        }
        // m_zip is cleared whatever the result, so the destructor does not close the archive a
        // second time.
        const int result = zipClose(m_zip, nullptr);
        m_zip = nullptr;
        return result == ZIP_OK && !m_failed;
    }

private:
    // The device is opened and owned by the caller: opening hands back the ZipWriter, and
    // closeFile leaves the device open.
    static voidpf ZCALLBACK openFile(voidpf opaque, const void*, int) { return opaque; }
    static uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buffer, uLong size) {
        auto* writer = static_cast<ZipWriter*>(stream);
        const qint64 count =
            writer->m_device.read(static_cast<char*>(buffer), static_cast<qint64>(size));
        // A read error sets the sticky failure flag and reports zero bytes.
        if (count < 0) {
            writer->m_failed = true;
            return 0;
        }
        return static_cast<uLong>(count);
    }
    static uLong ZCALLBACK writeFile(voidpf, voidpf stream, const void* buffer, uLong size) {
        auto* writer = static_cast<ZipWriter*>(stream);
        const qint64 count =
            writer->m_device.write(static_cast<const char*>(buffer), static_cast<qint64>(size));
        // A short or failed write marks the failure; minizip is told how many bytes went out,
        // never a negative count.
        if (count != static_cast<qint64>(size)) {
            writer->m_failed = true;
            return count < 0 ? 0 : static_cast<uLong>(count);
        }
        return size;
    }
    static ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) {
        const qint64 position = static_cast<ZipWriter*>(stream)->m_device.pos();
        // A failing pos() maps to the all-ones value.
        return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
    }
    static long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto* writer = static_cast<ZipWriter*>(stream);
        QIODevice& device = writer->m_device;
        // Offsets above half of qint64's range are refused, so adding a base of similar size
        // cannot overflow qint64.
        if (offset > static_cast<ZPOS64_T>(std::numeric_limits<qint64>::max() / 2)) {
            return -1;
        }
        qint64 base = 0;
        switch (origin) {
            case ZLIB_FILEFUNC_SEEK_SET:
                base = 0;
                break;
            case ZLIB_FILEFUNC_SEEK_CUR:
                base = device.pos();
                break;
            case ZLIB_FILEFUNC_SEEK_END:
                base = device.size();
                break;
            default:
                return -1;
        }
        // A failed seek sets the failure flag as well as returning -1.
        if (!device.seek(base + static_cast<qint64>(offset))) {
            writer->m_failed = true;
            return -1;
        }
        return 0;
    }
    static int ZCALLBACK closeFile(voidpf, voidpf) { return 0; }
    // Reports the sticky flag that the read, write and seek callbacks set.
    static int ZCALLBACK testError(voidpf, voidpf stream) {
        return static_cast<ZipWriter*>(stream)->m_failed ? 1 : 0;
    }

    QIODevice& m_device;
    // The header info for every entry; only its date is set, once, in the constructor, the rest
    // staying zero.
    zip_fileinfo m_entryInfo{};
    zipFile m_zip = nullptr;
    // Sticky: once a device call fails, every later writeEntry and close returns false.
    bool m_failed = false;
};

// The entries of one package, written in order; the first failure is logged
// and stops every later write.
class PackageWriter {
public:
    // An archive that failed to open leaves m_ok false, so every write is skipped and close()
    // returns false.
    PackageWriter(QIODevice& device, QString resourceDirectory)
        : m_zip(device), m_resourceDirectory(std::move(resourceDirectory)) {
        if (!m_zip.isOpen()) {
            LOG_ERROR(QStringLiteral("Unable to create archive"), QStringLiteral("render(_:to:)"));
            m_ok = false;
        }
    }

    bool ok() const { return m_ok; }

    // A template part kept as "<name>.<extension>" in the resource folder.
    void write(const QString& resourceName, const QString& extension, const QByteArray& entry) {
        if (!m_ok) {
            return;
        }
        // With the default directory, "app" and "xml" give ":/spreadsheet/app.xml", a Qt resource
        // path.
        const QString path = m_resourceDirectory + u'/' + resourceName + u'.' + extension;
        // A missing file and an unreadable one are logged differently; either stops the package.
        if (!QFile::exists(path)) {
            LOG_ERROR(u"No resource: "_s + resourceName,
                      QStringLiteral("write(resourceName:withExtension:to:)"));
            m_ok = false;
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            LOG_ERROR(QStringLiteral("Unable to get contents string"),
                      QStringLiteral("write(resourceURL:to:)"));
            m_ok = false;
            return;
        }
        // The template is copied into the entry as read, with no changes.
        write(file.readAll(), entry);
    }

    void write(const QByteArray& content, const QByteArray& entry) {
        if (!m_ok) {
            return;
        }
        // A failed entry is logged with its name and ends the package, leaving the archive
        // incomplete.
        if (!m_zip.writeEntry(entry, content)) {
            LOG_ERROR(u"Unable to write entry: "_s + QString::fromUtf8(entry),
                      QStringLiteral("write(contentString:to:)"));
            m_ok = false;
        }
    }

    // Writing the central directory is the last step; after any earlier failure it is not
    // attempted and the result is false.
    bool close() {
        if (!m_ok) {
            return false;
        }
        if (!m_zip.close()) {
            LOG_ERROR(QStringLiteral("Unable to close archive"), QStringLiteral("render(_:to:)"));
            m_ok = false;
        }
        return m_ok;
    }

private:
    ZipWriter m_zip;
    QString m_resourceDirectory;
    bool m_ok = true;
};

}  // namespace

std::optional<SpreadsheetRenderError> SpreadsheetRenderer::render(
    const SpreadsheetContainer& container, const QUrl& destinationURL) {
    // Only a URL with a local file path is accepted; any other URL, or an empty path, is
    // invalidDestination.
    const QString path = destinationURL.isLocalFile() ? destinationURL.toLocalFile() : QString();
    if (path.isEmpty()) {
        LOG_ERROR(QStringLiteral("Invalid destinationURL"), QStringLiteral("render(_:to:)"));
        return SpreadsheetRenderError::invalidDestination;
    }
    // QSaveFile writes into a temporary file and replaces the destination only on commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        LOG_ERROR(u"Unable to create file at URL: "_s + path + u" ("_s + file.errorString() + u')',
                  QStringLiteral("render(_:to:)"));
        return SpreadsheetRenderError::writeFailed;
    }
    // On any rendering error the temporary file is discarded, so the destination stays as it was.
    if (const auto error = render(container, file)) {
        file.cancelWriting();
        return error;
    }
    // commit() can still fail when the temporary file cannot replace the destination.
    if (!file.commit()) {
        LOG_ERROR(u"Unable to save file at URL: "_s + path + u" ("_s + file.errorString() + u')',
                  QStringLiteral("render(_:to:)"));
        return SpreadsheetRenderError::writeFailed;
    }
    return std::nullopt;
}

std::optional<SpreadsheetRenderError> SpreadsheetRenderer::render(
    const SpreadsheetContainer& container, QIODevice& device) {
    // Entries go into the archive in the order of the writes below; once one fails, PackageWriter
    // skips the rest, though the generated parts are still built.
    PackageWriter package(device, resourceDirectory);
    package.write(QStringLiteral("[dot]rels[no_extenstion]"), QStringLiteral("xml"), "_rels/.rels");
    package.write(QStringLiteral("app"), QStringLiteral("xml"), "docProps/app.xml");
    package.write(QStringLiteral("core"), QStringLiteral("xml"), "docProps/core.xml");
    package.write(QStringLiteral("theme1"), QStringLiteral("xml"), "xl/theme/theme1.xml");
    package.write(stylesXML(), "xl/styles.xml");
    package.write(contentTypesXML(container), "[Content_Types].xml");
    package.write(workbookRelsXML(container), "xl/_rels/workbook.xml.rels");
    package.write(workbookXML(container), "xl/workbook.xml");
    // One shared-strings table for the whole workbook: it moves into each sheet's SheetXmlOutput
    // and is taken back from it, so every sheet's strings end up in one table, written after the
    // last sheet.
    SpreadsheetSharedStrings sharedStrings;
    // The loop stops after the first failed sheet; each sheet gets a worksheet part and a
    // relationships part built from the links that sheet collected.
    for (size_t index = 0; package.ok() && index < container.sheets.size(); ++index) {
        SheetXmlOutput output(*container.sheets[index], std::move(sharedStrings));
        const QByteArray part = sheetPartName(index);
        package.write(output.contentString, "xl/worksheets/" + part + ".xml");
        package.write(SheetXmlOutput::relationshipsXml(output.hyperlinks),
                      "xl/worksheets/_rels/" + part + ".xml.rels");
        // The table is taken back only after both of the sheet's parts are written.
        sharedStrings = std::move(output.sharedStrings);
    }
    package.write(sharedStringsXML(sharedStrings), "xl/sharedStrings.xml");
    // Only close() is checked here; every earlier failure also makes it return false, so any
    // failure comes back as writeFailed.
    if (!package.close()) {
        return SpreadsheetRenderError::writeFailed;
    }
    return std::nullopt;
}

// Generated parts are named one by one with Override, and the .rels and other .xml files are
// covered by Default for their extension.
QByteArray SpreadsheetRenderer::contentTypesXML(const SpreadsheetContainer& container) {
    // Only parts the package holds are named.
    QByteArray out(declaration);
    out.append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">");
    out.append(
        "<Override PartName=\"/xl/theme/theme1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>");
    out.append(
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>");
    out.append(
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>");
    out.append("<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    out.append(
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
    out.append(
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>");
    out.append(
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
    out.append(
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>");
    // One Override per sheet, named as sheetPartName gives it, the same names render(device)
    // writes the worksheets under.
    for (size_t index = 0; index < container.sheets.size(); ++index) {
        out.append("<Override PartName=\"/xl/worksheets/" + sheetPartName(index) +
                   ".xml\" ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
    }
    out.append("</Types>");
    return out;
}

// Relationships from the workbook to its parts, with targets relative to the xl folder.
QByteArray SpreadsheetRenderer::workbookRelsXML(const SpreadsheetContainer& container) {
    QByteArray out(declaration);
    out.append(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    // Appends one Relationship element; its type is the last segment of the officeDocument
    // relationship URI.
    const auto relationship = [&out](const QByteArray& id, const char* type,
                                     const QByteArray& target) {
        out.append("<Relationship Id=\"" + id + "\" Type=\"" + relationshipTypePrefix + type +
                   "\" Target=\"" + target + "\"/>");
    };
    relationship("rId1", "sharedStrings", "sharedStrings.xml");
    relationship("rId2", "styles", "styles.xml");
    relationship("rId3", "theme", "theme/theme1.xml");
    // Index 0 gives rId4 targeting worksheets/sheet1.xml, which workbookXML refers to by that id.
    for (size_t index = 0; index < container.sheets.size(); ++index) {
        relationship(sheetRelationshipId(index), "worksheet",
                     "worksheets/" + sheetPartName(index) + ".xml");
    }
    out.append("</Relationships>");
    return out;
}

// Builds each name in turn against the case-folded names already taken, so on a clash the later
// sheet is renamed.
QStringList SpreadsheetRenderer::workbookSheetNames(const SpreadsheetContainer& container) {
    QStringList names;
    QSet<QString> taken;
    for (size_t index = 0; index < container.sheets.size(); ++index) {
        QString name = container.sheets[index]->name;
        // Forbidden characters are replaced, not removed: "Q1/Q2" becomes "Q1_Q2".
        for (QChar& c : name) {
            if (QStringView(u"[]:*?/\\").contains(c)) {
                c = u'_';
            }
        }
        const auto trimmedApostrophes = [](QString text) {
            while (text.startsWith(u'\'')) {
                text.remove(0, 1);
            }
            while (text.endsWith(u'\'')) {
                text.chop(1);
            }
            return text;
        };
        // Apostrophes are trimmed before and after xmlSafeText, since removing characters or
        // cutting at 31 can leave one at an end: 30 letters followed by "''x" are cut to 30
        // letters and an apostrophe, which the second trim removes.
        name = trimmedApostrophes(xmlSafeText(trimmedApostrophes(name), maximumSheetNameLength));
        // A name left empty takes the sheet's 1-based position: the third sheet becomes "Sheet3".
        if (name.isEmpty()) {
            name = u"Sheet"_s + QString::number(index + 1);
        }
        QString candidate = name;
        // On a clash the suffix counts up from 2 and the base is cut to make room: a 31-character
        // name gets " (2)" after its first 27 characters, and "Data" then "DATA" gives "Data" and
        // "DATA (2)". The cut only shortens the name and never splits a surrogate pair.
        for (int suffix = 2; taken.contains(candidate.toCaseFolded()); ++suffix) {
            const QString tail = u" ("_s + QString::number(suffix) + u')';
            candidate = xmlSafeText(name, maximumSheetNameLength - tail.size()) + tail;
        }
        // Case folding makes "Data" and "data" count as the same name.
        taken.insert(candidate.toCaseFolded());
        names.append(candidate);
    }
    return names;
}

// The workbook part: its properties, one window and the sheet list.
QByteArray SpreadsheetRenderer::workbookXML(const SpreadsheetContainer& container) {
    QByteArray out(declaration);
    out.append(
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\" xmlns=\"");
    out.append(spreadsheetMLNamespace);
    // date1904 selects the 1904 date system for every date serial in the workbook.
    out.append(
        "\"><workbookPr date1904=\"1\"/><bookViews><workbookView xWindow=\"0\" yWindow=\"40\" "
        "windowWidth=\"15960\" windowHeight=\"18080\"/></bookViews><sheets>");
    const QStringList names = workbookSheetNames(container);
    // Each name is escaped here; sheetId counts from 1 and r:id matches the relationship written
    // by workbookRelsXML.
    for (qsizetype index = 0; index < names.size(); ++index) {
        out.append("<sheet name=\"" + xmlEscaped(names[index]).toUtf8() + "\" sheetId=\"" +
                   number(index + 1) + "\" r:id=\"" +
                   sheetRelationshipId(static_cast<size_t>(index)) + "\"/>");
    }
    out.append("</sheets></workbook>");
    return out;
}

// uniqueCount is the table's count; each entry is appended as stored, with no escaping here,
// inside its own si and t elements.
QByteArray SpreadsheetRenderer::sharedStringsXML(const SpreadsheetSharedStrings& sharedStrings) {
    QByteArray out(declaration);
    out.append("<sst uniqueCount=\"" + number(sharedStrings.count()) + "\" xmlns=\"" +
               spreadsheetMLNamespace + "\">");
    for (const QByteArray& entry : sharedStrings.entries()) {
        out.append("<si><t>");
        out.append(entry);
        out.append("</t></si>");
    }
    out.append("</sst>");
    return out;
}

// The cellXfs positions in this style sheet are the SpreadsheetCellStyle values, so cell format n
// is the format of style value n.
QByteArray SpreadsheetRenderer::stylesXML() {
    QByteArray out(declaration);
    out.append("<styleSheet xmlns=\"");
    out.append(spreadsheetMLNamespace);
    out.append("\">");
    // An opening tag, one indented line per child and a closing tag.
    const auto block = [&out](const char* open, std::initializer_list<const char*> children,
                              const char* close) {
        out.append(open);
        for (const char* child : children) {
            out.append("\n    ");
            out.append(child);
        }
        out.append("\n");
        out.append(close);
    };
    // 164 is the first id free for custom formats; the date cell format points to it, while the
    // amount format uses built-in format 2.
    block("<numFmts count=\"2\">",
          {R"(<numFmt numFmtId="0" formatCode="General"/>)",
           R"(<numFmt numFmtId="164" formatCode="m/d/yy h:mm AM/PM"/>)"},
          "</numFmts>");
    // Fonts by position: 0 regular at 10 points, 1 regular at 12, 2 bold, 3 underlined for links;
    // the cell formats use fonts 0 and 3.
    block(
        "<fonts count=\"4\">",
        {R"(<font><sz val="10"/><color indexed="8"/><name val="Helvetica Neue"/></font>)",
         R"(<font><sz val="12"/><color indexed="8"/><name val="Helvetica Neue"/></font>)",
         R"(<font><b val="1"/><sz val="10"/><color indexed="8"/><name val="Helvetica Neue"/></font>)",
         R"(<font><u val="single"/><sz val="10"/><color indexed="13"/><name val="Helvetica Neue"/></font>)"},
        "</fonts>");
    // Fills 0 and 1 are the none and gray125 fills the format reserves at those positions; fill 2
    // is the header's background.
    block(
        "<fills count=\"4\">",
        {R"(<fill><patternFill patternType="none"/></fill>)",
         R"(<fill><patternFill patternType="gray125"/></fill>)",
         R"(<fill><patternFill patternType="solid"><fgColor indexed="9"/><bgColor auto="1"/></patternFill></fill>)",
         R"(<fill><patternFill patternType="solid"><fgColor indexed="12"/><bgColor auto="1"/></patternFill></fill>)"},
        "</fills>");
    // Border 0 has no lines; borders 1 to 7 are thin on four sides, in the
    // colours of the table (left, right, top, bottom).
    static constexpr int borderColors[7][4] = {{10, 10, 10, 11}, {10, 11, 11, 10}, {11, 10, 11, 10},
                                               {10, 10, 11, 10}, {10, 11, 10, 10}, {11, 10, 10, 10},
                                               {10, 10, 10, 10}};
    // Border children must come in the order left, right, top, bottom, diagonal, which this array
    // and the diagonal appended after it keep; each table row gives the indexed colours for the
    // four sides.
    static constexpr const char* sides[4] = {"left", "right", "top", "bottom"};
    // The count of 8 is the empty border plus the seven rows of the table.
    out.append("<borders count=\"8\">");
    out.append("\n    <border>");
    for (const char* side : sides) {
        out.append("\n        <" + QByteArray(side) + "/>");
    }
    out.append("\n        <diagonal/>\n    </border>");
    // Row 0 of the table becomes border 1, the one every cell format uses.
    for (const auto& colors : borderColors) {
        out.append("\n    <border>");
        for (int side = 0; side < 4; ++side) {
            out.append("\n        <" + QByteArray(sides[side]) +
                       " style=\"thin\"><color indexed=\"" + number(colors[side]) + "\"/></" +
                       sides[side] + ">");
        }
        out.append("\n        <diagonal/>\n    </border>");
    }
    out.append("\n</borders>");
    // The single base format that every cell format refers to through xfId 0: top-aligned,
    // wrapping text.
    block(
        "<cellStyleXfs count=\"1\">",
        {R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" applyNumberFormat="0" applyFont="1" applyFill="0" applyBorder="0" applyAlignment="1" applyProtection="0"><alignment vertical="top" wrapText="1"/></xf>)"},
        "</cellStyleXfs>");
    // Six formats in SpreadsheetCellStyle order: 0 text, left-aligned and wrapping; 1 header, on
    // fill 2 and centred; 2 number; 3 date with format 164; 4 amount with built-in format 2; 5
    // link with font 3. A new style needs its format at the matching position and a raised count.
    out.append("<cellXfs count=\"6\">");
    out.append(
        R"(<xf numFmtId="0" fontId="0" borderId="1" fillId="0" xfId="0" applyNumberFormat="0" applyFont="1" applyFill="0" applyBorder="1" applyAlignment="1" applyProtection="0"><alignment horizontal="left" vertical="center" wrapText="1"/></xf>)"
        R"(<xf numFmtId="0" fontId="0" borderId="1" fillId="2" xfId="0" applyNumberFormat="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1" applyProtection="0"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>)"
        R"(<xf numFmtId="0" fontId="0" borderId="1" fillId="0" xfId="0" applyNumberFormat="1" applyFont="1" applyFill="0" applyBorder="1" applyAlignment="1" applyProtection="0"><alignment vertical="center" wrapText="0"/></xf>)"
        R"(<xf numFmtId="164" fontId="0" borderId="1" fillId="0" xfId="0" applyNumberFormat="1" applyFont="1" applyFill="0" applyBorder="1" applyAlignment="1" applyProtection="0"><alignment vertical="center" wrapText="0"/></xf>)"
        R"(<xf numFmtId="2" fontId="0" borderId="1" fillId="0" xfId="0" applyNumberFormat="1" applyFont="1" applyFill="0" applyBorder="1" applyAlignment="1" applyProtection="0"><alignment vertical="center" wrapText="0"/></xf>)"
        R"(<xf numFmtId="0" fontId="3" borderId="1" fillId="0" xfId="0" applyNumberFormat="0" applyFont="1" applyFill="0" applyBorder="1" applyAlignment="1" applyProtection="0"><alignment horizontal="left" vertical="center" wrapText="1"/></xf>)");
    out.append("</cellXfs>");
    // Normal points at the base format.
    block("<cellStyles count=\"1\">", {R"(<cellStyle name="Normal" xfId="0" builtinId="0"/>)"},
          "</cellStyles>");
    out.append("<dxfs count=\"0\"/>");
    out.append("<tableStyles count=\"0\"/>");
    // The indexed palette: the indexed attributes of the fonts, fills and borders above pick their
    // colours from it by position, so its order must not change.
    static constexpr const char* colors[] = {
        "ff000000", "ffffffff", "ffff0000", "ff00ff00", "ff0000ff", "ffffff00", "ffff00ff",
        "ff00ffff", "ff000000", "ffbdc0bf", "ffa5a5a5", "ff3f3f3f", "ffdbdbdb", "ff0000ee"};
    out.append("<colors><indexedColors>");
    for (const char* color : colors) {
        out.append("\n    <rgbColor rgb=\"" + QByteArray(color) + "\"/>");
    }
    out.append("\n</indexedColors></colors>");
    out.append("</styleSheet>");
    return out;
}
