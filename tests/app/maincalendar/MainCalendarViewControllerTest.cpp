#include "app/maincalendar/MainCalendarViewController.h"

#include "MainCalendarFakes.h"

#include "app/maincalendar/MainCalendarPane.h"

#include "support/LogCapture.h"

#include "core/BerlinTime.h"
#include "core/PersistentUserSettings.h"
#include "core/SettingsKeys.h"
#include "database/CloudKitStore.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using berlintime::berlin;
using foundation::Date;
using foundation::ScopedEnvironment;

class RecordingView : public MainCalendarView {
public:
    NavigationSegmentedControl month{QStringLiteral("<"), QStringLiteral(">")};
    NavigationSegmentedControl year{QStringLiteral("<"), QStringLiteral(">")};
    QPushButton today;
    std::shared_ptr<CalendarContainer> container;
    int containersSet = 0;
    int menusCancelled = 0;
    QString monthTitle;
    QString yearTitle;

    void setCalendarContainer(std::shared_ptr<CalendarContainer> c) override {
        container = std::move(c);
        ++containersSet;
    }
    std::shared_ptr<CalendarContainer> calendarContainer() const override { return container; }
    void setKeyDateTitles(const QString& m, const QString& y) override {
        monthTitle = m;
        yearTitle = y;
    }
    void cancelActionMenuTracking() override { ++menusCancelled; }
    QObject* monthSegmentedControl() const override {
        return const_cast<NavigationSegmentedControl*>(&month);
    }
    QObject* yearSegmentedControl() const override {
        return const_cast<NavigationSegmentedControl*>(&year);
    }
    QObject* todayButton() const override { return const_cast<QPushButton*>(&today); }
    CalendarView* calendarView() const override { return nullptr; }
};

struct Counts {
    int persons = 0;
    int events = 0;
    int deviceRequests = 0;
    int pages = 0;
    int menusCancelled = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{persons " << c.persons << ", events " << c.events << ", device requests "
               << c.deviceRequests << ", pages " << c.pages << ", menus cancelled "
               << c.menusCancelled << "}";
}

class MainCalendarViewControllerTest : public ::testing::Test {
protected:
    ScopedEnvironment environment;
    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    MemoryJournal store;
    RecordingDeviceRequests deviceRequests;
    RecordingView view;
    std::unique_ptr<MainCalendarViewController> controller;

    void SetUp() override {
        foundation::NotificationCenter::resetDefaultForTesting();
        controller = makeController();
        controller->viewDidLoad(&view);
    }
    void TearDown() override { controller.reset(); }

    std::unique_ptr<MainCalendarViewController> makeController() {
        MainCalendarServices services;
        services.store = &store;
        services.deviceEvents = &deviceRequests;
        services.settings = SettingsStore(defaults);
        services.beep = [] {};
        return std::make_unique<MainCalendarViewController>(std::move(services));
    }

    Counts counts() const {
        return {store.personsCalls, store.eventsCalls, int(deviceRequests.registered.size()),
                view.containersSet, view.menusCancelled};
    }
    static Counts difference(const Counts& after, const Counts& before) {
        return {after.persons - before.persons, after.events - before.events,
                after.deviceRequests - before.deviceRequests, after.pages - before.pages,
                after.menusCancelled - before.menusCancelled};
    }
    static void post(const QString& name) {
        foundation::NotificationCenter::defaultCenter().post(name);
    }
};

TEST_F(MainCalendarViewControllerTest, PageIsSixWeeksFromTheSystemsFirstWeekday) {
    struct Case {
        const char* name;
        int firstWeekday;
        Date firstDay;
        Date end;
    };
    // September 2024 starts on a Sunday.
    const Case cases[] = {
        {"Monday first", 2, berlin(2024, 8, 26), berlin(2024, 10, 7)},
        {"Sunday first", 1, berlin(2024, 9, 1), berlin(2024, 10, 13)},
    };
    for (const Case& c : cases) {
        environment.setFirstWeekday(c.firstWeekday);
        controller->setKeyDate(berlin(2024, 9, 15));
        ASSERT_TRUE(view.container) << c.name;
        const foundation::DateInterval interval = view.container->span.calendarDateInterval;
        EXPECT_EQ(interval.start(), c.firstDay) << c.name;
        EXPECT_EQ(view.container->calendarDays.size(), 42u) << c.name;
        EXPECT_EQ(interval.end(), c.end) << c.name;
        EXPECT_EQ(store.lastInterval, interval) << c.name << ": the fetch covers the 42 days";
        ASSERT_EQ(deviceRequests.registered.back().dateInterval, interval) << c.name;
        EXPECT_EQ(view.monthTitle, QStringLiteral("September")) << c.name;
        EXPECT_EQ(view.yearTitle, QStringLiteral("2024")) << c.name;
    }
}

TEST_F(MainCalendarViewControllerTest, NavigationMovesTheKeyDate) {
    QObject stranger;
    QPushButton otherButton;
    struct Case {
        const char* name;
        Date from;
        std::function<void()> act;
        Date expected;
        const char* line;
        bool reloads;
    };
    const auto segment = [this](NavigationSegmentedControl& control, int index) {
        return [this, &control, index] {
            control.setSelectedSegment(index);
            controller->handleChangeKeyDateAction(&control);
        };
    };
    const Case cases[] = {
        {"month +1 from 31 Jan", berlin(2025, 1, 31), segment(view.month, 1), berlin(2025, 2, 1),
         nullptr, true},
        {"month -1 from 15 Mar", berlin(2024, 3, 15), segment(view.month, 0), berlin(2024, 2, 1),
         nullptr, true},
        {"year +1 from 15 Mar 2024", berlin(2024, 3, 15), segment(view.year, 1), berlin(2025, 3, 1),
         nullptr, true},
        {"year -1 from 15 Mar 2024", berlin(2024, 3, 15), segment(view.year, 0), berlin(2023, 3, 1),
         nullptr, true},
        {"menu's next month from 31 Jan 2025", berlin(2025, 1, 31),
         [this] { controller->handleAppMenuShowNextMonth(); }, berlin(2025, 2, 28), nullptr, true},
        {"menu's next month from 31 Jan 2024", berlin(2024, 1, 31),
         [this] { controller->handleAppMenuShowNextMonth(); }, berlin(2024, 2, 29), nullptr, true},
        {"menu's previous month from 31 Mar 2024", berlin(2024, 3, 31),
         [this] { controller->handleAppMenuShowPreviousMonth(); }, berlin(2024, 2, 29), nullptr,
         true},
        {"today", berlin(2020, 5, 5),
         [this] { controller->handleChangeKeyDateAction(&view.today); }, berlin(2026, 12, 13),
         nullptr, true},
        {"month segment 2", berlin(2024, 3, 15), segment(view.month, 2), berlin(2024, 3, 15),
         "handleChangeKeyDateAction(sender:) [#] Unexpected selected segment index", true},
        {"year segment 2", berlin(2024, 3, 15), segment(view.year, 2), berlin(2024, 3, 15),
         "handleChangeKeyDateAction(sender:) [#] Unexpected selected segment tag", true},
        {"another button", berlin(2024, 3, 15),
         [&] { controller->handleChangeKeyDateAction(&otherButton); }, berlin(2024, 3, 15), nullptr,
         true},
        {"another sender", berlin(2024, 3, 15),
         [&] { controller->handleChangeKeyDateAction(&stranger); }, berlin(2024, 3, 15),
         "handleChangeKeyDateAction(sender:) [#] Unsupported sender", false},
    };
    for (const Case& c : cases) {
        controller->setKeyDate(c.from);
        const Counts before = counts();
        LogCapture log;
        c.act();
        EXPECT_EQ(controller->keyDate(), c.expected) << c.name;
        if (c.line) {
            EXPECT_NE(log.entries().find(c.line), std::string::npos) << c.name << log.text();
        } else {
            EXPECT_EQ(log.text(), "") << c.name;
        }
        const Counts expected = c.reloads ? Counts{1, 1, 1, 1, 0} : Counts{};
        EXPECT_EQ(difference(counts(), before), expected) << c.name;
    }
}

TEST_F(MainCalendarViewControllerTest, ChangesReloadWhatTheyAffect) {
    struct Case {
        const char* name;
        std::function<void()> act;
        Counts expected;
    };
    const Case cases[] = {
        {"store notification, first token",
         [] { post(CloudKitStore::didChangeNotification()); },
         {1, 1, 0, 1, 1}},
        {"store notification, token already seen",
         [] { post(CloudKitStore::didChangeNotification()); },
         {0, 0, 0, 0, 1}},
        {"store notification, new token",
         [this] {
             store.token = QStringLiteral("T2");
             post(CloudKitStore::didChangeNotification());
         },
         {1, 1, 0, 1, 1}},
        {"sidebar settings changed",
         [] { post(MainSourceListSettings::changeNotificationName()); },
         {1, 1, 1, 1, 1}},
        {"built-in holidays switched",
         [] { post(InternalHolidayStore::changeNotificationName()); },
         {0, 0, 0, 1, 1}},
        {"unsaved edits changed",
         [this] { controller->modifiedCustodyEventsDidChange(); },
         {0, 0, 0, 1, 1}},
        {"selection changed", [this] { controller->updateSelection({}); }, {0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const Counts before = counts();
        c.act();
        EXPECT_EQ(difference(counts(), before), c.expected) << c.name;
    }
    EXPECT_EQ(controller->lastPersistentContentChangeToken(), QStringLiteral("T2"));
}

TEST_F(MainCalendarViewControllerTest, BuiltInCalendarOffLeavesTheHolidaysOut) {
    const auto holidayCount = [this] {
        return std::count_if(
            view.container->calendarEntries.begin(), view.container->calendarEntries.end(),
            [](const CalendarEntryPtr& e) { return CalendarEntry::isHolidayType(e->entryType); });
    };
    controller->setKeyDate(berlin(2024, 12, 10));  // en_US: Christmas
    EXPECT_GT(holidayCount(), 0);
    SettingsStore(defaults).setBoolInDictionary(true, settingskeys::builtInCalendarOff.entry,
                                                settingskeys::builtInCalendarOff.dictionary);
    post(InternalHolidayStore::changeNotificationName());
    EXPECT_EQ(holidayCount(), 0);
}

TEST_F(MainCalendarViewControllerTest, DeviceEventsArriveOnTheMainThreadWhileTheControllerLives) {
    MainSourceListSettings settings;
    settings.deselectedCalendarIdentifiers = QStringList{QStringLiteral("CAL-2")};
    SettingsStore(defaults).setCodableValue(settings, MainSourceListSettings::userDefaultsKey());
    controller->handleMainSourceListSettingsDidChange();
    ASSERT_FALSE(deviceRequests.registered.empty());
    const DeviceEventStoreRequest request = deviceRequests.registered.back();
    EXPECT_EQ(request.requestIdentifier, QStringLiteral("MainCalendar"));
    EXPECT_EQ(request.deselectedCalendarIdentifiers, QStringList{QStringLiteral("CAL-2")});

    DeviceEvent event;
    event.title = QStringLiteral("Dentist");
    event.dateInterval = foundation::DateInterval(foundation::now(), foundation::now() + 3600);
    const int pages = view.containersSet;
    std::thread([&] { request.completionHandler({event}); }).join();
    EXPECT_EQ(view.containersSet, pages) << "nothing happens off the main thread";
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->deviceEvents().size(), 1u);
    EXPECT_EQ(view.containersSet, pages + 1);

    // Gone: the request is cancelled and forgotten, and a late answer is dropped.
    controller.reset();
    EXPECT_EQ(deviceRequests.unregistered, QStringList{QStringLiteral("MainCalendar")});
    std::thread([&] { request.completionHandler({event}); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.containersSet, pages + 1);
}

TEST_F(MainCalendarViewControllerTest, NoStoreContentStillShowsDeviceEventsAndHolidays) {
    // The shared store before it has loaded answers nothing.
    CloudKitStore::resetSharedForTesting(folder.filePath(QStringLiteral("store")));
    MainCalendarServices services;
    services.deviceEvents = &deviceRequests;
    services.settings = SettingsStore(defaults);
    MainCalendarViewController unloaded(std::move(services));
    RecordingView other;
    LogCapture log;
    unloaded.viewDidLoad(&other);
    unloaded.setKeyDate(berlin(2024, 12, 10));
    DeviceEvent dentist;
    dentist.title = QStringLiteral("Dentist");
    dentist.dateInterval =
        foundation::DateInterval(berlin(2024, 12, 11, 9), berlin(2024, 12, 11, 10));
    unloaded.deviceEventsDidArrive({dentist});
    EXPECT_TRUE(log.contains("Unable to get persistent context"));
    ASSERT_TRUE(other.container);
    EXPECT_GT(other.container->calendarEntries.size(), 1u);
    for (const CalendarEntryPtr& entry : other.container->calendarEntries) {
        EXPECT_FALSE(std::any_cast<CustodyEvent>(&entry->context));
    }
    unloaded.viewDidUnload();
}

}  // namespace

// The shared store, counting the full reads.
class CountingSharedStore : public SharedMainCalendarStore {
public:
    int fullReads = 0;
    std::vector<CustodyPerson> persons() override {
        ++fullReads;
        return SharedMainCalendarStore::persons();
    }
    std::vector<CustodyEvent> events(const foundation::DateInterval& interval) override {
        ++fullReads;
        return SharedMainCalendarStore::events(interval);
    }
    using SharedMainCalendarStore::events;
};

// With the shared store: after a save of a few events the calendar reads
// only those again (no persons, no period query), yet lists what a full read
// lists, in the same order; other changes read everything again.
TEST(MainCalendarStoreChangesTest, ASaveOfEventsListsWhatAFullReadLists) {
    ScopedEnvironment environment({.now = berlin(2024, 3, 10)});
    QTemporaryDir folder;
    foundation::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    CloudKitStore* opened = openSharedStore(folder.path());
    ASSERT_NE(opened, nullptr);
    CloudKitStore& store = *opened;

    const auto care = [](const QString& identifier, Date from, double hours) {
        CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, identifier);
        event.title = identifier;
        event.status = CustodyEventStatus::actual;
        event.plannedDateFrom = event.dateFrom = from;
        event.plannedDateTo = event.dateTo = from + hours * 3600.0;
        return event;
    };
    for (int day = 1; day <= 6; ++day) {
        ASSERT_TRUE(store.updateOrInsertEvent(
            care(QStringLiteral("M%1").arg(day), berlin(2024, 3, day * 4, 9), 8), false, 0));
    }
    ASSERT_TRUE(store.updateOrInsertEvent(care("APRIL", berlin(2024, 5, 20, 9), 8), false, 0));
    ASSERT_TRUE(store.savePersistentContentChangesPostingNotification(false));

    RecordingDeviceRequests deviceRequests;
    RecordingView view;
    CountingSharedStore reads;
    MainCalendarServices services;
    services.store = &reads;
    services.deviceEvents = &deviceRequests;
    services.settings = SettingsStore(defaults);
    services.beep = [] {};
    MainCalendarViewController controller(std::move(services));
    controller.viewDidLoad(&view);
    controller.setKeyDate(berlin(2024, 3, 10));
    const foundation::DateInterval page =
        controller.calendarSpan(foundation::Environment::calendar()).calendarDateInterval;
    const auto listed = [](const std::vector<CustodyEvent>& events) {
        QStringList texts;
        for (const CustodyEvent& event : events) {
            texts << event.identifier + QLatin1Char(':') + event.title;
        }
        return texts;
    };
    const auto stored = [&store](const QString& identifier) {
        return *store.event(identifier, false);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool readsOnlyTheChanged;
    };
    const Case cases[] = {
        {"the first change the calendar sees",
         [&] {
             CustodyEvent event = stored("M1");
             event.title = QStringLiteral("First");
             store.updateOrInsertEvent(event, true, 0);
         },
         false},
        {"a title edited",
         [&] {
             CustodyEvent event = stored("M2");
             event.title = QStringLiteral("Edited");
             store.updateOrInsertEvent(event, true, 0);
         },
         true},
        {"an event moved out of the page",
         [&] { store.updateOrInsertEvent(care("M3", berlin(2024, 6, 1, 9), 8), true, 0); }, true},
        {"an event moved into the page",
         [&] { store.updateOrInsertEvent(care("APRIL", berlin(2024, 3, 2, 9), 8), true, 0); },
         true},
        {"an event moved back, between others in the store",
         [&] { store.updateOrInsertEvent(care("M3", berlin(2024, 3, 12, 9), 8), true, 0); }, true},
        {"an event inserted",
         [&] { store.updateOrInsertEvent(care("NEW", berlin(2024, 3, 3, 9), 8), true, 0); }, true},
        {"an event deleted", [&] { store.deleteEvent(stored("M5"), true); }, true},
        {"a person added",
         [&] {
             CustodyPerson person = CustodyPerson::initNew(CustodyPersonType::child);
             person.nick = QStringLiteral("ANNA");
             store.updateOrInsertPerson(person, std::nullopt, true);
         },
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const int fullReadsBefore = reads.fullReads;
        test.change();
        EXPECT_EQ(
            listed(controller.custodyEvents()),
            listed(store.events(EventScope::all, page, std::nullopt, std::nullopt, std::nullopt)));
        EXPECT_EQ(controller.lastPersistentContentChangeToken(),
                  store.persistentContentChangeToken());
        EXPECT_EQ(reads.fullReads == fullReadsBefore, test.readsOnlyTheChanged);
    }
    CloudKitStore::resetSharedForTesting();
    foundation::NotificationCenter::resetDefaultForTesting();
}

// The bar labels' texts of stored events are kept across page builds, and
// follow a save of the event and a change the store does not name.
TEST(MainCalendarStoreChangesTest, BarLabelTextsAreKeptUntilTheirEventChanges) {
    using namespace Qt::Literals::StringLiterals;
    ScopedEnvironment environment({.now = berlin(2024, 3, 10)});
    QTemporaryDir folder;
    foundation::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    CloudKitStore* opened = openSharedStore(folder.path());
    ASSERT_NE(opened, nullptr);
    CloudKitStore& store = *opened;
    CustodyPerson mum = CustodyPerson::initNew(CustodyPersonType::caregiver);
    mum.nick = u"MUM"_s;
    CustodyPerson anna = CustodyPerson::initNew(CustodyPersonType::child);
    anna.nick = u"ANNA"_s;
    ASSERT_TRUE(store.updateOrInsertPerson(mum, std::nullopt, false));
    ASSERT_TRUE(store.updateOrInsertPerson(anna, std::nullopt, false));
    for (const char* identifier : {"A", "B"}) {
        CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, identifier);
        event.title = QString::fromLatin1(identifier);
        event.caregiver = mum.identifier;
        event.beneficiaries = {anna.identifier};
        event.status = CustodyEventStatus::actual;
        event.plannedDateFrom = event.dateFrom = berlin(2024, 3, identifier[0] == 'A' ? 4 : 6, 9);
        event.plannedDateTo = event.dateTo = event.dateFrom + 30 * 3600.0;
        ASSERT_TRUE(store.updateOrInsertEvent(event, false, 0));
    }
    ASSERT_TRUE(store.savePersistentContentChangesPostingNotification(false));

    RecordingDeviceRequests deviceRequests;
    RecordingView view;
    MainCalendarServices services;
    services.deviceEvents = &deviceRequests;
    services.settings = SettingsStore(defaults);
    services.beep = [] {};
    MainCalendarViewController controller(std::move(services));
    controller.viewDidLoad(&view);
    controller.setKeyDate(berlin(2024, 3, 10));
    // The first change the calendar sees reads everything.
    ASSERT_TRUE(store.savePersistentContentChangesPostingNotification(true));

    const foundation::DateFormatter formatter;
    const auto entryOf = [&view](const QString& identifier) -> CalendarEntryPtr {
        for (const CalendarEntryPtr& entry : view.container->calendarEntries) {
            const auto* event = std::any_cast<CustodyEvent>(&entry->context);
            if (event && event->identifier == identifier) {
                return entry;
            }
        }
        return nullptr;
    };
    // The label with the kept texts, and the label made afresh.
    const auto labels = [&](const QString& identifier) {
        const CalendarEntryPtr entry = entryOf(identifier);
        if (!entry) {
            return std::pair<QString, QString>();
        }
        const QString kept = entry->barLabelTitle(formatter);
        CalendarEntry fresh = *entry;
        fresh.keptBarLabelTexts.reset();
        return std::pair(kept, fresh.barLabelTitle(formatter));
    };
    ASSERT_NE(entryOf(u"A"_s), nullptr);
    ASSERT_NE(entryOf(u"A"_s)->keptBarLabelTexts, nullptr);
    const QString first = labels(u"A"_s).first;
    EXPECT_TRUE(first.contains(u"A"_s));
    const auto keptB = entryOf(u"B"_s)->keptBarLabelTexts;
    controller.reloadCalendar();
    EXPECT_EQ(entryOf(u"B"_s)->keptBarLabelTexts, keptB);

    CustodyEvent edited = *store.event(u"A"_s, false);
    edited.title = u"Zoo"_s;
    edited.dateTo = edited.plannedDateTo = edited.dateFrom + 54 * 3600.0;
    ASSERT_TRUE(store.updateOrInsertEvent(edited, true, 0));
    const auto [keptA, freshA] = labels(u"A"_s);
    EXPECT_TRUE(keptA.contains(u"Zoo"_s));
    EXPECT_EQ(keptA, freshA);
    EXPECT_NE(keptA, first);
    // Only the saved event's texts were made again.
    EXPECT_EQ(entryOf(u"B"_s)->keptBarLabelTexts, keptB);

    ASSERT_TRUE(store.savePersistentContentChangesPostingNotification(true));
    EXPECT_NE(entryOf(u"B"_s)->keptBarLabelTexts, keptB);
    EXPECT_EQ(labels(u"B"_s).first, labels(u"B"_s).second);

    // Another time zone or locale makes every label again, with its start
    // time in the new zone and format (9:00 in Berlin).
    struct Change {
        const char* name;
        std::function<void()> apply;
        QString startTime;
    };
    const Change changes[] = {
        {"time zone",
         [&] { environment.setTimeZone(*foundation::TimeZone::withIdentifier(u"Asia/Tokyo"_s)); },
         u"5:00 "_s},
        {"locale", [&] { environment.setLocale(foundation::Locale(u"de_DE"_s)); }, u"17:00 "_s},
    };
    for (const Change& change : changes) {
        const auto keptBefore = entryOf(u"B"_s)->keptBarLabelTexts;
        change.apply();
        controller.reloadCalendar();
        foundation::DateFormatter timeFormatter;
        timeFormatter.setTimeStyle(foundation::DateFormatter::Style::shortStyle);
        const CalendarEntryPtr entry = entryOf(u"B"_s);
        ASSERT_NE(entry, nullptr) << change.name;
        EXPECT_NE(entry->keptBarLabelTexts, keptBefore) << change.name;
        CalendarEntry fresh = *entry;
        fresh.keptBarLabelTexts.reset();
        const QString kept = entry->barLabelTitle(timeFormatter);
        EXPECT_EQ(kept, fresh.barLabelTitle(timeFormatter)) << change.name;
        EXPECT_TRUE(kept.startsWith(change.startTime)) << change.name << ": " << kept.toStdString();
    }
    if (store.delayedSyncWorkItem()) {
        store.delayedSyncWorkItem()->cancel();
    }
    CloudKitStore::resetSharedForTesting();
    foundation::NotificationCenter::resetDefaultForTesting();
}
