#pragma once

// The content of a details tab of the main window: the diary or the
// reminders list. The timelines implement it; an empty list stands in where
// none is given.

#include <QWidget>

class QAbstractItemView;
class QListView;

// What the details area shows.
enum class DetailsContentMode {
    none = 0,       // nothing known (an error state)
    diary = 1,      // expanded, on the diary tab
    reminders = 2,  // expanded, on the reminders tab
    hidden = 3,     // the details pane is collapsed
};

class TimelinePane : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // diary or reminders.
    virtual DetailsContentMode timelineContent() const = 0;
    // The list of the timeline's rows.
    virtual QAbstractItemView* timelineTableView() const = 0;

    // Brings row 0 into view when the list has rows.
    void scrollToFirstRow();
};

// An empty list standing in for a timeline.
class EmptyTimelinePane : public TimelinePane {
    Q_OBJECT
public:
    explicit EmptyTimelinePane(DetailsContentMode content, QWidget* parent = nullptr);
    DetailsContentMode timelineContent() const override { return m_content; }
    QAbstractItemView* timelineTableView() const override;

private:
    DetailsContentMode m_content;
    QListView* m_list;
};
