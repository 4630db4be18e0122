#pragma once

// Building blocks of widget views (QtWidgets, sizes in points = Qt logical
// pixels):
//
// - WidgetRootView: the whole widget. A click that no link inside takes
//   opens its widget URL; it paints its background gradient, as the
//   container background (generation 14) or behind the padded content.
// - WidgetLink: a focusable area that opens its URL on a click, Enter,
//   Return or Space (Tab reaches it); its accessible name describes it.

#include "platform/widgetkit/ui/WidgetPlugin.h"

#include <QColor>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace widgetkit {

struct LinearGradientColors {
    QColor top;
    QColor bottom;
};

class WidgetRootView : public QWidget {
    Q_OBJECT
public:
    WidgetRootView(QUrl widgetURL, OpenURLHandler openURL, QWidget* parent = nullptr);

    const QUrl& widgetURL() const { return m_widgetURL; }
    void setBackgroundGradient(std::optional<LinearGradientColors> gradient);
    const std::optional<LinearGradientColors>& backgroundGradient() const { return m_gradient; }
    const OpenURLHandler& openURLHandler() const { return m_openURL; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl m_widgetURL;
    OpenURLHandler m_openURL;
    std::optional<LinearGradientColors> m_gradient;
};

class WidgetLink : public QWidget {
    Q_OBJECT
public:
    WidgetLink(QUrl destination, OpenURLHandler openURL, QWidget* parent = nullptr);

    const QUrl& destination() const { return m_destination; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QUrl m_destination;
    OpenURLHandler m_openURL;
};

}  // namespace widgetkit
