#pragma once

// The application's menu: one object owns its actions and their enabled
// states, and every top-level window shows those same actions in its menu
// bar (attach()); their shortcuts work application-wide. Qt menus do no
// automatic enabling, so the five updates set the states by hand from the
// key (active) window: a `Qt::Tool` window counts as a panel, the active
// modal widget as the modal window, and a window takes part by implementing
// PrintableContentController or NavigableCalendarController.
//
// The Help menu starts with a search field; its results are listed below it.

#include "app/shell/HelpTopics.h"
#include "app/common/ShellInterfaces.h"

#include "core/SettingsStore.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;
class QMenuBar;
class QWidget;

struct MainMenuServices {
    SyncPassState* sync = nullptr;
    WindowPresenter* persons = nullptr;
    PreferencesPresenter* preferences = nullptr;
    UrlOpener* urlOpener = nullptr;
    // The background services' latest spreadsheet file.
    std::function<std::optional<QUrl>()> spreadsheetURL;
    std::function<QWidget*()> mainWindow;
    std::function<void()> composeSupportEmail;
    std::function<void()> quit;
    std::function<void()> beep;
    // The key window; QApplication's active window by default.
    std::function<QWidget*()> keyWindow;
    // Asks for the spreadsheet's destination; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& proposedPath)> askSaveDestination;
    // Tells the user that nothing was saved.
    std::function<void(QWidget* parent, const QString& reason)> reportNotSaved;
    // Tells the user that a page of help could not be shown (no web browser).
    std::function<void(QWidget* parent, const QUrl& url)> reportLinkNotOpened;
    SettingsStore store = SettingsStore::standard();
    HelpTopicsBySearchString helpTopics;
};

class MainMenu : public QObject {
    Q_OBJECT

public:
    explicit MainMenu(MainMenuServices services, QObject* parent = nullptr);
    ~MainMenu() override;

    // Gives the window a menu bar with the shared actions.
    void attach(QMenuBar* menuBar);

    QAction* setupPersonsAction() const { return m_setupPersons; }
    QAction* preferencesAction() const { return m_preferences; }
    QAction* exportSpreadsheetAction() const { return m_exportSpreadsheet; }
    QAction* initializeSyncAction() const { return m_initializeSync; }
    QAction* printAction() const { return m_print; }
    QAction* showPreviousMonthAction() const { return m_showPreviousMonth; }
    QAction* showNextMonthAction() const { return m_showNextMonth; }
    QAction* showHelpAction() const { return m_showHelp; }
    QAction* reportIssueAction() const { return m_reportIssue; }
    QAction* getPhoneAppAction() const { return m_getPhoneApp; }
    QAction* quitAction() const { return m_quit; }

    void updateAppMenuExportSpreadsheet();
    void updateAppMenuInitializeSync();
    void updateAppMenuPrint();
    void updateAppMenuShowPreviousMonth();
    void updateAppMenuShowNextMonth();
    // The four that follow the key window.
    void updateForKeyWindow();
    void updateAll();
    // Follows the spreadsheet, store and printable-content notifications
    // (their updates run on the main thread); ends with the menu.
    void registerObservers();

    // The help search: topics for the text, and opening one.
    QList<HelpTopic> searchHelp(const QString& text) const;
    void performActionForItem(const HelpTopic& topic);

    // Copies the spreadsheet rendered as `sourceURL` to the destination,
    // when it is still the current one. The file reaches its final name only
    // complete (written beside it, then renamed over it), so a failure keeps
    // what the destination held. False, with the printed line and a message
    // to the user, when nothing was saved.
    bool saveSpreadsheet(const QUrl& sourceURL, const QString& destination, QWidget* parent);
    void presentSpreadsheetSavePanel(const QUrl& sourceURL, QWidget* window);

private:
    // Opens a page of help; says so when the desktop could not.
    void openHelpLink(const QUrl& url);
    void handleAppMenuSetupPersons();
    void handleAppMenuPreferences();
    void handleAppMenuExportSpreadsheet();
    void handleAppMenuPrint();
    void handleAppMenuShowMonth(bool next);
    void fillHelpResults(QMenu* menu, QLineEdit* field);
    QWidget* keyWindow() const;

    MainMenuServices m_services;
    QAction* m_setupPersons;
    QAction* m_preferences;
    QAction* m_exportSpreadsheet;
    QAction* m_initializeSync;
    QAction* m_print;
    QAction* m_showPreviousMonth;
    QAction* m_showNextMonth;
    QAction* m_showHelp;
    QAction* m_reportIssue;
    QAction* m_getPhoneApp;
    QAction* m_quit;
    QList<QPointer<QMenu>> m_helpMenus;
    std::vector<std::uint64_t> m_observers;
};
