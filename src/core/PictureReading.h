#pragma once

// Pictures read from files the user chose, at a bounded cost. A picture is
// decoded scaled while reading to the size it is shown at, so that what is
// held stays near one shown picture; before anything is decoded, its cost is
// checked: the file's size, the dimensions its header declares, and for a
// drawing (SVG) the size of its text once inflated and the number of elements
// that drawing it takes. What is over a bound, or is no picture, is refused
// with a reason the user can be told.
//
// Files are read as regular files only, opened without blocking (a FIFO, a
// socket, a folder or a dangling link is refused at once). Several files are
// read one after another on one background thread shared by every window, so
// the window keeps painting and only one picture is decoded at a time.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The size in pixels a picture is shown at: `fit` keeps the whole picture
// inside it, `fill` covers it (the overflow is cut later). A picture smaller
// than the box keeps its own size.
struct PictureBox {
    QSize size;
    bool fill = false;
};

enum class PictureRefusal {
    // A FIFO, a socket, a device, a folder, a dangling link, nothing.
    notRegularFile,
    // The file is larger than maximumPictureFileSize.
    fileTooLarge,
    // The file is there but cannot be opened or read.
    unreadableFile,
    // No picture format reads it, or it is damaged.
    notPicture,
    // It declares more pixels, inflates to more text or takes more drawing
    // than the bounds allow.
    pictureTooLarge,
};

struct PictureReading {
    QString path;  // empty for bytes
    QImage image;  // null when refused
    std::optional<PictureRefusal> refusal;
    bool isRefused() const { return refusal.has_value(); }
};

// Bounds of what a picture may cost.
inline constexpr qint64 maximumPictureFileSize = 64 * 1024 * 1024;
// Pixels a header may declare for formats decoded whole before scaling (at
// four bytes a pixel, the 256 MiB Qt allows an image).
inline constexpr qint64 maximumDecodedPixels = qint64{8192} * 8192;
// Pixels a header may declare for formats scaled while decoding (JPEG).
inline constexpr qint64 maximumScaledReadPixels = qint64{32768} * 32768;
// The text of a drawing, after inflating a compressed one.
inline constexpr qint64 maximumDrawingTextSize = 8 * 1024 * 1024;
// Elements drawn for a drawing, each <use> counting what it repeats.
inline constexpr qint64 maximumDrawingElements = 200000;

// The picture in the bytes, scaled while reading into the box.
PictureReading decodePicture(const QByteArray& data, const PictureBox& box);
// The picture in the file at the path (read as above), scaled into the box.
PictureReading readPictureFile(const QString& path, const PictureBox& box);

// Reads the files one after another on the shared background thread and
// calls the completion on the receiver's thread with the readings in the
// order of the paths. Nothing is called once the receiver is gone.
void readPictureFilesInBackground(const QStringList& paths, const PictureBox& box,
                                  QObject* receiver,
                                  std::function<void(std::vector<PictureReading>)> completion);

// What the user is told of a refused reading, naming the file:
// "“portrait.png” is not a picture that can be read.".
QString pictureRefusalText(const PictureReading& reading);
