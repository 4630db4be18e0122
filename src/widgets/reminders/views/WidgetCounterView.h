#pragma once

// One count of the reminders widget (overdue in red with a flame, today in
// green with a bell) in the look its surroundings ask for:
//
// - accessoryCircular: symbol and count;
// - accessoryRectangular: symbol, title, then the bold count at the end;
// - vertical: title and heavy count on the colour, growing to fill;
// - horizontal: symbol, title and heavy count on the colour, 30 points high.
//
// The count is shown as it is, 0 included, and never gives way: the title is
// cut first. The accessible name is the title and the count.

#include "platform/foundation/Date.h"
#include "platform/widgetkit/WidgetEnvironment.h"

#include <QColor>
#include <QWidget>

#include <optional>

class WidgetCounterView : public QWidget {
    Q_OBJECT
public:
    enum class CounterLayout { accessoryCircular, accessoryRectangular, vertical, horizontal };
    enum class CounterStyle { overdue, today };

    WidgetCounterView(CounterLayout layout, CounterStyle style, qint64 count,
                      QWidget* parent = nullptr);

    CounterLayout counterLayout() const { return m_layout; }
    CounterStyle style() const { return m_style; }
    qint64 count() const { return m_count; }

    // "flame.fill", "bell.fill".
    static QString symbolName(CounterStyle style);
    // The localised "OVERDUE", "TODAY".
    static QString title(CounterStyle style);
    // System red, system green.
    static QColor backgroundColor(CounterStyle style);
    // The background at full opacity, or none (accessory looks).
    std::optional<QColor> drawnBackground() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CounterLayout m_layout;
    CounterStyle m_style;
    qint64 m_count;
};

// A symbol image in a box of the given width (height of the image).
class WidgetSymbol : public QWidget {
    Q_OBJECT
public:
    WidgetSymbol(const QString& name, qreal pointSize, std::optional<qreal> frameWidth,
                 QWidget* parent = nullptr);
    const QString& name() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_pointSize;
    std::optional<qreal> m_frameWidth;
};

// The small family from generation 14: the date, then one row per count on
// its colour, faint (20 %) in the vibrant mode.
class RemindersFlexibleSmallContentView : public QWidget {
    Q_OBJECT
public:
    RemindersFlexibleSmallContentView(foundation::Date date, qint64 overdueCount, qint64 todayCount,
                                      widgetkit::WidgetRenderingMode widgetRenderingMode,
                                      QWidget* parent = nullptr);

    // 0.2 for vibrant, 1 otherwise.
    static qreal backgroundOpacity(widgetkit::WidgetRenderingMode mode);
    qreal backgroundOpacity() const { return backgroundOpacity(m_mode); }

private:
    widgetkit::WidgetRenderingMode m_mode;
};

// The rounded, coloured box of a count row or a badge.
class WidgetColoredBox : public QWidget {
    Q_OBJECT
public:
    WidgetColoredBox(const QColor& color, qreal cornerRadius, QWidget* parent = nullptr);
    const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    qreal m_cornerRadius;
};

// The date header of the small family: the weekday upper-cased, then the day.
QWidget* makeDateHeader(foundation::Date date, QWidget* parent);
