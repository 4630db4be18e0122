#include "core/PictureReading.h"

#include "core/Localization.h"
#include "platform/foundation/BoundedRead.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool isGzip(const QByteArray& data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

enum class Inflation { done, damaged, tooLarge };

// Inflates a gzip stream into `out`, stopping as soon as more than `limit`
// bytes have come: a small file that inflates to gigabytes costs no more
// than the limit.
Inflation inflateAtMost(const QByteArray& data, qint64 limit, QByteArray& out) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return Inflation::damaged;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    constexpr qsizetype piece = 64 * 1024;
    Inflation result = Inflation::damaged;
    for (;;) {
        if (out.size() > limit) {
            result = Inflation::tooLarge;
            break;
        }
        const qsizetype before = out.size();
        out.resize(before + piece);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(piece);
        const int status = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + piece - static_cast<qsizetype>(stream.avail_out));
        if (status == Z_STREAM_END) {
            result = out.size() > limit ? Inflation::tooLarge : Inflation::done;
            break;
        }
        if (status != Z_OK) {
            break;  // damaged, or cut short (no progress possible)
        }
    }
    inflateEnd(&stream);
    return result;
}

enum class DrawingCost { bounded, unreadable, tooLarge };

// What drawing the SVG text takes, counted in elements with every <use>
// counting the elements it repeats; a <use> chain that loops, or one that
// multiplies past the bound, is too large. A drawing that embeds pictures
// (<image>) is refused as well: their cost is not known before they are
// decoded.
DrawingCost drawingCost(const QByteArray& text) {
    struct Element {
        int parent = -1;
        QString useTarget;
    };
    std::vector<Element> elements;
    QHash<QString, int> identifiers;
    std::vector<int> open;
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (static_cast<qint64>(elements.size()) >= maximumDrawingElements ||
                reader.name() == "image"_L1) {
                return DrawingCost::tooLarge;
            }
            Element element;
            element.parent = open.empty() ? -1 : open.back();
            const QXmlStreamAttributes attributes = reader.attributes();
            const auto identifier = attributes.value("id"_L1);
            if (!identifier.isEmpty()) {
                identifiers.insert(identifier.toString(), static_cast<int>(elements.size()));
            }
            if (reader.name() == "use"_L1) {
                for (const QXmlStreamAttribute& attribute : attributes) {
                    if (attribute.name() == "href"_L1 && attribute.value().startsWith(u'#')) {
                        element.useTarget = attribute.value().mid(1).toString();
                    }
                }
            }
            open.push_back(static_cast<int>(elements.size()));
            elements.push_back(std::move(element));
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            open.pop_back();
        }
    }
    if (reader.hasError() || elements.empty()) {
        return DrawingCost::unreadable;
    }
    // Each element's successors: its children and what it uses.
    std::vector<std::vector<int>> successors(elements.size());
    for (size_t index = 0; index < elements.size(); ++index) {
        if (elements[index].parent >= 0) {
            successors[static_cast<size_t>(elements[index].parent)].push_back(
                static_cast<int>(index));
        }
        if (!elements[index].useTarget.isEmpty()) {
            const auto target = identifiers.constFind(elements[index].useTarget);
            if (target != identifiers.constEnd()) {
                successors[index].push_back(*target);
            }
        }
    }
    // Depth first, without recursion; counts stop just above the bound.
    enum : unsigned char { unvisited, active, done };
    std::vector<unsigned char> state(elements.size(), unvisited);
    std::vector<qint64> drawn(elements.size(), 0);
    struct Frame {
        int element;
        size_t next;
    };
    std::vector<Frame> stack{{0, 0}};
    state[0] = active;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto& next = successors[static_cast<size_t>(frame.element)];
        if (frame.next < next.size()) {
            const int successor = next[frame.next++];
            if (state[static_cast<size_t>(successor)] == active) {
                return DrawingCost::tooLarge;  // a <use> that contains itself
            }
            if (state[static_cast<size_t>(successor)] == unvisited) {
                state[static_cast<size_t>(successor)] = active;
                stack.push_back({successor, 0});
            }
            continue;
        }
        qint64 total = 1;
        for (const int successor : next) {
            total =
                std::min(total + drawn[static_cast<size_t>(successor)], maximumDrawingElements + 1);
        }
        drawn[static_cast<size_t>(frame.element)] = total;
        state[static_cast<size_t>(frame.element)] = done;
        stack.pop_back();
    }
    return drawn[0] > maximumDrawingElements ? DrawingCost::tooLarge : DrawingCost::bounded;
}

// The dimensions in a PNG's header, read here because Qt's reader reports no
// size when the chunks after the header are damaged.
std::optional<QSize> declaredPngSize(const QByteArray& data) {
    static const QByteArray signature = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    if (data.size() < signature.size() + 8 || !data.startsWith(signature)) {
        return std::nullopt;
    }
    const auto number = [&data](qsizetype at) {
        quint32 value = 0;
        for (qsizetype i = at; i < at + 4; ++i) {
            value = (value << 8) | static_cast<unsigned char>(data[i]);
        }
        return value;
    };
    const quint32 width = number(signature.size());
    const quint32 height = number(signature.size() + 4);
    if (width > 0x7fffffff || height > 0x7fffffff) {
        return QSize(0x7fffffff, 0x7fffffff);
    }
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

PictureReading refused(PictureRefusal refusal) {
    PictureReading reading;
    reading.refusal = refusal;
    return reading;
}

// The size the declared size is read at: scaled into the box when larger.
QSize readingSize(const QSize& declared, const PictureBox& box) {
    if (!box.size.isValid() || box.size.isEmpty()) {
        return declared;
    }
    const double across = double(box.size.width()) / declared.width();
    const double down = double(box.size.height()) / declared.height();
    const double factor = box.fill ? std::max(across, down) : std::min(across, down);
    if (factor >= 1.0) {
        return declared;
    }
    return QSize(std::max(1, int(std::lround(declared.width() * factor))),
                 std::max(1, int(std::lround(declared.height() * factor))));
}

// A serial background queue for every picture read: one decode at a time.
QThreadPool& pictureQueue() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setObjectName(u"PictureReading"_s);
        return created;
    }();
    return *pool;
}

}  // namespace

PictureReading decodePicture(const QByteArray& data, const PictureBox& box) {
    QByteArray drawing;
    bool isDrawing = false;
    if (isGzip(data)) {
        // Only drawings (SVGZ) come compressed: inflate within the bound
        // before Qt's reader, which inflates without one, sees the bytes.
        switch (inflateAtMost(data, maximumDrawingTextSize, drawing)) {
            case Inflation::done:
                break;
            case Inflation::damaged:
                return refused(PictureRefusal::notPicture);
            case Inflation::tooLarge:
                return refused(PictureRefusal::pictureTooLarge);
        }
        isDrawing = true;
    } else {
        QBuffer probe;
        probe.setData(data);
        probe.open(QIODevice::ReadOnly);
        const QByteArray format = QImageReader::imageFormat(&probe);
        if (format.isEmpty()) {
            return refused(PictureRefusal::notPicture);
        }
        if (format.startsWith("svg")) {
            if (data.size() > maximumDrawingTextSize) {
                return refused(PictureRefusal::pictureTooLarge);
            }
            drawing = data;
            isDrawing = true;
        }
    }
    if (isDrawing) {
        switch (drawingCost(drawing)) {
            case DrawingCost::bounded:
                break;
            case DrawingCost::unreadable:
                return refused(PictureRefusal::notPicture);
            case DrawingCost::tooLarge:
                return refused(PictureRefusal::pictureTooLarge);
        }
    }
    const QByteArray& bytes = isDrawing ? drawing : data;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, isDrawing ? QByteArray("svg") : QByteArray());
    reader.setAutoTransform(true);
    if (const std::optional<QSize> png = declaredPngSize(bytes);
        png && qint64{png->width()} * png->height() > maximumDecodedPixels) {
        return refused(PictureRefusal::pictureTooLarge);
    }
    const QSize declared = reader.size();
    if (declared.isValid() && !declared.isEmpty()) {
        const qint64 pixels = qint64{declared.width()} * declared.height();
        const bool scaledWhileReading =
            isDrawing || reader.supportsOption(QImageIOHandler::ScaledSize);
        // A drawing is only ever rendered at the size it is shown.
        if (!isDrawing &&
            pixels > (scaledWhileReading ? maximumScaledReadPixels : maximumDecodedPixels)) {
            return refused(PictureRefusal::pictureTooLarge);
        }
        const QSize size = readingSize(declared, box);
        if (isDrawing && qint64{size.width()} * size.height() > maximumDecodedPixels) {
            return refused(PictureRefusal::pictureTooLarge);  // shown at a vast size
        }
        if (size != declared) {
            reader.setScaledSize(size);
        }
    } else if (isDrawing) {
        return refused(PictureRefusal::notPicture);
    }
    PictureReading reading;
    reading.image = reader.read();
    if (reading.image.isNull()) {
        reading.refusal = PictureRefusal::notPicture;
    }
    return reading;
}

PictureReading readPictureFile(const QString& path, const PictureBox& box) {
    using Status = foundation::RegularFileRead::Status;
    const foundation::RegularFileRead file =
        foundation::readRegularFile(path, maximumPictureFileSize);
    PictureReading reading;
    switch (file.status) {
        case Status::read:
            reading = decodePicture(file.data, box);
            break;
        case Status::notRegularFile:
            reading = refused(PictureRefusal::notRegularFile);
            break;
        case Status::tooLarge:
            reading = refused(PictureRefusal::fileTooLarge);
            break;
        case Status::unreadable:
            reading = refused(PictureRefusal::unreadableFile);
            break;
    }
    reading.path = path;
    return reading;
}

void readPictureFilesInBackground(const QStringList& paths, const PictureBox& box,
                                  QObject* receiver,
                                  std::function<void(std::vector<PictureReading>)> completion) {
    // The relay lives on the receiver's thread until the readings are handed
    // over; only the queued call deletes it, so the worker never posts to a
    // deleted object.
    auto* relay = new QObject;
    relay->moveToThread(receiver->thread());
    QPointer<QObject> guard(receiver);
    pictureQueue().start([paths, box, relay, guard, completion = std::move(completion)] {
        auto readings = std::make_shared<std::vector<PictureReading>>();
        for (const QString& path : paths) {
            readings->push_back(readPictureFile(path, box));
        }
        QMetaObject::invokeMethod(
            relay,
            [relay, guard, readings, completion] {
                relay->deleteLater();
                if (guard && completion) {
                    completion(std::move(*readings));
                }
            },
            Qt::QueuedConnection);
    });
}

QString pictureRefusalText(const PictureReading& reading) {
    const QString file = QFileInfo(reading.path).fileName();
    QString key;
    switch (reading.refusal.value_or(PictureRefusal::notPicture)) {
        case PictureRefusal::notRegularFile:
            key = u"[FILE] IS NOT A FILE THAT CAN BE READ"_s;
            break;
        case PictureRefusal::fileTooLarge:
            key = u"[FILE] IS TOO LARGE"_s;
            break;
        case PictureRefusal::unreadableFile:
            key = u"[FILE] COULD NOT BE READ"_s;
            break;
        case PictureRefusal::notPicture:
            key = u"[FILE] IS NOT A PICTURE THAT CAN BE READ"_s;
            break;
        case PictureRefusal::pictureTooLarge:
            key = u"[FILE] IS TOO LARGE A PICTURE"_s;
            break;
    }
    return localized(key).replace(u"[FILE]"_s, file);
}
