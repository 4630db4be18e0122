#include "app/mainwindow/MainWindowController.h"

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/common/UserActionsCoordinator.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "database/CloudKitStore.h"
#include "services/BackgroundServiceStore.h"
#include "ui/FlatButton.h"
#include "ui/InterfaceHelpers.h"

#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

constexpr int fixedSpaceWidth = 16;
constexpr int badgeSide = 22;
const QSize iconSize(32, 32);

// The theme's icon, else the bundled one drawn in the palette's text colour
// (the bundled ones are single-colour shapes).
QIcon toolbarIcon(const QString& themeIcon, const QString& assetName, const QPalette& palette) {
    QImage image = systemSymbolImage(themeIcon, assetName, iconSize);
    if (image.isNull()) {
        return QIcon();
    }
    if (!QIcon::hasThemeIcon(themeIcon)) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), palette.color(QPalette::ButtonText));
    }
    return QIcon(QPixmap::fromImage(image));
}

QString toolbarItemFunction() {
    return QStringLiteral("toolbar(_:itemForItemIdentifier:willBeInsertedIntoToolbar:)");
}

// The badge with its label under it, as the toolbar shows its other items.
class BadgeItem : public QWidget {
public:
    BadgeItem(FlatButton* badge, const QString& label) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->setSpacing(2);
        layout->addWidget(badge, 0, Qt::AlignHCenter);
        auto* text = new QLabel(label, this);
        text->setAlignment(Qt::AlignHCenter);
        layout->addWidget(text, 0, Qt::AlignHCenter);
    }
};

}  // namespace

// --- elements -------------------------------------------------------------------

QString MainWindowController::toolbarIdentifier() {
    return QStringLiteral("MainWindowController.Toolbar");
}

QString MainWindowController::identifier(ToolbarElement element) {
    switch (element) {
        case ToolbarElement::sourceList:
            return QStringLiteral("sourceList");
        case ToolbarElement::persons:
            return QStringLiteral("persons");
        case ToolbarElement::addEvent:
            return QStringLiteral("addEvent");
        case ToolbarElement::report:
            return QStringLiteral("report");
        case ToolbarElement::spreadsheet:
            return QStringLiteral("spreadsheet");
        case ToolbarElement::share:
            return QStringLiteral("share");
        case ToolbarElement::timeline:
            return QStringLiteral("timeline");
        case ToolbarElement::pending:
            return QStringLiteral("pending");
        case ToolbarElement::space:
            return QStringLiteral("space");
        case ToolbarElement::flexibleSpace:
            return QStringLiteral("flexibleSpace");
    }
    return {};
}

std::optional<MainWindowController::ToolbarElement> MainWindowController::toolbarElement(
    const QString& identifier) {
    for (int raw = int(ToolbarElement::sourceList); raw <= int(ToolbarElement::flexibleSpace);
         ++raw) {
        const auto element = ToolbarElement(raw);
        if (MainWindowController::identifier(element) == identifier) {
            return element;
        }
    }
    return std::nullopt;
}

QStringList MainWindowController::toolbarItemIdentifiers() {
    QStringList identifiers;
    for (ToolbarElement element :
         {ToolbarElement::sourceList, ToolbarElement::persons, ToolbarElement::space,
          ToolbarElement::addEvent, ToolbarElement::flexibleSpace, ToolbarElement::report,
          ToolbarElement::spreadsheet, ToolbarElement::share, ToolbarElement::space,
          ToolbarElement::timeline, ToolbarElement::pending}) {
        identifiers << identifier(element);
    }
    return identifiers;
}

QString MainWindowController::title(TimelineControlSegment segment) {
    return segment == TimelineControlSegment::diary
               ? QStringLiteral("DIARY")
               : QStringLiteral("PLANNED EVENTS / SHORT TITLE");
}

// --- window setup ---------------------------------------------------------------

MainWindowController::MainWindowController(MainWindowParts parts, MainWindowServices services,
                                           QWidget* parent)
    : QMainWindow(parent), m_services(std::move(services)) {
    if (!m_services.persons) {
        m_ownPersons = std::make_unique<WindowPresenterStandIn>(
            QStringLiteral("FamilyViewController"),
            QStringLiteral("No existing controller. No new window"));
        m_services.persons = m_ownPersons.get();
    }
    if (!m_services.report) {
        m_ownReport = std::make_unique<WindowPresenterStandIn>(
            QStringLiteral("ReportViewController"),
            QStringLiteral("No existing controller. No new window"));
        m_services.report = m_ownReport.get();
    }
    if (!m_services.spreadsheetURL) {
        m_services.spreadsheetURL = [] {
            return BackgroundServiceStore::shared().spreadsheetURL();
        };
    }
    if (!m_services.dueRemindersCount) {
        m_services.dueRemindersCount = [] {
            return BackgroundServiceStore::shared().dueRemindersCount();
        };
    }
    if (!m_services.beep) {
        m_services.beep = [] { QApplication::beep(); };
    }

    setWindowTitle(localized(QStringLiteral("CORVINTA 2 / APP STORE TITLE")));
    auto* details = new MainDetailsViewControler(parts.diary, parts.reminders);
    m_split = new MainSplitViewController(parts.sourceList, parts.calendar, parts.statusBar,
                                          details, this);
    setCentralWidget(m_split);
    m_split->setDelegate(this);
    buildToolbar();
    registerObservers();
}

MainWindowController::~MainWindowController() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (std::uint64_t token : m_observers) {
        center.removeObserver(token);
    }
    m_split->setDelegate(nullptr);
}

void MainWindowController::registerObservers() {
    // Posts may come from any thread; the updates run on the main thread.
    const auto onMain = [this](void (MainWindowController::*update)()) {
        return [window = QPointer<MainWindowController>(this), update](const auto&) {
            MainWindowController* target = window.data();
            if (!target) {
                return;
            }
            if (QThread::currentThread() == target->thread()) {
                (target->*update)();
                return;
            }
            QMetaObject::invokeMethod(
                target,
                [window, update] {
                    if (window) {
                        (window.data()->*update)();
                    }
                },
                Qt::QueuedConnection);
        };
    };
    auto& center = foundation::NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(CloudKitStore::didChangeNotification(),
                           onMain(&MainWindowController::updateShareToolbarItem)));
    m_observers.push_back(
        center.addObserver(BackgroundServiceStore::dueRemindersCountDidChangeNotification(),
                           onMain(&MainWindowController::updateDueRemindersToolbarItem)));
    m_observers.push_back(
        center.addObserver(BackgroundServiceStore::spreadsheetDidChangeNotification(),
                           onMain(&MainWindowController::updateSpreadheetToolbarItem)));
}

void MainWindowController::buildToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(toolbarIdentifier());
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    for (const QString& itemIdentifier : toolbarItemIdentifiers()) {
        const std::optional<ToolbarElement> element = toolbarElement(itemIdentifier);
        if (element == ToolbarElement::space || element == ToolbarElement::flexibleSpace) {
            auto* spacer = new QWidget(m_toolbar);
            spacer->setObjectName(itemIdentifier);
            if (element == ToolbarElement::space) {
                spacer->setFixedWidth(fixedSpaceWidth);
            } else {
                spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            }
            m_toolbar->addWidget(spacer);
            continue;
        }
        for (QAction* action : toolbarItem(itemIdentifier)) {
            m_toolbar->addAction(action);
            // Toolbar buttons take no focus by default; every item is reached
            // with Tab.
            if (QWidget* control = m_toolbar->widgetForAction(action)) {
                control->setFocusPolicy(Qt::StrongFocus);
                if (action->actionGroup() && action->actionGroup() == m_timelineSegmentedControl) {
                    control->setAccessibleDescription(localized(QStringLiteral("TIMELINE")));
                }
                if (auto* button = qobject_cast<QToolButton*>(control); button && action->menu()) {
                    button->setPopupMode(QToolButton::InstantPopup);
                }
            }
        }
    }
    updateSourceListButton();
    updateSpreadheetToolbarItem();
    updateShareToolbarItem();
    updateTimelineSegmentedControl();
    updateDueRemindersToolbarItem();
}

void MainWindowController::setToolbarIcon(QAction* item, const QString& themeIcon,
                                          const QString& assetName) {
    item->setIcon(toolbarIcon(themeIcon, assetName, palette()));
    m_toolbarIconSources.push_back({item, themeIcon, assetName});
}

void MainWindowController::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) {
        return;
    }
    for (const ToolbarIconSource& source : m_toolbarIconSources) {
        if (source.item) {
            source.item->setIcon(toolbarIcon(source.themeIcon, source.assetName, palette()));
        }
    }
}

QAction* MainWindowController::makeButtonItem(const QString& labelKey, const QString& themeIcon,
                                              const QString& assetName,
                                              void (MainWindowController::*action)()) {
    const QString label = localized(labelKey);
    auto* item = new QAction(label, m_toolbar);
    setToolbarIcon(item, themeIcon, assetName);
    item->setIconText(label);
    connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
    return item;
}

QList<QAction*> MainWindowController::toolbarItem(const QString& itemIdentifier) {
    const std::optional<ToolbarElement> element = toolbarElement(itemIdentifier);
    if (!element) {
        LOG_ERROR(QStringLiteral("No element"), toolbarItemFunction());
        return {};
    }
    switch (*element) {
        case ToolbarElement::sourceList: {
            QAction* item = makeButtonItem(QStringLiteral("FILTERS"), QStringLiteral("view-filter"),
                                           QStringLiteral("Toolbar_Filters"),
                                           &MainWindowController::handleToggleSourceList);
            item->setCheckable(true);
            item->setToolTip(localized(QStringLiteral("HIDE OR SHOW CALENDAR FILTERS / TOOLTIP")));
            m_sourceListToolbarItem = item;
            updateSourceListButton();
            return {item};
        }
        case ToolbarElement::persons: {
            QAction* item =
                makeButtonItem(QStringLiteral("PERSONS"), QStringLiteral("system-users"),
                               QStringLiteral("Toolbar_Persons"),
                               &MainWindowController::handleShowFamilyViewController);
            item->setToolTip(localized(QStringLiteral("EDIT LIST OF PERSONS / TOOLTIP")));
            m_personsToolbarItem = item;
            return {item};
        }
        case ToolbarElement::addEvent: {
            const QString label = localized(QStringLiteral("ADD EVENT"));
            auto* item = new QAction(label, m_toolbar);
            setToolbarIcon(item, QStringLiteral("list-add"), QStringLiteral("Toolbar_AddEvent"));
            item->setToolTip(label);
            auto* menu = new QMenu(m_toolbar);
            for (CustodyEventType type : {CustodyEventType::care, CustodyEventType::call,
                                          CustodyEventType::expense, CustodyEventType::memo}) {
                QAction* entry = menu->addAction(::title(type));
                entry->setData(QVariant::fromValue(int(type)));
                connect(entry, &QAction::triggered, this,
                        [this, type] { handleCreateCustodyEvent(type); });
            }
            item->setMenu(menu);
            m_addEventToolbarItem = item;
            m_addEventMenu = menu;
            return {item};
        }
        case ToolbarElement::report: {
            QAction* item = makeButtonItem(
                QStringLiteral("REPORT"), QStringLiteral("x-office-document"),
                QStringLiteral("Toolbar_Report"), &MainWindowController::handlePresentReportWindow);
            m_reportToolbarItem = item;
            return {item};
        }
        case ToolbarElement::spreadsheet: {
            QAction* item = makeButtonItem(QStringLiteral("SPREADSHEET"),
                                           QStringLiteral("x-office-spreadsheet"),
                                           QStringLiteral("Toolbar_Spreadsheet"),
                                           &MainWindowController::handlePresentSpreadsheet);
            m_spreadsheetToolbarItem = item;
            updateSpreadheetToolbarItem();
            return {item};
        }
        case ToolbarElement::share: {
            QAction* item = makeButtonItem(QStringLiteral("SHARE"), QStringLiteral("document-send"),
                                           QStringLiteral("Toolbar_Share"),
                                           &MainWindowController::handlePresentSharingDialog);
            m_shareToolbarItem = item;
            updateShareToolbarItem();
            return {item};
        }
        case ToolbarElement::timeline: {
            auto* group = new QActionGroup(m_toolbar);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            group->setObjectName(identifier(ToolbarElement::timeline));
            const auto segment = [this, group](TimelineControlSegment which, const char* theme,
                                               const char* asset) {
                auto* action = new QAction(localized(title(which)), group);
                setToolbarIcon(action, QString::fromLatin1(theme), QString::fromLatin1(asset));
                action->setCheckable(true);
                action->setObjectName(identifier(ToolbarElement::timeline) +
                                      QString::number(int(which)));
                connect(action, &QAction::triggered, this,
                        [this, which] { handleTimelineSegmentedControlSelection(int(which)); });
                return action;
            };
            m_diarySegment =
                segment(TimelineControlSegment::diary, "format-justify-left", "Toolbar_Diary");
            m_remindersSegment =
                segment(TimelineControlSegment::reminders, "appointment-soon", "Toolbar_Reminders");
            m_timelineSegmentedControl = group;
            updateTimelineSegmentedControl();
            return {m_diarySegment.data(), m_remindersSegment.data()};
        }
        case ToolbarElement::pending: {
            auto* badge = new FlatButton;
            badge->setObjectName(QStringLiteral("dueRemindersButton"));
            badge->setFixedSize(badgeSide, badgeSide);
            badge->setImagePosition(FlatButton::ImagePosition::noImage);
            badge->setTextColor(Qt::white);
            badge->setActiveTextColor(Qt::white);
            badge->setButtonColor(Qt::red);
            badge->setActiveButtonColor(Qt::red);
            badge->setFocusPolicy(Qt::StrongFocus);
            // A click ends in `action`; Space on the focused badge in `clicked`.
            connect(badge, &FlatButton::action, this, [this] { handleDueRemindersButton(); });
            connect(badge, &QAbstractButton::clicked, this, [this] { handleDueRemindersButton(); });
            auto* item = new QWidgetAction(m_toolbar);
            item->setText(localized(QStringLiteral("PENDING")));
            item->setDefaultWidget(new BadgeItem(badge, item->text()));
            m_dueRemindersButton = badge;
            m_dueRemindersToolbarItem = item;
            updateDueRemindersToolbarItem();
            return {item};
        }
        case ToolbarElement::space:
        case ToolbarElement::flexibleSpace:
            LOG_ERROR(QStringLiteral("Unexpected element: ") + identifier(*element),
                      toolbarItemFunction());
            return {};
    }
    return {};
}

QAction* MainWindowController::timelineSegment(TimelineControlSegment segment) const {
    return segment == TimelineControlSegment::diary ? m_diarySegment : m_remindersSegment;
}

// --- updates --------------------------------------------------------------------

void MainWindowController::updateSourceListButton() {
    if (!m_sourceListToolbarItem) {
        LOG_ERROR(QStringLiteral("No sourceListButton"),
                  QStringLiteral("updateSourceListButton()"));
        return;
    }
    m_sourceListToolbarItem->setChecked(m_split->isSourceListExpanded());
}

void MainWindowController::updateSpreadheetToolbarItem() {
    if (!m_spreadsheetToolbarItem) {
        LOG_ERROR(QStringLiteral("No spreadsheetToolbarItem"),
                  QStringLiteral("updateSpreadheetToolbarItem()"));
        return;
    }
    m_spreadsheetToolbarItem->setEnabled(m_services.spreadsheetURL().has_value());
}

void MainWindowController::updateShareToolbarItem() {
    if (!m_shareToolbarItem) {
        LOG_ERROR(QStringLiteral("No shareToolbarItem"),
                  QStringLiteral("updateShareToolbarItem()"));
        return;
    }
    m_shareToolbarItem->setEnabled(m_services.sharing &&
                                   m_services.sharing->canPresentPrivateMasterSharingService());
}

void MainWindowController::updateDueRemindersToolbarItem() {
    if (!m_dueRemindersButton) {
        LOG_ERROR(QStringLiteral("No dueRemindersButton"),
                  QStringLiteral("updateDueRemindersToolbarItem()"));
        return;
    }
    const std::int64_t count = m_services.dueRemindersCount();
    const QString text = QString::number(count);
    m_dueRemindersButton->setTitle(text);
    const QColor color =
        count >= 1 ? QColor(Qt::red) : palette().color(QPalette::Disabled, QPalette::ButtonText);
    m_dueRemindersButton->setButtonColor(color);
    m_dueRemindersButton->setActiveButtonColor(color);
    m_dueRemindersButton->setEnabled(count >= 1);
    m_dueRemindersButton->setAccessibleName(localized(QStringLiteral("PENDING")) +
                                            QStringLiteral(": ") + text);
}

void MainWindowController::updateTimelineSegmentedControl() {
    if (!m_timelineSegmentedControl || !m_diarySegment || !m_remindersSegment) {
        LOG_ERROR(QStringLiteral("No timelineSegmentedControl"),
                  QStringLiteral("updateTimelineSegmentedControl()"));
        return;
    }
    const DetailsContentMode mode = m_split->detailsContentMode();
    m_diarySegment->setChecked(mode == DetailsContentMode::diary);
    m_remindersSegment->setChecked(mode == DetailsContentMode::reminders);
}

// --- actions --------------------------------------------------------------------

void MainWindowController::handleToggleSourceList() {
    m_split->handleToggleSourceList();
    // The checkable item flipped itself with the click; follow the split.
    updateSourceListButton();
}

void MainWindowController::handleShowFamilyViewController() {
    if (!m_services.persons->beginPresentingInWindow(this)) {
        m_services.beep();
    }
}

void MainWindowController::handleCreateCustodyEvent(CustodyEventType type) {
    auto* split = qobject_cast<MainSplitViewController*>(
        UserActionsCoordinator::shared().mainSplitViewController());
    MainCalendarItem* calendar = split ? split->mainCalendarViewController() : nullptr;
    if (!calendar) {
        LOG_ERROR(QStringLiteral("No calendarViewController"),
                  QStringLiteral("handleCreateCustodyEvent(_:)"));
        return;
    }
    calendar->createCustodyEventFromToolbar(type);
}

void MainWindowController::handlePresentReportWindow() {
    if (!screen()) {
        LOG_ERROR(QStringLiteral("No window"), QStringLiteral("handlePresentReportWindow(_:)"));
        return;
    }
    if (!m_services.report->beginPresentingInWindow(this)) {
        m_services.beep();
    }
}

void MainWindowController::handlePresentSpreadsheet() {
    const std::optional<QUrl> url = m_services.spreadsheetURL();
    if (!url) {
        LOG_ERROR(QStringLiteral("No spreadsheetURL"),
                  QStringLiteral("handlePresentSpreadsheet(_:)"));
        return;
    }
    if (!m_services.presentSpreadsheet) {
        LOG_ERROR(QStringLiteral("No AppDelegate"), QStringLiteral("handlePresentSpreadsheet(_:)"));
        return;
    }
    m_services.presentSpreadsheet(*url, this);
}

void MainWindowController::handlePresentSharingDialog() {
    if (!m_services.sharing) {
        LOG_ERROR(QStringLiteral("No sharing service"),
                  QStringLiteral("handlePresentSharingDialog(_:)"));
        m_services.beep();
        return;
    }
    QWidget* anchor = m_toolbar && m_shareToolbarItem
                          ? m_toolbar->widgetForAction(m_shareToolbarItem)
                          : static_cast<QWidget*>(this);
    m_services.sharing->presentPrivateMasterSharingService(anchor ? anchor : this);
}

void MainWindowController::handleTimelineSegmentedControlSelection(int segment) {
    if (!m_timelineSegmentedControl) {
        LOG_ERROR(QStringLiteral("No timelineSegmentedControl"),
                  QStringLiteral("handleTimelineSegmentedControlSelection(_:)"));
        return;
    }
    if (segment != 0 && segment != 1) {
        LOG_ERROR(QStringLiteral("No selectedSegment"),
                  QStringLiteral("handleTimelineSegmentedControlSelection(_:)"));
        return;
    }
    const DetailsContentMode chosen =
        segment == 0 ? DetailsContentMode::diary : DetailsContentMode::reminders;
    if (m_split->detailsContentMode() == chosen) {
        // The tab that shows already: hide the details.
        m_split->setDetailsContentMode(DetailsContentMode::hidden);
    } else {
        m_split->setDetailsContentMode(chosen);
    }
    updateTimelineSegmentedControl();
}

void MainWindowController::handleDueRemindersButton() { showMainSplitDetailsContentReminders(); }

void MainWindowController::showMainSplitDetailsContentReminders() {
    if (m_split->detailsContentMode() != DetailsContentMode::reminders) {
        if (m_remindersSegment) {
            m_remindersSegment->setChecked(true);
        }
        m_split->setDetailsContentMode(DetailsContentMode::reminders);
        updateTimelineSegmentedControl();
    }
    m_split->scrollSelectedDetailsContentToTop();
}

void MainWindowController::collapsedItemsDidChange() {
    updateSourceListButton();
    updateTimelineSegmentedControl();
}

void MainWindowController::detailsContentModeDidChange() {
    if (m_timelineSegmentedControl) {
        updateTimelineSegmentedControl();
    }
}

void MainWindowController::handleAppMenuShowPreviousMonth() {
    m_split->handleAppMenuShowPreviousMonth();
}

void MainWindowController::handleAppMenuShowNextMonth() { m_split->handleAppMenuShowNextMonth(); }

// --- closing --------------------------------------------------------------------

bool MainWindowController::closeWindowsClosingWithMainWindow() {
    return ClosableWhenMainWindowCloses::closeAll(this);
}

void MainWindowController::closeEvent(QCloseEvent* event) {
    if (m_services.shouldTerminate && !m_services.shouldTerminate()) {
        event->ignore();
        return;
    }
    if (!closeWindowsClosingWithMainWindow()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_services.didClose) {
        m_services.didClose();
    }
}
