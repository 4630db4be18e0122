#include "report/RenderableCalendarContainer.h"

#include "report/ReportText.h"

#include "calendar/CalendarContainer.h"
#include "calendar/CalendarLayout.h"
#include "calendar/CalendarPainter.h"

#include "platform/foundation/Log.h"
#include "core/text/GraphicsContext.h"

RenderableCalendarContainer::RenderableCalendarContainer(
    std::shared_ptr<CalendarContainer> container, std::shared_ptr<const CalendarLayout> layout)
    : m_container(std::move(container)), m_layout(std::move(layout)) {}

std::shared_ptr<const CalendarLayout> RenderableCalendarContainer::reportPageLayout() {
    return std::make_shared<const CalendarLayout>(
        CalendarLayout::initForPreset(CalendarLayoutPreset::preset3));
}

std::shared_ptr<RenderableCalendarContainer> RenderableCalendarContainer::makeReportPage(
    const CalendarSpan& span, std::vector<CalendarEntryPtr> entries) {
    return makeReportPage(span, std::move(entries), reportPageLayout());
}

std::shared_ptr<RenderableCalendarContainer> RenderableCalendarContainer::makeReportPage(
    const CalendarSpan& span, std::vector<CalendarEntryPtr> entries,
    std::shared_ptr<const CalendarLayout> layout) {
    auto container = CalendarContainer::initFromSpan(span);
    if (!container) {
        return nullptr;
    }
    container->calendarEntries = std::move(entries);
    container->finalizedLayout.reset();
    return std::make_shared<RenderableCalendarContainer>(std::move(container), std::move(layout));
}

const std::vector<CalendarEntryPtr>& RenderableCalendarContainer::calendarEntries() const {
    static const std::vector<CalendarEntryPtr> none;
    return m_container ? m_container->calendarEntries : none;
}

std::optional<qreal> RenderableCalendarContainer::expectedHeight(qreal width) const {
    const qreal measuringWidth = width > 0 ? width : m_layout->prefferedMinimumWidth;
    if (!m_container) {
        return std::nullopt;
    }
    return CalendarPainter::expectedHeight(m_container->span, *m_layout, measuringWidth);
}

QSizeF RenderableCalendarContainer::render(QPointF at, qreal width, bool draw) const {
    QPainter* painter = text::currentGraphicsContext();
    if (!painter) {
        LOG_ERROR(QStringLiteral("No current graphics context"),
                  QStringLiteral("render(at:width:draw:)"));
        return QSizeF(0, 0);
    }
    const auto expected = expectedHeight(width);
    if (!expected) {
        LOG_ERROR(QStringLiteral("Unknown height"), QStringLiteral("size(forWidth:)"));
    }
    const qreal height = expected.value_or(0);
    if (draw && m_container) {
        DrawingDestination destination;
        destination.rect = QRectF(at.x(), at.y(), width, height);
        destination.visibleRect = destination.rect;
        destination.graphicsContext = painter;
        destination.pixelRatio = 1;
        destination.magnification = 1;
        CalendarPainter::draw(*m_container, *m_layout, destination);
    }
    return QSizeF(width, height);
}

ReportRenderable::Split RenderableCalendarContainer::split(QSizeF availableSize) const {
    const auto expected = expectedHeight(availableSize.width());
    if ((expected && *expected > availableSize.height()) ||
        (!expected && availableSize.height() < 0)) {
        return {};
    }
    return {RenderableText::make(text::AttributedText()),
            std::make_shared<RenderableCalendarContainer>(*this)};
}
