#pragma once

// One row of the reminders widget's list: the title with the time (or, for
// an expense, the amount) on the first line, the persons' badges and the due
// badge on the second. The row is a link: a click, Enter or Space opens the
// event in the application through its action URL, which must be one of the
// application's own ("corvinta2:"); any other URL, or none, opens
// "corvinta2://reminders" (a refused one prints its line).
//
// The accessible name is the title, the time or amount and the due text.

#include "widgets/reminders/WidgetTimelineReminderComponent.h"

#include "platform/widgetkit/ui/WidgetViews.h"

#include <QColor>
#include <QString>

class WidgetReminderView : public widgetkit::WidgetLink {
    Q_OBJECT
public:
    WidgetReminderView(const WidgetTimelineReminderComponent& reminderComponent,
                       const widgetkit::OpenURLHandler& openURL, QWidget* parent = nullptr);

    const WidgetTimelineReminderComponent& reminderComponent() const { return m_component; }

    // Where the row leads (the check above applied).
    static QUrl destination(const WidgetTimelineReminderComponent& component);
    // The amount for an expense, the start time otherwise.
    static QString trailingText(const WidgetTimelineReminderComponent& component);
    // Red, green or gray.
    static QColor dueColor(WidgetTimelineReminderComponent::DueStyle style);

private:
    WidgetTimelineReminderComponent m_component;
};

// A badge: the text on a rounded colour.
class Boilerplate : public QWidget {
    Q_OBJECT
public:
    Boilerplate(const QString& text, const QColor& color, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    const QColor& color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A badge that gives way shrinks to nothing before any badge that does
    // not (the due badge) gives up width; one too narrow for a letter is
    // not drawn.
    void setGivesWay(bool givesWay);
    bool givesWay() const { return m_givesWay; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    bool m_givesWay = false;
};
