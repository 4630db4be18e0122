#include "platform/widgetkit/ui/WidgetViews.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace widgetkit {

WidgetRootView::WidgetRootView(QUrl widgetURL, OpenURLHandler openURL, QWidget* parent)
    : QWidget(parent), m_widgetURL(std::move(widgetURL)), m_openURL(std::move(openURL)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void WidgetRootView::setBackgroundGradient(std::optional<LinearGradientColors> gradient) {
    m_gradient = std::move(gradient);
    update();
}

void WidgetRootView::paintEvent(QPaintEvent*) {
    if (!m_gradient) {
        return;
    }
    QPainter painter(this);
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    gradient.setColorAt(0, m_gradient->top);
    gradient.setColorAt(1, m_gradient->bottom);
    painter.fillRect(rect(), gradient);
}

void WidgetRootView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_openURL) {
        m_openURL(m_widgetURL);
    }
    event->accept();
}

WidgetLink::WidgetLink(QUrl destination, OpenURLHandler openURL, QWidget* parent)
    : QWidget(parent), m_destination(std::move(destination)), m_openURL(std::move(openURL)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void WidgetLink::mousePressEvent(QMouseEvent* event) { event->accept(); }

void WidgetLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_openURL) {
        m_openURL(m_destination);
    }
    event->accept();
}

void WidgetLink::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (m_openURL) {
                m_openURL(m_destination);
            }
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void WidgetLink::paintEvent(QPaintEvent*) {
    if (!hasFocus()) {
        return;
    }
    // A thin white frame marks the row the keyboard is on.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color(Qt::white);
    color.setAlphaF(0.6f);
    painter.setPen(QPen(color, 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

}  // namespace widgetkit
