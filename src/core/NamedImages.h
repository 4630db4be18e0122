#pragma once

// The application's named images, next to the named colours: small template
// images (black shapes on transparency) that the drawing code recolours with
// tinted(). The built-in images are drawn here, so no image file has to be
// found at run time. Shared by the whole process; safe to read from any
// thread. Tests may insert or remove names and must call reset() afterwards.

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

class NamedImages {
public:
    // A birthday mark (a small cake with a candle), 22 x 32 pixels.
    static QString birthdayIndicatorName() { return QStringLiteral("Indicator_Birthday"); }

    // The image of the name, or absent for an unknown name.
    static std::optional<QImage> image(const QString& name);
    static bool contains(const QString& name);
    static void insert(const QString& name, const QImage& image);
    static void remove(const QString& name);
    // Back to the built-in images.
    static void reset();
};

// A copy of the image filled with the colour wherever the image is drawn
// (source-atop): the image keeps its transparency and takes the colour. A
// null image comes back unchanged.
QImage tinted(const QImage& image, const QColor& color);
