#pragma once

// The preferences window: a toolbar of five exclusive tabs (general, cloud
// sync, calendars, calendar export, database) over the panes, each pane made
// when its tab is first selected. At most one window exists: opening it
// again selects the asked tab and brings it forward. The window takes each
// pane's designed size, recorded once just before the pane's first
// selection, and keeps its top-left corner. It closes with the main window.

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/common/ShellInterfaces.h"
#include "app/preferences/PreferencesServices.h"

#include <QActionGroup>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <array>
#include <optional>

class QStackedWidget;
class QToolBar;

class PreferencesViewController : public QWidget, public ClosableWhenMainWindowCloses {
    Q_OBJECT
public:
    enum class TabIdentifier { general, cloudSync, calendars, calSync, database };
    static constexpr std::array<TabIdentifier, 5> allTabs{
        TabIdentifier::general, TabIdentifier::cloudSync, TabIdentifier::calendars,
        TabIdentifier::calSync, TabIdentifier::database};

    // "General", "CloudSync", "Calendars", "CalSync", "Database".
    static QString rawValue(TabIdentifier tab);
    static std::optional<TabIdentifier> tabIdentifier(const QString& rawValue);
    // The case name ("cloudSync"), as the shell names tabs.
    static QString caseName(TabIdentifier tab);
    static std::optional<TabIdentifier> tabIdentifierFromCaseName(const QString& name);
    static QString titleKey(TabIdentifier tab);
    static QString symbolName(TabIdentifier tab);

    // Opens or fronts the window on the tab; false when no window shows.
    static bool beginPresentingInWindow(TabIdentifier tab, const PreferencesServices& services);
    // The open windows, in the application's window order.
    static QList<PreferencesViewController*> openControllers();

    explicit PreferencesViewController(PreferencesServices services, QWidget* parent = nullptr);
    ~PreferencesViewController() override;

    void selectTabViewItem(TabIdentifier tab);
    std::optional<TabIdentifier> selectedTab() const { return m_selected; }
    // The pane of the tab; made on first use.
    QWidget* pane(TabIdentifier tab);
    // The pane when it was made already.
    QWidget* existingPane(TabIdentifier tab) const;
    QAction* tabAction(TabIdentifier tab) const;
    // The recorded designed sizes.
    const QHash<int, QSize>& tabViewSizes() const { return m_tabViewSizes; }

    void closeWithMainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makePane(TabIdentifier tab);
    void resizeToRecordedSize(TabIdentifier tab);

    PreferencesServices m_services;
    QToolBar* m_toolbar;
    QActionGroup* m_tabGroup;
    QStackedWidget* m_stack;
    std::array<QPointer<QWidget>, 5> m_panes;
    std::array<QAction*, 5> m_actions{};
    QHash<int, QSize> m_tabViewSizes;
    std::optional<TabIdentifier> m_selected;
    bool m_closed = false;
};

// The shell's presenter: tabs named by their case names ("cloudSync").
class PreferencesWindowPresenter : public PreferencesPresenter {
public:
    explicit PreferencesWindowPresenter(PreferencesServices services)
        : m_services(std::move(services)) {}
    bool beginPresentingInWindow(QWidget* parent, const QString& tabIdentifier) override;

private:
    PreferencesServices m_services;
};
