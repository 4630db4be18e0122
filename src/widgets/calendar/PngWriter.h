#pragma once

// The PNG files of the calendar widget's pictures.
//
//   std::optional<QByteArray> png = PngWriter::encode(image);
//
// Qt's PNG writer tries every row filter on every row and compresses hard:
// most of a timeline's time went into it. This one writes each row with the
// "up" filter and compresses quickly (files about half as large again); the
// pixels read back are the same: 8 bits a channel, straight alpha, with the
// image's colour space as an embedded profile and its resolution.

#include <QByteArray>
#include <QImage>

#include <optional>

class PngWriter {
public:
    // None for a null image, or when compressing fails.
    static std::optional<QByteArray> encode(const QImage& image);
};
