#include "platform/usernotifications/UserNotificationCenter.h"

#include "platform/foundation/Environment.h"
#include "platform/usernotifications/DockTile.h"
#include "support/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QFile>
#include <QTemporaryDir>

using foundation::Date;
using usernotifications::NotificationRequest;
using usernotifications::UserNotificationCenter;

namespace {

class UserNotificationCenterTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(bus.isUp()); }

    // A request due at the wall time of `when` (to the minute).
    static NotificationRequest request(const QString& identifier, Date when,
                                       const QString& title = QStringLiteral("Dentist")) {
        using Component = foundation::CalendarComponent;
        NotificationRequest result;
        result.identifier = identifier;
        result.content.title = title;
        result.content.body = QStringLiteral("On Mon, 12/14/26 at 10:30 AM");
        result.content.userInfo.insert(
            {QStringLiteral("url"), foundation::PlistValue("corvinta2://show?ceid=" + identifier)});
        result.trigger.dateComponents = foundation::Environment::calendar().dateComponents(
            {Component::year, Component::month, Component::day, Component::hour, Component::minute},
            when);
        return result;
    }

    QString storagePath() const { return folder.filePath("pending.plist"); }

    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    PrivateSessionBus bus;
};

TEST_F(UserNotificationCenterTest, ADueRequestIsShownAndItsClickOpensItsUrl) {
    RecordingNotificationServer server(bus.serviceConnection());
    UserNotificationCenter center(std::nullopt);
    std::vector<QUrl> opened;
    center.setDefaultActionHandler([&](const QUrl& url) { opened.push_back(url); });
    center.add(request("E1", foundation::now()));
    center.add(request("E2", foundation::now().addingTimeInterval(3600)));
    center.start();

    ASSERT_TRUE(PrivateSessionBus::waitFor([&] { return server.calls.size() == 1; }));
    EXPECT_EQ(server.calls[0].summary, "Dentist");
    EXPECT_EQ(server.calls[0].actions, QStringList({"default", ""}));
    EXPECT_EQ(center.pendingNotificationRequests().size(), 1u);
    ASSERT_TRUE(PrivateSessionBus::waitFor([&] { return center.pendingDeliveries() == 0; }));

    server.click(1);
    ASSERT_TRUE(PrivateSessionBus::waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("corvinta2://show?ceid=E1")});
}

TEST_F(UserNotificationCenterTest, PendingRequestsOutliveTheCentreAndMissedOnesComeAtStart) {
    RecordingNotificationServer server(bus.serviceConnection());
    {
        UserNotificationCenter center(storagePath());
        center.add(request("SOON", foundation::now().addingTimeInterval(120)));
        center.add(request("LATER", foundation::now().addingTimeInterval(86400)));
    }
    environment.advance(600);  // the application was closed meanwhile
    UserNotificationCenter center(storagePath());
    EXPECT_EQ(center.pendingNotificationRequests().size(), 2u);
    center.start();

    ASSERT_TRUE(PrivateSessionBus::waitFor([&] { return server.calls.size() == 1; }));
    const std::vector<NotificationRequest> left = center.pendingNotificationRequests();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].identifier, "LATER");
    EXPECT_EQ(UserNotificationCenter(storagePath()).pendingNotificationRequests(), left);
}

TEST_F(UserNotificationCenterTest, ABadgeOnlyRequestSetsTheLauncherCountAndShowsNothing) {
    RecordingNotificationServer server(bus.serviceConnection());
    SignalRecorder launcher(bus.serviceConnection(), "com.canonical.Unity.LauncherEntry", "Update");
    UserNotificationCenter center(std::nullopt);
    NotificationRequest badge = request("B", foundation::now(), QString());
    badge.content.body.clear();
    badge.content.badge = 3;
    center.add(badge);
    center.deliverDueNotifications();

    ASSERT_TRUE(PrivateSessionBus::waitFor([&] { return !launcher.received.empty(); }));
    ASSERT_EQ(launcher.received[0].size(), 2);
    EXPECT_EQ(launcher.received[0][0].toString(), usernotifications::DockTile::applicationURI());
    const QVariantMap properties = qdbus_cast<QVariantMap>(launcher.received[0][1]);
    EXPECT_EQ(properties.value("count").toLongLong(), 3);
    EXPECT_TRUE(properties.value("count-visible").toBool());
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(UserNotificationCenterTest, WithoutANotificationServiceDeliveryEndsAndNothingHangs) {
    UserNotificationCenter center(std::nullopt);
    center.add(request("E1", foundation::now()));
    center.deliverDueNotifications();
    EXPECT_TRUE(PrivateSessionBus::waitFor([&] { return center.pendingDeliveries() == 0; }));
    EXPECT_TRUE(center.pendingNotificationRequests().empty());
}

TEST_F(UserNotificationCenterTest, BadStoredOrDatelessRequestsAreRefusedWithoutLoss) {
    {
        QFile file(storagePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bplist00 damaged");
    }
    UserNotificationCenter center(storagePath());
    EXPECT_TRUE(center.pendingNotificationRequests().empty());

    NotificationRequest dateless = request("X", foundation::now());
    dateless.trigger.dateComponents.day.reset();
    std::optional<QString> error;
    center.add(dateless, [&](const std::optional<QString>& failure) { error = failure; });
    EXPECT_TRUE(error);
    center.add(request("E1", foundation::now().addingTimeInterval(3600)));
    EXPECT_EQ(UserNotificationCenter(storagePath()).pendingNotificationRequests().size(), 1u);
}

}  // namespace
