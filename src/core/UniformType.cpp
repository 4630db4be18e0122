/*
 * Maps uniform type identifiers to file-name extensions and MIME types through one constant table
 * that is searched linearly, in table order. A lookup by identifier takes the entry with that
 * exact identifier. A lookup by extension or MIME type takes the first entry that lists it, so
 * table order settles shared values: "txt" and "text/plain" both give "public.plain-text", never
 * "public.utf8-plain-text". identifierForFile asks Qt's MIME database first, then tries the
 * file-name suffix, then falls back to "public.data".
 */
#include "core/UniformType.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <array>
#include <string_view>

namespace {

// The views point at string literals, so every entry lives as long as the program. Unused
// extension slots are empty views, and each loop below skips them.
struct TypeEntry {
    std::string_view identifier;
    // The first extension is the preferred one; empty for none.
    std::array<std::string_view, 3> extensions;
    std::string_view mimeType;
};

// Order is part of the contract: reverse lookups return the first match. The "public.data" entry
// has no extension, so identifierForMIMEType passes over it.
constexpr TypeEntry typeTable[] = {
    {"com.adobe.pdf", {"pdf"}, "application/pdf"},
    {"public.jpeg", {"jpeg", "jpg", "jpe"}, "image/jpeg"},
    {"public.png", {"png"}, "image/png"},
    {"com.compuserve.gif", {"gif"}, "image/gif"},
    {"public.tiff", {"tiff", "tif"}, "image/tiff"},
    {"public.heic", {"heic"}, "image/heic"},
    {"public.heif", {"heif"}, "image/heif"},
    {"org.webmproject.webp", {"webp"}, "image/webp"},
    {"com.microsoft.bmp", {"bmp"}, "image/bmp"},
    {"public.svg-image", {"svg"}, "image/svg+xml"},
    {"public.plain-text", {"txt", "text"}, "text/plain"},
    {"public.utf8-plain-text", {"txt"}, "text/plain"},
    {"public.rtf", {"rtf"}, "text/rtf"},
    {"public.html", {"html", "htm"}, "text/html"},
    {"public.comma-separated-values-text", {"csv"}, "text/csv"},
    {"public.json", {"json"}, "application/json"},
    {"public.xml", {"xml"}, "application/xml"},
    {"public.vcard", {"vcf", "vcard"}, "text/vcard"},
    {"com.apple.ical.ics", {"ics"}, "text/calendar"},
    {"public.zip-archive", {"zip"}, "application/zip"},
    {"com.microsoft.word.doc", {"doc"}, "application/msword"},
    {"com.microsoft.excel.xls", {"xls"}, "application/vnd.ms-excel"},
    {"com.microsoft.powerpoint.ppt", {"ppt"}, "application/vnd.ms-powerpoint"},
    {"org.openxmlformats.wordprocessingml.document",
     {"docx"},
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"org.openxmlformats.spreadsheetml.sheet",
     {"xlsx"},
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"org.openxmlformats.presentationml.presentation",
     {"pptx"},
     "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"org.oasis-open.opendocument.text", {"odt"}, "application/vnd.oasis.opendocument.text"},
    {"org.oasis-open.opendocument.spreadsheet",
     {"ods"},
     "application/vnd.oasis.opendocument.spreadsheet"},
    {"public.mp3", {"mp3"}, "audio/mpeg"},
    {"public.mpeg-4", {"mp4"}, "video/mp4"},
    {"com.apple.quicktime-movie", {"mov"}, "video/quicktime"},
    {"public.data", {}, "application/octet-stream"},
};

// Latin-1 is enough because every string in the table is ASCII. A new QString is built on each
// call, including once per comparison.
QString toQString(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The comparison is exact and case-sensitive; an unknown identifier gives null.
const TypeEntry* entryFor(const QString& identifier) {
    for (const TypeEntry& entry : typeTable) {
        if (toQString(entry.identifier) == identifier) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<QString> UniformType::preferredFilenameExtension(const QString& identifier) {
    const TypeEntry* entry = entryFor(identifier);
    // "public.data" is found in the table, but its empty first extension makes the answer absent.
    if (!entry || entry->extensions[0].empty()) {
        return std::nullopt;
    }
    return toQString(entry->extensions[0]);
}

// Only an unknown identifier is absent; "public.data" gives "application/octet-stream".
std::optional<QString> UniformType::preferredMIMEType(const QString& identifier) {
    const TypeEntry* entry = entryFor(identifier);
    if (!entry) {
        return std::nullopt;
    }
    return toQString(entry->mimeType);
}

std::optional<QString> UniformType::identifierForFilenameExtension(const QString& extension) {
    // The table holds lowercase extensions without a dot, so "JPG" matches but ".jpg" does not.
    const QString lower = extension.toLower();
    if (lower.isEmpty()) {
        return std::nullopt;
    }
    for (const TypeEntry& entry : typeTable) {
        for (std::string_view known : entry.extensions) {
            if (!known.empty() && toQString(known) == lower) {
                return toQString(entry.identifier);
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> UniformType::identifierForMIMEType(const QString& mimeType) {
    // The candidate names are the given string and, when Qt knows the type, its canonical name and
    // aliases. For an unknown type only the given string is compared.
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    QStringList names{mimeType};
    if (type.isValid()) {
        names << type.name() << type.aliases();
    }
    for (const TypeEntry& entry : typeTable) {
        // Plain bytes are the answer of last resort, not a match.
        if (entry.extensions[0].empty()) {
            continue;
        }
        // The comparison is case-insensitive and the first matching entry wins: "text/plain" gives
        // "public.plain-text".
        if (names.contains(toQString(entry.mimeType), Qt::CaseInsensitive)) {
            return toQString(entry.identifier);
        }
    }
    return std::nullopt;
}

QString UniformType::identifierForFile(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.isValid()) {
        // A MIME type with no entry in the table, such as the generic byte-stream type, gives
        // nothing here, so the suffix is tried next.
        if (auto identifier = identifierForMIMEType(type.name())) {
            return *identifier;
        }
    }
    // The suffix is the text after the last dot: "photo.backup.JPG" gives "JPG", which resolves to
    // "public.jpeg".
    if (auto identifier = identifierForFilenameExtension(QFileInfo(path).suffix())) {
        return *identifier;
    }
    return data;
}
