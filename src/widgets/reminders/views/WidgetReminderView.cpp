#include "widgets/reminders/views/WidgetReminderView.h"

#include "widgets/shared/WidgetAppearance.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/widgetkit/ui/WidgetText.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using widgetkit::ElidedText;
using widgetkit::fixedText;
using widgetkit::widgetFont;
using DueStyle = WidgetTimelineReminderComponent::DueStyle;

QUrl WidgetReminderView::destination(const WidgetTimelineReminderComponent& component) {
    return widgetappearance::applicationURLOr(component.actionURL,
                                              QUrl(QStringLiteral("corvinta2://reminders")),
                                              QStringLiteral("WidgetReminderView.actionURL"));
}

QString WidgetReminderView::trailingText(const WidgetTimelineReminderComponent& component) {
    if (component.type == CustodyEventType::expense) {
        return component.dueAmountText;
    }
    foundation::DateFormatter formatter;
    formatter.setDateStyle(foundation::DateFormatter::Style::noStyle);
    formatter.setTimeStyle(foundation::DateFormatter::Style::shortStyle);
    return formatter.string(component.dueDate);
}

QColor WidgetReminderView::dueColor(DueStyle style) {
    switch (style) {
        case DueStyle::overdue:
            return widgetappearance::systemRed();
        case DueStyle::today:
            return widgetappearance::systemGreen();
        case DueStyle::future:
            return widgetappearance::systemGray();
    }
    return widgetappearance::systemGray();
}

WidgetReminderView::WidgetReminderView(const WidgetTimelineReminderComponent& reminderComponent,
                                       const widgetkit::OpenURLHandler& openURL, QWidget* parent)
    : widgetkit::WidgetLink(destination(reminderComponent), openURL, parent),
      m_component(reminderComponent) {
    const QColor white(Qt::white);
    const QString trailing = trailingText(m_component);
    setAccessibleName(
        QStringList{m_component.title, trailing, m_component.dueText}.join(QStringLiteral(", ")));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    outer->addLayout(lines);

    auto* first = new QHBoxLayout;
    first->addWidget(new ElidedText(m_component.title, widgetFont(15, QFont::Medium), white, this),
                     1);
    first->addStretch(0);
    first->addWidget(fixedText(trailing, widgetFont(15, QFont::Bold), white, this), 0,
                     Qt::AlignBottom);
    lines->addLayout(first);

    auto* second = new QHBoxLayout;
    for (const auto& label : m_component.personsLabels) {
        QColor color = widgetappearance::paletteColor(label.colorEncoded);
        color.setAlphaF(0.8f);
        auto* badge = new Boilerplate(label.nick, color, this);
        badge->setObjectName(label.identifier);
        // Many long nicks shrink the person badges, never the due badge.
        badge->setGivesWay(true);
        second->addWidget(badge, 0, Qt::AlignBottom);
    }
    second->addStretch(1);
    auto* due = new Boilerplate(m_component.dueText, dueColor(m_component.dueStyle), this);
    due->setObjectName(QStringLiteral("due"));
    due->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    second->addWidget(due, 0, Qt::AlignBottom);
    lines->addLayout(second);
}

Boilerplate::Boilerplate(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color) {
    setFont(widgetFont(11, QFont::Medium));
    setAccessibleName(text);
    // A badge gives way to the due badge when names are long.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Boilerplate::setGivesWay(bool givesWay) {
    m_givesWay = givesWay;
    updateGeometry();
}

QSize Boilerplate::sizeHint() const {
    // Whole points up, and one more: text drawn at a fractional scale must
    // not be cut at the width it asked for.
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text.left(100)))) + 1 + 6,
                 int(std::ceil(metrics.height())) + 2);
}

QSize Boilerplate::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    if (m_givesWay) {
        return QSize(0, metrics.height() + 2);
    }
    return QSize(std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Ww…")) + 6),
                 metrics.height() + 2);
}

void Boilerplate::paintEvent(QPaintEvent*) {
    if (m_givesWay && width() < fontMetrics().horizontalAdvance(QStringLiteral("W…")) + 6) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, m_color);
    painter.setPen(Qt::white);
    const QRect textRect = rect().adjusted(3, 1, -3, -1);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, textRect.width()));
}
