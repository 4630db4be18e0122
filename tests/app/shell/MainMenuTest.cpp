#include "app/shell/MainMenu.h"

#include "app/common/AppLinks.h"

#include "support/LogCapture.h"
#include "ui/InterfaceHelpers.h"

#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ReportWindow : QWidget, PrintableContentController {
    std::optional<QUrl> url;
    int prints = 0;
    std::optional<QUrl> renderedReportURL() const override { return url; }
    void handlePrintReport() override { ++prints; }
};

struct CalendarWindow : QWidget, NavigableCalendarController {
    int moves = 0;
    void handleAppMenuShowPreviousMonth() override { --moves; }
    void handleAppMenuShowNextMonth() override { ++moves; }
};

struct FakeSync : SyncPassState {
    bool running = false;
    bool off = false;
    bool isRunning() const override { return running; }
    bool hasPendingDelayedPass() const override { return false; }
    void cancelPending() override {}
    void startPass() override {}
    bool isSynchronizationTurnedOff() const override { return off; }
    std::optional<QString> lastSyncErrorDescription() const override { return std::nullopt; }
};

struct RecordingPreferences : PreferencesPresenter {
    QStringList tabs;
    bool beginPresentingInWindow(QWidget*, const QString& tab) override {
        tabs << tab;
        return true;
    }
};

struct RecordingOpener : UrlOpener {
    std::vector<QUrl> opened;
    bool answer = true;
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return answer;
    }
};

class MainMenuTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    FakeSync sync;
    RecordingPreferences preferences;
    RecordingOpener opener;
    QWidget* key = nullptr;
    std::optional<QUrl> spreadsheet;
    QStringList notSaved;
    std::vector<QUrl> notOpened;
    QStringList proposedPaths;  // asked of the save panel, which is cancelled
    QWidget mainWindow;
    std::unique_ptr<MainMenu> menu;

    void SetUp() override {
        MainMenuServices services;
        services.sync = &sync;
        services.preferences = &preferences;
        services.urlOpener = &opener;
        services.spreadsheetURL = [this] { return spreadsheet; };
        services.mainWindow = [this] { return &mainWindow; };
        services.keyWindow = [this] { return key; };
        services.reportNotSaved = [this](QWidget*, const QString& reason) { notSaved << reason; };
        services.reportLinkNotOpened = [this](QWidget*, const QUrl& url) {
            notOpened.push_back(url);
        };
        services.askSaveDestination = [this](QWidget*, const QString& proposed) {
            proposedPaths << proposed;
            return QString();
        };
        services.store = SettingsStore(defaults);
        services.helpTopics =
            readHelpTopics(writeFile("topics.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>calendar</key><dict><key>title</key><string>The calendar</string>
<key>searchStrings</key><array><string>calendar</string><string>calendar month</string></array></dict>
<key>broken</key><dict><key>title</key><string>No strings</string></dict>
<key>report</key><dict><key>title</key><string>The report</string>
<key>searchStrings</key><array><string>print</string></array></dict>
</dict></plist>)"));
        menu = std::make_unique<MainMenu>(std::move(services));
    }

    QString writeFile(const char* name, const QByteArray& content) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

// --- help search ----------------------------------------------------------------

TEST_F(MainMenuTest, HelpSearch) {
    EXPECT_EQ(menu->searchHelp(QStringLiteral("calendar")),
              (QList<HelpTopic>{{QStringLiteral("calendar"), QStringLiteral("The calendar")}}));
    EXPECT_TRUE(menu->searchHelp(QStringLiteral("Calendar")).isEmpty());
    EXPECT_EQ(menu->searchHelp(QStringLiteral("rin")).size(), 1);  // "print"
    EXPECT_TRUE(menu->searchHelp(QStringLiteral("No strings")).isEmpty());

    menu->performActionForItem({QStringLiteral("report"), QStringLiteral("The report")});
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].fragment(), QStringLiteral("report"));
    EXPECT_TRUE(opener.opened[0].path().endsWith(QStringLiteral("/en/support/index.html")));
}

// Help (F1), a help topic and the phone edition's page: when the desktop
// cannot show the page, the user is told which page it was.
TEST_F(MainMenuTest, HelpThatCannotBeShownIsReported) {
    opener.answer = false;
    menu->showHelpAction()->trigger();
    menu->performActionForItem({QStringLiteral("report"), QStringLiteral("The report")});
    menu->getPhoneAppAction()->trigger();
    ASSERT_EQ(opener.opened.size(), 3u);
    EXPECT_EQ(notOpened, opener.opened);

    opener.answer = true;
    menu->showHelpAction()->trigger();
    EXPECT_EQ(notOpened.size(), 3u);
}

// Without any web browser the desktop opener refuses web pages at once.
TEST(DesktopUrlOpener, RefusesWebPagesWithoutABrowser) {
    const QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qputenv("PATH", QFile::encodeName(empty.path()));
    qunsetenv("BROWSER");
    LogCapture log;
    DesktopUrlOpener opener;
    EXPECT_FALSE(DesktopUrlOpener::desktopHasWebBrowser());
    for (const QUrl& url : {QUrl(QStringLiteral("https://example.invalid/help")),
                            QUrl::fromLocalFile(empty.filePath(QStringLiteral("index.html")))}) {
        EXPECT_TRUE(DesktopUrlOpener::isWebPage(url));
        EXPECT_FALSE(opener.openUrl(url)) << url.toString().toStdString();
    }
    EXPECT_TRUE(log.contains("No web browser for https://example.invalid/help"));
    EXPECT_FALSE(DesktopUrlOpener::isWebPage(QUrl(QStringLiteral("mailto:a@b.invalid"))));
    qputenv("PATH", path);
    if (!browser.isEmpty()) {
        qputenv("BROWSER", browser);
    }
}

TEST_F(MainMenuTest, DamagedHelpListsGiveAnEmptySearch) {
    LogCapture log;
    EXPECT_EQ(readHelpTopics(writeFile("other.plist",
                                       "<plist><dict><key>a</key>"
                                       "<string>x</string></dict></plist>"))
                  .size(),
              0);
    const QString garbage = writeFile("garbage.plist", "not a plist");
    EXPECT_TRUE(readHelpTopics(garbage).isEmpty());
    EXPECT_TRUE(readHelpTopics(folder.filePath(QStringLiteral("none.plist"))).isEmpty());
    EXPECT_TRUE(log.contains("No dictionary for: " + garbage.toStdString() + "\n"));
    EXPECT_TRUE(log.contains("No path for HelpTopicsList.plist\n"));

    LogCapture skipped;
    readHelpTopics(writeFile("one-broken.plist", R"(<plist><dict>
<key>a</key><dict><key>title</key><string>A</string></dict></dict></plist>)"));
    EXPECT_EQ(skipped.text(), "Invalid value in dictionary read from HelpTopicsList.plist\n");
}

TEST_F(MainMenuTest, BundledHelpTopicsEachHaveASectionInTheGuide) {
    const HelpTopicsBySearchString topics = readBundledHelpTopics();
    ASSERT_FALSE(topics.isEmpty());
    const QString guide = QString::fromUtf8(contents(userGuideURL().toLocalFile()));
    for (const QList<HelpTopic>& list : topics) {
        for (const HelpTopic& topic : list) {
            EXPECT_TRUE(guide.contains(QStringLiteral("id=\"%1\"").arg(topic.webpageId)))
                << topic.webpageId.toStdString();
        }
    }
}

// --- enabling -------------------------------------------------------------------------

TEST_F(MainMenuTest, EnablingFollowsTheKeyWindow) {
    ReportWindow report;
    CalendarWindow calendar;
    QWidget persons;
    QWidget panel(nullptr, Qt::Tool);
    spreadsheet = QUrl::fromLocalFile(QStringLiteral("/tmp/journal.xlsx"));

    key = &report;
    menu->updateForKeyWindow();
    EXPECT_FALSE(menu->printAction()->isEnabled());  // still rendering
    report.url = QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"));
    menu->updateAppMenuPrint();
    EXPECT_TRUE(menu->printAction()->isEnabled());
    menu->printAction()->trigger();
    EXPECT_EQ(report.prints, 1);

    const struct {
        const char* name;
        QWidget* window;
        bool exportEnabled;
        bool monthEnabled;
    } cases[] = {
        {"persons", &persons, true, false},
        {"calendar", &calendar, true, true},
        {"panel", &panel, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        key = c.window;
        menu->updateForKeyWindow();
        EXPECT_EQ(menu->exportSpreadsheetAction()->isEnabled(), c.exportEnabled);
        EXPECT_EQ(menu->showPreviousMonthAction()->isEnabled(), c.monthEnabled);
        EXPECT_EQ(menu->showNextMonthAction()->isEnabled(), c.monthEnabled);
    }

    // Without a key window, Print and the month items keep their state.
    key = &calendar;
    menu->updateForKeyWindow();
    key = nullptr;
    menu->updateForKeyWindow();
    EXPECT_TRUE(menu->showNextMonthAction()->isEnabled());
    EXPECT_FALSE(menu->printAction()->isEnabled());
    spreadsheet.reset();
    menu->updateAppMenuExportSpreadsheet();
    EXPECT_FALSE(menu->exportSpreadsheetAction()->isEnabled());

    key = &calendar;
    menu->showNextMonthAction()->trigger();
    EXPECT_EQ(calendar.moves, 1);
}

TEST_F(MainMenuTest, SynchroniseNeedsSyncOnAndNoRunningPass) {
    const struct {
        bool off;
        bool running;
        bool enabled;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        sync.off = c.off;
        sync.running = c.running;
        menu->updateAppMenuInitializeSync();
        EXPECT_EQ(menu->initializeSyncAction()->isEnabled(), c.enabled);
    }
}

TEST_F(MainMenuTest, PreferencesAlwaysOpenOnTheCloudSyncTab) {
    menu->preferencesAction()->trigger();
    menu->preferencesAction()->trigger();
    EXPECT_EQ(preferences.tabs,
              (QStringList{QStringLiteral("cloudSync"), QStringLiteral("cloudSync")}));
}

TEST_F(MainMenuTest, EveryWindowShowsTheSameActionsWithMnemonics) {
    QMenuBar first;
    QMenuBar second;
    menu->attach(&first);
    menu->attach(&second);
    ASSERT_EQ(first.actions().size(), second.actions().size());
    for (qsizetype i = 0; i < first.actions().size(); ++i) {
        EXPECT_TRUE(first.actions()[i]->text().contains(QLatin1Char('&')));
        for (QAction* item : first.actions()[i]->menu()->actions()) {
            // Every item has its English title (not a bare key).
            if (!item->isSeparator() && !item->text().isEmpty()) {
                EXPECT_NE(item->text(), item->text().toUpper()) << item->text().toStdString();
            }
        }
        EXPECT_EQ(first.actions()[i]->menu()->actions().size(),
                  second.actions()[i]->menu()->actions().size());
    }
    EXPECT_EQ(menu->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(menu->initializeSyncAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(menu->quitAction()->shortcutContext(), Qt::ApplicationShortcut);

    // Typing in the Help menu's field lists the topics below it.
    QMenu* help = first.actions().last()->menu();
    auto* field = help->findChild<QLineEdit*>(QStringLiteral("helpSearchField"));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("calendar"));
    QStringList titles;
    for (QAction* action : help->actions()) {
        titles << action->text();
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("The calendar")));
    EXPECT_EQ(titles.count(QStringLiteral("The calendar")), 1);
}

// --- spreadsheet export ------------------------------------------------------------------

TEST_F(MainMenuTest, TheSavePanelProposesTheRenderedNameInTheSaveFolder) {
    spreadsheet = QUrl::fromLocalFile(writeFile("Journal 2026.xlsx", "workbook"));
    menu->exportSpreadsheetAction()->setEnabled(true);
    menu->exportSpreadsheetAction()->trigger();
    ASSERT_EQ(proposedPaths.size(), 1);
    // An absolute path in an existing folder, so the panel never starts in
    // the process's current folder.
    const QFileInfo proposed(proposedPaths.front());
    EXPECT_TRUE(proposed.isAbsolute());
    EXPECT_EQ(proposed.fileName(), QStringLiteral("Journal 2026.xlsx"));
    EXPECT_EQ(proposed.absolutePath(), QDir(savePanelFolder()).absolutePath());
    EXPECT_TRUE(notSaved.isEmpty());
}

TEST_F(MainMenuTest, SavingTheSpreadsheet) {
    const QString source = writeFile("journal.xlsx", "new workbook");
    const QString destination = writeFile("saved.xlsx", "old workbook");
    spreadsheet = QUrl::fromLocalFile(source);

    // Rendered again while the panel was open: nothing saved, the user told.
    LogCapture log;
    EXPECT_FALSE(menu->saveSpreadsheet(QUrl::fromLocalFile(QStringLiteral("/tmp/older.xlsx")),
                                       destination, nullptr));
    EXPECT_EQ(log.text(), "Invalid sourceURL\n");
    EXPECT_EQ(contents(destination), "old workbook");
    EXPECT_EQ(notSaved.size(), 1);

    // A copy that fails keeps the file at the destination.
    QFile::remove(source);
    EXPECT_FALSE(menu->saveSpreadsheet(spreadsheet.value(), destination, nullptr));
    EXPECT_TRUE(log.contains("Unable to save file\n"));
    EXPECT_EQ(contents(destination), "old workbook");
    EXPECT_EQ(notSaved.size(), 2);

    writeFile("journal.xlsx", "new workbook");
    EXPECT_TRUE(menu->saveSpreadsheet(spreadsheet.value(), destination, nullptr));
    EXPECT_EQ(contents(destination), "new workbook");
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*xlsx*")}, QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("journal.xlsx"), QStringLiteral("saved.xlsx")}));
}

}  // namespace
