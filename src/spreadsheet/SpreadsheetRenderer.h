#pragma once

// Writes the workbook model as an XLSX package: a zip archive (minizip) of
// the four fixed parts kept as resources, the generated styles, content
// types, workbook and workbook relationships, each sheet's worksheet and
// relationships (SheetXmlOutput) and the shared strings.
//
// The package is written whole or not at all: it goes into a temporary file
// beside the destination, which replaces the destination only once every part
// is written and the archive is closed. Any failure (a missing template part,
// a failed write, a destination that cannot be written) is logged, answered
// as an error and leaves the destination as it was.

#include "spreadsheet/SheetXmlOutput.h"
#include "spreadsheet/SpreadsheetContainer.h"

#include "platform/foundation/OperationQueue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QIODevice;

enum class SpreadsheetRenderError {
    cancelled,
    noPersistentStore,
    emptyContainer,
    // The destination URL has no local path.
    invalidDestination,
    // A template part is missing, a write failed, or the destination could
    // not be replaced.
    writeFailed,
};

class SpreadsheetRenderer {
public:
    // The operation the rendering runs in; set by its creator, not consulted
    // while writing.
    std::optional<foundation::CancellationFlag> observedOperation;

    // Where the template parts are read from, "<name>.<extension>" each.
    QString resourceDirectory = defaultResourceDirectory();
    static QString defaultResourceDirectory() { return QStringLiteral(":/spreadsheet"); }

    // Writes the package to the file; none on success.
    std::optional<SpreadsheetRenderError> render(const SpreadsheetContainer& container,
                                                 const QUrl& destinationURL);
    // Writes the package into an open, writable and seekable device; none on
    // success. On failure the device holds an incomplete archive.
    std::optional<SpreadsheetRenderError> render(const SpreadsheetContainer& container,
                                                 QIODevice& device);

    // The generated parts.
    static QByteArray stylesXML();
    static QByteArray contentTypesXML(const SpreadsheetContainer& container);
    static QByteArray workbookRelsXML(const SpreadsheetContainer& container);
    static QByteArray workbookXML(const SpreadsheetContainer& container);
    static QByteArray sharedStringsXML(const SpreadsheetSharedStrings& sharedStrings);

    // The sheet names as the workbook names them: at most 31 characters, none
    // of "[]:*?/\" (each replaced by "_") and no control characters, not
    // beginning or ending with an apostrophe, never empty ("Sheet" and the
    // sheet's number) and distinct without regard to case (" (2)" and so on
    // added). Not yet escaped.
    static QStringList workbookSheetNames(const SpreadsheetContainer& container);

    static constexpr qsizetype maximumSheetNameLength = 31;
};
