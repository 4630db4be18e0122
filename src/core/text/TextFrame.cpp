#include "core/text/TextFrame.h"

#include "core/text/TextFonts.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace text {

namespace {

const QChar lineSeparator(0x2028);
const QString ellipsis(QChar(0x2026));

// A device of 72 dots per inch, so that one unit is one point.
const QPaintDevice* resolved(const QPaintDevice* device) {
    if (device) {
        return device;
    }
    thread_local const QImage reference = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &reference;
}

bool breaksLine(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == lineSeparator ||
           c == QChar(QChar::ParagraphSeparator);
}

bool isTruncating(LineBreakMode mode) {
    return mode == LineBreakMode::truncatingHead || mode == LineBreakMode::truncatingTail ||
           mode == LineBreakMode::truncatingMiddle;
}

QFont defaultFont() { return fontNamed(sansFamily(), 12.0); }

QFont runFont(const TextRunAttributes& attributes) {
    // The default only when there is no font: making it costs a lookup.
    QFont font = attributes.font ? *attributes.font : defaultFont();
    if (attributes.kern) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, *attributes.kern);
    }
    return font;
}

// The link as Qt's PDF engine may write it: the engine puts the text into
// the file's string as it stands, so only the encoded form goes there, with
// the characters that end or escape a PDF string also percent-encoded.
QString anchorHref(const QUrl& url) {
    QByteArray encoded = url.toEncoded();
    encoded.replace('\\', "%5C").replace('(', "%28").replace(')', "%29");
    return QString::fromLatin1(encoded);
}

// The character format of the attributes, made once for equal ones.
QTextCharFormat keptCharFormatOf(const TextRunAttributes& attributes);

QList<QTextLayout::FormatRange> formatsOf(const AttributedText& text) {
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(text.runs().size());
    for (const AttributedText::Run& run : text.runs()) {
        formats.append({static_cast<int>(run.start), static_cast<int>(run.length),
                        keptCharFormatOf(run.attributes)});
    }
    return formats;
}

QTextCharFormat charFormatOf(const TextRunAttributes& attributes) {
    QTextCharFormat format;
    format.setFont(runFont(attributes), QTextCharFormat::FontPropertiesAll);
    format.setForeground(attributes.foregroundColor.value_or(QColor(Qt::black)));
    if (attributes.backgroundColor) {
        format.setBackground(*attributes.backgroundColor);
    }
    if (attributes.strikethroughStyle.value_or(0) != 0) {
        format.setFontStrikeOut(true);
    }
    if (attributes.link && attributes.link->isValid() && !attributes.link->isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(anchorHref(*attributes.link));
    }
    return format;
}

// The text with every line break made a line separator (same length).
QString prepared(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (breaksLine(c)) {
            c = lineSeparator;
        }
    }
    return result;
}

// The text with every line break made a blank, for a single line.
AttributedText flattened(const AttributedText& text) {
    AttributedText result;
    for (const AttributedText::Run& run : text.runs()) {
        QString part = text.string().mid(run.start, run.length);
        for (QChar& c : part) {
            if (breaksLine(c)) {
                c = QLatin1Char(' ');
            }
        }
        result.append(part, run.attributes);
    }
    return result;
}

std::unique_ptr<QTextLayout> makeLayout(const AttributedText& text, const QPaintDevice* device,
                                        QTextOption::WrapMode wrapMode, TextAlignment alignment) {
    auto layout = std::make_unique<QTextLayout>(prepared(text.string()),
                                                runFont(text.attributesAt(0)), device);
    layout->setFormats(formatsOf(text));
    QTextOption option;
    option.setWrapMode(wrapMode);
    option.setAlignment(alignment == TextAlignment::center  ? Qt::AlignHCenter
                        : alignment == TextAlignment::right ? Qt::AlignRight
                                                            : Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    return layout;
}

// Lays out lines of the width, stacked from y 0; at most `maximum` lines
// when it is above 0. Answers whether text was left over.
bool createLines(QTextLayout& layout, qreal width, int maximum) {
    layout.beginLayout();
    qreal y = 0;
    int count = 0;
    int laidOut = 0;
    while (maximum <= 0 || count < maximum) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        laidOut = line.textStart() + line.textLength();
        ++count;
    }
    layout.endLayout();
    return laidOut < layout.text().size();
}

QList<qsizetype> graphemeBoundaries(const QString& text) {
    QList<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next <= 0) {
            break;
        }
        boundaries.append(next);
    }
    if (boundaries.last() != text.size()) {
        boundaries.append(text.size());
    }
    return boundaries;
}

constexpr qreal unlimitedWidth = 1.0e7;

// Laid-out text depends on the fonts installed: a change of the font
// database starts every cache afresh.
std::atomic<int> fontGeneration{0};

int currentFontGeneration() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QObject::connect(application, &QGuiApplication::fontDatabaseChanged,
                             [] { fontGeneration.fetch_add(1, std::memory_order_relaxed); });
        }
    });
    return fontGeneration.load(std::memory_order_relaxed);
}

size_t hashOf(const std::optional<QColor>& color, size_t seed) {
    return color ? qHash(quint64(color->rgba64()), seed) : seed;
}

size_t hashOf(const AttributedText& text, size_t seed) {
    seed = qHash(text.string(), seed);
    for (const AttributedText::Run& run : text.runs()) {
        const TextRunAttributes& a = run.attributes;
        seed = qHashMulti(seed, run.start, run.length);
        if (a.font) {
            seed = qHash(*a.font, seed);
        }
        seed = hashOf(a.foregroundColor, seed);
        seed = hashOf(a.backgroundColor, seed);
        seed = qHashMulti(seed, a.strikethroughStyle.value_or(-1), a.kern.value_or(-1));
        if (a.paragraphStyle) {
            seed = qHashMulti(seed, int(a.paragraphStyle->alignment),
                              int(a.paragraphStyle->lineBreakMode));
        }
    }
    return seed;
}

// Text with the measures that decide its layout.
struct TextKey {
    AttributedText text;
    qreal width = 0;
    qreal height = 0;
    int lines = 0;
    // Device pixels per unit, for pictures of drawn text; 0 otherwise.
    qreal pixelRatio = 0;
    bool operator==(const TextKey&) const = default;
};

size_t qHash(const TextKey& key, size_t seed = 0) {
    return qHashMulti(hashOf(key.text, seed), key.width, key.height, key.lines, key.pixelRatio);
}

size_t hashOf(const TextRunAttributes& a, size_t seed) {
    if (a.font) {
        seed = qHash(*a.font, seed);
    }
    seed = hashOf(a.foregroundColor, seed);
    seed = hashOf(a.backgroundColor, seed);
    seed = qHashMulti(seed, a.strikethroughStyle.value_or(-1), a.kern.value_or(-1));
    return a.link ? qHash(*a.link, seed) : seed;
}

struct RunAttributesKey {
    TextRunAttributes attributes;
    bool operator==(const RunAttributesKey&) const = default;
};

size_t qHash(const RunAttributesKey& key, size_t seed = 0) { return hashOf(key.attributes, seed); }

// The character format of the run's attributes. Building one sets every
// font property one by one; a page asks for few attributes many times.
QTextCharFormat keptCharFormatOf(const TextRunAttributes& attributes) {
    thread_local QHash<RunAttributesKey, QTextCharFormat> formats;
    thread_local int generation = -1;
    if (generation != currentFontGeneration() || formats.size() > 256) {
        formats.clear();
        generation = currentFontGeneration();
    }
    const RunAttributesKey key{attributes};
    if (const auto found = formats.constFind(key); found != formats.cend()) {
        return *found;
    }
    return *formats.insert(key, charFormatOf(attributes));
}

// The recently used values: two generations, the older dropped when the
// newer is full, so what a page uses again stays and the rest goes. Each
// value weighs 1 unless inserted with another weight (pictures weigh their
// bytes); a generation is full at the capacity's weight.
template <class Value>
class RecentlyUsed {
public:
    explicit RecentlyUsed(qsizetype capacity) : m_capacity(capacity) {}

    const Value* find(const TextKey& key) {
        const int generation = currentFontGeneration();
        if (generation != m_generation) {
            m_newer.clear();
            m_older.clear();
            m_newerWeights.clear();
            m_olderWeights.clear();
            m_newerWeight = 0;
            m_generation = generation;
        }
        if (const auto found = m_newer.constFind(key); found != m_newer.cend()) {
            return &found.value();
        }
        if (const auto found = m_older.constFind(key); found != m_older.cend()) {
            const qsizetype weight = m_olderWeights.value(key, 1);
            return &insert(key, found.value(), weight);
        }
        return nullptr;
    }

    const Value& insert(const TextKey& key, Value value, qsizetype weight = 1) {
        if (m_newerWeight >= m_capacity) {
            m_older = std::move(m_newer);
            m_olderWeights = std::move(m_newerWeights);
            m_newer = {};
            m_newerWeights = {};
            m_newerWeight = 0;
        }
        m_newerWeight += weight;
        if (weight != 1) {
            m_newerWeights.insert(key, weight);
        }
        return m_newer.insert(key, std::move(value)).value();
    }

private:
    qsizetype m_capacity;
    int m_generation = -1;
    QHash<TextKey, Value> m_newer;
    QHash<TextKey, Value> m_older;
    // The weights other than 1, and the newer generation's sum.
    QHash<TextKey, qsizetype> m_newerWeights;
    QHash<TextKey, qsizetype> m_olderWeights;
    qsizetype m_newerWeight = 0;
};

RecentlyUsed<std::shared_ptr<const TextFrame>>& frameCache() {
    thread_local RecentlyUsed<std::shared_ptr<const TextFrame>> cache(4096);
    return cache;
}

}  // namespace

static qreal measuredLineHeight(const QFont& font, const QPaintDevice* device);

qreal defaultLineHeight(const QFont& font, const QPaintDevice* device) {
    // Drawing a page asks for few fonts many times.
    thread_local QHash<std::pair<QFont, int>, qreal> heights;
    thread_local int generation = -1;
    if (generation != currentFontGeneration()) {
        heights.clear();
        generation = currentFontGeneration();
    }
    const QPaintDevice* resolvedDevice = resolved(device);
    const std::pair<QFont, int> key(font, resolvedDevice->logicalDpiY());
    if (const auto found = heights.constFind(key); found != heights.cend()) {
        return *found;
    }
    if (heights.size() > 512) {
        heights.clear();
    }
    const qreal height = heights.insert(key, measuredLineHeight(font, resolvedDevice)).value();
    return height;
}

static qreal measuredLineHeight(const QFont& font, const QPaintDevice* device) {
    TextRunAttributes attributes;
    attributes.font = font;
    auto layout = makeLayout(AttributedText(QStringLiteral("X"), attributes), resolved(device),
                             QTextOption::NoWrap, TextAlignment::left);
    createLines(*layout, unlimitedWidth, 1);
    return layout->lineAt(0).height();
}

static qreal measuredWidth(const AttributedText& text, const QPaintDevice* device) {
    const AttributedText line = flattened(text);
    auto layout = makeLayout(line, resolved(device), QTextOption::NoWrap, TextAlignment::left);
    createLines(*layout, unlimitedWidth, 1);
    return layout->lineAt(0).naturalTextWidth();
}

qreal naturalWidth(const AttributedText& text, const QPaintDevice* device) {
    if (text.isEmpty()) {
        return 0;
    }
    if (device) {
        return measuredWidth(text, device);
    }
    // Widths at the default resolution are asked for again and again (the
    // ellipsis at every cut, the same titles on every page).
    thread_local RecentlyUsed<qreal> widths(4096);
    TextKey key{text};
    if (const qreal* found = widths.find(key)) {
        return *found;
    }
    return widths.insert(key, measuredWidth(text, nullptr));
}

qsizetype graphemeBoundaryAtOrBefore(const QString& text, qsizetype position) {
    if (position <= 0) {
        return 0;
    }
    if (position >= text.size()) {
        return text.size();
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    if (finder.isAtBoundary()) {
        return position;
    }
    return std::max<qsizetype>(0, finder.toPreviousBoundary());
}

AttributedText truncated(const AttributedText& text, qreal width, LineBreakMode mode,
                         const QPaintDevice* device) {
    if (width <= 0 || text.isEmpty()) {
        return text;
    }
    // One layout of the whole line tells whether it fits and where each
    // grapheme lies.
    const AttributedText line = flattened(text);
    auto layout = makeLayout(line, resolved(device), QTextOption::NoWrap, TextAlignment::left);
    createLines(*layout, unlimitedWidth, 1);
    const QTextLine laidOut = layout->lineAt(0);
    const qreal natural = laidOut.naturalTextWidth();
    if (natural <= width) {
        return text;
    }
    const QList<qsizetype> bounds = graphemeBoundaries(text.string());
    const qsizetype count = bounds.size() - 1;
    const auto ellipsisWith = [&](qsizetype position) {
        const qsizetype at =
            std::clamp<qsizetype>(position, 0, std::max<qsizetype>(0, text.length() - 1));
        return AttributedText(ellipsis, text.attributesAt(at));
    };
    const auto candidate = [&](qsizetype keep) {
        switch (mode) {
            case LineBreakMode::truncatingHead: {
                const qsizetype from = bounds[count - keep];
                return ellipsisWith(from) + text.mid(from);
            }
            case LineBreakMode::truncatingMiddle: {
                const qsizetype head = bounds[(keep + 1) / 2];
                const qsizetype tail = bounds[count - keep / 2];
                return text.mid(0, head) + ellipsisWith(head - 1) + text.mid(tail);
            }
            default: {
                const qsizetype end = bounds[keep];
                return text.mid(0, end) + ellipsisWith(end - 1);
            }
        }
    };
    if (mode != LineBreakMode::truncatingMiddle) {
        // The most graphemes whose place on the line leaves room for the
        // ellipsis, checked by measuring (kerning may differ at the cut).
        const bool head = mode == LineBreakMode::truncatingHead;
        const qreal room = width - naturalWidth(ellipsisWith(head ? text.length() - 1 : 0), device);
        const auto keptWidth = [&](qsizetype keep) {
            return head ? natural - laidOut.cursorToX(int(bounds[count - keep]))
                        : laidOut.cursorToX(int(bounds[keep]));
        };
        qsizetype low = 0;
        qsizetype high = count - 1;
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (keptWidth(middle) <= room) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        AttributedText result = candidate(low);
        while (low > 0 && naturalWidth(result, device) > width) {
            result = candidate(--low);
        }
        return result;
    }
    // The middle: the most graphemes that fit with the ellipsis, no more
    // than fit at either end without it.
    const qsizetype headEnd = laidOut.xToCursor(width, QTextLine::CursorOnCharacter);
    const qsizetype tailStart =
        laidOut.xToCursor(laidOut.naturalTextWidth() - width, QTextLine::CursorOnCharacter);
    const qsizetype headFit =
        std::upper_bound(bounds.cbegin(), bounds.cend(), headEnd + 1) - bounds.cbegin();
    const qsizetype tailFit =
        bounds.cend() - std::lower_bound(bounds.cbegin(), bounds.cend(), tailStart - 1);
    qsizetype low = 0;
    qsizetype high = std::clamp<qsizetype>(headFit + tailFit, 0, count - 1);
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (naturalWidth(candidate(middle), device) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return candidate(low);
}

TextFrame::TextFrame(const AttributedText& text, qreal width, const QPaintDevice* device,
                     int maximumLineCount)
    : m_displayed(text), m_device(resolved(device)) {
    layOut(width, maximumLineCount);
}

TextFrame::~TextFrame() = default;

void TextFrame::layOut(qreal width, int maximumLineCount) {
    const ParagraphStyle style =
        m_displayed.attributesAt(0).paragraphStyle.value_or(ParagraphStyle{});
    const bool wraps = style.lineBreakMode == LineBreakMode::wordWrapping ||
                       style.lineBreakMode == LineBreakMode::charWrapping;
    if (isTruncating(style.lineBreakMode) && width > 0) {
        AttributedText lines;
        qsizetype start = 0;
        const QString& string = m_displayed.string();
        for (qsizetype index = 0; index <= string.size(); ++index) {
            if (index == string.size() || breaksLine(string.at(index))) {
                lines.append(truncated(m_displayed.mid(start, index - start), width,
                                       style.lineBreakMode, m_device));
                if (index < string.size()) {
                    lines.append(m_displayed.mid(index, 1));
                }
                start = index + 1;
            }
        }
        m_displayed = lines;
    }

    const QTextOption::WrapMode wrapMode = !wraps || width <= 0 ? QTextOption::NoWrap
                                           : style.lineBreakMode == LineBreakMode::charWrapping
                                               ? QTextOption::WrapAnywhere
                                               : QTextOption::WrapAtWordBoundaryOrAnywhere;
    qreal lineWidth = width;
    if (width <= 0) {
        // As wide as the widest paragraph.
        auto probe = makeLayout(m_displayed, m_device, QTextOption::NoWrap, TextAlignment::left);
        createLines(*probe, unlimitedWidth, 0);
        lineWidth = 0;
        for (int index = 0; index < probe->lineCount(); ++index) {
            lineWidth = std::max(lineWidth, probe->lineAt(index).naturalTextWidth());
        }
    }

    m_layout = makeLayout(m_displayed, m_device, wrapMode, style.alignment);
    const bool leftOver = createLines(*m_layout, lineWidth, maximumLineCount);
    if (leftOver && wraps && m_layout->lineCount() > 0) {
        const qsizetype start = m_layout->lineAt(maximumLineCount - 1).textStart();
        m_displayed =
            m_displayed.mid(0, start) + truncated(flattened(m_displayed.mid(start)), lineWidth,
                                                  LineBreakMode::truncatingTail, m_device);
        m_layout = makeLayout(m_displayed, m_device, wrapMode, style.alignment);
        createLines(*m_layout, lineWidth, maximumLineCount);
    }

    // Widths from the glyphs, heights from the stacked lines.
    m_usedRect = QRectF();
    for (int index = 0; index < lineCount(); ++index) {
        const QTextLine line = m_layout->lineAt(index);
        const QRectF rect(line.naturalTextRect().x(), line.y(), line.naturalTextWidth(),
                          line.height());
        m_usedRect = index == 0 ? rect : m_usedRect.united(rect);
    }
}

int TextFrame::lineCountFitting(qreal height) const {
    const int count = lineCount();
    int fitting = 0;
    while (fitting < count) {
        const QTextLine line = m_layout->lineAt(fitting);
        if (line.y() + line.height() > height + 0.001) {
            break;
        }
        ++fitting;
    }
    return count > 0 ? std::max(fitting, 1) : 0;
}

// The frame of the text in the width with as many lines as fit in the
// height (no limit for a height of 0), at the default resolution.
static std::shared_ptr<const TextFrame> fittedFrame(const AttributedText& text, qreal width,
                                                    qreal height) {
    int limit = 0;
    if (height > 0) {
        const QFont font = runFont(text.attributesAt(0));
        const qreal lineHeight = defaultLineHeight(font);
        // Text in one font lays out no line lower than the font's own (a
        // glyph from a fallback font only makes its line taller). When two
        // such lines overflow the height, the first line is all that fits:
        // laid out with a limit of one line at once, the text needs no
        // second layout after a first one with room for two.
        const bool oneFont =
            std::all_of(text.runs().cbegin(), text.runs().cend(), [&](const auto& run) {
                return run.attributes.font == text.runs().front().attributes.font;
            });
        if (oneFont && lineHeight > 0 && lineHeight + lineHeight > height + 0.001) {
            return std::make_shared<const TextFrame>(text, width, nullptr, 1);
        }
        limit = std::max(1, int(height / lineHeight)) + 1;
    }
    auto frame = std::make_shared<const TextFrame>(text, width, nullptr, limit);
    if (height > 0 && frame->lineCount() > 1) {
        const int fitting = frame->lineCountFitting(height);
        if (fitting < frame->lineCount()) {
            return std::make_shared<const TextFrame>(text, width, nullptr, fitting);
        }
    }
    return frame;
}

std::shared_ptr<const TextFrame> sharedFrame(const AttributedText& text, qreal width,
                                             int maximumLineCount) {
    TextKey key{text, width, 0, maximumLineCount};
    if (const auto* found = frameCache().find(key)) {
        return *found;
    }
    auto frame = std::make_shared<const TextFrame>(text, width, nullptr, maximumLineCount);
    return frameCache().insert(key, std::move(frame));
}

// The frame that fits the rect, laid out once for its width and height; -1
// lines marks a frame fitted to a height.
static std::shared_ptr<const TextFrame> fittedSharedFrame(const AttributedText& text,
                                                          const QRectF& rect) {
    const qreal height = std::max<qreal>(0, rect.height());
    TextKey key{text, rect.width(), height, -1};
    const auto* found = frameCache().find(key);
    return found ? *found : frameCache().insert(key, fittedFrame(text, rect.width(), height));
}

QSizeF drawInRect(QPainter& painter, const AttributedText& text, const QRectF& rect,
                  const QPaintDevice* device) {
    if (!(rect.width() > 0) || text.isEmpty()) {
        return QSizeF(0, 0);
    }
    if (!device) {
        const std::shared_ptr<const TextFrame> frame = fittedSharedFrame(text, rect);
        frame->draw(painter, rect.topLeft());
        return frame->usedSize();
    }
    // Lay out no more lines than the height may hold: a long text in a
    // small rect costs what shows.
    int limit = 0;
    if (rect.height() > 0) {
        const QFont font = runFont(text.attributesAt(0));
        limit = std::max(1, int(rect.height() / defaultLineHeight(font, device))) + 1;
    }
    TextFrame frame(text, rect.width(), device, limit);
    if (rect.height() > 0 && frame.lineCount() > 1) {
        const int fitting = frame.lineCountFitting(rect.height());
        if (fitting < frame.lineCount()) {
            TextFrame limited(text, rect.width(), device, fitting);
            limited.draw(painter, rect.topLeft());
            return limited.usedSize();
        }
    }
    frame.draw(painter, rect.topLeft());
    return frame.usedSize();
}

namespace {

// A text's glyphs as drawn at the origin: premultiplied pixels, the first
// one `offset` device pixels from the origin.
struct TextPicture {
    QImage pixels;
    QPoint offset;
    QSizeF usedSize;
};

bool isWhole(qreal value) { return std::floor(value) == value; }

// Whether the text draws only glyphs in its colours, which a picture keeps.
bool isPlainlyColoured(const AttributedText& text) {
    for (const AttributedText::Run& run : text.runs()) {
        const TextRunAttributes& a = run.attributes;
        if (a.backgroundColor || a.strikethroughStyle.value_or(0) != 0 ||
            (a.link && !a.link->isEmpty())) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<const TextPicture> makePicture(const TextFrame& frame, qreal pixelRatio) {
    // A device pixel more on each side for the glyphs' antialiased edges.
    const QRectF bounds = frame.drawnBounds();
    const int left = int(std::floor(bounds.left() * pixelRatio)) - 1;
    const int top = int(std::floor(bounds.top() * pixelRatio)) - 1;
    const int right = int(std::ceil(bounds.right() * pixelRatio)) + 1;
    const int bottom = int(std::ceil(bounds.bottom() * pixelRatio)) + 1;
    auto picture = std::make_shared<TextPicture>();
    picture->pixels = QImage(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
    if (picture->pixels.isNull()) {
        return nullptr;
    }
    picture->pixels.fill(Qt::transparent);
    picture->offset = QPoint(left, top);
    picture->usedSize = frame.usedSize();
    QPainter painter(&picture->pixels);
    painter.setTransform(QTransform(pixelRatio, 0, 0, pixelRatio, -left, -top));
    frame.draw(painter, QPointF(0, 0));
    return picture;
}

RecentlyUsed<std::shared_ptr<const TextPicture>>& pictureCache() {
    // Weighed in bytes: two generations of at most 8 MB each.
    thread_local RecentlyUsed<std::shared_ptr<const TextPicture>> cache(8 << 20);
    return cache;
}

// The texts drawn once, which get a picture when drawn again.
RecentlyUsed<bool>& drawnOnce() {
    thread_local RecentlyUsed<bool> cache(4096);
    return cache;
}

}  // namespace

QRectF TextFrame::drawnBounds() const {
    QRectF bounds = m_usedRect;
    if (m_displayed.isEmpty()) {
        return bounds;
    }
    for (const QGlyphRun& run : m_layout->glyphRuns()) {
        bounds = bounds.united(run.boundingRect());
    }
    return bounds;
}

QSizeF drawInRectKeepingPicture(QPainter& painter, const AttributedText& text, const QRectF& rect) {
    if (!(rect.width() > 0) || text.isEmpty()) {
        return QSizeF(0, 0);
    }
    // Device pixels from the painter's units, the same for the picture and
    // the painter only when scaling by 1 or 2 keeps every sum exact.
    const QTransform device = painter.deviceTransform();
    const qreal ratio = device.m11();
    const QPointF corner = device.map(rect.topLeft());
    const bool pictured = painter.paintEngine() &&
                          painter.paintEngine()->type() == QPaintEngine::Raster &&
                          device.type() <= QTransform::TxScale && device.m22() == ratio &&
                          (ratio == 1 || ratio == 2) && isWhole(corner.x()) &&
                          isWhole(corner.y()) && std::abs(corner.x()) < (1 << 24) &&
                          std::abs(corner.y()) < (1 << 24) && painter.opacity() == 1 &&
                          painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                          isPlainlyColoured(text);
    if (!pictured) {
        return drawInRect(painter, text, rect);
    }
    const qreal height = std::max<qreal>(0, rect.height());
    const TextKey key{text, rect.width(), height, -1, ratio};
    std::shared_ptr<const TextPicture> picture;
    if (const auto* found = pictureCache().find(key)) {
        picture = *found;
    } else if (!drawnOnce().find(key)) {
        drawnOnce().insert(key, true);
        return drawInRect(painter, text, rect);
    } else {
        picture = makePicture(*fittedSharedFrame(text, rect), ratio);
        if (!picture) {
            return drawInRect(painter, text, rect);
        }
        pictureCache().insert(key, picture, std::max<qsizetype>(1, picture->pixels.sizeInBytes()));
    }
    const QPointF offset(picture->offset);
    if (device.type() <= QTransform::TxTranslate) {
        painter.drawImage(rect.topLeft() + offset, picture->pixels);
        return picture->usedSize;
    }
    // Drawn one to one onto the device's pixels.
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(device.inverted() * world);
    painter.drawImage(
        QPoint(int(corner.x()) + picture->offset.x(), int(corner.y()) + picture->offset.y()),
        picture->pixels);
    painter.setWorldTransform(world);
    return picture->usedSize;
}

int TextFrame::lineCount() const { return m_displayed.isEmpty() ? 0 : m_layout->lineCount(); }

void TextFrame::draw(QPainter& painter, QPointF origin) const {
    if (m_displayed.isEmpty()) {
        return;
    }
    // The layout's drawing changes no more than the pen and the brush, so
    // those are put back rather than the whole state: a painter's restore
    // makes a PDF engine write out its whole graphics state again.
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    painter.setPen(Qt::black);
    m_layout->draw(&painter, origin);
    painter.setPen(pen);
    painter.setBrush(brush);
}

}  // namespace text
