#include "widgets/calendar/PngWriter.h"

#include <QColorSpace>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr char signature[] = "\x89PNG\r\n\x1a\n";
constexpr unsigned char upFilter = 2;
constexpr int compressionLevel = 1;

void appendBigEndian(QByteArray& bytes, std::uint32_t value) {
    const char four[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    bytes.append(four, 4);
}

void appendChunk(QByteArray& file, const char* type, const QByteArray& data) {
    appendBigEndian(file, std::uint32_t(data.size()));
    const qsizetype typeStart = file.size();
    file.append(type, 4);
    file.append(data);
    const auto* checked = reinterpret_cast<const Bytef*>(file.constData() + typeStart);
    appendBigEndian(file, std::uint32_t(crc32(0, checked, uInt(file.size() - typeStart))));
}

// The iCCP chunk's profile name from the colour space's description. A PNG
// keyword is 1 to 79 printable Latin-1 characters (32-126, 161-255) without
// leading, trailing or consecutive spaces: every other character (a NUL, a
// control, one outside Latin-1) counts as a space, runs of spaces become one,
// and spaces at either end go. Nothing left gives "Custom", the name Qt's
// writer gives a colour space without a description.
QByteArray profileName(const QString& description) {
    constexpr qsizetype longest = 79;
    QByteArray name;
    bool spaceBefore = false;
    for (const QChar character : description) {
        const char16_t code = character.unicode();
        if (!((code > 32 && code <= 126) || (code >= 161 && code <= 255))) {
            spaceBefore = !name.isEmpty();
            continue;
        }
        // A space goes in only with a character after it.
        if (name.size() + (spaceBefore ? 2 : 1) > longest) {
            break;
        }
        if (spaceBefore) {
            name.append(' ');
            spaceBefore = false;
        }
        name.append(char(code));
    }
    return name.isEmpty() ? QByteArrayLiteral("Custom") : name;
}

// Deflates the given pieces one after another into one zlib stream.
class Deflater {
public:
    explicit Deflater(int level) { m_ok = deflateInit(&m_stream, level) == Z_OK; }
    ~Deflater() {
        if (m_ok) {
            deflateEnd(&m_stream);
        }
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool add(const unsigned char* bytes, size_t size, bool last) {
        if (!m_ok) {
            return false;
        }
        m_stream.next_in = const_cast<Bytef*>(bytes);
        m_stream.avail_in = uInt(size);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            if (m_output.size() - m_stream.total_out < 16384) {
                m_output.resize(m_output.size() + std::max<size_t>(65536, m_output.size() / 2));
            }
            m_stream.next_out = m_output.data() + m_stream.total_out;
            m_stream.avail_out = uInt(m_output.size() - m_stream.total_out);
            const int result = deflate(&m_stream, flush);
            if (result == Z_STREAM_END) {
                return true;
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                m_ok = false;
                return false;
            }
            if (!last && m_stream.avail_in == 0) {
                return true;
            }
        }
    }

    QByteArray data() const {
        return QByteArray(reinterpret_cast<const char*>(m_output.data()),
                          qsizetype(m_stream.total_out));
    }

private:
    z_stream m_stream{};
    std::vector<unsigned char> m_output;
    bool m_ok = false;
};

}  // namespace

std::optional<QByteArray> PngWriter::encode(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        return std::nullopt;
    }
    const int width = rgba.width();
    const int height = rgba.height();
    const size_t rowSize = size_t(width) * 4;

    Deflater deflater(compressionLevel);
    std::vector<unsigned char> row(rowSize + 1);
    row[0] = upFilter;
    for (int y = 0; y < height; ++y) {
        const uchar* line = rgba.constScanLine(y);
        if (y == 0) {
            std::memcpy(row.data() + 1, line, rowSize);
        } else {
            const uchar* above = rgba.constScanLine(y - 1);
            for (size_t i = 0; i < rowSize; ++i) {
                row[i + 1] = static_cast<unsigned char>(line[i] - above[i]);
            }
        }
        if (!deflater.add(row.data(), row.size(), y + 1 == height)) {
            return std::nullopt;
        }
    }

    QByteArray file(signature, 8);
    QByteArray header;
    appendBigEndian(header, std::uint32_t(width));
    appendBigEndian(header, std::uint32_t(height));
    // 8 bits, RGBA, deflate, adaptive filtering, no interlace.
    header.append("\x08\x06\x00\x00\x00", 5);
    appendChunk(file, "IHDR", header);

    if (image.colorSpace().isValid()) {
        const QByteArray name = profileName(image.colorSpace().description());
        const QByteArray profile = image.colorSpace().iccProfile();
        uLongf size = compressBound(uLong(profile.size()));
        QByteArray packed(qsizetype(size), Qt::Uninitialized);
        if (!profile.isEmpty() && compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                                            reinterpret_cast<const Bytef*>(profile.constData()),
                                            uLong(profile.size()), Z_BEST_COMPRESSION) == Z_OK) {
            packed.truncate(qsizetype(size));
            appendChunk(file, "iCCP", name + QByteArray("\0\0", 2) + packed);
        }
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        QByteArray resolution;
        appendBigEndian(resolution, std::uint32_t(image.dotsPerMeterX()));
        appendBigEndian(resolution, std::uint32_t(image.dotsPerMeterY()));
        resolution.append(char(1));  // per metre
        appendChunk(file, "pHYs", resolution);
    }
    appendChunk(file, "IDAT", deflater.data());
    appendChunk(file, "IEND", QByteArray());
    return file;
}
