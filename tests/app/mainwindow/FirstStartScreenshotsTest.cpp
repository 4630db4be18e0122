// The welcome window at the first start (while the first pass runs) and the
// status bar, in the light and the dark palette, saved for a reviewer in
// <build>/test-output/shell (under Xvfb; other platforms in a sub-folder of
// their name).

#include "app/mainwindow/StatusBarView.h"
#include "app/mainwindow/WelcomeViewController.h"

#include "core/NamedColors.h"
#include "database/CloudKitStore.h"
#include "ui/InterfaceAppearance.h"

#include "platform/foundation/NotificationCenter.h"

#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>

namespace {

class FirstStartScreenshots : public ::testing::TestWithParam<Appearance> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        m_savedPalette = QApplication::palette();
        if (GetParam() == Appearance::dark) {
            QApplication::setPalette(testscreenshots::darkPalette());
        }
        syncAppearanceWithPalette(QApplication::palette());
        ASSERT_EQ(NamedColors::currentAppearance(), GetParam());
    }
    void TearDown() override {
        QApplication::setPalette(m_savedPalette);
        NamedColors::reset();
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
    }

    static const char* suffix() { return GetParam() == Appearance::dark ? "dark" : "light"; }

    static void save(QWidget& widget, const QString& name) {
        const QString path = testscreenshots::outputFolder(QStringLiteral("shell"));
        const QString file = QDir(path).filePath(
            name + QLatin1Char('-') + QString::fromLatin1(suffix()) + QStringLiteral(".png"));
        const QPixmap picture = widget.grab();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(file));
        std::cout << "Screenshots (" << QGuiApplication::platformName().toStdString() << ") in "
                  << file.toStdString() << std::endl;
    }

    QTemporaryDir folder;
    QPalette m_savedPalette;
};

// The first start: an empty journal while the first pass runs.
TEST_P(FirstStartScreenshots, WelcomeWindow) {
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    QCoreApplication::processEvents();
    ASSERT_TRUE(store.persistentContainer());
    store.setLockedForSyncLoop(true);
    WelcomeServices services;
    services.store = &store;
    services.beep = [] {};
    WelcomeViewController* window = WelcomeViewController::beginPresentingInWindow(services);
    EXPECT_EQ(window->primaryButton()->text(), QStringLiteral("Set Up Persons"));
    EXPECT_FALSE(window->primaryButton()->isEnabled());
    EXPECT_TRUE(window->syncProgressIndicator()->isVisible());
    QCoreApplication::processEvents();
    save(*window, QStringLiteral("welcome-first-start"));

    store.setLockedForSyncLoop(false);
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    EXPECT_TRUE(window->primaryButton()->isEnabled());
    save(*window, QStringLiteral("welcome-after-first-pass"));
    delete window;
}

TEST_P(FirstStartScreenshots, StatusBar) {
    using StoreStatus = CloudKitStore::StoreStatus;
    using Code = cloud::CloudErrorCode;
    const auto bar = [](SyncStatusSnapshot state, QWidget* parent) {
        StatusBarServices services;
        services.snapshot = [state] { return state; };
        services.beep = [] {};
        return new StatusBarView(std::move(services), parent);
    };

    QWidget alert;
    auto* alertColumn = new QVBoxLayout(&alert);
    alertColumn->setContentsMargins(0, 0, 0, 0);
    StatusBarView* view = bar({StoreStatus::idle, false, false, Code::networkFailure}, &alert);
    alertColumn->addWidget(view);
    alert.resize(900, alert.sizeHint().height());
    alert.show();
    EXPECT_EQ(view->backgroundColor(), statusAlertBackground());
    save(alert, QStringLiteral("status-bar-alert"));

    // Every kind, one above the other.
    QWidget states;
    auto* column = new QVBoxLayout(&states);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const SyncStatusSnapshot snapshots[] = {
        {StoreStatus::idle, false, false, {}},
        {StoreStatus::busy, false, false, {}},
        {StoreStatus::busy, true, false, {}},
        {StoreStatus::idle, false, false, Code::networkFailure},
        {StoreStatus::idle, false, false, Code::quotaExceeded},
        {StoreStatus::idle, false, false, Code::internalError},
        {StoreStatus::invalidUserName, false, false, {}},
        {StoreStatus::invalidAppVersion, false, false, {}},
        {StoreStatus::failedToStartOver, false, false, {}},
    };
    for (const SyncStatusSnapshot& snapshot : snapshots) {
        column->addWidget(bar(snapshot, &states));
    }
    states.resize(900, states.sizeHint().height());
    states.show();
    save(states, QStringLiteral("status-bar-states"));
}

INSTANTIATE_TEST_SUITE_P(Appearances, FirstStartScreenshots,
                         ::testing::Values(Appearance::light, Appearance::dark),
                         [](const testing::TestParamInfo<Appearance>& info) {
                             return std::string(info.param == Appearance::dark ? "Dark" : "Light");
                         });

}  // namespace
