#pragma once

// How both widgets read their payload file from the group folder
// (PersistentWidgetPayload::payloadURL()):
//
//   std::optional<CalendarWidgetPayload> payload =
//       payloadReadingAppGroup<CalendarWidgetPayload>();
//
// Any program of the user can write that folder, so the file is read with
// care: it must be a regular file (a named pipe, a device or a folder counts
// as unreadable), it is opened without blocking, and at most
// maximumPayloadFileSize bytes are read (a larger file is unreadable too).
// An unreadable or missing file answers none silently; a file that does not
// decode prints "Error in <Payload>.Type.payloadReadingAppGroup(): Unable to
// decode data"; no group folder prints "... : No payload URL" after the
// folder's own line.

#include "payloads/WidgetPayload.h"

#include "platform/foundation/Log.h"

#include "platform/foundation/PropertyListCoding.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace widgetpayloads {

// 16 MiB.
inline constexpr qint64 maximumPayloadFileSize = 16 * 1024 * 1024;

// The whole file, when it is a regular file of at most `maximumSize` bytes
// that opens and reads without blocking; none otherwise.
std::optional<QByteArray> readRegularFile(const QString& path,
                                          qint64 maximumSize = maximumPayloadFileSize);

void printReadingFailure(const char* typeName, const QString& message);

}  // namespace widgetpayloads

template <class Payload>
std::optional<Payload> payloadReadingAppGroup() {
    const std::optional<QUrl> url = Payload::payloadURL();
    if (!url) {
        widgetpayloads::printReadingFailure(Payload::typeName, QStringLiteral(": No payload URL"));
        return std::nullopt;
    }
    // The file is not there yet, or is no file to read: nothing to say.
    const std::optional<QByteArray> bytes = widgetpayloads::readRegularFile(url->toLocalFile());
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<Payload> payload = foundation::PropertyListDecoder::decode<Payload>(*bytes);
    if (!payload) {
        widgetpayloads::printReadingFailure(Payload::typeName,
                                            QStringLiteral(": Unable to decode data"));
        return std::nullopt;
    }
    return payload;
}
