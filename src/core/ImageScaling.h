#pragma once

// Sizes and images scaled for thumbnails and portraits.
//
// Sizes are in points. An image's size in points is its device-independent
// size (pixels divided by its device pixel ratio); the images made here have
// the device pixel ratio they are asked for, so a thumbnail rendered for a
// high-density screen keeps its size in points.

#include <QImage>
#include <QSizeF>

// The size scaled so that one side has the target length and the other keeps
// the aspect ratio: with lengthIsHeight off the width becomes the length and
// the height is height / width * length; with it on the height becomes the
// length and the width is width / height * length. A size with a zero width or
// height comes back unchanged.
QSizeF scaledKeepingAspectRatio(bool lengthIsHeight, qreal targetLength, const QSizeF& size);

// A new image of exactly the target size (points) that shows the image scaled
// with its aspect ratio kept so that it fills the target, centred, the
// overflow of the longer side cut off equally at both ends, drawn over a
// transparent background. A target width or height that is not greater than
// zero, or too large to allocate, gives a null image.
QImage scaledToFill(const QImage& image, const QSizeF& target, qreal devicePixelRatio = 1.0);

// A new square image whose side is the smaller of the image's width and
// height, holding the image as scaledToFill draws it, clipped to the circle
// inscribed in the square: transparent outside the circle. A null or empty
// image gives a null image.
QImage circularImage(const QImage& image);
