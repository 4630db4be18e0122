#pragma once

// Picture files that cost far more than they weigh, made by the tests: a
// compressed drawing that inflates to tens of megabytes, a drawing whose
// <use> elements multiply, a PNG whose header declares huge dimensions, and
// a large plain picture.

#include "support/ZlibDeflate.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <zlib.h>

#include <algorithm>

namespace hostilepictures {

// The bytes as a gzip stream (what an .svgz file holds).
inline QByteArray gzip(const QByteArray& data) { return deflatedWithZlib(data, 16 + MAX_WBITS, 9); }

// A small drawing of the declared size: a green square on white.
inline QByteArray drawing(int width, int height, const QByteArray& inside = {}) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           QByteArray::number(width) + "\" height=\"" + QByteArray::number(height) +
           "\" viewBox=\"0 0 100 100\"><rect width=\"100\" height=\"100\" fill=\"white\"/>"
           "<rect x=\"25\" y=\"25\" width=\"50\" height=\"50\" fill=\"green\"/>" +
           inside + "</svg>";
}

// A compressed drawing of some tens of kilobytes that inflates to `inflated`
// bytes (a comment of spaces).
inline QByteArray svgzBomb(qsizetype inflated = 64 * 1024 * 1024) {
    return gzip(drawing(100, 100, "<!--" + QByteArray(inflated, ' ') + "-->"));
}

// A drawing of a few hundred bytes whose <use> elements draw 10^levels
// rectangles.
inline QByteArray useFanOut(int levels = 8) {
    QByteArray defs = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level <= levels; ++level) {
        defs += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int copy = 0; copy < 10; ++copy) {
            defs += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        }
        defs += "</g>";
    }
    return drawing(100, 100,
                   defs + "</defs><use xlink:href=\"#l" + QByteArray::number(levels) + "\"/>");
}

// The signature and header of a PNG declaring width by height pixels (RGBA),
// followed by `padding` zero bytes.
inline QByteArray pngDeclaring(quint32 width, quint32 height, qsizetype padding = 0) {
    QByteArray header("IHDR");
    for (const quint32 value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.append(static_cast<char>((value >> shift) & 0xff));
        }
    }
    header.append(QByteArray::fromHex("0806000000"));
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.constData()),
                            static_cast<uInt>(header.size()));
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d") + header;
    for (int shift = 24; shift >= 0; shift -= 8) {
        png.append(static_cast<char>((crc >> shift) & 0xff));
    }
    return png + QByteArray(padding, '\0');
}

// A PNG of the size in two colours: the left half red, the right half blue.
inline QByteArray largePng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + width / 2, qRgb(255, 0, 0));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QString writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(data);
    }
    return path;
}

}  // namespace hostilepictures
