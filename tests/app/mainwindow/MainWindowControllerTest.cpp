// The main window: its toolbar, split view, details tabs, the coordinator of
// unsaved edits and the close that quits.

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/common/UserActionsCoordinator.h"
#include "app/mainwindow/MainWindowController.h"

#include "support/LogCapture.h"

#include "database/CloudKitStore.h"
#include "services/BackgroundServiceStore.h"
#include "ui/FlatButton.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

struct FakeCalendar : MainCalendarItem {
    QWidget* pane = new QWidget;
    int previous = 0;
    int next = 0;
    int redraws = 0;
    std::vector<CustodyEventType> created;
    QWidget* calendarPane() override { return pane; }
    void modifiedCustodyEventsDidChange() override { ++redraws; }
    void createCustodyEventFromToolbar(CustodyEventType type) override { created.push_back(type); }
    void handleAppMenuShowPreviousMonth() override { ++previous; }
    void handleAppMenuShowNextMonth() override { ++next; }
};

struct FakeSharing : SharingPresenter {
    bool allowed = false;
    std::vector<QWidget*> anchors;
    bool canPresentPrivateMasterSharingService() const override { return allowed; }
    void presentPrivateMasterSharingService(QWidget* anchor) override { anchors.push_back(anchor); }
};

struct CountingPresenter : WindowPresenter {
    int shown = 0;
    bool beginPresentingInWindow(QWidget*) override {
        ++shown;
        return true;
    }
};

// A reminders list long enough to scroll.
class LongTimeline : public TimelinePane {
public:
    explicit LongTimeline(DetailsContentMode content) : m_content(content), m_list(new QListView) {
        auto* model = new QStandardItemModel(m_list);
        for (int row = 0; row < 300; ++row) {
            model->appendRow(new QStandardItem(QStringLiteral("Reminder %1").arg(row)));
        }
        m_list->setModel(model);
        (new QVBoxLayout(this))->addWidget(m_list);
    }
    DetailsContentMode timelineContent() const override { return m_content; }
    QAbstractItemView* timelineTableView() const override { return m_list; }
    QListView* list() const { return m_list; }

private:
    DetailsContentMode m_content;
    QListView* m_list;
};

// Forwards to the window and counts.
struct CountingDelegate : MainSplitViewControllerDelegate {
    MainSplitViewControllerDelegate* next = nullptr;
    int calls = 0;
    void collapsedItemsDidChange() override {
        ++calls;
        next->collapsedItemsDidChange();
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    foundation::ScopedEnvironment environment;
    FakeCalendar calendar;
    FakeSharing sharing;
    CountingPresenter persons;
    CountingPresenter report;
    std::optional<QUrl> spreadsheetURL;
    std::int64_t dueReminders = 0;
    std::vector<QUrl> exported;
    bool mayTerminate = true;
    int closes = 0;
    int beeps = 0;
    LongTimeline* reminders = new LongTimeline(DetailsContentMode::reminders);
    std::unique_ptr<MainWindowController> window;

    void SetUp() override {
        UserActionsCoordinator::resetSharedForTesting();
        MainWindowParts parts;
        parts.calendar = &calendar;
        parts.reminders = reminders;
        MainWindowServices services;
        services.persons = &persons;
        services.report = &report;
        services.sharing = &sharing;
        services.spreadsheetURL = [this] { return spreadsheetURL; };
        services.dueRemindersCount = [this] { return dueReminders; };
        services.presentSpreadsheet = [this](const QUrl& url, QWidget*) {
            exported.push_back(url);
        };
        services.shouldTerminate = [this] { return mayTerminate; };
        services.didClose = [this] { ++closes; };
        services.beep = [this] { ++beeps; };
        window = std::make_unique<MainWindowController>(parts, std::move(services));
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override { UserActionsCoordinator::resetSharedForTesting(); }

    MainSplitViewController& split() { return *window->mainSplitViewController(); }
    QWidget* control(QAction* action) { return window->toolbar()->widgetForAction(action); }
    static void post(const QString& name) {
        foundation::NotificationCenter::defaultCenter().post(name);
    }
    // Drags the divider before the pane to the splitter's x position.
    void dragDivider(int paneIndex, int x) {
        QSplitterHandle* handle = split().handle(paneIndex);
        const QPoint from(handle->width() / 2, handle->height() / 2);
        const QPoint to = split().mapToGlobal(QPoint(x, handle->height() / 2));
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(to), to, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(to), to,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        QApplication::processEvents();
    }
    std::pair<bool, bool> segments() {
        return {window->timelineSegment(MainWindowController::TimelineControlSegment::diary)
                    ->isChecked(),
                window->timelineSegment(MainWindowController::TimelineControlSegment::reminders)
                    ->isChecked()};
    }
};

// --- toolbar ----------------------------------------------------------------------

TEST_F(MainWindowTest, ToolbarShowsItsElevenItemsInOrderReachableAndNamed) {
    QStringList shown;
    for (QAction* action : window->toolbar()->actions()) {
        QWidget* widget = control(action);
        ASSERT_NE(widget, nullptr);
        if (widget->objectName() == QLatin1String("space") ||
            widget->objectName() == QLatin1String("flexibleSpace")) {
            shown << widget->objectName();
            continue;
        }
        shown << action->text();
        EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus) << action->text().toStdString();
        if (qobject_cast<QToolButton*>(widget)) {
            EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name),
                      action->text());
        }
    }
    EXPECT_EQ(shown,
              QStringList({"Filters", "Persons", "space", "Add Event", "flexibleSpace", "Report",
                           "Spreadsheet", "Share", "space", "Diary", "Reminders", "Pending"}));
    EXPECT_EQ(MainWindowController::toolbarItemIdentifiers(),
              QStringList({"sourceList", "persons", "space", "addEvent", "flexibleSpace", "report",
                           "spreadsheet", "share", "space", "timeline", "pending"}));
    EXPECT_TRUE(window->dueRemindersButton()->focusPolicy() & Qt::TabFocus);
    EXPECT_GT(control(window->toolbar()->actions().at(4))->width(),
              control(window->toolbar()->actions().at(2))->width());
}

TEST_F(MainWindowTest, BundledToolbarIconsFollowThePalette) {
    // The bundled shapes are drawn in the text colour: a darker or lighter
    // palette draws them again (no theme has the symbols here).
    QAction* report = window->toolbar()->actions().at(5);
    ASSERT_EQ(report->text(), QStringLiteral("Report"));
    const auto strokeColor = [report] {
        const QImage image = report->icon().pixmap(QSize(32, 32)).toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() == 255) {
                    return image.pixelColor(x, y).rgb();
                }
            }
        }
        return QColor(Qt::transparent).rgb();
    };
    QPalette palette = window->palette();
    palette.setColor(QPalette::ButtonText, QColor(10, 200, 30));
    window->setPalette(palette);
    QApplication::processEvents();
    EXPECT_EQ(strokeColor(), QColor(10, 200, 30).rgb());
    palette.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    window->setPalette(palette);
    QApplication::processEvents();
    EXPECT_EQ(strokeColor(), QColor(240, 240, 240).rgb());
}

TEST_F(MainWindowTest, ToolbarElementsAreExactIdentifiersAndSpacesYieldNoItem) {
    using Element = MainWindowController::ToolbarElement;
    const struct {
        const char* identifier;
        std::optional<Element> element;
    } cases[] = {{"sourceList", Element::sourceList},
                 {"pending", Element::pending},
                 {"flexibleSpace", Element::flexibleSpace},
                 {"SourceList", std::nullopt},
                 {"", std::nullopt},
                 {"timeline0", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(MainWindowController::toolbarElement(QString::fromLatin1(c.identifier)),
                  c.element)
            << c.identifier;
    }
    LogCapture log;
    EXPECT_TRUE(window->toolbarItem(QStringLiteral("space")).isEmpty());
    EXPECT_TRUE(window->toolbarItem(QStringLiteral("bogus")).isEmpty());
    EXPECT_TRUE(log.contains("Unexpected element: space"));
    EXPECT_TRUE(log.contains("No element"));
}

TEST_F(MainWindowTest, AddEventMenuOpensFromTheKeyboardAndExpenseGoesToTheCalendar) {
    QMenu* menu = window->addEventMenu();
    ASSERT_EQ(menu->actions().size(), 4);
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << action->text();
    }
    EXPECT_EQ(titles, QStringList({"Parenting Time", "Call", "Expense", "Memo"}));

    bool opened = false;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        opened = true;
        QTimer::singleShot(0, menu, &QMenu::close);
    });
    QWidget* button = control(window->addEventToolbarItem());
    button->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(button, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(button, &up);
    EXPECT_TRUE(opened);

    menu->actions().at(2)->trigger();
    EXPECT_EQ(calendar.created, std::vector<CustodyEventType>{CustodyEventType::expense});

    // Without a split view known to the coordinator nothing is created.
    UserActionsCoordinator::shared().setMainSplitViewController(nullptr);
    LogCapture log;
    menu->actions().at(0)->trigger();
    EXPECT_EQ(calendar.created.size(), 1u);
    EXPECT_TRUE(log.contains("No calendarViewController"));
}

TEST_F(MainWindowTest, DueRemindersBadge) {
    const QColor grey = window->palette().color(QPalette::Disabled, QPalette::ButtonText);
    const struct {
        std::int64_t count;
        const char* title;
        bool enabled;
    } cases[] = {{0, "0", false}, {3, "3", true}, {1'000'000, "1000000", true}, {-4, "-4", false}};
    FlatButton* badge = window->dueRemindersButton();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        dueReminders = c.count;
        post(BackgroundServiceStore::dueRemindersCountDidChangeNotification());
        EXPECT_EQ(badge->title(), QString::fromLatin1(c.title));
        EXPECT_EQ(badge->isEnabled(), c.enabled);
        EXPECT_EQ(badge->buttonColor(), c.enabled ? QColor(Qt::red) : grey);
        EXPECT_EQ(badge->activeButtonColor(), badge->buttonColor());
        EXPECT_EQ(badge->textColor(), QColor(Qt::white));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(badge)->text(QAccessible::Name),
                  QStringLiteral("Pending: ") + QString::fromLatin1(c.title));
        EXPECT_TRUE(window->dueRemindersToolbarItem()->isEnabled());
    }
    EXPECT_EQ(badge->size(), QSize(22, 22));
}

TEST_F(MainWindowTest, BadgeOpensTheRemindersScrolledToTheFirstRowEvenWhenShown) {
    dueReminders = 2;
    post(BackgroundServiceStore::dueRemindersCountDidChangeNotification());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        reminders->list()->scrollToBottom();
        window->dueRemindersButton()->click();
        QApplication::processEvents();
        EXPECT_EQ(split().detailsContentMode(), DetailsContentMode::reminders);
        EXPECT_EQ(segments(), std::make_pair(false, true));
        EXPECT_EQ(reminders->list()->verticalScrollBar()->value(), 0);
    }
}

// --- timeline and details -----------------------------------------------------------

TEST_F(MainWindowTest, TimelineSegmentsFollowTheDetailsPane) {
    CountingDelegate counting;
    counting.next = window.get();
    split().setDelegate(&counting);
    QAction* diary = window->timelineSegment(MainWindowController::TimelineControlSegment::diary);
    QAction* remindersSegment =
        window->timelineSegment(MainWindowController::TimelineControlSegment::reminders);
    ASSERT_EQ(split().detailsContentMode(), DetailsContentMode::diary);
    EXPECT_EQ(segments(), std::make_pair(true, false));

    diary->trigger();  // the tab that shows: the details hide
    EXPECT_EQ(split().detailsContentMode(), DetailsContentMode::hidden);
    EXPECT_EQ(segments(), std::make_pair(false, false));

    remindersSegment->trigger();
    EXPECT_EQ(split().detailsContentMode(), DetailsContentMode::reminders);
    EXPECT_EQ(segments(), std::make_pair(false, true));
    EXPECT_EQ(counting.calls, 0);

    dragDivider(2, split().width() + 50);  // drag the details shut
    EXPECT_EQ(split().detailsContentMode(), DetailsContentMode::hidden);
    EXPECT_EQ(counting.calls, 1);
    EXPECT_EQ(segments(), std::make_pair(false, false));

    dragDivider(2, split().width() - 400);  // and open again
    EXPECT_EQ(counting.calls, 2);
    EXPECT_EQ(split().detailsContentMode(), DetailsContentMode::reminders);
    EXPECT_EQ(segments(), std::make_pair(false, true));
    split().setDelegate(window.get());
}

// The toolbar's timeline buttons show the tab the details show, however it
// was chosen: a click on the pane's own tab, or a link that sets it.
TEST_F(MainWindowTest, TimelineSegmentsFollowATabChosenInThePaneOrByALink) {
    auto* tabs = qobject_cast<QTabWidget*>(split().detailsItem());
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(split().detailsContentMode(), DetailsContentMode::diary);
    tabs->setCurrentIndex(1);  // the user clicks the Reminders tab
    EXPECT_EQ(split().detailsContentMode(), DetailsContentMode::reminders);
    EXPECT_EQ(segments(), std::make_pair(false, true));
    tabs->setCurrentIndex(0);
    EXPECT_EQ(segments(), std::make_pair(true, false));

    split().setDetailsContentMode(DetailsContentMode::reminders);  // "corvinta2://reminders"
    EXPECT_EQ(segments(), std::make_pair(false, true));
    split().setDetailsContentMode(DetailsContentMode::hidden);
    EXPECT_EQ(segments(), std::make_pair(false, false));
}

TEST_F(MainWindowTest, DetailsModeTable) {
    const struct {
        const char* name;
        DetailsContentMode before;
        DetailsContentMode set;
        DetailsContentMode after;
        const char* log;
    } cases[] = {
        {"reminders while collapsed", DetailsContentMode::hidden, DetailsContentMode::reminders,
         DetailsContentMode::reminders, ""},
        {"diary while on reminders", DetailsContentMode::reminders, DetailsContentMode::diary,
         DetailsContentMode::diary, ""},
        {"hidden", DetailsContentMode::diary, DetailsContentMode::hidden,
         DetailsContentMode::hidden, ""},
        {"none while shown", DetailsContentMode::reminders, DetailsContentMode::none,
         DetailsContentMode::reminders, "Invalid mode"},
        {"none while hidden", DetailsContentMode::hidden, DetailsContentMode::none,
         DetailsContentMode::hidden, "Invalid mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        split().setDetailsContentMode(c.before);
        ASSERT_EQ(split().detailsContentMode(), c.before);
        LogCapture log;
        split().setDetailsContentMode(c.set);
        EXPECT_EQ(split().detailsContentMode(), c.after);
        EXPECT_EQ(split().isCollapsed(split().detailsItem()),
                  c.after == DetailsContentMode::hidden);
        EXPECT_EQ(log.contains("Invalid mode"), *c.log != 0);
    }
}

TEST_F(MainWindowTest, AMinimalWindowNeverSqueezesTheCalendarBelowWhatItsTitleNeeds) {
    // The calendar's content (its title and navigation) needs 600 pixels.
    calendar.pane->setMinimumWidth(600);
    window->resize(900, 600);
    QApplication::processEvents();
    window->resize(window->minimumSizeHint().boundedTo(QSize(900, 600)));
    QApplication::processEvents();
    EXPECT_GE(calendar.pane->width(), 600);
    EXPECT_GE(window->minimumSizeHint().width(), 600);
}

TEST_F(MainWindowTest, FiltersButtonTogglesTheSidebarAndFollowsIt) {
    QAction* filters = window->sourceListToolbarItem();
    ASSERT_TRUE(split().isSourceListExpanded());
    EXPECT_TRUE(filters->isChecked());
    filters->trigger();
    EXPECT_FALSE(split().isSourceListExpanded());
    EXPECT_FALSE(filters->isChecked());
    EXPECT_TRUE(split().isCollapsed(split().sourceListItem()));
    filters->trigger();
    EXPECT_TRUE(split().isSourceListExpanded());
    EXPECT_TRUE(filters->isChecked());
    EXPECT_GT(split().sourceListItem()->width(), 0);
}

TEST_F(MainWindowTest, MonthNavigationGoesToTheCalendar) {
    window->handleAppMenuShowNextMonth();
    window->handleAppMenuShowNextMonth();
    window->handleAppMenuShowPreviousMonth();
    EXPECT_EQ(calendar.next, 2);
    EXPECT_EQ(calendar.previous, 1);

    MainSplitViewController bare(nullptr, nullptr, nullptr, nullptr);
    LogCapture log;
    bare.handleAppMenuShowNextMonth();
    bare.modifiedCustodyEventsDidChange();
    EXPECT_TRUE(log.contains("No NavigableCalendarController"));
    EXPECT_TRUE(log.contains("No MainCalendarViewController"));
}

// --- coordinator --------------------------------------------------------------------

TEST_F(MainWindowTest, CoordinatorKeepsTheLatestEditAndAlwaysRedraws) {
    UserActionsCoordinator& coordinator = UserActionsCoordinator::shared();
    CustodyEvent first = CustodyEvent::initNew(CustodyEventType::care, QStringLiteral("E1"));
    first.title = QStringLiteral("First");
    CustodyEvent second = first;
    second.title = QStringLiteral("Second");
    coordinator.setModifiedCustodyEvent(first);
    coordinator.setModifiedCustodyEvent(second);
    ASSERT_EQ(coordinator.modifiedCustodyEventsByIdentifier().size(), 1);
    EXPECT_EQ(coordinator.modifiedCustodyEventsByIdentifier().value(QStringLiteral("E1")).title,
              QStringLiteral("Second"));
    EXPECT_EQ(calendar.redraws, 2);

    const CustodyEvent absent =
        CustodyEvent::initNew(CustodyEventType::memo, QStringLiteral("nobody"));
    coordinator.removeModifiedCustodyEvent(absent);
    EXPECT_EQ(calendar.redraws, 3);
    coordinator.removeModifiedCustodyEvent(second);
    EXPECT_TRUE(coordinator.modifiedCustodyEventsByIdentifier().isEmpty());
    EXPECT_EQ(calendar.redraws, 4);

    // Without the window the edits are still kept, and nobody is told.
    window.reset();
    EXPECT_EQ(coordinator.mainSplitViewController(), nullptr);
    LogCapture log;
    coordinator.setModifiedCustodyEvent(first);
    EXPECT_EQ(coordinator.modifiedCustodyEventsByIdentifier().size(), 1);
    EXPECT_TRUE(log.contains("No mainSplitViewController"));
    EXPECT_EQ(calendar.redraws, 4);
}

// --- toolbar states -----------------------------------------------------------------

TEST_F(MainWindowTest, SpreadsheetAndShareFollowTheirNotifications) {
    QAction* spreadsheet = window->spreadsheetToolbarItem();
    QAction* share = window->shareToolbarItem();
    EXPECT_FALSE(spreadsheet->isEnabled());
    EXPECT_FALSE(share->isEnabled());
    {
        LogCapture log;
        window->handlePresentSpreadsheet();
        EXPECT_TRUE(log.contains("No spreadsheetURL"));
        EXPECT_TRUE(exported.empty());
    }
    spreadsheetURL = QUrl::fromLocalFile(QStringLiteral("/tmp/Journal.xlsx"));
    post(BackgroundServiceStore::spreadsheetDidChangeNotification());
    EXPECT_TRUE(spreadsheet->isEnabled());
    spreadsheet->trigger();
    EXPECT_EQ(exported, std::vector<QUrl>{*spreadsheetURL});

    sharing.allowed = true;
    post(CloudKitStore::didChangeNotification());
    EXPECT_TRUE(share->isEnabled());
    share->trigger();
    EXPECT_EQ(sharing.anchors, std::vector<QWidget*>{control(share)});
    sharing.allowed = false;
    post(CloudKitStore::didChangeNotification());
    EXPECT_FALSE(share->isEnabled());

    window->personsToolbarItem()->trigger();
    window->reportToolbarItem()->trigger();
    EXPECT_EQ(persons.shown, 1);
    EXPECT_EQ(report.shown, 1);
}

TEST_F(MainWindowTest, NotificationsWithoutTheirItemsOnlyLog) {
    delete window->toolbar();
    LogCapture log;
    post(CloudKitStore::didChangeNotification());
    post(BackgroundServiceStore::dueRemindersCountDidChangeNotification());
    post(BackgroundServiceStore::spreadsheetDidChangeNotification());
    window->collapsedItemsDidChange();
    for (const char* line :
         {"No shareToolbarItem", "No dueRemindersButton", "No spreadsheetToolbarItem",
          "No sourceListButton", "No timelineSegmentedControl"}) {
        EXPECT_TRUE(log.contains(line)) << line;
    }
}

// --- closing ------------------------------------------------------------------------

struct Satellite : QWidget, ClosableWhenMainWindowCloses {
    std::vector<Satellite*>* closed = nullptr;
    bool answer = true;
    int asked = 0;
    bool mayCloseWithMainWindow() override {
        ++asked;
        return answer;
    }
    void closeWithMainWindow() override {
        closed->push_back(this);
        close();
    }
};

TEST_F(MainWindowTest, ClosingAsksEverySatelliteFirstAndQuitsOnlyWhenAllAgree) {
    const struct {
        const char* name;
        bool terminate;
        int refusing;  // index of a refusing satellite, -1 for none
        bool closesAll;
    } cases[] = {
        {"pass running", false, -1, false},
        {"one satellite refuses", true, 1, false},
        {"all agree", true, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Satellite*> closed;
        std::vector<std::unique_ptr<Satellite>> satellites;
        for (int index = 0; index < 3; ++index) {
            auto satellite = std::make_unique<Satellite>();
            satellite->closed = &closed;
            satellite->answer = index != c.refusing;
            satellite->show();
            satellites.push_back(std::move(satellite));
        }
        window->show();
        mayTerminate = c.terminate;
        closes = 0;
        EXPECT_EQ(window->close(), c.closesAll);
        EXPECT_EQ(closes, c.closesAll ? 1 : 0);
        EXPECT_EQ(window->isVisible(), !c.closesAll);
        for (const auto& satellite : satellites) {
            EXPECT_EQ(satellite->isVisible(), !c.closesAll);
            if (!c.terminate) {
                EXPECT_EQ(satellite->asked, 0);
            }
        }
        if (c.closesAll) {
            std::vector<Satellite*> inWindowOrder;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                for (const auto& satellite : satellites) {
                    if (satellite.get() == top) {
                        inWindowOrder.push_back(satellite.get());
                    }
                }
            }
            EXPECT_EQ(closed, inWindowOrder);
        } else {
            EXPECT_TRUE(closed.empty());
        }
    }
}

}  // namespace
