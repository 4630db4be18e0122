#include "report/ReportText.h"

#include "core/Log.h"
#include "core/text/GraphicsContext.h"
#include "core/text/TextFonts.h"
#include "core/text/TextFrame.h"

#include <QPainter>

#include <cmath>

using text::AttributedText;
using text::TextFrame;
using text::TextRunAttributes;

namespace {

struct StyleSpec {
    const char* fontName;
    qreal size;
    QRgb color;
};

constexpr QRgb white = 0xffffffff;
constexpr QRgb gray = 0xff808080;
constexpr QRgb black = 0xff000000;

constexpr StyleSpec styleSpecs[] = {
    {"Helvetica Neue", 10, white},       {"Helvetica Neue", 8, gray},
    {"Helvetica Neue", 8, gray},         {"HelveticaNeue-Medium", 15, black},
    {"HelveticaNeue-Medium", 11, black}, {"Helvetica Neue", 10, black},
    {"Helvetica Neue", 9, black},        {"HelveticaNeue-Medium", 12, black},
    {"Helvetica Neue", 9, black},        {"Helvetica Neue", 8, black},
    {"HelveticaNeue-Medium", 9, black},  {"HelveticaNeue-Medium", 9, black},
};

const StyleSpec& specOf(ReportTextStyle style) {
    const int code = static_cast<int>(style);
    return styleSpecs[code >= 0 && code < 12 ? code : 5];
}

const QString dots = QStringLiteral("...");

const QPaintDevice* currentDevice() {
    QPainter* painter = text::currentGraphicsContext();
    return painter ? painter->device() : nullptr;
}

}  // namespace

QFont reportFont(ReportTextStyle style) {
    const StyleSpec& spec = specOf(style);
    return text::fontNamed(QLatin1String(spec.fontName), spec.size);
}

TextRunAttributes reportTextAttributes(ReportTextStyle style) {
    TextRunAttributes attributes;
    attributes.font = reportFont(style);
    attributes.foregroundColor = QColor::fromRgba(specOf(style).color);
    if (style == ReportTextStyle::style11) {
        attributes.kern = 1.0f;
    }
    return attributes;
}

AttributedText reportText(ReportTextStyle style, const text::ParagraphStyle& paragraphStyle,
                          const std::optional<CustodyEventStatus>& status,
                          const std::optional<TextRunAttributes>& attributes,
                          const QString& string) {
    TextRunAttributes merged = reportTextAttributes(style);
    merged.paragraphStyle = paragraphStyle;
    if (status) {
        merged.merge(printTextAttributes(*status));
    }
    if (attributes) {
        merged.merge(*attributes);
    }
    return AttributedText(string, merged);
}

QSizeF renderText(const AttributedText& text, const QRectF& rect, VerticalAlignment alignment,
                  bool draw) {
    QPainter* painter = text::currentGraphicsContext();
    if (!painter) {
        LOG_ERROR(QStringLiteral("Current graphics context is nil"),
                  QStringLiteral("render(with:verticalAlignment:draw:)"));
        return QSizeF(0, 0);
    }
    const TextFrame frame(text, rect.width(), painter->device());
    const QSizeF used = frame.usedSize();
    if (draw) {
        qreal offset = 0;
        if (alignment == VerticalAlignment::center) {
            offset = std::trunc((rect.height() - used.height()) * 0.5);
        } else if (alignment == VerticalAlignment::bottom) {
            offset = std::trunc(rect.height() - used.height());
        }
        frame.draw(*painter, QPointF(rect.x(), rect.y() + std::max<qreal>(0, offset)));
    }
    return used;
}

QSizeF RenderableText::render(QPointF at, qreal width, bool draw) const {
    return renderText(m_text, QRectF(at.x(), at.y(), width, 0), VerticalAlignment::top, draw);
}

RenderableText::FittingPart RenderableText::fittingAttributedTextAndEllipsis(
    QSizeF availableSize) const {
    const auto heightOf = [&](const AttributedText& candidate) {
        return renderText(candidate, QRectF(QPointF(0, 0), QSizeF(availableSize.width(), 0)),
                          VerticalAlignment::top, false)
            .height();
    };
    const qreal measured = heightOf(m_text);
    const qreal available = availableSize.height();
    if (measured <= available) {
        return {m_text, {}};
    }
    const qsizetype length = m_text.length();
    const double estimate = std::floor(static_cast<double>(length) / (measured / available));
    if (!(estimate >= 1.0)) {
        return {m_text, {}};
    }
    const qsizetype first = std::min<qsizetype>(length, static_cast<qsizetype>(estimate));

    // Candidates shorten by 3 characters from the estimate until one fits,
    // the last being the first below 4. Taller texts never fit in fewer
    // lines, so the first fitting candidate is found by halving.
    const auto candidate = [&](qsizetype count) {
        qsizetype cut = text::graphemeBoundaryAtOrBefore(m_text.string(), count);
        if (cut == 0) {
            cut = count;
        }
        FittingPart part;
        part.fitting = m_text.mid(0, cut);
        part.ellipsis = AttributedText(dots, m_text.attributesAt(cut - 1));
        return part;
    };
    const qsizetype last = first < 4 ? 0 : (first - 4) / 3 + 1;
    qsizetype low = 0;
    qsizetype high = last;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        const FittingPart part = candidate(first - 3 * middle);
        if (heightOf(part.fitting + part.ellipsis) <= available) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return candidate(first - 3 * low);
}

ReportRenderable::Split RenderableText::split(QSizeF availableSize) const {
    const auto self = std::make_shared<RenderableText>(m_text);
    if (m_text.isEmpty()) {
        return {self, self};
    }
    const std::optional<QFont> font = m_text.attributesAt(0).font;
    if (!font) {
        return {};
    }
    if (2 * text::defaultLineHeight(*font, currentDevice()) >= availableSize.height()) {
        return {};
    }
    const FittingPart part = fittingAttributedTextAndEllipsis(availableSize);
    if (part.fitting.length() == m_text.length()) {
        return {self, make(AttributedText())};
    }
    const AttributedText rest = m_text.mid(part.fitting.length());
    return {make(part.fitting + part.ellipsis),
            make(AttributedText(dots, rest.attributesAt(0)) + rest)};
}
