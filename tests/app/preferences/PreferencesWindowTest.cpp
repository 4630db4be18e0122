#include "PreferencesFixture.h"

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/preferences/GeneralPrefsViewController.h"
#include "app/preferences/PreferencesViewController.h"
#include "core/SettingsStore.h"
#include "platform/foundation/PlistValue.h"
#include "services/NotificationSettings.h"
#include "support/LogCapture.h"

#include <QToolBar>
#include <QToolButton>

namespace {

using Tab = PreferencesViewController::TabIdentifier;
using namespace Qt::Literals::StringLiterals;

class PreferencesWindowTest : public PreferencesFixture {
protected:
    PreferencesViewController* open(Tab tab) {
        EXPECT_TRUE(PreferencesViewController::beginPresentingInWindow(tab, services()));
        const auto controllers = PreferencesViewController::openControllers();
        return controllers.isEmpty() ? nullptr : controllers.front();
    }
};

TEST_F(PreferencesWindowTest, TabIdentifiersReadOnlyTheirRawValues) {
    EXPECT_EQ(PreferencesViewController::tabIdentifier(u"CloudSync"_s), Tab::cloudSync);
    EXPECT_EQ(PreferencesViewController::tabIdentifier(u"cloudSync"_s), std::nullopt);
    EXPECT_EQ(PreferencesViewController::tabIdentifier(u""_s), std::nullopt);
    EXPECT_EQ(PreferencesViewController::tabIdentifierFromCaseName(u"calSync"_s), Tab::calSync);
}

TEST_F(PreferencesWindowTest, OpeningTwiceSelectsTheTabOfOneWindow) {
    PreferencesViewController* window = open(Tab::cloudSync);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->selectedTab(), Tab::cloudSync);
    EXPECT_EQ(window->windowTitle(), localized(u"PREFERENCES"_s));
    EXPECT_EQ(open(Tab::calendars), window);
    EXPECT_EQ(PreferencesViewController::openControllers().size(), 1);
    EXPECT_EQ(window->selectedTab(), Tab::calendars);
    EXPECT_TRUE(window->tabAction(Tab::calendars)->isChecked());
    EXPECT_FALSE(window->tabAction(Tab::cloudSync)->isChecked());
    EXPECT_TRUE(window->isVisible());
    // Panes are made when first selected.
    EXPECT_EQ(window->existingPane(Tab::general), nullptr);
    EXPECT_EQ(window->existingPane(Tab::database), nullptr);
}

TEST_F(PreferencesWindowTest, ThePresenterNamesTabsByTheirCaseNames) {
    PreferencesWindowPresenter presenter(services());
    EXPECT_TRUE(presenter.beginPresentingInWindow(nullptr, u"cloudSync"_s));
    PreferencesViewController* window = PreferencesViewController::openControllers().value(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->selectedTab(), Tab::cloudSync);
    LogCapture log;
    EXPECT_TRUE(presenter.beginPresentingInWindow(nullptr, u"nothing"_s));
    EXPECT_TRUE(log.contains("No item with tabIdentifier: nothing"));
}

TEST_F(PreferencesWindowTest, RecordedSizesWinAndTheTopLeftCornerStays) {
    PreferencesViewController* window = open(Tab::general);
    ASSERT_NE(window, nullptr);
    window->move(100, 80);
    const QPoint topLeft = window->geometry().topLeft();
    const QSize general = window->tabViewSizes().value(int(Tab::general));
    EXPECT_EQ(general, window->pane(Tab::general)->sizeHint());

    window->selectTabViewItem(Tab::cloudSync);
    const QSize cloud = window->tabViewSizes().value(int(Tab::cloudSync));
    EXPECT_GT(window->height(), general.height()) << "a taller pane extends downwards";
    EXPECT_EQ(window->geometry().topLeft(), topLeft);

    // A later change of the pane does not replace its recorded size.
    window->pane(Tab::general)->resize(900, 700);
    window->selectTabViewItem(Tab::general);
    EXPECT_EQ(window->tabViewSizes().value(int(Tab::general)), general);
    window->selectTabViewItem(Tab::cloudSync);
    EXPECT_EQ(window->tabViewSizes().value(int(Tab::cloudSync)), cloud);
    const int toolbar = window->findChild<QToolBar*>()->sizeHint().height();
    EXPECT_EQ(window->height(), cloud.height() + toolbar);
    EXPECT_EQ(window->geometry().topLeft(), topLeft);

    // Closed and opened again, sizes are recorded anew.
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(PreferencesViewController::openControllers().isEmpty());
    PreferencesViewController* again = open(Tab::database);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tabViewSizes().size(), 1);
}

TEST_F(PreferencesWindowTest, ClosesWithTheMainWindow) {
    PreferencesViewController* window = open(Tab::general);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClosableWhenMainWindowCloses::contentOf(window), window);
    EXPECT_TRUE(ClosableWhenMainWindowCloses::closeAll());
    EXPECT_TRUE(PreferencesViewController::openControllers().isEmpty());
}

TEST_F(PreferencesWindowTest, TabsSwitchFromTheKeyboardAndAreNamed) {
    PreferencesViewController* window = open(Tab::general);
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    for (Tab tab : PreferencesViewController::allTabs) {
        QWidget* button = window->findChild<QToolBar*>()->widgetForAction(window->tabAction(tab));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->accessibleName(), localized(PreferencesViewController::titleKey(tab)));
        EXPECT_FALSE(window->tabAction(tab)->icon().isNull()) << "a theme icon or our drawing";
    }
    EXPECT_EQ(window->tabAction(Tab::database)->shortcut(), QKeySequence(u"Ctrl+5"_s));
    window->tabAction(Tab::database)->trigger();
    EXPECT_EQ(window->selectedTab(), Tab::database);
    window->selectTabViewItem(Tab::calSync);
    EXPECT_EQ(window->selectedTab(), Tab::calSync);
    for (Tab tab : PreferencesViewController::allTabs) {
        EXPECT_FALSE(window->pane(tab)->accessibleName().isEmpty());
    }
}

// --- the general pane ------------------------------------------------------

class GeneralPaneTest : public PreferencesFixture {
protected:
    std::optional<NotificationSettings> stored() {
        return SettingsStore::standard().codableValue<NotificationSettings>(
            NotificationSettings::userDefaultsKey());
    }
    int countPosts() { return posts; }
    void observe() {
        foundation::NotificationCenter::defaultCenter().addObserver(
            NotificationSettings::changeNotificationName(), [this](const auto&) { ++posts; });
    }
    int posts = 0;
};

TEST_F(GeneralPaneTest, TurningTheBadgeOnAsksStoresAndPosts) {
    observe();
    GeneralPrefsViewController pane(services());
    EXPECT_FALSE(pane.appIconBadgeCheckbox()->isChecked());
    pane.appIconBadgeCheckbox()->click();
    EXPECT_EQ(notificationRequests, 1);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->appBadgeType, NotificationSettings::AppBadgeType::pendingEvents);
    EXPECT_EQ(posts, 1);
}

TEST_F(GeneralPaneTest, TurningItOffStoresBlankWithoutAsking) {
    SettingsStore::standard().setCodableValue(
        NotificationSettings{NotificationSettings::AppBadgeType::pendingEvents},
        NotificationSettings::userDefaultsKey());
    observe();
    GeneralPrefsViewController pane(services());
    EXPECT_TRUE(pane.appIconBadgeCheckbox()->isChecked());
    // Space toggles the focused box.
    pane.appIconBadgeCheckbox()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(pane.appIconBadgeCheckbox(), &press);
    QApplication::sendEvent(pane.appIconBadgeCheckbox(), &release);
    EXPECT_EQ(notificationRequests, 0);
    EXPECT_EQ(stored()->appBadgeType, NotificationSettings::AppBadgeType::blank);
    EXPECT_EQ(posts, 1);
}

TEST_F(GeneralPaneTest, ARecordWithoutTheFieldOrOfTheWrongKindReadsAsOff) {
    const struct {
        const char* name;
        std::function<void()> store;
    } cases[] = {
        {"no field",
         [] {
             SettingsStore::standard().setCodableValue(NotificationSettings{},
                                                       NotificationSettings::userDefaultsKey());
         }},
        {"text instead of data",
         [] {
             foundation::UserDefaults::standard().set(foundation::PlistValue(u"PEN"_s),
                                                      NotificationSettings::userDefaultsKey());
         }},
    };
    for (const auto& entry : cases) {
        SetUp();
        entry.store();
        observe();
        GeneralPrefsViewController pane(services());
        EXPECT_FALSE(pane.appIconBadgeCheckbox()->isChecked()) << entry.name;
        pane.appIconBadgeCheckbox()->click();
        EXPECT_EQ(stored()->appBadgeType, NotificationSettings::AppBadgeType::pendingEvents)
            << entry.name;
        EXPECT_EQ(posts, 1) << entry.name;
        posts = 0;
    }
    EXPECT_EQ(GeneralPrefsViewController(services()).appIconBadgeCheckbox()->accessibleName(),
              localized(u"BADGE APP ICON / CHECKBOX"_s));
}

}  // namespace
