// The main window as a new user first sees it, and with the reminders tab
// open, light and dark, left in <build>/test-output/shell for a reviewer.
// Under Xvfb (see CMakeLists.txt) this runs on a real X server.

#include "app/shell/AppDelegate.h"
#include "app/shell/MainWindowController.h"
#include "app/shell/UserActionsCoordinator.h"

#include "ui/FlatButton.h"

#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

struct IdleSync : SyncPassState {
    bool isRunning() const override { return false; }
    bool hasPendingDelayedPass() const override { return false; }
    void cancelPending() override {}
    void startPass() override {}
    bool isSynchronizationTurnedOff() const override { return true; }
    std::optional<QString> lastSyncErrorDescription() const override { return std::nullopt; }
};

struct NoOpener : UrlOpener {
    bool openUrl(const QUrl&) override { return true; }
};

QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd0));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return dark;
}

void saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(CORVINTA_TEST_SCRATCH "/../test-output/shell");
    QDir().mkpath(folder);
    QApplication::processEvents();
    // The badge moves to its colour in a short animation: let it end.
    for (FlatButton* button : widget.findChildren<FlatButton*>()) {
        while (button->isAnimatingContainer()) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
    }
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(widget.grab().save(path));
    std::printf("Screenshot (%s) %s\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(path));
}

class MainWindowScreenshot : public ::testing::TestWithParam<bool> {
protected:
    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    IdleSync sync;
    NoOpener opener;
    QPalette previous = QApplication::palette();

    void SetUp() override {
        UserActionsCoordinator::resetSharedForTesting();
        if (GetParam()) {
            QApplication::setPalette(darkPalette());
        }
    }
    void TearDown() override {
        QApplication::setPalette(previous);
        UserActionsCoordinator::resetSharedForTesting();
    }
    QString suffix() const { return GetParam() ? QStringLiteral("dark") : QStringLiteral("light"); }
};

TEST_P(MainWindowScreenshot, FirstStartFillsNinetyPercentOfTheScreenCentred) {
    AppDelegateServices services;
    services.sync = &sync;
    services.urlOpener = &opener;
    services.quit = [] {};
    services.store = SettingsStore(defaults);
    services.mainWindowServices.spreadsheetURL = [] { return std::optional<QUrl>(); };
    services.mainWindowServices.dueRemindersCount = [] { return std::int64_t(0); };
    AppDelegate delegate(std::move(services));
    ASSERT_EQ(delegate.applicationDidFinishLaunching(false), AppDelegate::LaunchOutcome::proceed);
    delegate.storeDidLoad();
    MainWindowController* window = delegate.mainWindowController();
    ASSERT_NE(window, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->geometry();
    EXPECT_NEAR(frame.width(), 0.9 * area.width(), 2);
    EXPECT_NEAR(frame.height(), 0.9 * area.height(), 2);
    EXPECT_NEAR(frame.center().x(), area.center().x(), 2);
    EXPECT_NEAR(frame.center().y(), area.center().y(), 2);
    saveScreenshot(*window, QStringLiteral("main-window-first-start-%1.png").arg(suffix()));
}

TEST_P(MainWindowScreenshot, RemindersTabOpen) {
    MainWindowServices services;
    services.spreadsheetURL = [] { return std::optional<QUrl>(QUrl(QStringLiteral("file:///x"))); };
    services.dueRemindersCount = [] { return std::int64_t(3); };
    MainWindowController window(MainWindowParts{}, std::move(services));
    window.resize(1280, 800);
    window.show();
    window.showMainSplitDetailsContentReminders();
    saveScreenshot(window, QStringLiteral("main-window-reminders-%1.png").arg(suffix()));
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, MainWindowScreenshot, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
