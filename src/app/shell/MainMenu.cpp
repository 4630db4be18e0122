#include "app/shell/MainMenu.h"

#include "app/common/AppLinks.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "database/CloudKitStore.h"
#include "services/BackgroundServiceStore.h"
#include "ui/InterfaceHelpers.h"

#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidgetAction>
#include <QWindow>

namespace {

constexpr const char* thisFile = "AppDelegate+AppMenu.swift";
constexpr const char* helpResultProperty = "corvintaHelpResult";

QAction* makeAction(QObject* owner, const char* key, QKeySequence shortcut = {}) {
    auto* action = new QAction(localized(QString::fromUtf8(key)), owner);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

}  // namespace

MainMenu::MainMenu(MainMenuServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    if (!m_services.keyWindow) {
        m_services.keyWindow = [] { return QApplication::activeWindow(); };
    }
    if (!m_services.beep) {
        m_services.beep = [] { QApplication::beep(); };
    }
    if (!m_services.askSaveDestination) {
        m_services.askSaveDestination = [](QWidget* parent, const QString& proposed) {
            return QFileDialog::getSaveFileName(parent, QString(), proposed);
        };
    }
    if (!m_services.reportLinkNotOpened) {
        m_services.reportLinkNotOpened = [](QWidget* parent, const QUrl& url) {
            QMessageBox::warning(
                parent, localized(QStringLiteral("CORVINTA 2 / APP STORE TITLE")),
                localized(QStringLiteral("NO WEB BROWSER / MESSAGE"),
                          {{QStringLiteral("[URL]"), url.toDisplayString(QUrl::PreferLocalFile)}}));
        };
    }
    if (!m_services.reportNotSaved) {
        m_services.reportNotSaved = [](QWidget* parent, const QString& reason) {
            QMessageBox::warning(parent, localized(QStringLiteral("CORVINTA 2 / APP STORE TITLE")),
                                 reason);
        };
    }
    m_setupPersons = makeAction(this, "&PERSONS…");
    m_preferences = makeAction(this, "P&REFERENCES…", QKeySequence::Preferences);
    m_exportSpreadsheet =
        makeAction(this, "&EXPORT SPREADSHEET…", QKeySequence(Qt::CTRL | Qt::Key_E));
    m_initializeSync = makeAction(this, "&SYNCHRONISE NOW", QKeySequence(Qt::CTRL | Qt::Key_R));
    m_print = makeAction(this, "&PRINT…", QKeySequence::Print);
    m_showPreviousMonth =
        makeAction(this, "&PREVIOUS MONTH", QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    m_showNextMonth = makeAction(this, "&NEXT MONTH", QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    m_showHelp = makeAction(this, "CORVINTA 2 &HELP", QKeySequence::HelpContents);
    m_reportIssue = makeAction(this, "&REPORT AN ISSUE…");
    m_getPhoneApp = makeAction(this, "GET THE &PHONE EDITION");
    m_quit = makeAction(this, "&QUIT", QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(m_setupPersons, &QAction::triggered, this, [this] { handleAppMenuSetupPersons(); });
    connect(m_preferences, &QAction::triggered, this, [this] { handleAppMenuPreferences(); });
    connect(m_exportSpreadsheet, &QAction::triggered, this,
            [this] { handleAppMenuExportSpreadsheet(); });
    connect(m_initializeSync, &QAction::triggered, this, [this] {
        if (m_services.sync) {
            m_services.sync->startPass();
        }
    });
    connect(m_print, &QAction::triggered, this, [this] { handleAppMenuPrint(); });
    connect(m_showPreviousMonth, &QAction::triggered, this,
            [this] { handleAppMenuShowMonth(false); });
    connect(m_showNextMonth, &QAction::triggered, this, [this] { handleAppMenuShowMonth(true); });
    connect(m_showHelp, &QAction::triggered, this,
            [this] { openHelpLink(appLinkURL(AppLink::supportPage, m_services.store)); });
    connect(m_reportIssue, &QAction::triggered, this, [this] {
        if (m_services.composeSupportEmail) {
            m_services.composeSupportEmail();
        }
    });
    connect(m_getPhoneApp, &QAction::triggered, this,
            [this] { openHelpLink(appLinkURL(AppLink::phoneAppStore, m_services.store)); });
    connect(m_quit, &QAction::triggered, this, [this] {
        if (m_services.quit) {
            m_services.quit();
        }
    });
    connect(qApp, &QApplication::focusWindowChanged, this, [this] { updateForKeyWindow(); });
}

MainMenu::~MainMenu() {
    for (const std::uint64_t token : m_observers) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

void MainMenu::registerObservers() {
    const auto onMain = [this](void (MainMenu::*update)()) {
        return [menu = QPointer<MainMenu>(this), update](const auto&) {
            MainMenu* target = menu.data();
            if (!target) {
                return;
            }
            QMetaObject::invokeMethod(
                target,
                [menu, update] {
                    if (menu) {
                        (menu.data()->*update)();
                    }
                },
                Qt::QueuedConnection);
        };
    };
    auto& center = foundation::NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(BackgroundServiceStore::spreadsheetDidChangeNotification(),
                           onMain(&MainMenu::updateAppMenuExportSpreadsheet)));
    m_observers.push_back(center.addObserver(CloudKitStore::didChangeNotification(),
                                             onMain(&MainMenu::updateAppMenuInitializeSync)));
    m_observers.push_back(
        center.addObserver(PrintableContentController::printableContentDidChangeNotification(),
                           onMain(&MainMenu::updateAppMenuPrint)));
}

void MainMenu::attach(QMenuBar* menuBar) {
    QMenu* file = menuBar->addMenu(localized(QStringLiteral("&FILE")));
    file->addAction(m_setupPersons);
    file->addAction(m_exportSpreadsheet);
    file->addAction(m_print);
    file->addSeparator();
    file->addAction(m_preferences);
    file->addSeparator();
    file->addAction(m_quit);
    QMenu* go = menuBar->addMenu(localized(QStringLiteral("&GO")));
    go->addAction(m_showPreviousMonth);
    go->addAction(m_showNextMonth);
    QMenu* sync = menuBar->addMenu(localized(QStringLiteral("S&YNC")));
    sync->addAction(m_initializeSync);

    QMenu* help = menuBar->addMenu(localized(QStringLiteral("&HELP")));
    auto* field = new QLineEdit(help);
    field->setPlaceholderText(localized(QStringLiteral("SEARCH HELP")));
    field->setAccessibleName(localized(QStringLiteral("SEARCH HELP")));
    field->setObjectName(QStringLiteral("helpSearchField"));
    auto* fieldAction = new QWidgetAction(help);
    fieldAction->setDefaultWidget(field);
    help->addAction(fieldAction);
    help->addSeparator()->setObjectName(QStringLiteral("helpResultsEnd"));
    help->addAction(m_showHelp);
    help->addAction(m_reportIssue);
    help->addAction(m_getPhoneApp);
    connect(field, &QLineEdit::textChanged, help,
            [this, help, field] { fillHelpResults(help, field); });
    connect(field, &QLineEdit::returnPressed, help, [this, field, help] {
        const QList<HelpTopic> found = searchHelp(field->text());
        if (!found.isEmpty()) {
            help->close();
            performActionForItem(found.front());
        }
    });
    connect(help, &QMenu::aboutToShow, field, [field] { field->setFocus(Qt::PopupFocusReason); });
    m_helpMenus.append(help);
}

void MainMenu::fillHelpResults(QMenu* menu, QLineEdit* field) {
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action->property(helpResultProperty).toBool()) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    QAction* before = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("helpResultsEnd")) {
            before = action;
        }
    }
    for (const HelpTopic& topic : searchHelp(field->text())) {
        auto* result = new QAction(topic.title, menu);
        result->setProperty(helpResultProperty, true);
        connect(result, &QAction::triggered, this, [this, topic] { performActionForItem(topic); });
        menu->insertAction(before, result);
    }
}

QList<HelpTopic> MainMenu::searchHelp(const QString& text) const {
    return searchHelpTopics(m_services.helpTopics, text);
}

void MainMenu::performActionForItem(const HelpTopic& topic) {
    const QUrl url = helpTopicURL(topic, m_services.store);
    if (!url.isValid()) {
        LOG_ERROR_IN(thisFile, QStringLiteral("No helpTopicURL"),
                     QStringLiteral("performAction(for:)"));
        return;
    }
    openHelpLink(url);
}

void MainMenu::openHelpLink(const QUrl& url) {
    if (m_services.urlOpener->openUrl(url)) {
        return;
    }
    QWidget* parent = keyWindow();
    if (!parent && m_services.mainWindow) {
        parent = m_services.mainWindow();
    }
    m_services.reportLinkNotOpened(parent, url);
}

QWidget* MainMenu::keyWindow() const { return m_services.keyWindow(); }

// --- enabling ------------------------------------------------------------------

void MainMenu::updateAppMenuExportSpreadsheet() {
    QWidget* key = keyWindow();
    const bool modalKey = key && QApplication::activeModalWidget() == key;
    const bool panel = key && key->windowType() == Qt::Tool;
    const bool hasSpreadsheet = m_services.spreadsheetURL && m_services.spreadsheetURL();
    m_exportSpreadsheet->setEnabled(!modalKey && !panel && hasSpreadsheet);
}

void MainMenu::updateAppMenuInitializeSync() {
    m_initializeSync->setEnabled(m_services.sync &&
                                 !m_services.sync->isSynchronizationTurnedOff() &&
                                 !m_services.sync->isRunning());
}

void MainMenu::updateAppMenuPrint() {
    QWidget* key = keyWindow();
    if (!key) {
        return;
    }
    const auto* printable = dynamic_cast<const PrintableContentController*>(key);
    m_print->setEnabled(printable && printable->renderedReportURL());
}

void MainMenu::updateAppMenuShowPreviousMonth() {
    if (QWidget* key = keyWindow()) {
        m_showPreviousMonth->setEnabled(dynamic_cast<NavigableCalendarController*>(key));
    }
}

void MainMenu::updateAppMenuShowNextMonth() {
    if (QWidget* key = keyWindow()) {
        m_showNextMonth->setEnabled(dynamic_cast<NavigableCalendarController*>(key));
    }
}

void MainMenu::updateForKeyWindow() {
    updateAppMenuExportSpreadsheet();
    updateAppMenuPrint();
    updateAppMenuShowPreviousMonth();
    updateAppMenuShowNextMonth();
}

void MainMenu::updateAll() {
    updateAppMenuExportSpreadsheet();
    updateAppMenuInitializeSync();
    updateAppMenuPrint();
    updateAppMenuShowPreviousMonth();
    updateAppMenuShowNextMonth();
}

// --- actions -------------------------------------------------------------------

void MainMenu::handleAppMenuSetupPersons() {
    if (!m_services.persons || !m_services.persons->beginPresentingInWindow(
                                   m_services.mainWindow ? m_services.mainWindow() : nullptr)) {
        m_services.beep();
    }
}

void MainMenu::handleAppMenuPreferences() {
    if (!m_services.preferences || !m_services.preferences->beginPresentingInWindow(
                                       m_services.mainWindow ? m_services.mainWindow() : nullptr,
                                       QStringLiteral("cloudSync"))) {
        m_services.beep();
    }
}

void MainMenu::handleAppMenuPrint() {
    QWidget* key = keyWindow();
    if (!key) {
        LOG_ERROR_IN(thisFile, QStringLiteral("No keyWindow"),
                     QStringLiteral("handleAppMenuPrint(_:)"));
        return;
    }
    auto* printable = dynamic_cast<PrintableContentController*>(key);
    if (!printable) {
        LOG_ERROR_IN(thisFile,
                     QStringLiteral("keyWindow must conform, to PrintableContentController"),
                     QStringLiteral("handleAppMenuPrint(_:)"));
        return;
    }
    if (!printable->renderedReportURL()) {
        LOG_ERROR_IN(thisFile, QStringLiteral("Cannot print content"),
                     QStringLiteral("handleAppMenuPrint(_:)"));
        return;
    }
    printable->handlePrintReport();
}

void MainMenu::handleAppMenuShowMonth(bool next) {
    const QString function = next ? QStringLiteral("handleAppMenuShowNextMonth(_:)")
                                  : QStringLiteral("handleAppMenuShowPreviousMonth(_:)");
    QWidget* key = keyWindow();
    if (!key) {
        LOG_ERROR_IN(thisFile, QStringLiteral("No keyWindow"), function);
        return;
    }
    auto* calendar = dynamic_cast<NavigableCalendarController*>(key);
    if (!calendar) {
        LOG_ERROR_IN(thisFile,
                     QStringLiteral("keyWindow must conform to NavigableCalendarController"),
                     function);
        return;
    }
    if (next) {
        calendar->handleAppMenuShowNextMonth();
    } else {
        calendar->handleAppMenuShowPreviousMonth();
    }
}

void MainMenu::handleAppMenuExportSpreadsheet() {
    const std::optional<QUrl> url =
        m_services.spreadsheetURL ? m_services.spreadsheetURL() : std::nullopt;
    if (!url) {
        LOG_ERROR_IN(thisFile, QStringLiteral("No spreadsheetURL"),
                     QStringLiteral("handleAppMenuExportSpreadsheet(_:)"));
        return;
    }
    QWidget* window = m_services.mainWindow ? m_services.mainWindow() : nullptr;
    if (!window) {
        LOG_ERROR_IN(thisFile, QStringLiteral("No window"),
                     QStringLiteral("handleAppMenuExportSpreadsheet(_:)"));
        return;
    }
    presentSpreadsheetSavePanel(*url, window);
}

void MainMenu::presentSpreadsheetSavePanel(const QUrl& sourceURL, QWidget* window) {
    const QString proposed =
        QDir(savePanelFolder()).filePath(QFileInfo(sourceURL.toLocalFile()).fileName());
    const QString destination = m_services.askSaveDestination(window, proposed);
    if (destination.isEmpty()) {
        return;
    }
    saveSpreadsheet(sourceURL, destination, window);
}

bool MainMenu::saveSpreadsheet(const QUrl& sourceURL, const QString& destination, QWidget* parent) {
    const std::optional<QUrl> current =
        m_services.spreadsheetURL ? m_services.spreadsheetURL() : std::nullopt;
    if (!current || *current != sourceURL) {
        printLine(QStringLiteral("Invalid sourceURL"));
        m_services.reportNotSaved(
            parent, localized(QStringLiteral("THE SPREADSHEET CHANGED WHILE YOU CHOSE "
                                             "WHERE TO SAVE IT. NOTHING WAS SAVED.")));
        return false;
    }
    QFile source(sourceURL.toLocalFile());
    QSaveFile target(destination);
    bool saved = source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly);
    while (saved && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        saved = !chunk.isEmpty() && target.write(chunk) == chunk.size();
    }
    saved = saved && target.commit();
    if (!saved) {
        target.cancelWriting();
        printLine(QStringLiteral("Unable to save file"));
        m_services.reportNotSaved(parent,
                                  localized(QStringLiteral("THE SPREADSHEET COULD NOT BE SAVED.")));
    }
    return saved;
}
