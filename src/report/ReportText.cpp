#include "report/ReportText.h"

#include "platform/foundation/Log.h"
#include "core/text/GraphicsContext.h"
#include "core/text/TextFonts.h"
#include "core/text/TextFrame.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <memory>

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

// A text laid out for a width on a device. The device's resolution is part
// of the key, so that a device made later at the same address never gets a
// layout of another resolution.
struct LayoutKey {
    AttributedText text;
    qreal width = 0;
    const QPaintDevice* device = nullptr;
    int dpiX = 0;
    int dpiY = 0;
    bool operator==(const LayoutKey&) const = default;
};

size_t qHash(const LayoutKey& key, size_t seed = 0) {
    // Equal keys compare whole; the hash needs only to spread them.
    return qHashMulti(seed, key.text.string(), key.text.runs().size(), key.width,
                      quintptr(key.device), key.dpiX, key.dpiY);
}

// The layouts of the texts measured and drawn lately. A cell's texts are
// measured at their natural width, at the column's width and at the
// stretched width, then drawn at the last one; and the same texts come back
// in row after row and on every page (titles, dates, footers). Two
// generations: the older is dropped when the newer is full, so a chapter's
// working set stays and a long report's memory stays bounded.
class LayoutCache {
public:
    std::shared_ptr<const TextFrame> frame(const AttributedText& text, qreal width,
                                           const QPaintDevice* device) {
        LayoutKey key{text, width, device, device ? device->logicalDpiX() : 0,
                      device ? device->logicalDpiY() : 0};
        if (const auto found = m_newer.constFind(key); found != m_newer.cend()) {
            return found.value();
        }
        std::shared_ptr<const TextFrame> frame;
        if (const auto found = m_older.constFind(key); found != m_older.cend()) {
            frame = found.value();
        } else {
            frame = std::make_shared<const TextFrame>(text, width, device);
        }
        if (m_newer.size() >= capacity) {
            m_older = std::move(m_newer);
            m_newer = {};
        }
        m_newer.insert(std::move(key), frame);
        return frame;
    }

    void clear() {
        m_newer.clear();
        m_older.clear();
    }

private:
    static constexpr qsizetype capacity = 4096;
    QHash<LayoutKey, std::shared_ptr<const TextFrame>> m_newer;
    QHash<LayoutKey, std::shared_ptr<const TextFrame>> m_older;
};

LayoutCache& layoutCache() {
    thread_local LayoutCache cache;
    return cache;
}

std::shared_ptr<const TextFrame> laidOut(const AttributedText& text, qreal width,
                                         const QPaintDevice* device) {
    return layoutCache().frame(text, width, device);
}

void drawFrame(const TextFrame& frame, QPainter& painter, const QRectF& rect,
               VerticalAlignment alignment) {
    const QSizeF used = frame.usedSize();
    qreal offset = 0;
    if (alignment == VerticalAlignment::center) {
        offset = std::trunc((rect.height() - used.height()) * 0.5);
    } else if (alignment == VerticalAlignment::bottom) {
        offset = std::trunc(rect.height() - used.height());
    }
    frame.draw(painter, QPointF(rect.x(), rect.y() + std::max<qreal>(0, offset)));
}

}  // namespace

void forgetReportTextLayouts() { layoutCache().clear(); }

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
    const std::shared_ptr<const TextFrame> frame = laidOut(text, rect.width(), painter->device());
    if (draw) {
        drawFrame(*frame, *painter, rect, alignment);
    }
    return frame->usedSize();
}

QSizeF RenderableText::render(QPointF at, qreal width, bool draw) const {
    QPainter* painter = text::currentGraphicsContext();
    if (!painter) {
        return renderText(m_text, QRectF(at.x(), at.y(), width, 0), VerticalAlignment::top, draw);
    }
    // The item is drawn at the width it was last measured at: that layout
    // is found without looking it up while it is kept.
    const QPaintDevice* device = painter->device();
    const int dpi = device ? device->logicalDpiY() : 0;
    std::shared_ptr<const TextFrame> frame;
    if (m_layout.width == width && m_layout.device == device && m_layout.dpi == dpi) {
        frame = m_layout.frame.lock();
    }
    if (!frame) {
        frame = laidOut(m_text, width, device);
    }
    if (draw) {
        drawFrame(*frame, *painter, QRectF(at.x(), at.y(), width, 0), VerticalAlignment::top);
        m_layout = {};
    } else {
        m_layout = {frame, width, device, dpi};
    }
    return frame->usedSize();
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
