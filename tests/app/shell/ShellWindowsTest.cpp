// The shell's own windows under the keyboard and assistive technology, with
// screenshots left for a reviewer in <build>/test-output/shell.

#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"

#include "platform/foundation/UserDefaults.h"

#include "support/Screenshots.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct FakeSync : SyncPassState {
    int passes = 0;
    bool running = false;
    bool isRunning() const override { return running; }
    bool hasPendingDelayedPass() const override { return false; }
    void cancelPending() override {}
    void startPass() override { ++passes; }
    bool isSynchronizationTurnedOff() const override { return true; }
    std::optional<QString> lastSyncErrorDescription() const override { return std::nullopt; }
};

struct NullOpener : UrlOpener {
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override {
        opened << url;
        return true;
    }
};

void saveScreenshot(QWidget& widget, const char* name) {
    const QString folder = testscreenshots::outputFolder(QStringLiteral("shell"));
    widget.adjustSize();
    EXPECT_TRUE(widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
}

void press(QWidget* widget, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
}

TEST(ShellWindows, DowngradeAlertAnswersReturnAndEscapeAndNamesItsButtons) {
    const std::unique_ptr<QMessageBox> alert =
        AppDelegate::makeLowerAppVersionAlert(QStringLiteral("Needs 2.7.5.1, found 2.7.4.1."));
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->defaultButton(), alert->buttons()[0]);
    EXPECT_EQ(alert->escapeButton(), alert->buttons()[1]);
    for (QAbstractButton* button : alert->buttons()) {
        EXPECT_FALSE(
            QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty());
    }
    saveScreenshot(*alert, "downgrade-alert.png");
}

TEST(ShellWindows, CouldNotOpenWindowTriesAgainOnReturnAndQuitsOnEscape) {
    QTemporaryDir folder;
    foundation::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    FakeSync sync;
    NullOpener opener;
    int quits = 0;
    AppDelegateServices services;
    services.sync = &sync;
    services.urlOpener = &opener;
    services.quit = [&quits] { ++quits; };
    services.store = SettingsStore(defaults);
    AppDelegate delegate(std::move(services));
    delegate.storeDidFailToLoad(QStringLiteral("The journal file could not be read."));
    QWidget* window = delegate.storeErrorWindow();
    ASSERT_TRUE(window);
    saveScreenshot(*window, "could-not-open.png");

    press(window, Qt::Key_Return);
    EXPECT_EQ(sync.passes, 1);
    sync.running = true;
    press(window, Qt::Key_Escape);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window->isVisible());  // a refused quit keeps the window
    sync.running = false;
    press(window, Qt::Key_Escape);
    EXPECT_EQ(quits, 1);
}

TEST(ShellWindows, HelpMenuFocusesItsFieldAndListsResults) {
    QTemporaryDir folder;
    foundation::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    NullOpener opener;
    MainMenuServices services;
    services.urlOpener = &opener;
    services.store = SettingsStore(defaults);
    services.helpTopics = readBundledHelpTopics();
    MainMenu menu(std::move(services));
    QMenuBar bar;
    menu.attach(&bar);
    QMenu* help = bar.actions().last()->menu();
    auto* field = help->findChild<QLineEdit*>(QStringLiteral("helpSearchField"));
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->accessibleName().isEmpty());
    help->popup(QPoint(0, 0));
    EXPECT_TRUE(field->hasFocus() || help->focusWidget() == field);
    field->setText(QStringLiteral("sync"));
    saveScreenshot(*help, "help-menu-results.png");
    press(field, Qt::Key_Return);  // opens the first topic found
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].fragment(), QStringLiteral("sync"));
    help->close();
}

}  // namespace
