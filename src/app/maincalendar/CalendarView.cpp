#include "app/maincalendar/CalendarView.h"

#include "app/common/ShellInterfaces.h"
#include "app/maincalendar/CalendarSelection.h"

#include "calendar/CalendarPainter.h"
#include "core/DateHelpers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"
#include "services/BackgroundServiceStore.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using foundation::Date;

namespace {

const CalendarEntryPtr* entryOf(const DrawingElement& element) {
    return std::any_cast<CalendarEntryPtr>(&element.representedObject);
}

const CalendarDayPtr* dayOf(const DrawingElement& element) {
    return std::any_cast<CalendarDayPtr>(&element.representedObject);
}

bool hasTooltip(const CalendarEntry& entry) {
    const std::optional<QString>& tooltip = entry.tooltip();
    return tooltip && !tooltip->isEmpty();
}

}  // namespace

QString plainTextToolTip(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return QStringLiteral("<qt>") + html + QStringLiteral("</qt>");
}

std::shared_ptr<CalendarContainer> CalendarView::initialContainer(
    const foundation::Calendar& calendar) {
    const Date now = foundation::now();
    const Date start = startOfMonth(now, calendar).value_or(now);
    const Date end = startOfNextMonth(start, calendar).value_or(start + 86400.0 * 31);
    const CalendarSpan span(calendar, CalendarSpanMode::fixed6Weeks,
                            foundation::DateInterval(start, end), true);
    return CalendarContainer::initFromSpan(span);
}

CalendarView::CalendarView(QWidget* parent)
    : QWidget(parent),
      m_calendarLayout(CalendarLayout::initForPreset(CalendarLayoutPreset::preset0)),
      m_calendar(foundation::Environment::calendar()),
      m_container(initialContainer(m_calendar)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Calendar"));
    auto& center = foundation::NotificationCenter::defaultCenter();
    QPointer<CalendarView> self(this);
    for (const QString& name : {calendarViewTimeElapsedNotification(),
                                BackgroundServiceStore::calendarDayChangedNotification()}) {
        m_observers.push_back(center.addObserver(name, [self](const foundation::Notification&) {
            // May arrive on any thread: only queue the redraw.
            foundation::MainQueue::async([self] {
                if (self) {
                    self->update();
                }
            });
        }));
    }
}

CalendarView::~CalendarView() {
    for (const auto token : m_observers) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
    cancelActionMenuTracking();
}

void CalendarView::setCalendarContainer(std::shared_ptr<CalendarContainer> container) {
    if (!container) {
        return;
    }
    m_container = std::move(container);
    handleContainerDidChange();
}

void CalendarView::handleContainerDidChange() {
    cancelActionMenuTracking();
    update();
}

void CalendarView::cancelActionMenuTracking() {
    if (QMenu* menu = m_lastActionMenu.data()) {
        m_lastActionMenu.clear();
        menu->close();
    }
}

void CalendarView::setDelegate(CalendarViewDelegate* delegate, QObject* lifetime) {
    m_delegate = delegate;
    m_delegateLifetime = lifetime;
}

CalendarViewDelegate* CalendarView::delegate() const {
    return m_delegateLifetime ? m_delegate : nullptr;
}

void CalendarView::scheduleRedisplay() {
    QPointer<CalendarView> self(this);
    foundation::MainQueue::async([self] {
        if (self) {
            self->update();
        }
    });
}

QSize CalendarView::sizeHint() const { return {840, 640}; }

QSize CalendarView::minimumSizeHint() const {
    return {int(m_calendarLayout.prefferedMinimumWidth), 240};
}

std::vector<DrawingElement> CalendarView::elementsAt(const QPointF& point) const {
    return m_container->drawingMap.elementsContainingPoint(point);
}

std::optional<Date> CalendarView::pointedDate(const QPointF& point) const {
    return ::pointedDate(m_container->drawingMap, point);
}

QString CalendarView::toolTipText(const QPointF& point) const {
    const std::vector<DrawingElement> elements = elementsAt(point);
    bool insideTooltip = false;
    const CalendarEntry* first = nullptr;
    for (const DrawingElement& element : elements) {
        const CalendarEntryPtr* entry = entryOf(element);
        if (!entry || !*entry) {
            continue;
        }
        if (!first) {
            first = entry->get();
        }
        insideTooltip = insideTooltip || hasTooltip(**entry);
    }
    if (!first || !insideTooltip) {
        return {};
    }
    if (const std::optional<QString>& tooltip = first->tooltip()) {
        return *tooltip;
    }
    return first->barLabelTitle().value_or(QString());
}

bool CalendarView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipText(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), plainTextToolTip(text), this);
        }
        return true;
    }
    return QWidget::event(event);
}

void CalendarView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        m_calendarLayout = CalendarLayout::initForPreset(CalendarLayoutPreset::preset0);
        update();
    }
    QWidget::changeEvent(event);
}

void CalendarView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!painter.isActive()) {
        LOG_ERROR(QStringLiteral("Unable to obtain context"), QStringLiteral("draw(_:)"));
        return;
    }
    painter.fillRect(rect(), palette().color(QPalette::Base));
    DrawingDestination destination;
    destination.rect = QRectF(rect());
    destination.visibleRect = QRectF(event->rect());
    destination.graphicsContext = &painter;
    destination.pixelRatio = devicePixelRatioF();
    destination.magnification = 1.0;
    destination.keepsTextPictures = true;
    CalendarPainter::draw(*m_container, m_calendarLayout, destination);
}

void CalendarView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    const std::vector<DrawingElement> elements = elementsAt(point);
    CalendarViewDelegate* target = delegate();
    if (!target) {
        return;
    }
    if (target->calendarViewCommitSelection(this, elements)) {
        return;
    }
    const std::optional<Date> date = pointedDate(point);
    if (!date) {
        return;
    }
    target->setLastPointedDate(date);
    // The delegate may have gone while it answered.
    if (!delegate()) {
        return;
    }
    if (QMenu* menu = target->calendarViewMenu(this, elements, date)) {
        showMenu(menu, event->globalPosition().toPoint());
    }
}

void CalendarView::openMenuAt(const QPointF& point, const QPoint& globalPosition) {
    CalendarViewDelegate* target = delegate();
    if (!target) {
        return;
    }
    const std::vector<DrawingElement> elements = elementsAt(point);
    const std::optional<Date> date = pointedDate(point);
    target->setLastPointedDate(date);
    QMenu* menu = delegate() ? target->calendarViewMenu(this, elements, date) : nullptr;
    if (!menu) {
        m_lastActionMenu.clear();
        return;
    }
    showMenu(menu, globalPosition);
}

void CalendarView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (const std::optional<QPointF> point = keyboardMenuPoint()) {
            openMenuAt(*point, mapToGlobal(point->toPoint()));
        }
        return;
    }
    openMenuAt(QPointF(event->pos()), event->globalPos());
}

void CalendarView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        if (const std::optional<QPointF> point = keyboardMenuPoint()) {
            openMenuAt(*point, mapToGlobal(point->toPoint()));
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

std::optional<QPointF> CalendarView::keyboardMenuPoint() const {
    const Date now = foundation::now();
    std::optional<QPointF> today;
    for (const DrawingElement& element : m_container->drawingMap.elements) {
        if (const CalendarEntryPtr* entry = entryOf(element);
            entry && *entry &&
            (*entry)->selectionStyle == CalendarEntry::SelectionStyle::selected &&
            !element.rect.isEmpty()) {
            return element.rect.center();
        }
        if (const CalendarDayPtr* day = dayOf(element);
            !today && day && *day && isWithin(now, (*day)->dateInterval)) {
            today = element.rect.center();
        }
    }
    return today;
}

void CalendarView::showMenu(QMenu* menu, const QPoint& globalPosition) {
    cancelActionMenuTracking();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_lastActionMenu = menu;
    menu->popup(globalPosition);
}
