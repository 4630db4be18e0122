#include "app/mainwindow/StatusBarView.h"

#include "app/common/AppLinks.h"

#include "core/Localization.h"
#include "core/NamedColors.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using StoreStatus = CloudKitStore::StoreStatus;
using Code = cloud::CloudErrorCode;

struct RecordingOpener : UrlOpener {
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override {
        opened << url;
        return true;
    }
};

struct RecordingPreferences : PreferencesPresenter {
    QStringList tabs;
    bool beginPresentingInWindow(QWidget*, const QString& tab) override {
        tabs << tab;
        return true;
    }
};

class StatusBarViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        Localization::setActiveTable(std::make_shared<const StringTable>());
    }
    void TearDown() override { Localization::reset(); }

    std::unique_ptr<StatusBarView> makeBar() {
        StatusBarServices services;
        services.urlOpener = &opener;
        services.preferences = &preferences;
        services.composeSupportEmail = [this] { ++supportMessages; };
        services.beep = [this] { ++beeps; };
        services.snapshot = [this] { return state; };
        services.store = settings;
        return std::make_unique<StatusBarView>(std::move(services));
    }

    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    SettingsStore settings{defaults};
    RecordingOpener opener;
    RecordingPreferences preferences;
    int supportMessages = 0;
    int beeps = 0;
    SyncStatusSnapshot state{StoreStatus::idle, false, false, std::nullopt};
};

TEST_F(StatusBarViewTest, ShowsTheMessageAndPerformsItsAction) {
    const QUrl guide = appLinkURL(AppLink::supportPage, settings);
    const QUrl download = appLinkURL(AppLink::downloadPage, settings);
    const struct {
        const char* name;
        SyncStatusSnapshot state;
        bool textShown;
        bool iconShown;
        QColor color;
        const char* action;
        std::optional<QUrl> opens;
        bool opensPreferences;
    } cases[] = {
        {"idle",
         {StoreStatus::idle, false, false, {}},
         false,
         false,
         QColor(),
         "USER GUIDE",
         guide,
         false},
        {"busy, sync off",
         {StoreStatus::busy, false, true, {}},
         false,
         false,
         QColor(),
         "USER GUIDE",
         guide,
         false},
        {"locked",
         {StoreStatus::busy, true, false, {}},
         true,
         true,
         QColor(),
         "USER GUIDE",
         guide,
         false},
        {"network",
         {StoreStatus::idle, false, false, Code::networkFailure},
         true,
         false,
         statusAlertBackground(),
         "USER GUIDE",
         guide,
         false},
        {"quota",
         {StoreStatus::idle, false, false, Code::quotaExceeded},
         true,
         false,
         statusAlertBackground(),
         "FIX ISSUE",
         std::nullopt,
         true},
        {"invalidAppVersion",
         {StoreStatus::invalidAppVersion, false, false, {}},
         true,
         false,
         statusErrorBackground(),
         "UPDATE",
         download,
         false},
        {"failedToShare",
         {StoreStatus::failedToShare, false, false, {}},
         true,
         false,
         statusErrorBackground(),
         "FIX ISSUE",
         std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = c.state;
        opener.opened.clear();
        preferences.tabs.clear();
        const std::unique_ptr<StatusBarView> bar = makeBar();
        bar->show();
        EXPECT_EQ(bar->statusTextField()->isVisible(), c.textShown);
        EXPECT_EQ(bar->statusImageView()->isVisible(), c.iconShown);
        EXPECT_EQ(bar->backgroundColor(),
                  c.color.isValid() ? c.color : bar->palette().color(QPalette::Window));
        EXPECT_TRUE(bar->actionButton()->isVisible());
        EXPECT_EQ(bar->actionButton()->text(), QString::fromLatin1(c.action));
        EXPECT_TRUE(bar->contactSupportButton()->isVisible());
        EXPECT_EQ(bar->contactSupportButton()->text(), QStringLiteral("CONTACT SUPPORT"));

        bar->actionButton()->click();
        EXPECT_EQ(opener.opened, c.opens ? QList<QUrl>{*c.opens} : QList<QUrl>{});
        EXPECT_EQ(preferences.tabs,
                  c.opensPreferences ? QStringList{QStringLiteral("cloudSync")} : QStringList{});
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(StatusBarViewTest, FollowsEveryStoreChangeAndCanBeRead) {
    const std::unique_ptr<StatusBarView> bar = makeBar();
    bar->show();
    EXPECT_FALSE(bar->statusTextField()->isVisible());

    state = {StoreStatus::cloudDataLost, false, false, std::nullopt};
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    EXPECT_EQ(bar->statusTextField()->text(), QStringLiteral("SYNCHRONIZATION FAILED / SENTENCE"));
    EXPECT_TRUE(bar->statusTextField()->isVisible());
    EXPECT_EQ(bar->backgroundColor(), statusErrorBackground());

    // A screen reader reads the sentence and the buttons by their labels.
    QAccessibleInterface* sentence = QAccessible::queryAccessibleInterface(bar->statusTextField());
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->text(QAccessible::Name), bar->statusTextField()->text());
    for (QPushButton* button : {bar->actionButton(), bar->contactSupportButton()}) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                  button->text());
    }

    bar->contactSupportButton()->click();
    EXPECT_EQ(supportMessages, 1);
}

TEST_F(StatusBarViewTest, ActionsWithoutTheirServiceBeep) {
    StatusBarServices services;
    services.urlOpener = &opener;
    services.beep = [this] { ++beeps; };
    services.snapshot = [] {
        return SyncStatusSnapshot{StoreStatus::idle, false, false, Code::quotaExceeded};
    };
    StatusBarView bar(std::move(services));
    bar.actionButton()->click();
    bar.contactSupportButton()->click();
    EXPECT_EQ(beeps, 2);
}

TEST(StatusBarViewLifetime, StopsFollowingTheStoreWhenDestroyed) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    const int before = center.observerCount();
    {
        StatusBarServices services;
        services.snapshot = [] { return SyncStatusSnapshot{}; };
        StatusBarView bar(std::move(services));
        EXPECT_EQ(center.observerCount(), before + 2);
    }
    EXPECT_EQ(center.observerCount(), before);
    center.post(CloudKitStore::didChangeNotification());
    center.post(CloudKitStore::transferProgressDidChangeNotification());
}

}  // namespace
