#pragma once

// One zlib deflate of a whole buffer at the best compression, for tests that
// build compressed files by hand: windowBits picks the wrapping (negative for
// a raw stream, 16 + MAX_WBITS for gzip), memLevel zlib's memory level.

#include <QByteArray>

#include <zlib.h>

inline QByteArray deflatedWithZlib(const QByteArray& data, int windowBits, int memLevel) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))),
                   '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}
