#include "app/preferences/PreferencesViewController.h"

#include "app/preferences/CalSyncPrefsViewController.h"
#include "app/preferences/CalendarsPrefsViewController.h"
#include "app/preferences/CloudSyncViewController.h"
#include "app/preferences/DatabasePrefsViewController.h"
#include "app/preferences/GeneralPrefsViewController.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "ui/InterfaceHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TabInfo {
    PreferencesViewController::TabIdentifier tab;
    const char* rawValue;
    const char* caseName;
    const char* titleKey;
    const char* symbol;
    // The desktop theme's icon for the symbol.
    const char* themeIcon;
};

constexpr TabInfo tabInfos[] = {
    {PreferencesViewController::TabIdentifier::general, "General", "general", "GENERAL",
     "gearshape", "preferences-system"},
    {PreferencesViewController::TabIdentifier::cloudSync, "CloudSync", "cloudSync", "ICLOUD SYNC",
     "icloud", "folder-cloud"},
    {PreferencesViewController::TabIdentifier::calendars, "Calendars", "calendars", "CALENDARS",
     "calendar", "x-office-calendar"},
    {PreferencesViewController::TabIdentifier::calSync, "CalSync", "calSync", "CALSYNC",
     "square.and.arrow.up", "document-export"},
    {PreferencesViewController::TabIdentifier::database, "Database", "database", "DATABASE",
     "cylinder.split.1x2", "drive-harddisk"},
};

const TabInfo& info(PreferencesViewController::TabIdentifier tab) {
    return tabInfos[static_cast<int>(tab)];
}

int indexOf(PreferencesViewController::TabIdentifier tab) { return static_cast<int>(tab); }

// The theme's icon, else our own drawing of the symbol; null for neither.
QIcon tabIcon(const TabInfo& tab) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(tab.themeIcon));
    if (!icon.isNull()) {
        return icon;
    }
    const QString path =
        QStringLiteral(":/images/preferences/") + QString::fromLatin1(tab.symbol) + ".svg";
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace

QString PreferencesViewController::rawValue(TabIdentifier tab) {
    return QString::fromLatin1(info(tab).rawValue);
}

std::optional<PreferencesViewController::TabIdentifier> PreferencesViewController::tabIdentifier(
    const QString& raw) {
    for (const TabInfo& tab : tabInfos) {
        if (raw == QLatin1String(tab.rawValue)) {
            return tab.tab;
        }
    }
    return std::nullopt;
}

QString PreferencesViewController::caseName(TabIdentifier tab) {
    return QString::fromLatin1(info(tab).caseName);
}

std::optional<PreferencesViewController::TabIdentifier>
PreferencesViewController::tabIdentifierFromCaseName(const QString& name) {
    for (const TabInfo& tab : tabInfos) {
        if (name == QLatin1String(tab.caseName)) {
            return tab.tab;
        }
    }
    return std::nullopt;
}

QString PreferencesViewController::titleKey(TabIdentifier tab) {
    return QString::fromLatin1(info(tab).titleKey);
}

QString PreferencesViewController::symbolName(TabIdentifier tab) {
    return QString::fromLatin1(info(tab).symbol);
}

QList<PreferencesViewController*> PreferencesViewController::openControllers() {
    QList<PreferencesViewController*> result;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* controller = qobject_cast<PreferencesViewController*>(window);
        if (controller && !controller->m_closed) {
            result.append(controller);
        }
    }
    return result;
}

bool PreferencesViewController::beginPresentingInWindow(TabIdentifier tab,
                                                        const PreferencesServices& services) {
    const QList<PreferencesViewController*> open = openControllers();
    if (!open.isEmpty()) {
        PreferencesViewController* controller = open.front();
        controller->selectTabViewItem(tab);
        controller->show();
        controller->raise();
        controller->activateWindow();
        return true;
    }
    auto* controller = new PreferencesViewController(services);
    controller->selectTabViewItem(tab);
    placeWindowOverActiveWindow(controller);
    controller->show();
    controller->raise();
    controller->activateWindow();
    return true;
}

PreferencesViewController::PreferencesViewController(PreferencesServices services, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services.completed()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("PreferencesWindow"));
    setWindowTitle(localized(QStringLiteral("PREFERENCES")));
    setAccessibleName(windowTitle());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("PreferencesToolbar"));
    m_toolbar->setAccessibleName(localized(QStringLiteral("PREFERENCES")));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(24, 24));
    m_tabGroup = new QActionGroup(this);
    m_tabGroup->setExclusive(true);
    int number = 1;
    for (const TabInfo& tab : tabInfos) {
        const QString title = localized(QString::fromLatin1(tab.titleKey));
        QAction* action = m_toolbar->addAction(title);
        action->setObjectName(QString::fromLatin1(tab.rawValue));
        action->setCheckable(true);
        // The tabs switch from the keyboard: Ctrl+1 to Ctrl+5.
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + number++)));
        action->setShortcutContext(Qt::WindowShortcut);
        const QIcon icon = tabIcon(tab);
        if (icon.isNull()) {
            LOG_ERROR(QStringLiteral("No symbol with name: ") + QString::fromLatin1(tab.symbol),
                      QStringLiteral("viewDidLoad()"));
        } else {
            action->setIcon(icon);
        }
        m_tabGroup->addAction(action);
        m_actions[static_cast<size_t>(indexOf(tab.tab))] = action;
        if (QWidget* button = m_toolbar->widgetForAction(action)) {
            button->setAccessibleName(title);
            button->setObjectName(QString::fromLatin1(tab.rawValue) + QStringLiteral("Tab"));
        }
        const TabIdentifier identifier = tab.tab;
        connect(action, &QAction::triggered, this,
                [this, identifier] { selectTabViewItem(identifier); });
    }
    // Ctrl+Tab and Ctrl+Shift+Tab walk the tabs.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this, [this] {
        const int index = m_selected ? indexOf(*m_selected) : -1;
        selectTabViewItem(allTabs[static_cast<size_t>((index + 1) % 5)]);
    });
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    connect(previous, &QShortcut::activated, this, [this] {
        const int index = m_selected ? indexOf(*m_selected) : 0;
        selectTabViewItem(allTabs[static_cast<size_t>((index + 4) % 5)]);
    });
    layout->addWidget(m_toolbar);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("PreferencesPanes"));
    layout->addWidget(m_stack, 1);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
}

PreferencesViewController::~PreferencesViewController() = default;

QWidget* PreferencesViewController::makePane(TabIdentifier tab) {
    switch (tab) {
        case TabIdentifier::general:
            return new GeneralPrefsViewController(m_services);
        case TabIdentifier::cloudSync:
            return new CloudSyncViewController(m_services);
        case TabIdentifier::calendars:
            return (new CalendarsPrefsViewController(m_services))->view();
        case TabIdentifier::calSync:
            return (new CalSyncPrefsViewController(m_services))->view();
        case TabIdentifier::database:
            return (new DatabasePrefsViewController(m_services))->view();
    }
    return nullptr;
}

QWidget* PreferencesViewController::existingPane(TabIdentifier tab) const {
    return m_panes[static_cast<size_t>(indexOf(tab))];
}

QWidget* PreferencesViewController::pane(TabIdentifier tab) {
    QPointer<QWidget>& slot = m_panes[static_cast<size_t>(indexOf(tab))];
    if (!slot) {
        QWidget* made = makePane(tab);
        made->setAccessibleName(localized(titleKey(tab)));
        // Laid out at its designed size, as an interface file would have it.
        made->resize(made->sizeHint());
        made->setAttribute(Qt::WA_Resized);
        m_stack->addWidget(made);
        slot = made;
    }
    return slot;
}

QAction* PreferencesViewController::tabAction(TabIdentifier tab) const {
    return m_actions[static_cast<size_t>(indexOf(tab))];
}

void PreferencesViewController::selectTabViewItem(TabIdentifier tab) {
    QWidget* view = pane(tab);
    // The size of a pane is taken once, just before its first selection.
    if (!m_tabViewSizes.contains(indexOf(tab))) {
        m_tabViewSizes.insert(indexOf(tab), view->size());
    }
    m_selected = tab;
    tabAction(tab)->setChecked(true);
    m_stack->setCurrentWidget(view);
    resizeToRecordedSize(tab);
}

void PreferencesViewController::resizeToRecordedSize(TabIdentifier tab) {
    const auto found = m_tabViewSizes.constFind(indexOf(tab));
    if (found == m_tabViewSizes.constEnd()) {
        return;
    }
    const QSize content(std::max(found->width(), m_toolbar->sizeHint().width()),
                        found->height() + m_toolbar->sizeHint().height());
    // The top-left corner stays; the window grows or shrinks downwards.
    const QPoint topLeft = geometry().topLeft();
    setMinimumSize(0, 0);
    if (isVisible()) {
        setGeometry(QRect(topLeft, content));
    } else {
        resize(content);
    }
}

void PreferencesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_selected) {
        resizeToRecordedSize(*m_selected);
    }
}

void PreferencesViewController::closeWithMainWindow() { close(); }

void PreferencesViewController::closeEvent(QCloseEvent* event) {
    m_closed = true;
    QWidget::closeEvent(event);
}

bool PreferencesWindowPresenter::beginPresentingInWindow(QWidget*, const QString& tabIdentifier) {
    const std::optional<PreferencesViewController::TabIdentifier> tab =
        PreferencesViewController::tabIdentifierFromCaseName(tabIdentifier);
    if (!tab) {
        LOG_ERROR(QStringLiteral("No item with tabIdentifier: ") + tabIdentifier,
                  QStringLiteral("selectTabViewItem(withTabIdentifier:)"));
        return PreferencesViewController::beginPresentingInWindow(
            PreferencesViewController::TabIdentifier::general, m_services);
    }
    return PreferencesViewController::beginPresentingInWindow(*tab, m_services);
}
