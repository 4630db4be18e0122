#pragma once

// One placed widget on the desktop: a frameless window below the other
// windows, of its family's size, showing the view of the timeline's current
// entry. Its context menu configures (when the widget has choices) or
// removes it or opens the gallery; Alt-dragging moves it.

#include "widgets/host/WidgetInstances.h"
#include "widgets/host/WidgetTimelineController.h"

#include "platform/widgetkit/ui/WidgetPlugin.h"

#include <QPointer>
#include <QWidget>

class WidgetWindow : public QWidget {
    Q_OBJECT
public:
    WidgetWindow(const WidgetInstance& instance, widgetkit::WidgetPlugin* plugin,
                 WidgetTimelineController* controller, widgetkit::WidgetEnvironment environment,
                 widgetkit::OpenURLHandler openURL, QWidget* parent = nullptr);

    QWidget* contentView() const { return m_view; }
    // Shows the controller's current entry again.
    void refresh();

signals:
    void configureRequested();
    void removeRequested();
    void galleryRequested();
    void moved(QPoint position);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Alt and the left button drag the window from anywhere on it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    widgetkit::WidgetPlugin* m_plugin;
    WidgetTimelineController* m_controller;
    widgetkit::WidgetEnvironment m_environment;
    widgetkit::OpenURLHandler m_openURL;
    bool m_configurable;
    QPointer<QWidget> m_view;
    std::optional<QPoint> m_dragOffset;
};
