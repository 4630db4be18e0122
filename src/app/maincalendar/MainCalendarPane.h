#pragma once

// The middle pane of the main window: the navigation strip (month and year
// back and forward, "TODAY", the month name and the year) above the
// calendar. Its controls send their clicks to the controller, which reads
// the pane through MainCalendarView.

#include "app/maincalendar/CalendarView.h"
#include "app/maincalendar/MainCalendarViewController.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

// Two momentary segments (back, forward); a click selects its segment and
// emits activated(). Each segment is a button, so Tab and Space reach it.
class NavigationSegmentedControl : public QWidget {
    Q_OBJECT

public:
    NavigationSegmentedControl(const QString& backTitle, const QString& forwardTitle,
                               QWidget* parent = nullptr,
                               const QString& backSymbol = QStringLiteral("‹"),
                               const QString& forwardSymbol = QStringLiteral("›"));
    int selectedSegment() const { return m_selectedSegment; }
    void setSelectedSegment(int index) { m_selectedSegment = index; }
    QPushButton* segmentButton(int index) const { return index == 0 ? m_back : m_forward; }

signals:
    void activated();

private:
    QPushButton* m_back;
    QPushButton* m_forward;
    int m_selectedSegment = -1;
};

class MainCalendarPane : public QWidget, public MainCalendarView {
    Q_OBJECT

public:
    // Wires the controls to the controller and makes it the calendar's
    // delegate.
    explicit MainCalendarPane(MainCalendarViewController* controller, QWidget* parent = nullptr);

    void setCalendarContainer(std::shared_ptr<CalendarContainer> container) override;
    std::shared_ptr<CalendarContainer> calendarContainer() const override;
    void setKeyDateTitles(const QString& month, const QString& year) override;
    void cancelActionMenuTracking() override;
    QObject* monthSegmentedControl() const override { return m_monthControl; }
    QObject* yearSegmentedControl() const override { return m_yearControl; }
    QObject* todayButton() const override { return m_todayButton; }
    CalendarView* calendarView() const override { return m_calendarView; }

    QFrame* calendarNavigationBox() const { return m_navigationBox; }
    NavigationSegmentedControl* monthControl() const { return m_monthControl; }
    NavigationSegmentedControl* yearControl() const { return m_yearControl; }
    QPushButton* todayPushButton() const { return m_todayButton; }
    QLabel* monthTextField() const { return m_monthTextField; }
    QLabel* yearTextField() const { return m_yearTextField; }

private:
    QFrame* m_navigationBox;
    NavigationSegmentedControl* m_monthControl;
    NavigationSegmentedControl* m_yearControl;
    QPushButton* m_todayButton;
    QLabel* m_monthTextField;
    QLabel* m_yearTextField;
    CalendarView* m_calendarView;
};
