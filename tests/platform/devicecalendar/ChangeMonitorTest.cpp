#include "platform/devicecalendar/ChangeMonitor.h"
#include "platform/devicecalendar/DeviceCalendarFixture.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

using devicecalendar::ChangeMonitor;
using devicecalendar::EventStore;
using foundation::NotificationCenter;

namespace {

class ChangeMonitorTest : public DeviceCalendarFixture {
public:
    void SetUp() override {
        DeviceCalendarFixture::SetUp();
        token = NotificationCenter::defaultCenter().addObserver(
            EventStore::changedNotificationName(),
            [this](const foundation::Notification&) { ++posts; });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(token);
        DeviceCalendarFixture::TearDown();
    }

    // Runs the event loop until a notification arrives, at most five seconds.
    bool waitForPost() {
        const int before = posts;
        QDeadlineTimer deadline(5000);
        while (posts == before && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return posts > before;
    }

    NotificationCenter::ObserverToken token = 0;
    int posts = 0;
};

TEST_F(ChangeMonitorTest, ChangesByOtherProgramsArePostedOnce) {
    makeCalendar("account/cal");
    ChangeMonitor monitor(root);
    EXPECT_EQ(monitor.watchedFolders().size(), 3);

    // A burst of writes gives one notification.
    for (int i = 0; i < 3; ++i) {
        writeFile(root + QString("/account/cal/%1.ics").arg(i),
                  "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    }
    ASSERT_TRUE(waitForPost());
    EXPECT_EQ(posts, 1);

    // A new calendar folder is watched from then on.
    makeCalendar("account/new");
    ASSERT_TRUE(waitForPost());
    writeFile(root + "/account/new/a.ics", "x");
    EXPECT_TRUE(waitForPost());
}

TEST_F(ChangeMonitorTest, ARootMadeLaterIsWatched) {
    const QString later = folder.filePath("later/calendars");
    ChangeMonitor monitor(later);
    QDir().mkpath(later);
    ASSERT_TRUE(waitForPost());
    QDir().mkpath(later + "/cal");
    EXPECT_TRUE(waitForPost());
}

}  // namespace
