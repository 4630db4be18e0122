#pragma once

// The details pane of the main window: a tab widget with the diary and the
// reminders list.

#include "app/common/TimelinePane.h"

#include <QPointer>
#include <QTabWidget>

class MainDetailsViewControler : public QTabWidget {
    Q_OBJECT
public:
    // Takes the two timelines (an empty list for each one not given).
    explicit MainDetailsViewControler(TimelinePane* diary = nullptr,
                                      TimelinePane* reminders = nullptr,
                                      QWidget* parent = nullptr);

    TimelinePane* diaryItem() const { return m_diaryItem; }
    TimelinePane* remindersItem() const { return m_remindersItem; }

    // diary or reminders by the selected tab's content; none (after a log
    // line) for another content or no selected tab.
    DetailsContentMode selectedContentItem() const;
    // diary or reminders selects that tab; anything else logs "No matching
    // tabViewItem" and changes nothing.
    void setSelectedContentItem(DetailsContentMode mode);
    // Brings the selected list's first row into view.
    void scrollSelectedTabViewContentToTop();

private:
    QPointer<TimelinePane> m_diaryItem;
    QPointer<TimelinePane> m_remindersItem;
};
