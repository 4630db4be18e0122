// The reminders: groups by whole days from today, day columns, DONE and its
// one sync pass, and lists far larger than a screen.

#include "TimelineFixture.h"

#include "database/EventManagedObject.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/BackgroundServiceStore.h"
#include "support/LogCapture.h"

#include <QBuffer>
#include <QMenu>
#include <QToolButton>

using berlintime::berlin;
using foundation::Date;
using namespace Qt::Literals::StringLiterals;

namespace {

class RemindersViewControllerTest : public TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        environment.setNow(berlin(2024, 6, 10, 12));
    }

    // The header above each event's row.
    static std::map<QString, QString> groups(const TimelineViewController& controller) {
        std::map<QString, QString> byEvent;
        QString header;
        for (const TimelineItem& item : controller.model()->items()) {
            if (item.isHeader) {
                header = item.title;
            } else {
                byEvent[item.context->custodyEvent.identifier] = header;
            }
        }
        return byEvent;
    }

    // Marks the store as transferring records.
    static void lockStore(bool locked) {
        store().setUserInitiatedContentChangesLockDate(
            locked ? std::optional<Date>(foundation::now()) : std::nullopt);
    }
};

TEST_F(RemindersViewControllerTest, GroupsByWholeDaysFromToday) {
    struct Case {
        const char* identifier;
        Date start;
        const char* group;
    };
    const Case cases[] = {
        {"9 June", berlin(2024, 6, 9, 23), "OVERDUE"},
        {"10 June 23:00", berlin(2024, 6, 10, 23), "TODAY"},
        {"00:30 tomorrow", berlin(2024, 6, 11, 0, 30), "NEXT 7 DAYS"},
        {"17 June", berlin(2024, 6, 17, 9), "NEXT 7 DAYS"},
        {"18 June", berlin(2024, 6, 18, 9), "NEXT 30 DAYS"},
        {"10 July", berlin(2024, 7, 10, 23), "NEXT 30 DAYS"},
        {"11 July", berlin(2024, 7, 11, 0, 30), "LATER"},
    };
    for (const Case& c : cases) {
        addEvent(QString::fromUtf8(c.identifier), CustodyEventStatus::planned, c.start,
                 c.start + 1800);
    }
    addEvent(u"concluded"_s, CustodyEventStatus::actual, berlin(2024, 6, 10, 9),
             berlin(2024, 6, 10, 10));
    auto reminders = make<RemindersViewController>();
    const auto byEvent = groups(*reminders);
    EXPECT_EQ(byEvent.size(), std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(byEvent.at(QString::fromUtf8(c.identifier)), QString::fromUtf8(c.group))
            << c.identifier;
    }
    EXPECT_EQ(rowTexts(*reminders).filter(u"# "_s),
              (QStringList{u"# OVERDUE"_s, u"# TODAY"_s, u"# NEXT 7 DAYS"_s, u"# NEXT 30 DAYS"_s,
                           u"# LATER"_s}));
    EXPECT_EQ(reminders->searchRecentsAutosaveName(), u"tovquel remindersSearchFieldRecents"_s);

    // A search that keeps nothing shows no header at all.
    reminders->searchField()->setText(u"nothing like it"_s);
    EXPECT_EQ(reminders->model()->rowCount(), 0);

    // At midnight the groups move without a fetch.
    reminders->searchField()->clear();
    const auto fetches = reminders->fetchCount();
    environment.setNow(berlin(2024, 6, 11, 0, 1));
    foundation::NotificationCenter::defaultCenter().post(
        BackgroundServiceStore::calendarDayChangedNotification());
    QCoreApplication::processEvents();
    EXPECT_EQ(reminders->fetchCount(), fetches);
    EXPECT_EQ(groups(*reminders).at(u"10 June 23:00"_s), u"OVERDUE"_s);
    EXPECT_EQ(groups(*reminders).at(u"00:30 tomorrow"_s), u"TODAY"_s);
}

TEST_F(RemindersViewControllerTest, TheSummerTimeChangeMovesNothing) {
    // Summer time begins on Sunday 31 March 2024 at 02:00.
    environment.setNow(berlin(2024, 3, 30, 12));
    const struct {
        const char* identifier;
        Date start;
        const char* group;
    } cases[] = {
        {"00:30 tomorrow", berlin(2024, 3, 31, 0, 30), "NEXT 7 DAYS"},
        {"d7 late", berlin(2024, 4, 6, 23, 30), "NEXT 7 DAYS"},
        {"d8 early", berlin(2024, 4, 7, 0, 30), "NEXT 30 DAYS"},
        {"d30 late", berlin(2024, 4, 29, 23, 30), "NEXT 30 DAYS"},
        {"d31 early", berlin(2024, 4, 30, 0, 30), "LATER"},
    };
    for (const auto& c : cases) {
        addEvent(QString::fromUtf8(c.identifier), CustodyEventStatus::planned, c.start,
                 c.start + 1800);
    }
    auto reminders = make<RemindersViewController>();
    const auto byEvent = groups(*reminders);
    for (const auto& c : cases) {
        EXPECT_EQ(byEvent.at(QString::fromUtf8(c.identifier)), QString::fromUtf8(c.group))
            << c.identifier;
    }
}

TEST_F(RemindersViewControllerTest, DayColumns) {
    addEvent(u"d-7"_s, CustodyEventStatus::planned, berlin(2024, 6, 3, 9), berlin(2024, 6, 3, 10));
    addEvent(u"d-6"_s, CustodyEventStatus::planned, berlin(2024, 6, 4, 9), berlin(2024, 6, 4, 10));
    addEvent(u"d-6 again"_s, CustodyEventStatus::planned, berlin(2024, 6, 4, 11),
             berlin(2024, 6, 4, 12));
    addEvent(u"d5"_s, CustodyEventStatus::planned, berlin(2024, 6, 15, 9), berlin(2024, 6, 15, 10));
    addEvent(u"d6"_s, CustodyEventStatus::planned, berlin(2024, 6, 16, 9), berlin(2024, 6, 16, 10));
    auto reminders = make<RemindersViewController>();
    const struct {
        const char* identifier;
        CalendarDayStyle style;
    } cases[] = {
        {"d-7", CalendarDayStyle::monthYear},  {"d-6", CalendarDayStyle::weekday},
        {"d-6 again", CalendarDayStyle::none}, {"d5", CalendarDayStyle::weekday},
        {"d6", CalendarDayStyle::monthYear},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dayStyle(*reminders, rowOf(*reminders, QString::fromUtf8(c.identifier))), c.style)
            << c.identifier;
    }
}

TEST_F(RemindersViewControllerTest, DoneIsOfferedForOwnedEventsWhileNoTransferRuns) {
    addEvent(u"own"_s, CustodyEventStatus::planned, berlin(2024, 6, 10, 15),
             berlin(2024, 6, 10, 16));
    CustodyEvent shared = CustodyEvent::initNew(CustodyEventType::care, u"shared"_s);
    shared.title = u"shared"_s;
    shared.status = CustodyEventStatus::planned;
    shared.plannedDateFrom = berlin(2024, 6, 10, 17);
    shared.plannedDateTo = berlin(2024, 6, 10, 18);
    shared.alignRelatedProperties();
    // As the other parent's shared event arrives: written into the store.
    {
        auto& context = *store().persistentContainer()->viewContext();
        shared.accessLevel = RecordAccessLevel::sharedReadOnly;
        shared.sharingUserName = u"other-parent"_s;
        EventManagedObject::insertEvent(shared, context);
        ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    }
    auto reminders = make<RemindersViewController>();
    const int own = rowOf(*reminders, u"own"_s);
    const int other = rowOf(*reminders, u"shared"_s);
    ASSERT_GT(own, 0);
    ASSERT_GT(other, 0);
    EXPECT_EQ(reminders->rowActions(own, RowActionEdge::trailing).size(), 1u);
    EXPECT_TRUE(reminders->rowActions(own, RowActionEdge::leading).empty());
    EXPECT_TRUE(reminders->rowActions(other, RowActionEdge::trailing).empty());
    EXPECT_EQ(reminders->makeRowContextMenu(other, reminders.get()), nullptr);

    reminders->show();
    reminders->listView()->setCurrentIndex(reminders->model()->index(own));
    EXPECT_TRUE(reminders->rowActionButton()->isVisible());
    EXPECT_EQ(reminders->rowActionButton()->text(), u"DONE"_s);
    reminders->listView()->setCurrentIndex(reminders->model()->index(other));
    EXPECT_FALSE(reminders->rowActionButton()->isVisible());

    lockStore(true);
    EXPECT_TRUE(reminders->rowActions(own, RowActionEdge::trailing).empty());
    reminders->listView()->setCurrentIndex(reminders->model()->index(own));
    EXPECT_FALSE(reminders->rowActionButton()->isVisible());
    // Marking anyway (an action still on screen) is denied and changes nothing.
    reminders->commitMarkAsActual(u"own"_s, 5);
    lockStore(false);
    EXPECT_EQ(store().event(u"own"_s, false)->status, CustodyEventStatus::planned);
    reminders->commitMarkAsActual(u"shared"_s, 5);
    EXPECT_EQ(store().event(u"shared"_s, false)->status, CustodyEventStatus::planned);
    const QString denied = soundResourceName(SoundMotive::denied) + u".wav"_s;
    EXPECT_EQ(playedSounds, (QStringList{denied, denied}));

    // The store posts when a transfer starts and when it ends, with the same
    // token: the selected row's DONE follows both, as its context menu does.
    const auto post = [] {
        foundation::NotificationCenter::defaultCenter().post(
            CloudKitStore::didChangeNotification());
    };
    ASSERT_EQ(reminders->listView()->currentIndex().row(), own);
    ASSERT_FALSE(reminders->rowActionButton()->isVisible());
    post();
    EXPECT_TRUE(reminders->rowActionButton()->isVisible());
    lockStore(true);
    post();
    EXPECT_FALSE(reminders->rowActionButton()->isVisible());
    EXPECT_EQ(reminders->makeRowContextMenu(own, reminders.get()), nullptr);
    lockStore(false);
    post();
    EXPECT_TRUE(reminders->rowActionButton()->isVisible());
    QMenu* menu = reminders->makeRowContextMenu(own, reminders.get());
    EXPECT_NE(menu, nullptr);
    delete menu;

    LogCapture log;
    EXPECT_TRUE(reminders->rowActions(0, RowActionEdge::trailing).empty());
    EXPECT_NE(
        log.entries().find("tableView(_:rowActionsForRow:edge:) [#] Unsupported context class"),
        std::string::npos);
    reminders->commitMarkAsActual(u"gone"_s, 5);
    EXPECT_NE(log.entries().find("commitMarkAsActual(_:syncDelay:) [#] No custodyEvent"),
              std::string::npos);
}

TEST_F(RemindersViewControllerTest, ThreeDonesWithinFiveSecondsGiveOneSyncPass) {
    foundation::ManualDelayClock clock;
    foundation::DelayClock::setCurrent(&clock);
    int passes = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::didChangeNotification(), [&passes](const foundation::Notification&) {
            if (store().storeStatus() == CloudKitStore::StoreStatus::busy) {
                ++passes;
            }
        });
    for (int hour : {13, 14, 15}) {
        addEvent(u"e"_s + QString::number(hour), CustodyEventStatus::planned,
                 berlin(2024, 6, 10, hour), berlin(2024, 6, 10, hour + 1));
    }
    auto reminders = make<RemindersViewController>();
    reminders->show();
    for (int hour : {13, 14, 15}) {
        const int row = rowOf(*reminders, u"e"_s + QString::number(hour));
        reminders->listView()->setCurrentIndex(reminders->model()->index(row));
        ASSERT_TRUE(reminders->rowActionButton()->isVisible());
        reminders->rowActionButton()->click();
        QCoreApplication::processEvents();
        clock.advance(2);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(reminders->model()->rowCount(), 0);
    const QString done = soundResourceName(SoundMotive::doneButton) + u".wav"_s;
    EXPECT_EQ(playedSounds, (QStringList{done, done, done}));
    EXPECT_EQ(passes, 0);
    clock.advance(2.9);
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, 0);
    clock.advance(0.1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(passes, 1);
    foundation::DelayClock::setCurrent(nullptr);
}

TEST_F(RemindersViewControllerTest, MarkingAReminderWithAPhotoDoneKeepsThePhoto) {
    CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, u"photo"_s);
    event.title = u"Zoo"_s;
    event.status = CustodyEventStatus::planned;
    event.plannedDateFrom = berlin(2024, 6, 10, 15);
    event.plannedDateTo = berlin(2024, 6, 10, 18);
    event.alignRelatedProperties();
    const BlobItem photo = photoItem(BlobItem::newIdentifier());
    event.blobContainer = BlobContainer();
    event.blobContainer->parentIdentifier = event.identifier;
    event.blobContainer->items = {photo};
    ASSERT_TRUE(store().updateOrInsertEvent(event, true, 0));

    auto reminders = make<RemindersViewController>();
    reminders->commitMarkAsActual(u"photo"_s, 5);
    ASSERT_NE(store().delayedSyncWorkItem(), nullptr);
    store().delayedSyncWorkItem()->cancel();
    const std::optional<CustodyEvent> reopened = store().event(u"photo"_s, true);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->status, CustodyEventStatus::actual);
    ASSERT_TRUE(reopened->blobContainer);
    ASSERT_EQ(reopened->blobContainer->items.size(), 1u);
    EXPECT_EQ(reopened->blobContainer->items[0], photo);
}

// The reminders over events given in memory (storing 10,000 events one by
// one takes minutes in a sanitised build).
class InMemoryReminders : public RemindersViewController {
public:
    using RemindersViewController::RemindersViewController;
    void fetchCustodyContent() override {
        RemindersViewController::fetchCustodyContent();
        m_custodyEvents = events;
    }
    std::vector<CustodyEvent> events;
};

TEST_F(RemindersViewControllerTest, TenThousandEventsOnOneDay) {
    auto reminders = make<InMemoryReminders>();
    for (int index = 0; index < 10000; ++index) {
        CustodyEvent event =
            CustodyEvent::initNew(CustodyEventType::call, u"C"_s + QString::number(index));
        event.title = u"Call "_s + QString::number(index);
        event.status = CustodyEventStatus::planned;
        event.plannedDateFrom = berlin(2024, 6, 12, 9) + index;
        event.plannedDateTo = event.plannedDateFrom + 600;
        event.alignRelatedProperties();
        reminders->events.push_back(event);
    }
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    ASSERT_EQ(reminders->model()->rowCount(), 10001);
    EXPECT_EQ(dayStyle(*reminders, 1), CalendarDayStyle::weekday);
    EXPECT_EQ(dayStyle(*reminders, 10000), CalendarDayStyle::none);
    reminders->resize(400, 600);
    reminders->show();
    reminders->listView()->scrollToBottom();
    QCoreApplication::processEvents();
    reminders->searchField()->setText(u"Call 9999"_s);
    EXPECT_EQ(rowTexts(*reminders), (QStringList{u"# NEXT 7 DAYS"_s, u"C9999/reminder"_s}));
}

}  // namespace
