#pragma once

// The main window's content: a splitter with the sidebar, the calendar pane
// (the calendar with the status bar under it) and the details tabs. A pane
// is collapsed when its size is 0; the sidebar and the details collapse,
// the calendar does not. The delegate (the main window) is told only when
// the set of collapsed panes differs from the one recorded last; changes
// made here record the new set themselves.

#include "app/common/MainCalendarItem.h"
#include "app/mainwindow/MainDetailsViewControler.h"
#include "app/common/ShellInterfaces.h"
#include "app/common/UserActionsCoordinator.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSplitter>

class MainSplitViewControllerDelegate {
public:
    virtual ~MainSplitViewControllerDelegate() = default;
    virtual void collapsedItemsDidChange() = 0;
    // Another tab of the details shows (chosen in the pane or set by code).
    virtual void detailsContentModeDidChange() {}
};

class MainSplitViewController : public QSplitter,
                                public NavigableCalendarController,
                                public ModifiedCustodyEventsObserver {
    Q_OBJECT
public:
    // The panes: the sidebar (an empty pane when none), the calendar with
    // the status bar under it, and the details. The calendar item is not
    // owned; its pane is. Registers with the shared coordinator.
    MainSplitViewController(QWidget* sourceList, MainCalendarItem* calendar, QWidget* statusBar,
                            MainDetailsViewControler* details, QWidget* parent = nullptr);
    ~MainSplitViewController() override;

    QWidget* sourceListItem() const { return m_sourceListItem; }
    QWidget* calendarItem() const { return m_calendarItem; }
    QWidget* detailsItem() const { return m_detailsItem; }
    QList<QWidget*> lastCollapsedItems() const;
    MainSplitViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(MainSplitViewControllerDelegate* delegate) { m_delegate = delegate; }

    bool isCollapsed(QWidget* pane) const;
    // Collapses a collapsible pane, or gives it back its last size.
    void setCollapsed(QWidget* pane, bool collapsed);
    // The panes collapsed now, in pane order.
    QList<QWidget*> collapsedItems() const;
    void recordCollapsedItems();

    void handleToggleSourceList();
    bool isSourceListExpanded() const;
    MainCalendarItem* mainCalendarViewController() const;
    DetailsContentMode detailsContentMode() const;
    void setDetailsContentMode(DetailsContentMode mode);
    void scrollSelectedDetailsContentToTop();
    // The unsaved edits changed: the calendar closes its menu and redraws.
    void modifiedCustodyEventsDidChange() override;

    void handleAppMenuShowPreviousMonth() override;
    void handleAppMenuShowNextMonth() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Collapse tracking after any change of the panes' sizes.
    void splitViewDidResizeSubviews();
    MainDetailsViewControler* detailsController(const QString& function) const;

    QPointer<QWidget> m_sourceListItem;
    QPointer<QWidget> m_calendarItem;
    QPointer<QWidget> m_detailsItem;
    MainCalendarItem* m_calendar = nullptr;
    QList<QPointer<QWidget>> m_lastCollapsedItems;
    QHash<QWidget*, int> m_expandedSizes;
    MainSplitViewControllerDelegate* m_delegate = nullptr;
    QMetaObject::Connection m_detailsTabConnection;
};
