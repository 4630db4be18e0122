#include "widgets/reminders/views/RemindersWidgetView.h"

#include "core/Localization.h"
#include "widgets/reminders/views/WidgetCounterView.h"
#include "widgets/reminders/views/WidgetReminderView.h"
#include "widgets/shared/WidgetAppearance.h"

#include "platform/widgetkit/ui/WidgetText.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>

using Kind = reminderswidget::ContentLayout::Kind;
using CounterLayout = WidgetCounterView::CounterLayout;
using CounterStyle = WidgetCounterView::CounterStyle;

namespace {

// The translucent disc behind the circular counters.
class AccessoryWidgetBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 40));
        const qreal side = std::min(width(), height());
        painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    }
};

}  // namespace

RemindersWidgetView::RemindersWidgetView(const RemindersWidgetTimelineEntry& timelineEntry,
                                         const widgetkit::WidgetEnvironment& environment,
                                         const widgetkit::OpenURLHandler& openURL, QWidget* parent)
    : widgetkit::WidgetRootView(QUrl(QStringLiteral("corvinta2://reminders")), openURL, parent),
      m_entry(timelineEntry),
      m_openURL(openURL) {
    const bool isAccessory = m_entry.layout.kind == Kind::accessoryCircular ||
                             m_entry.layout.kind == Kind::accessoryRectangular;
    auto* column = new QVBoxLayout(this);
    if (environment.isGeneration14OrLater() || !isAccessory) {
        setBackgroundGradient(widgetkit::LinearGradientColors{
            widgetappearance::backgroundTopColor(), widgetappearance::backgroundBottomColor()});
    }
    const int padding = isAccessory ? 0 : defaultPadding;
    column->setContentsMargins(padding, padding, padding, padding);

    switch (m_entry.layout.kind) {
        case Kind::systemMediumLarge:
            buildList(column);
            break;
        case Kind::accessoryCircular: {
            column->setSpacing(0);
            auto* stack = new QWidget(this);
            auto* grid = new QGridLayout(stack);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->addWidget(new AccessoryWidgetBackground(stack), 0, 0);
            auto* counters = new QWidget(stack);
            auto* inner = new QVBoxLayout(counters);
            inner->setSpacing(4);
            inner->setAlignment(Qt::AlignCenter);
            inner->addWidget(
                new WidgetCounterView(CounterLayout::accessoryCircular, CounterStyle::overdue,
                                      m_entry.overdueCount, counters),
                0, Qt::AlignHCenter);
            inner->addWidget(
                new WidgetCounterView(CounterLayout::accessoryCircular, CounterStyle::today,
                                      m_entry.todayCount, counters),
                0, Qt::AlignHCenter);
            grid->addWidget(counters, 0, 0);
            column->addWidget(stack);
            break;
        }
        case Kind::accessoryRectangular:
            column->setSpacing(4);
            column->addStretch(1);
            column->addWidget(new WidgetCounterView(CounterLayout::accessoryRectangular,
                                                    CounterStyle::overdue, m_entry.overdueCount,
                                                    this));
            column->addWidget(new WidgetCounterView(CounterLayout::accessoryRectangular,
                                                    CounterStyle::today, m_entry.todayCount, this));
            column->addStretch(1);
            break;
        case Kind::systemSmall:
            buildSmall(column, environment);
            break;
    }
}

void RemindersWidgetView::buildList(QVBoxLayout* column) {
    const reminderswidget::RemindersListSize size = m_entry.layout.listSize;
    column->setSpacing(int(std::lround(size.rowSpacing)));

    auto* counters = new QWidget(this);
    auto* row = new QHBoxLayout(counters);
    row->setContentsMargins(0, 2, 0, 5);
    row->setSpacing(12);
    row->addWidget(new WidgetCounterView(CounterLayout::horizontal, CounterStyle::overdue,
                                         m_entry.overdueCount, counters));
    row->addWidget(new WidgetCounterView(CounterLayout::horizontal, CounterStyle::today,
                                         m_entry.todayCount, counters));
    column->addWidget(counters);

    if (m_entry.reminders.empty()) {
        column->addStretch(1);
        QLabel* empty =
            widgetkit::fixedText(localized(QStringLiteral("NO PLANNED EVENTS")),
                                 widgetkit::widgetFont(16, QFont::Medium), QColor(Qt::white), this);
        empty->setObjectName(QStringLiteral("noPlannedEvents"));
        column->addWidget(empty, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    for (size_t i = 0; i < m_entry.reminders.size(); ++i) {
        column->addWidget(new WidgetReminderView(m_entry.reminders[i], m_openURL, this));
        if (qint64(i) + 1 < size.remindersCount) {
            auto* divider = new QFrame(this);
            divider->setObjectName(QStringLiteral("divider"));
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, Qt::white);
            divider->setPalette(palette);
            column->addWidget(divider);
        }
    }
    column->addStretch(1);
}

void RemindersWidgetView::buildSmall(QVBoxLayout* column,
                                     const widgetkit::WidgetEnvironment& environment) {
    if (environment.isGeneration14OrLater()) {
        column->addWidget(new RemindersFlexibleSmallContentView(
            m_entry.date, m_entry.overdueCount, m_entry.todayCount, environment.widgetRenderingMode,
            this));
        return;
    }
    column->setSpacing(8);
    column->addWidget(makeDateHeader(m_entry.date, this), 0, Qt::AlignLeft);
    column->addWidget(new WidgetCounterView(CounterLayout::vertical, CounterStyle::overdue,
                                            m_entry.overdueCount, this),
                      1);
    column->addWidget(new WidgetCounterView(CounterLayout::vertical, CounterStyle::today,
                                            m_entry.todayCount, this),
                      1);
}
