#pragma once

// The report's texts: the twelve text styles, the builder that every
// chapter uses for every text, text drawn in a rect, and attributed text as
// a cell item that splits at a page break with "..." at the end of the head
// and the start of the tail.

#include "report/ReportRenderable.h"

#include "core/CustodyEventStatus.h"
#include "core/text/AttributedText.h"

class QPaintDevice;

namespace text {
class TextFrame;
}

#include <QFont>
#include <QRectF>

#include <memory>

#include <optional>

// Text styles 0 to 11, by their codes.
enum class ReportTextStyle : int {
    style0,
    style1,
    style2,
    style3,
    style4,
    style5,
    style6,
    style7,
    style8,
    style9,
    style10,
    style11,
};

// The style's font (an unavailable font gives the system font of the size).
QFont reportFont(ReportTextStyle style);
// The font, the foreground colour and, for style 11, a kern of 1.
text::TextRunAttributes reportTextAttributes(ReportTextStyle style);

// The text in the style; laid over it in this order: the paragraph style,
// the status's print attributes, the given attributes.
text::AttributedText reportText(ReportTextStyle style, const text::ParagraphStyle& paragraphStyle,
                                const std::optional<CustodyEventStatus>& status,
                                const std::optional<text::TextRunAttributes>& attributes,
                                const QString& string);

// Lays the text out in the rect's width (unlimited height) and, when
// drawing, draws it at the rect's left edge: at the top, centred (half the
// free height, whole points, never negative) or at the bottom. Answers the
// laid-out size. Without a current graphics context: logs "Current graphics
// context is nil" and answers zero.
QSizeF renderText(const text::AttributedText& text, const QRectF& rect, VerticalAlignment alignment,
                  bool draw);

// Texts are laid out once for a width and device and kept for a while
// (measuring and drawing a cell lay it out once); this lets go of them. The
// PDF context calls it when it opens and closes.
void forgetReportTextLayouts();

class RenderableText : public ReportRenderable {
public:
    explicit RenderableText(text::AttributedText text) : m_text(std::move(text)) {}
    static ReportRenderablePointer make(text::AttributedText text) {
        return std::make_shared<RenderableText>(std::move(text));
    }

    const text::AttributedText& text() const { return m_text; }

    bool isEmpty() const override { return m_text.isEmpty(); }
    QSizeF render(QPointF at, qreal width, bool draw) const override;
    Split split(QSizeF availableSize) const override;

    struct FittingPart {
        text::AttributedText fitting;
        text::AttributedText ellipsis;
    };
    // The longest start of the text that fits the size with "..." after it
    // (the whole text and no ellipsis when all of it fits).
    FittingPart fittingAttributedTextAndEllipsis(QSizeF availableSize) const;

private:
    // The layout of the last measuring, for drawing at the same width while
    // the layouts kept for a while still hold it (so that a long chapter's
    // items, measured before any is drawn, hold no layouts themselves).
    struct KeptLayout {
        std::weak_ptr<const text::TextFrame> frame;
        qreal width = 0;
        const QPaintDevice* device = nullptr;
        int dpi = 0;
    };

    text::AttributedText m_text;
    mutable KeptLayout m_layout;
};
