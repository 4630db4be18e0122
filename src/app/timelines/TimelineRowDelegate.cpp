#include "app/timelines/TimelineRowDelegate.h"

#include "platform/foundation/Log.h"
#include "core/NamedColors.h"
#include "core/NamedImages.h"
#include "ui/InterfaceAppearance.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Environment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

using namespace Qt::StringLiterals;
using Token = TimelineColor::Token;

namespace {

constexpr const char* kControllerFile = "TimelineViewController";

// Read events, counted by their attachments' size in units of 64 KB, and
// thumbnails, counted in KB.
constexpr int rowCacheCost = 2048;
constexpr int thumbnailCacheKilobytes = 48 * 1024;

int rowCost(const std::optional<CustodyEvent>& event) {
    qsizetype bytes = 0;
    if (event && event->blobContainer) {
        for (const BlobItem& item : event->blobContainer->items) {
            bytes += item.data.size();
        }
    }
    return 1 + static_cast<int>(std::min<qsizetype>(bytes / 65536, rowCacheCost / 4));
}

QString rowKey(const TimelineRowContext& context) {
    return context.custodyEvent.identifier + u'#' +
           QString::number(static_cast<int>(context.cellStyle));
}

QColor fixed(Appearance appearance, QRgb light, QRgb dark) {
    return QColor::fromRgb(appearance == Appearance::dark ? dark : light);
}

void drawBadge(QPainter* painter, const QRect& rect, const TimelineRowBadge& badge,
               const QFont& font, const QPalette& palette) {
    if (badge.hidden || rect.isEmpty()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    // On the view's own background first, so that a translucent tint looks
    // the same in a selected row.
    const QRectF shape = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setBrush(palette.color(QPalette::Base));
    painter->drawRoundedRect(shape, 4, 4);
    painter->setBrush(TimelineRowDelegate::resolvedColor(badge.tint, palette));
    painter->drawRoundedRect(shape, 4, 4);
    painter->setFont(font);
    painter->setPen(TimelineRowDelegate::resolvedColor(badge.textColor, palette));
    const QRect textRect = rect.adjusted(6, 0, -6, 0);
    painter->drawText(
        textRect, Qt::AlignCenter | Qt::TextSingleLine,
        elidedToWidth(painter->fontMetrics(), badge.text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

void drawLines(QPainter* painter, const TimelineRowLayout::Lines& lines, const QFont& font,
               const QColor& color, int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    painter->setFont(font);
    painter->setPen(color);
    for (qsizetype i = 0; i < lines.lines.size(); ++i) {
        QRect rect = lines.rects[i];
        rect.setWidth(rect.width() + 2);
        painter->drawText(rect, flags | Qt::TextSingleLine, lines.lines[i]);
    }
}

}  // namespace

TimelineRowDelegate::TimelineRowDelegate(TimelineRowHost* host, QObject* parent)
    : QStyledItemDelegate(parent), m_host(host) {
    m_rows.setMaxCost(rowCacheCost);
    m_thumbnails.setMaxCost(thumbnailCacheKilobytes);
    m_layouts.setMaxCost(256);
}

QColor TimelineRowDelegate::resolvedColor(const TimelineColor& color, const QPalette& palette) {
    const Appearance appearance = appearanceOfPalette(palette);
    QColor text = palette.color(QPalette::Text);
    switch (color.token) {
        case Token::label:
            return text;
        case Token::secondaryLabel:
            text.setAlphaF(0.65);
            return text;
        case Token::tertiaryLabel:
            text.setAlphaF(0.3);
            return text;
        case Token::link:
            return appearance == Appearance::dark ? QColor(0x6C, 0xB4, 0xFF)
                                                  : QColor(0x0A, 0x5F, 0xC8);
        case Token::selectedText:
            return palette.color(QPalette::HighlightedText);
        case Token::red:
            return NamedColors::color(NamedColors::redColorName(), appearance)
                .value_or(fixed(appearance, 0xFFE0362C, 0xFFFF453A));
        case Token::green:
            return fixed(appearance, 0xFF28A745, 0xFF30C553);
        case Token::gray:
            return fixed(appearance, 0xFF8E8E93, 0xFF7C7C82);
        case Token::white:
            return QColor(Qt::white);
        case Token::darkGray:
            return QColor(0x40, 0x40, 0x40);
        case Token::named:
            return NamedColors::color(color.name, appearance).value_or(text);
        case Token::palette:
            return color.color;
    }
    return text;
}

void TimelineRowDelegate::clearCaches() const {
    m_rows.clear();
    m_layouts.clear();
    m_thumbnails.clear();
    m_undecodable.clear();
}

void TimelineRowDelegate::syncWithHost() const {
    const QString token = m_host->contentChangeToken();
    if (!m_hasToken || token != m_token) {
        clearCaches();
        m_token = token;
        m_hasToken = true;
    }
}

const TimelineRowDelegate::RowEntry* TimelineRowDelegate::rowEntry(
    const QString& identifier) const {
    if (const RowEntry* entry = m_rows.object(identifier)) {
        return entry;
    }
    auto* entry = new RowEntry{m_host->eventWithAttachments(identifier)};
    if (!entry->event) {
        LOG_ERROR_IN(kControllerFile, u"No custodyEvent"_s, u"configureCell(_:withItem:)"_s);
    }
    const int cost = rowCost(entry->event);
    m_rows.insert(identifier, entry, cost);
    return m_rows.object(identifier);
}

std::optional<QImage> TimelineRowDelegate::thumbnail(const BlobItem& item) const {
    if (m_undecodable.contains(item.identifier)) {
        return std::nullopt;
    }
    if (const QImage* cached = m_thumbnails.object(item.identifier)) {
        return *cached;
    }
    const std::optional<QImage> image =
        item.thumbnailImage(TimelineRowLayout::thumbnailHeight, true);
    if (!image || image->isNull() || image->width() <= 0 || image->height() <= 0) {
        m_undecodable.insert(item.identifier);
        return std::nullopt;
    }
    const auto kilobytes = static_cast<int>(
        std::min<qsizetype>(image->sizeInBytes() / 1024 + 1, thumbnailCacheKilobytes));
    m_thumbnails.insert(item.identifier, new QImage(*image), kilobytes);
    return image;
}

int TimelineRowDelegate::rowWidth(const QStyleOptionViewItem& option) {
    if (option.rect.width() > 0) {
        return option.rect.width();
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        return view->viewport()->width();
    }
    return 480;
}

std::optional<TimelineRowDelegate::RowData> TimelineRowDelegate::rowData(const QModelIndex& index,
                                                                         int width,
                                                                         const QFont& font,
                                                                         bool emphasized) const {
    const std::shared_ptr<const TimelineRowContext> shared = timelineRowContext(index);
    if (!shared) {
        return std::nullopt;
    }
    const TimelineRowContext& context = *shared;
    const auto dayStyle =
        static_cast<CalendarDayStyle>(index.data(TimelineRole::calendarDayStyle).toInt());

    const RowEntry* entry = rowEntry(context.custodyEvent.identifier);
    if (!entry->event) {
        return std::nullopt;
    }
    // Rows are laid out once per width, font, selection and day (the
    // reminders' badges follow today); the change token drops them all.
    const foundation::Date now = foundation::now();
    const foundation::Date today = foundation::Calendar::current().startOfDay(now).value_or(now);
    const QString layoutKey = rowKey(context) + u'#' + QString::number(static_cast<int>(dayStyle)) +
                              u'#' + QString::number(int(emphasized)) + u'#' +
                              QString::number(width) + u'#' + font.key() + u'#' +
                              QString::number(today.timeIntervalSinceReferenceDate());
    if (const RowData* cached = m_layouts.object(layoutKey)) {
        return *cached;
    }
    const CustodyEvent& event = *entry->event;

    RowData data;
    data.presentation = presentTimelineRow(event, m_host->designatedPersons(), context.cellStyle,
                                           dayStyle, emphasized);
    QList<QSize> sizes;
    for (const BlobItem& item : data.presentation.attachments) {
        if (const std::optional<QImage> image = thumbnail(item)) {
            data.thumbnailItems.append(item);
            data.thumbnails.append(*image);
            sizes.append(image->deviceIndependentSize().toSize());
        }
    }
    data.layout =
        layoutTimelineRow(data.presentation, sizes, width, TimelineRowFonts::fromBase(font));
    // Only the thumbnails that fit are shown, and only those can be clicked.
    data.thumbnailItems = data.thumbnailItems.mid(0, data.layout.thumbnails.size());
    data.thumbnails = data.thumbnails.mid(0, data.layout.thumbnails.size());
    m_layouts.insert(layoutKey, new RowData(data));
    return data;
}

std::optional<TimelineRowPresentation> TimelineRowDelegate::presentation(const QModelIndex& index,
                                                                         bool emphasized) const {
    syncWithHost();
    if (index.data(TimelineRole::isHeader).toBool()) {
        return std::nullopt;
    }
    const std::optional<RowData> data = rowData(index, 480, QApplication::font(), emphasized);
    if (!data) {
        return std::nullopt;
    }
    return data->presentation;
}

QList<BlobItem> TimelineRowDelegate::previewItems(const QModelIndex& index) const {
    syncWithHost();
    QList<BlobItem> items;
    const std::shared_ptr<const TimelineRowContext> context = timelineRowContext(index);
    if (index.data(TimelineRole::isHeader).toBool() || !context ||
        context->cellStyle == TimelineCellStyle::multidayEventStart) {
        return items;
    }
    const RowEntry* entry = rowEntry(context->custodyEvent.identifier);
    if (!entry || !entry->event || !entry->event->blobContainer) {
        return items;
    }
    for (const BlobItem& item : entry->event->blobContainer->items) {
        if (thumbnail(item)) {
            items.append(item);
        }
    }
    return items;
}

QSize TimelineRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    syncWithHost();
    const int width = rowWidth(option);
    // No width of its own: the list stretches every row to the width it
    // shows, so a row never reaches past it (a vertical scroll bar that
    // comes after the layout narrows the list) and nothing scrolls sideways.
    constexpr int hintedWidth = 0;
    if (index.data(TimelineRole::isHeader).toBool()) {
        return QSize(hintedWidth, headerHeight);
    }
    const std::shared_ptr<const TimelineRowContext> context = timelineRowContext(index);
    if (!context) {
        return QSize(hintedWidth, TimelineRowLayout::minimumHeight);
    }
    // Every row is asked whenever the list is laid out: the height it had
    // when last painted at this width, or an estimate until it is painted.
    return QSize(hintedWidth, hintedHeight(*context, width, option.font));
}

int TimelineRowDelegate::hintedHeight(const TimelineRowContext& context, int width,
                                      const QFont& font) const {
    if (!m_estimate || font != m_estimateFont) {
        m_estimate.emplace(TimelineRowFonts::fromBase(font));
        m_estimateFont = font;
        m_paintedHeights.clear();
    }
    const auto painted = m_paintedHeights.constFind(
        PaintedKey{context.custodyEvent.identifier, context.cellStyle, width});
    return painted != m_paintedHeights.constEnd()
               ? *painted
               : m_estimate->height(context.custodyEvent, context.cellStyle, width);
}

void TimelineRowDelegate::noteHeight(const TimelineRowContext& context, const QModelIndex& index,
                                     int width, const QFont& font, int height) const {
    if (hintedHeight(context, width, font) == height) {
        return;
    }
    if (m_paintedHeights.size() >= maximumPaintedHeights) {
        m_paintedHeights.clear();
    }
    // Once per change: the next sizeHint answers this height.
    m_paintedHeights.insert(PaintedKey{context.custodyEvent.identifier, context.cellStyle, width},
                            height);
    const QPersistentModelIndex persistent(index);
    auto* self = const_cast<TimelineRowDelegate*>(this);
    QTimer::singleShot(0, self, [self, persistent] {
        if (persistent.isValid()) {
            emit self->sizeHintChanged(persistent);
        }
    });
}

void TimelineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    syncWithHost();
    if (!m_watchedViewport) {
        attachToView(qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget)));
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    // The whole row shows the selection, not only its (empty) text.
    background.showDecorationSelected = true;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    if (index.data(TimelineRole::isHeader).toBool()) {
        paintHeader(painter, option, index);
        return;
    }
    const bool emphasized = m_host->isRowSelectedAndEmphasized(index.row());
    if ((background.state & QStyle::State_Selected) && !emphasized) {
        // Selected while the list has no focus: a light selection, under
        // which the texts keep their own colours.
        background.state &= ~QStyle::State_Selected;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
        QColor light = option.palette.color(QPalette::Highlight);
        light.setAlphaF(0.22);
        painter->fillRect(option.rect, light);
    } else {
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    }
    // A line between rows.
    painter->save();
    QColor line = option.palette.color(QPalette::Text);
    line.setAlphaF(0.12);
    painter->setPen(line);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();

    const std::shared_ptr<const TimelineRowContext> context = timelineRowContext(index);
    if (!context) {
        LOG_ERROR_IN(kControllerFile, u"Unsupported item.context"_s,
                     u"configureCell(_:withItem:)"_s);
        return;
    }
    const std::optional<RowData> data =
        rowData(index, option.rect.width(), option.font, emphasized);
    if (!data) {
        return;  // the event is gone: the row stays empty
    }
    noteHeight(*context, index, option.rect.width(), option.font, data->layout.height);
    paintRow(painter, option, *data);
}

void TimelineRowDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    painter->save();
    QColor fill = option.palette.color(QPalette::Window);
    fill = appearanceOfPalette(option.palette) == Appearance::dark ? fill.lighter(115)
                                                                   : fill.darker(104);
    painter->fillRect(option.rect, fill);
    QFont font = option.font;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::WindowText));
    const QRect textRect = option.rect.adjusted(12, 0, -12, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->drawText(
        textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        elidedToWidth(painter->fontMetrics(), text, Qt::ElideRight, textRect.width()));
    QColor line = option.palette.color(QPalette::Text);
    line.setAlphaF(0.15);
    painter->setPen(line);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

void TimelineRowDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const RowData& data) const {
    const TimelineRowPresentation& row = data.presentation;
    const TimelineRowLayout& layout = data.layout;
    const QPalette& palette = option.palette;
    const TimelineRowFonts fonts = TimelineRowFonts::fromBase(option.font);
    const auto colorOf = [&palette](const TimelineColor& color) {
        return resolvedColor(color, palette);
    };

    painter->save();
    painter->setClipRect(option.rect);
    painter->translate(option.rect.topLeft());

    if (!row.dayNumber.hidden) {
        painter->setFont(fonts.dayNumber);
        painter->setPen(colorOf(row.dayNumber.color));
        painter->drawText(layout.dayNumber, Qt::AlignHCenter | Qt::AlignTop, row.dayNumber.text);
    }
    if (!row.dayName.hidden) {
        painter->setFont(fonts.small);
        painter->setPen(colorOf(row.dayName.color));
        painter->drawText(layout.dayName, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                          row.dayName.text);
    }

    QFont titleFont = fonts.title;
    titleFont.setStrikeOut(row.title.strikethrough);
    drawLines(painter, layout.title, titleFont, colorOf(row.title.color));
    if (!row.value.hidden) {
        QFont valueFont = fonts.value;
        valueFont.setStrikeOut(row.value.strikethrough);
        painter->setFont(valueFont);
        painter->setPen(colorOf(row.value.color));
        painter->drawText(layout.value.adjusted(-2, 0, 0, 0),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          elidedToWidth(painter->fontMetrics(), row.value.text.left(64),
                                        Qt::ElideLeft, layout.value.width()));
    }

    // The badges keep their colours whatever the selection.
    drawBadge(painter, layout.caregiverBadge, row.caregiver, fonts.badge, palette);
    drawBadge(painter, layout.remarkBadge, row.remark, fonts.badge, palette);
    if (!layout.beneficiaries.isEmpty()) {
        painter->setFont(fonts.text);
        painter->setPen(colorOf(row.beneficiaries.color));
        painter->drawText(layout.beneficiaries,
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          layout.beneficiariesText);
    }

    const auto drawPart = [&](const TimelineRowDatePart& part, const QRect& timeRect,
                              const QRect& placeRect, const QString& placeText) {
        if (part.hidden) {
            return;
        }
        painter->setFont(fonts.text);
        painter->setPen(colorOf(part.time.color));
        painter->drawText(timeRect.adjusted(0, 0, 2, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part.time.text);
        if (placeRect.isEmpty()) {
            return;
        }
        QPalette placePalette = palette;
        placePalette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
        const QColor placeColor = presentLocationTitle(part.location, placePalette).color;
        painter->setPen(placeColor);
        painter->drawText(placeRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          placeText);
        if (part.locationIconName) {
            if (const std::optional<QImage> icon = NamedImages::image(*part.locationIconName)) {
                const int x =
                    placeRect.left() + painter->fontMetrics().horizontalAdvance(placeText) + 4;
                const QRect iconRect(x, placeRect.top() + (placeRect.height() - 12) / 2, 9, 12);
                painter->drawImage(iconRect, tinted(*icon, placeColor));
            }
        }
    };
    drawPart(row.from, layout.fromTime, layout.fromPlace, layout.fromPlaceText);
    drawPart(row.to, layout.toTime, layout.toPlace, layout.toPlaceText);

    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (qsizetype i = 0; i < layout.thumbnails.size() && i < data.thumbnails.size(); ++i) {
        painter->drawImage(QRectF(layout.thumbnails[i]), data.thumbnails[i]);
        QColor frame = palette.color(QPalette::Text);
        frame.setAlphaF(0.2);
        painter->setPen(frame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(layout.thumbnails[i]).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    drawLines(painter, layout.notes, fonts.small, colorOf(row.notes.color));
    QFont urlFont = fonts.small;
    urlFont.setUnderline(true);
    drawLines(painter, layout.url, urlFont, colorOf(row.url.color));
    painter->restore();
}

std::optional<TimelineRowLayout> TimelineRowDelegate::rowLayout(const QRect& rowRect,
                                                                const QModelIndex& index,
                                                                const QFont& font) const {
    syncWithHost();
    if (index.data(TimelineRole::isHeader).toBool()) {
        return std::nullopt;
    }
    const std::optional<RowData> data = rowData(index, rowRect.width(), font, false);
    if (!data) {
        return std::nullopt;
    }
    return data->layout;
}

TimelineRowDelegate::Hit TimelineRowDelegate::hitTest(const QRect& rowRect,
                                                      const QModelIndex& index, const QPoint& point,
                                                      const QFont& font) const {
    syncWithHost();
    Hit hit;
    if (!rowRect.contains(point) || index.data(TimelineRole::isHeader).toBool()) {
        return hit;
    }
    const std::optional<RowData> data = rowData(index, rowRect.width(), font, false);
    if (!data) {
        return hit;
    }
    const QPoint local = point - rowRect.topLeft();
    for (qsizetype i = 0; i < data->layout.thumbnails.size(); ++i) {
        if (data->layout.thumbnails[i].contains(local)) {
            hit.part = Hit::Part::thumbnail;
            hit.item = data->thumbnailItems[i];
            hit.rowItems = data->thumbnailItems;
            return hit;
        }
    }
    for (const QRect& rect : data->layout.url.rects) {
        if (rect.contains(local)) {
            hit.part = Hit::Part::url;
            hit.urlText = data->presentation.url.text;
            return hit;
        }
    }
    return hit;
}

bool TimelineRowDelegate::offerPress(int row, const Hit& hit) {
    switch (hit.part) {
        case Hit::Part::none:
            return false;
        case Hit::Part::thumbnail:
            if (m_host->shouldAcceptItemClick(row, *hit.item)) {
                m_host->didClickItem(row, hit.rowItems, *hit.item);
                return true;
            }
            return false;
        case Hit::Part::url:
            if (hit.urlText.isEmpty()) {
                return false;
            }
            if (m_host->shouldAcceptURLTextClick(row, hit.urlText)) {
                m_host->didClickURLText(row, hit.urlText);
                return true;
            }
            return false;
    }
    return false;
}

void TimelineRowDelegate::attachToView(QAbstractItemView* view) const {
    if (!view || view->viewport() == m_watchedViewport) {
        return;
    }
    if (m_watchedViewport) {
        m_watchedViewport->removeEventFilter(const_cast<TimelineRowDelegate*>(this));
    }
    m_watchedViewport = view->viewport();
    m_watchedViewport->installEventFilter(const_cast<TimelineRowDelegate*>(this));
}

bool TimelineRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched != m_watchedViewport ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)) {
        return QStyledItemDelegate::eventFilter(watched, event);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* view = qobject_cast<QAbstractItemView*>(m_watchedViewport->parentWidget());
    if (!view || mouse->button() != Qt::LeftButton) {
        return QStyledItemDelegate::eventFilter(watched, event);
    }
    const QPoint point = mouse->position().toPoint();
    const QModelIndex index = view->indexAt(point);
    if (!index.isValid()) {
        return QStyledItemDelegate::eventFilter(watched, event);
    }
    const Hit hit = hitTest(view->visualRect(index), index, point, view->font());
    if (type == QEvent::MouseButtonDblClick) {
        // The second click of a taken click opens nothing else.
        return hit.part != Hit::Part::none && m_host->isRowSelectedAndEmphasized(index.row());
    }
    return offerPress(index.row(), hit);
}

bool TimelineRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    // Presses reach the delegate only from callers other than the watched
    // view (which sends releases, after its press selected the row).
    if (event->type() == QEvent::MouseButtonPress &&
        (!m_watchedViewport || option.widget != m_watchedViewport->parentWidget())) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            offerPress(index.row(),
                       hitTest(option.rect, index, mouse->position().toPoint(), option.font))) {
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
