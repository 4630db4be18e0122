#pragma once

// The application's main window: the toolbar, the split view with the
// sidebar, the calendar (with the status bar under it) and the details
// tabs, and the close that quits the application.
//
// Toolbar, left to right: filters, persons, a space, add event (a menu of
// the four event types), a flexible space, report, spreadsheet, share, a
// space, diary/reminders (two checkable actions of which at most one is
// checked) and the due-reminders badge. The enabled states follow the
// store, the spreadsheet and the due-reminders notifications.
//
// Closing is quitting: it is refused while the shell may not terminate (a
// pass runs or a delayed one is pending). Then every window that closes
// with this one is asked first; one refusal keeps them all open. Only then
// do they close, and the window reports that it has closed.

#include "app/common/MainCalendarItem.h"
#include "app/common/ShellInterfaces.h"
#include "app/mainwindow/MainSplitViewController.h"
#include "app/common/ShellInterfaces.h"
#include "app/common/TimelinePane.h"

#include "core/CustodyEventType.h"
#include "ui/FlatButton.h"

#include <QAction>
#include <QActionGroup>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Opens the sharing dialog of the journal.
class SharingPresenter {
public:
    virtual ~SharingPresenter() = default;
    // No pass runs, synchronisation is on, the store is idle (or failed to
    // start over or to share) and the master record exists.
    virtual bool canPresentPrivateMasterSharingService() const = 0;
    // Opens the dialog placed at the anchor (the share button).
    virtual void presentPrivateMasterSharingService(QWidget* anchor) = 0;
};

// The window's panes, made elsewhere. Missing ones become empty panes.
struct MainWindowParts {
    QWidget* sourceList = nullptr;
    // Not owned; its pane is placed in the window.
    MainCalendarItem* calendar = nullptr;
    QWidget* statusBar = nullptr;
    TimelinePane* diary = nullptr;
    TimelinePane* reminders = nullptr;
};

struct MainWindowServices {
    WindowPresenter* persons = nullptr;
    WindowPresenter* report = nullptr;
    SharingPresenter* sharing = nullptr;
    // The background services' latest spreadsheet and due-reminders count.
    std::function<std::optional<QUrl>()> spreadsheetURL;
    std::function<std::int64_t()> dueRemindersCount;
    // The application's spreadsheet export (a save panel on the window).
    std::function<void(const QUrl& url, QWidget* window)> presentSpreadsheet;
    // Whether the application may quit now.
    std::function<bool()> shouldTerminate;
    // After the window has closed: the application quits.
    std::function<void()> didClose;
    std::function<void()> beep;
};

class MainWindowController : public QMainWindow,
                             public MainSplitViewControllerDelegate,
                             public NavigableCalendarController {
    Q_OBJECT
public:
    enum class ToolbarElement {
        sourceList,
        persons,
        addEvent,
        report,
        spreadsheet,
        share,
        timeline,
        pending,
        space,
        flexibleSpace,
    };
    enum class TimelineControlSegment { diary = 0, reminders = 1 };

    static QString toolbarIdentifier();  // "MainWindowController.Toolbar"
    static QString identifier(ToolbarElement element);
    // Exact, case-sensitive; none for any other text.
    static std::optional<ToolbarElement> toolbarElement(const QString& identifier);
    // The eleven identifiers in their order (the space twice).
    static QStringList toolbarItemIdentifiers();
    static QString title(TimelineControlSegment segment);

    // Services left unset get the application's own: the background
    // services' spreadsheet and count, stand-in presenters and the beep.
    explicit MainWindowController(MainWindowParts parts, MainWindowServices services,
                                  QWidget* parent = nullptr);
    ~MainWindowController() override;

    MainSplitViewController* mainSplitViewController() const { return m_split; }
    QToolBar* toolbar() const { return m_toolbar; }

    // The item's actions for the identifier (the timeline has two); none,
    // after a log line, for a space or an unknown identifier.
    QList<QAction*> toolbarItem(const QString& identifier);

    QAction* sourceListToolbarItem() const { return m_sourceListToolbarItem; }
    QAction* personsToolbarItem() const { return m_personsToolbarItem; }
    QAction* addEventToolbarItem() const { return m_addEventToolbarItem; }
    QMenu* addEventMenu() const { return m_addEventMenu; }
    QAction* reportToolbarItem() const { return m_reportToolbarItem; }
    QAction* spreadsheetToolbarItem() const { return m_spreadsheetToolbarItem; }
    QAction* shareToolbarItem() const { return m_shareToolbarItem; }
    QActionGroup* timelineSegmentedControl() const { return m_timelineSegmentedControl; }
    QAction* timelineSegment(TimelineControlSegment segment) const;
    QAction* dueRemindersToolbarItem() const { return m_dueRemindersToolbarItem; }
    FlatButton* dueRemindersButton() const { return m_dueRemindersButton; }

    void updateSourceListButton();
    void updateSpreadheetToolbarItem();
    void updateShareToolbarItem();
    void updateDueRemindersToolbarItem();
    void updateTimelineSegmentedControl();

    void handleToggleSourceList();
    void handleShowFamilyViewController();
    void handleCreateCustodyEvent(CustodyEventType type);
    void handlePresentReportWindow();
    void handlePresentSpreadsheet();
    void handlePresentSharingDialog();
    // The segment chosen (0 diary, 1 reminders): shows that tab, or hides
    // the details when it shows already.
    void handleTimelineSegmentedControlSelection(int segment);
    void handleDueRemindersButton();
    // The reminders tab, scrolled to its first row.
    void showMainSplitDetailsContentReminders();

    void collapsedItemsDidChange() override;
    void detailsContentModeDidChange() override;
    void handleAppMenuShowPreviousMonth() override;
    void handleAppMenuShowNextMonth() override;

    // Asks, then closes, the windows that close with this one; false, with
    // nothing closed, when one refused.
    bool closeWindowsClosingWithMainWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    // A palette change (light to dark, say) draws the bundled icons again.
    void changeEvent(QEvent* event) override;

private:
    void buildToolbar();
    // Gives the item the toolbar icon and keeps what it was made from, so
    // that a palette change can draw it again.
    void setToolbarIcon(QAction* item, const QString& themeIcon, const QString& assetName);
    struct ToolbarIconSource {
        QPointer<QAction> item;
        QString themeIcon;
        QString assetName;
    };
    std::vector<ToolbarIconSource> m_toolbarIconSources;
    QAction* makeButtonItem(const QString& labelKey, const QString& themeIcon,
                            const QString& assetName, void (MainWindowController::*action)());
    void registerObservers();

    MainWindowServices m_services;
    std::unique_ptr<WindowPresenter> m_ownPersons;
    std::unique_ptr<WindowPresenter> m_ownReport;
    MainSplitViewController* m_split;
    QPointer<QToolBar> m_toolbar;
    QPointer<QAction> m_sourceListToolbarItem;
    QPointer<QAction> m_personsToolbarItem;
    QPointer<QAction> m_addEventToolbarItem;
    QPointer<QMenu> m_addEventMenu;
    QPointer<QAction> m_reportToolbarItem;
    QPointer<QAction> m_spreadsheetToolbarItem;
    QPointer<QAction> m_shareToolbarItem;
    QPointer<QActionGroup> m_timelineSegmentedControl;
    QPointer<QAction> m_diarySegment;
    QPointer<QAction> m_remindersSegment;
    QPointer<QAction> m_dueRemindersToolbarItem;
    QPointer<FlatButton> m_dueRemindersButton;
    std::vector<std::uint64_t> m_observers;
};
