#include "widgets/host/WidgetHost.h"
#include "widgets/host/WidgetPlugins.h"
#include "widgets/host/WidgetTimelineController.h"

#include "widgets/host/FakeWidgetPlugin.h"

#include "core/BerlinTime.h"
#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "widgets/WidgetTestSupport.h"

#include "platform/foundation/Environment.h"
#include "platform/usernotifications/WidgetCenter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using berlintime::berlin;
using foundation::Date;
using widgetkit::AnyTimeline;
using widgetkit::TimelineReloadPolicy;
using widgetkit::WidgetFamily;

namespace {

const QString calendarKind = QStringLiteral("tovquel.calendar-widget");
const QString remindersKind = QStringLiteral("tovquel.reminders-widget");

AnyTimeline timeline(std::vector<Date> dates, TimelineReloadPolicy policy) {
    AnyTimeline result;
    for (const Date date : dates) {
        result.entries.push_back({date, {}});
    }
    result.policy = policy;
    return result;
}

class WidgetHostTest : public ::testing::Test {
public:
    void SetUp() override {
        widgettest::clearGroup();
        QFile::remove(storePath());
        calendar.timeline = timeline({now}, TimelineReloadPolicy::never);
        reminders.timeline = timeline({now}, TimelineReloadPolicy::never);
        plugins.add(&calendar);
        plugins.add(&reminders);
    }
    void TearDown() override {
        widgettest::clearGroup();
        QFile::remove(storePath());
    }

    static QString storePath() { return QDir::tempPath() + "/widget-host-test.plist"; }

    const Date now = berlin(2024, 5, 15, 10);
    foundation::ScopedEnvironment environment{{.now = berlin(2024, 5, 15, 10)}};
    FakeWidgetPlugin calendar{calendarKind};
    FakeWidgetPlugin reminders{remindersKind};
    WidgetPlugins plugins;
};

TEST_F(WidgetHostTest, AReloadSignalAsksOnlyItsKindAgain) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp());
    WidgetHost host(plugins, WidgetInstanceStore(storePath()));
    host.start(false);
    ASSERT_TRUE(host.addInstance(calendarKind, WidgetFamily::systemLarge));
    ASSERT_TRUE(host.addInstance(remindersKind, WidgetFamily::systemSmall));
    ASSERT_EQ(calendar.requests, 1);
    ASSERT_EQ(reminders.requests, 1);

    ASSERT_TRUE(usernotifications::WidgetCenter::reloadTimelines(calendarKind));
    EXPECT_TRUE(PrivateSessionBus::waitFor([&] { return calendar.requests == 2; }));
    ASSERT_TRUE(usernotifications::WidgetCenter::reloadTimelines(remindersKind));
    EXPECT_TRUE(PrivateSessionBus::waitFor([&] { return reminders.requests == 2; }));
    EXPECT_EQ(calendar.requests, 2);
    // The context is the family's host size.
    EXPECT_EQ(calendar.lastContext.displaySize, QSizeF(364, 382));
    EXPECT_EQ(reminders.lastContext.displaySize, QSizeF(170, 170));
}

TEST_F(WidgetHostTest, APayloadWrittenWithoutASignalIsPickedUpByTheWatch) {
    WidgetHost host(plugins, WidgetInstanceStore(storePath()));
    host.start(false);
    ASSERT_TRUE(host.addInstance(calendarKind, WidgetFamily::systemLarge));
    ASSERT_TRUE(host.addInstance(remindersKind, WidgetFamily::systemLarge));

    RemindersWidgetPayload payload;
    payload.persons = widgettest::family();
    payload.saveToAppGroup();
    EXPECT_TRUE(PrivateSessionBus::waitFor([&] { return reminders.requests == 2; }));
    // Written again (replaced whole): asked again.
    payload.events.push_back(widgettest::event("E", CustodyEventType::care, now, now + 60));
    payload.saveToAppGroup();
    EXPECT_TRUE(PrivateSessionBus::waitFor([&] { return reminders.requests == 3; }));
    EXPECT_EQ(calendar.requests, 1);
}

TEST_F(WidgetHostTest, TheTimelineIsAskedAgainAfterItsLastEntryOnlyWhenAtEnd) {
    for (const TimelineReloadPolicy policy :
         {TimelineReloadPolicy::atEnd, TimelineReloadPolicy::never}) {
        environment.setNow(now);
        FakeWidgetPlugin plugin(calendarKind);
        plugin.timeline = timeline({now, now + 3600, now + 7200}, policy);
        WidgetTimelineController controller(&plugin, {}, {});
        controller.reload();
        ASSERT_EQ(controller.currentEntry()->date, now);

        environment.setNow(now + 3600);
        controller.tick();
        EXPECT_EQ(controller.currentEntry()->date, now + 3600);
        EXPECT_EQ(plugin.requests, 1);

        environment.setNow(now + 7200);
        controller.tick();
        EXPECT_EQ(plugin.requests, policy == TimelineReloadPolicy::atEnd ? 2 : 1);
        controller.reload();
        EXPECT_EQ(plugin.requests, policy == TimelineReloadPolicy::atEnd ? 3 : 2);
    }
}

TEST_F(WidgetHostTest, ATimelineOverOnArrivalIsNotAskedForInALoop) {
    FakeWidgetPlugin plugin(calendarKind);
    plugin.timeline = timeline({now - 7200}, TimelineReloadPolicy::atEnd);
    WidgetTimelineController controller(&plugin, {}, {});
    controller.reload();
    controller.tick();
    controller.tick();
    EXPECT_EQ(plugin.requests, 1);
    EXPECT_EQ(controller.nextDueDate(), now + WidgetTimelineController::minimumReloadInterval);
    environment.setNow(now + WidgetTimelineController::minimumReloadInterval);
    controller.tick();
    EXPECT_EQ(plugin.requests, 2);
}

TEST_F(WidgetHostTest, APluginThatFailsToLoadIsLoggedAndTheOtherRuns) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile broken(folder.filePath("Broken.so"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(
        "\x7f"
        "ELF but not really a library");
    broken.close();
    ASSERT_TRUE(
        QFile::link(CORVINTA_WIDGET_PLUGIN_DIR "/Vantreel.so", folder.filePath("Vantreel.so")));

    LogCapture log;
    WidgetPlugins loaded;
    loaded.loadFolders({folder.path()});
    EXPECT_TRUE(log.contains("Error in WidgetHost.loadPlugins(): Broken.so: ")) << log.text();
    ASSERT_EQ(loaded.plugins().size(), 1u) << log.text();
    const LoadedWidgetPlugin* vantreel = loaded.find(remindersKind);
    ASSERT_NE(vantreel, nullptr);
    EXPECT_EQ(vantreel->fileName, "Vantreel.so");
    EXPECT_FALSE(vantreel->declaration.isConfigurable);

    int entries = 0;
    vantreel->plugin->getTimeline(
        {}, {WidgetFamily::systemLarge, QSizeF(364, 382), {1}, false},
        [&](AnyTimeline result) { entries = int(result.entries.size()); });
    EXPECT_EQ(entries, 1);  // no payload yet
}

TEST_F(WidgetHostTest, InstancesAndTheirChoicesAreKept) {
    QString identifier;
    {
        WidgetHost host(plugins, WidgetInstanceStore(storePath()));
        host.start(false);
        EXPECT_FALSE(host.addInstance("tovquel.unknown", WidgetFamily::systemLarge));
        EXPECT_FALSE(host.addInstance(calendarKind, WidgetFamily::systemExtraLarge));
        identifier = host.addInstance(calendarKind, WidgetFamily::systemLarge).value();
        host.setConfiguration(identifier, {{"barColorsRole", qint64(2)}, {"spanMode", qint64(2)}});
        EXPECT_EQ(calendar.lastConfiguration.value("spanMode").toLongLong(), 2);
    }
    const std::vector<WidgetInstance> stored = WidgetInstanceStore(storePath()).load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].identifier, identifier);
    EXPECT_EQ(stored[0].kind, calendarKind);
    EXPECT_EQ(stored[0].family, WidgetFamily::systemLarge);
    EXPECT_EQ(stored[0].configuration.value("barColorsRole").toLongLong(), 2);

    WidgetHost again(plugins, WidgetInstanceStore(storePath()));
    again.start(false);
    ASSERT_NE(again.controller(identifier), nullptr);
    again.removeInstance(identifier);
    EXPECT_TRUE(WidgetInstanceStore(storePath()).load().empty());
}

TEST_F(WidgetHostTest, OnlyTheApplicationsLinksAreOpened) {
    WidgetHost host(plugins, WidgetInstanceStore(storePath()));
    std::vector<QUrl> opened;
    host.setURLHandlerForTesting([&](const QUrl& url) { opened.push_back(url); });
    LogCapture log;
    host.openURL(QUrl("corvinta2://reminders"));
    host.openURL(QUrl("https://example.com"));
    host.openURL(QUrl("file:///etc/passwd"));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("corvinta2://reminders")});
    EXPECT_EQ(log.text(),
              "Error in WidgetHost.openURL(_:): Refused URL with scheme https\n"
              "Error in WidgetHost.openURL(_:): Refused URL with scheme file\n");
}

TEST_F(WidgetHostTest, AWindowShowsTheCurrentEntryOfItsWidget) {
    calendar.timeline = timeline({now - 60, now + 3600}, TimelineReloadPolicy::atEnd);
    WidgetHost host(plugins, WidgetInstanceStore(storePath()));
    host.start(true);
    const QString identifier = host.addInstance(calendarKind, WidgetFamily::systemLarge).value();
    WidgetWindow* window = host.window(identifier);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(364, 382));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnBottomHint);
    // Placed at the screen's right edge, the next one below it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->pos(), QPoint(screen.right() - 364 - 24, screen.top() + 24));
    const QString second = host.addInstance(remindersKind, WidgetFamily::systemSmall).value();
    EXPECT_EQ(host.window(second)->pos(),
              QPoint(screen.right() - 170 - 24, screen.top() + 24 + 382 + 16));
    auto* label = qobject_cast<QLabel*>(window->contentView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::number((now - 60).timeIntervalSinceReferenceDate()));
    environment.setNow(now + 3600);
    host.controller(identifier)->tick();
    label = qobject_cast<QLabel*>(window->contentView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::number((now + 3600).timeIntervalSinceReferenceDate()));
}

// Whether any two of the rectangles share a point.
bool anyOverlap(const std::vector<QRect>& rects) {
    for (size_t i = 0; i < rects.size(); ++i) {
        for (size_t j = i + 1; j < rects.size(); ++j) {
            if (rects[i].intersects(rects[j])) {
                return true;
            }
        }
    }
    return false;
}

// A new widget goes where it covers no other, shown or only stored (a widget
// whose plug-in is gone keeps its place), on the screen's available geometry.
TEST_F(WidgetHostTest, ANewWidgetCoversNoShownOrStoredWidget) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect stored(QPoint(screen.left() + 24, screen.top() + 24), QSize(170, 170));
    WidgetInstanceStore(storePath())
        .save({{"gone", "tovquel.gone-widget", WidgetFamily::systemSmall, stored.topLeft(), {}}});
    WidgetHost host(plugins, WidgetInstanceStore(storePath()));
    host.start(true);
    std::vector<QRect> taken{stored};
    for (const auto& [kind, family] : {std::pair{calendarKind, WidgetFamily::systemLarge},
                                       std::pair{remindersKind, WidgetFamily::systemLarge},
                                       std::pair{remindersKind, WidgetFamily::systemSmall}}) {
        const QString identifier = host.addInstance(kind, family).value();
        const QRect placed = host.window(identifier)->frameGeometry();
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
        taken.push_back(placed);
    }
    EXPECT_FALSE(anyOverlap(taken));
    // The places are kept.
    const std::vector<WidgetInstance> kept = WidgetInstanceStore(storePath()).load();
    ASSERT_EQ(kept.size(), 4u);
    for (size_t index = 0; index < kept.size(); ++index) {
        EXPECT_EQ(kept[index].position, taken[index].topLeft());
    }
}

// The rule on its own: the screen and the other widgets' rectangles give a
// place inside the available geometry that covers none of them; only when
// they leave no room may it cover one, but never start where another does.
TEST(WidgetPlacementTest, TheChosenPlaceCoversNoOtherWhileThereIsRoom) {
    const QSize large(364, 382);
    const QSize extraLarge(768, 382);
    struct Row {
        const char* name;
        QRect available;
        QSize size;
        std::vector<QRect> placed;
        bool room;
    };
    const std::vector<Row> rows{
        {"an empty screen", {0, 0, 1600, 1000}, extraLarge, {}, true},
        {"the right column full: the next column",
         {0, 0, 1600, 1000},
         extraLarge,
         {{807, 24, 768, 382}, {807, 422, 768, 382}},
         true},
        {"a widget moved into the first place",
         {0, 0, 1280, 1024},
         large,
         {{900, 30, 364, 382}},
         true},
        {"widgets scattered, a panel on top",
         {0, 32, 1920, 1048},
         large,
         {{1500, 60, 364, 382}, {1100, 500, 364, 382}, {700, 56, 364, 382}, {1532, 470, 170, 170}},
         true},
        {"room only at the screen's edge",
         {0, 0, 600, 400},
         QSize(190, 400),
         {{0, 0, 400, 400}},
         true},
        {"stacked exactly on each other",
         {0, 0, 800, 600},
         large,
         {{412, 24, 364, 382}, {412, 24, 364, 382}, {412, 24, 364, 382}},
         true},
        {"a widget off the screen does not count",
         {0, 0, 800, 600},
         large,
         {{3000, 24, 364, 382}},
         true},
        {"a screen full of widgets",
         {0, 0, 800, 600},
         large,
         {{0, 0, 800, 600}, {412, 24, 364, 382}, {388, 48, 364, 382}, {364, 72, 364, 382}},
         false},
        {"a widget larger than the space left", {0, 0, 400, 400}, large, {{0, 0, 100, 100}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QPoint corner = WidgetHost::freePosition(row.size, row.available, row.placed);
        const QRect chosen(corner, row.size);
        EXPECT_TRUE(row.available.contains(chosen)) << corner.x() << "," << corner.y();
        for (const QRect& other : row.placed) {
            if (row.room) {
                EXPECT_FALSE(chosen.intersects(other)) << corner.x() << "," << corner.y();
            } else {
                EXPECT_NE(corner, other.topLeft());
            }
        }
    }
    // Many stored widgets in one place cost no more than one.
    const std::vector<QRect> many(100000, QRect(412, 24, 364, 382));
    EXPECT_FALSE(
        QRect(WidgetHost::freePosition(large, {0, 0, 800, 600}, many), large).intersects(many[0]));
}

}  // namespace
