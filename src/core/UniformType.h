#pragma once

// Uniform type identifiers ("com.adobe.pdf", "public.jpeg", ...), the form in
// which attachments keep the type of their contents, with a table of the
// types this application knows: each with its preferred file-name extension,
// further extensions and its MIME type.
//
// Types outside the table have no extension and no MIME type; a file whose
// type is not in the table is of type "public.data" (plain bytes).

#include <QString>

#include <optional>

class UniformType {
public:
    static inline const QString pdf = QStringLiteral("com.adobe.pdf");
    static inline const QString jpeg = QStringLiteral("public.jpeg");
    static inline const QString png = QStringLiteral("public.png");
    static inline const QString vCard = QStringLiteral("public.vcard");
    static inline const QString data = QStringLiteral("public.data");

    // "pdf" for "com.adobe.pdf"; absent for an unknown type or one without
    // an extension ("public.data").
    static std::optional<QString> preferredFilenameExtension(const QString& identifier);
    // "application/pdf" for "com.adobe.pdf"; absent for an unknown type.
    static std::optional<QString> preferredMIMEType(const QString& identifier);

    // The type of a file-name extension ("JPG" and "jpg" give "public.jpeg").
    static std::optional<QString> identifierForFilenameExtension(const QString& extension);
    // The type of a MIME type or one of its aliases.
    static std::optional<QString> identifierForMIMEType(const QString& mimeType);

    // The type of the file at the path, from its name and, where the name
    // leaves it open, its contents; "public.data" when the table has no type
    // for it.
    static QString identifierForFile(const QString& path);
};
