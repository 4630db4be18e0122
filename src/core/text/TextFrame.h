#pragma once

// Attributed text laid out in a container of fixed width and unlimited
// height, over QTextLayout, measured and drawn in the units of a paint
// device (points for the PDF report, where the device has 72 dots per inch).
//
// The paragraph style of the text's first character decides alignment and
// line breaking. Line feeds break lines. A truncating style keeps each
// paragraph on one line and replaces what does not fit by "…" (U+2026),
// cut at grapheme boundaries; with a maximum line count the last visible
// line of a wrapped text ends in "…" when text was left out.

#include "core/text/AttributedText.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>

class QPaintDevice;
class QPainter;
class QTextLayout;

namespace text {

class TextFrame {
public:
    // `width` 0 or less: unlimited (each paragraph on one line). The device
    // gives the resolution; none means 72 dots per inch.
    TextFrame(const AttributedText& text, qreal width, const QPaintDevice* device = nullptr,
              int maximumLineCount = 0);
    ~TextFrame();
    TextFrame(const TextFrame&) = delete;
    TextFrame& operator=(const TextFrame&) = delete;

    // The bounding rect of the laid-out lines, from the container's origin.
    QRectF usedRect() const { return m_usedRect; }
    QSizeF usedSize() const { return m_usedRect.size(); }
    int lineCount() const;
    // How many of the first lines lie wholly within the height from the top
    // (at least one when there are lines).
    int lineCountFitting(qreal height) const;
    // The text as laid out (truncated where the style says so).
    const AttributedText& displayedText() const { return m_displayed; }

    // Draws backgrounds, then glyphs, with the container's origin at the
    // point. Unset colours draw black.
    void draw(QPainter& painter, QPointF origin) const;
    // What drawing may touch: the used rect and every glyph's bounds.
    QRectF drawnBounds() const;

private:
    void layOut(qreal width, int maximumLineCount);

    AttributedText m_displayed;
    const QPaintDevice* m_device;
    std::unique_ptr<QTextLayout> m_layout;
    QRectF m_usedRect;
};

// Draws the text in the rect, as drawing with a line-fragment origin and a
// truncated last visible line does: laid out in the rect's width from its
// top left corner, as many lines as fit in its height (at least one; a
// height of 0 or less is no limit), the last drawn line ending in "…" when
// text was left out. A rect without width draws nothing. Answers the size
// of what was drawn.
QSizeF drawInRect(QPainter& painter, const AttributedText& text, const QRectF& rect,
                  const QPaintDevice* device = nullptr);

// Draws as drawInRect does at the default resolution, for texts a screen
// draws again and again: a text drawn a second time in the same rect size
// is kept as a picture of the pixels its glyphs cover, and drawn from the
// picture from then on. Pictures are kept only for plain coloured text (no
// backgrounds, strikethrough or links) on a raster painter that scales by 1
// or 2 device pixels per unit without turning, with the rect's corner on a
// whole device pixel, where the picture lays the glyphs on the same pixel
// grid; else, and on any other painter, the text is drawn as drawInRect
// draws it. Blending through the picture may round an edge pixel's channel
// by one unit the other way. Answers the size of what was drawn.
QSizeF drawInRectKeepingPicture(QPainter& painter, const AttributedText& text, const QRectF& rect);

// The frame of the text laid out at the default resolution, shared: the same
// text (string and attributes) at the same width and line limit answers the
// frame laid out before while it stays among the recently used ones, so
// repaints cost no layout. The frame is never changed once made.
std::shared_ptr<const TextFrame> sharedFrame(const AttributedText& text, qreal width,
                                             int maximumLineCount = 0);

// The height of one laid-out line of the font.
qreal defaultLineHeight(const QFont& font, const QPaintDevice* device = nullptr);

// The width of the text on one line, without wrapping.
qreal naturalWidth(const AttributedText& text, const QPaintDevice* device = nullptr);

// The text made to fit the width on one line: the whole text when it fits,
// else the text shortened by whole graphemes at the end, the start or the
// middle, with "…" in place of what was left out.
AttributedText truncated(const AttributedText& text, qreal width, LineBreakMode mode,
                         const QPaintDevice* device = nullptr);

// The text cut back to a grapheme boundary at or before the position.
qsizetype graphemeBoundaryAtOrBefore(const QString& text, qsizetype position);

}  // namespace text
