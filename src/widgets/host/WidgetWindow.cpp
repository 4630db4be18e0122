#include "widgets/host/WidgetWindow.h"

#include "core/Localization.h"

#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QMenu>

WidgetWindow::WidgetWindow(const WidgetInstance& instance, widgetkit::WidgetPlugin* plugin,
                           WidgetTimelineController* controller,
                           widgetkit::WidgetEnvironment environment,
                           widgetkit::OpenURLHandler openURL, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::Tool),
      m_plugin(plugin),
      m_controller(controller),
      m_environment(environment),
      m_openURL(std::move(openURL)),
      m_configurable(plugin->declaration().isConfigurable) {
    // Opaque: a desktop without a compositor shows no translucent window.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x14, 0x1F, 0x38));
    setPalette(palette);
    setAutoFillBackground(true);
    setWindowTitle(localized(plugin->declaration().configurationDisplayNameKey));
    setFixedSize(widgetkit::hostDisplaySize(instance.family).toSize());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (instance.position) {
        move(*instance.position);
    }
    connect(controller, &WidgetTimelineController::currentEntryChanged, this,
            &WidgetWindow::refresh);
    qApp->installEventFilter(this);
    refresh();
}

void WidgetWindow::refresh() {
    if (m_view) {
        m_view->deleteLater();
        layout()->removeWidget(m_view);
    }
    const widgetkit::AnyTimelineEntry* entry = m_controller->currentEntry();
    m_view = entry ? m_plugin->makeView(*entry, m_environment, m_openURL, this) : nullptr;
    if (m_view) {
        layout()->addWidget(m_view);
        m_view->show();
    }
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    if (m_configurable) {
        menu.addAction(localized(QStringLiteral("EDIT WIDGET")), this,
                       &WidgetWindow::configureRequested);
    }
    menu.addAction(localized(QStringLiteral("REMOVE WIDGET")), this,
                   &WidgetWindow::removeRequested);
    menu.addSeparator();
    menu.addAction(localized(QStringLiteral("ADD WIDGET")), this, &WidgetWindow::galleryRequested);
    menu.exec(event->globalPos());
}

bool WidgetWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::AltModifier)) {
                m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
                return true;
            }
            return false;
        }
        case QEvent::MouseMove:
            if (m_dragOffset) {
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - *m_dragOffset);
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (m_dragOffset) {
                m_dragOffset.reset();
                emit moved(pos());
                return true;
            }
            return false;
        default:
            return false;
    }
}
