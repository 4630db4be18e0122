#pragma once

// The drawing surface of the main window's month calendar. It paints one
// CalendarContainer with the calendar engine's painter and the screen
// layout, keeps the map of what it drew where, turns points into the date
// and time under them, shows the entries' tool tips, and hands clicks to its
// delegate, which decides what they select and which menu they open.
//
// Every left press is one decision: the delegate consumes it (select, open,
// deselect) or the view asks the delegate for the day's menu at the pointed
// time. A double click is two presses (Qt's default double-click handling
// hands the second press on). A right click, the Menu key and Shift+F10 ask
// for the menu directly; from the keyboard the point is the selected bar, or
// else today's cell.
//
// The view redraws itself on the shell's 300-second notification and on the
// day change, both queued to the main thread.

#include "calendar/CalendarContainer.h"
#include "calendar/CalendarLayout.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CalendarView;

class CalendarViewDelegate {
public:
    virtual ~CalendarViewDelegate() = default;
    // True when the press was consumed (something was selected, opened or
    // deselected); false makes the view offer a menu instead.
    virtual bool calendarViewCommitSelection(CalendarView* view,
                                             const std::vector<DrawingElement>& elements) = 0;
    // The menu for the elements under the point (in map order) and the
    // pointed date; null for none. The view shows it and deletes it when it
    // closes.
    virtual QMenu* calendarViewMenu(CalendarView* view, const std::vector<DrawingElement>& elements,
                                    std::optional<foundation::Date> pointedDate) = 0;
    // Written by the view just before it asks for a menu.
    virtual void setLastPointedDate(std::optional<foundation::Date> date) = 0;
};

class CalendarView : public QWidget {
    Q_OBJECT

public:
    explicit CalendarView(QWidget* parent = nullptr);
    ~CalendarView() override;

    // The empty six-week page of the current month in the calendar.
    static std::shared_ptr<CalendarContainer> initialContainer(
        const foundation::Calendar& calendar);

    const CalendarLayout& calendarLayout() const { return m_calendarLayout; }
    const std::shared_ptr<CalendarContainer>& calendarContainer() const { return m_container; }
    // Closes a menu still open for the old page, then redraws.
    void setCalendarContainer(std::shared_ptr<CalendarContainer> container);
    // The same, keeping the page.
    void handleContainerDidChange();

    // The menu the view last showed; empty once it closed.
    QMenu* lastActionMenu() const { return m_lastActionMenu; }
    // Closes the last menu when it is still open.
    void cancelActionMenuTracking();

    // The delegate lives as long as `lifetime`; the view never calls a gone one.
    void setDelegate(CalendarViewDelegate* delegate, QObject* lifetime);
    CalendarViewDelegate* delegate() const;

    // The elements of the last drawing under the point, in map order.
    std::vector<DrawingElement> elementsAt(const QPointF& point) const;
    // The time of day the horizontal position in a day cell stands for;
    // absent outside every cell.
    std::optional<foundation::Date> pointedDate(const QPointF& point) const;
    // The tool tip at the point: the first entry's tooltip when it has one
    // (even an empty one), else its bar label, else empty. Empty unless the
    // point lies in an entry whose tooltip is not empty.
    QString toolTipText(const QPointF& point) const;

    // Queues a redraw of the whole view on the main thread.
    void scheduleRedisplay();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    // A new palette (light or dark) gets the layout's colours again.
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showMenu(QMenu* menu, const QPoint& globalPosition);
    void openMenuAt(const QPointF& point, const QPoint& globalPosition);
    // The point of the selected bar, or of today's cell.
    std::optional<QPointF> keyboardMenuPoint() const;

    CalendarLayout m_calendarLayout;
    foundation::Calendar m_calendar;
    std::shared_ptr<CalendarContainer> m_container;
    QPointer<QMenu> m_lastActionMenu;
    CalendarViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateLifetime;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
};

// A tool tip shown as the plain text it is (Qt reads tool tips as rich text).
QString plainTextToolTip(const QString& text);
