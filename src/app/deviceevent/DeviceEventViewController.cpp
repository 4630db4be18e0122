#include "app/deviceevent/DeviceEventViewController.h"

#include "core/CustodyEvent.h"
#include "core/DateIntervalHelpers.h"
#include "core/LastUsedValues.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "database/CloudKitStore.h"
#include "devicecalendars/CustodyEventFromDeviceEvent.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/PlainTableViewCells.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <iostream>

namespace {

const QString titleItem = QStringLiteral("title");
const QString notesItem = QStringLiteral("notes");
const QString urlItem = QStringLiteral("url");
constexpr const char* placementProperty = "deviceEventViewerPlacement";

// How far around a non-repeating event's start a refresh looks for it when
// it was moved (a repeating event's occurrence is looked up at its start).
constexpr double refreshReach = 5.0 * 366 * 86400;

QString cut(const QString& text, qsizetype length) {
    return text.size() > length ? text.left(length) + QChar(0x2026) : text;
}

QString shownTitle(const DeviceEvent& event) {
    return cut(strings::singleLineSanitized(event.title),
               DeviceEventViewController::maximumShownTitleLength);
}

void printError(const QString& operation, const QString& message) {
    std::cout << "Error in DeviceEventViewController." << operation.toStdString() << ": "
              << message.toStdString() << std::endl;
}

QString entryIdentity(const DeviceEvent& event) {
    if (event.eventKitEvent && !event.eventKitEvent->eventIdentifier().isEmpty()) {
        return event.eventKitEvent->eventIdentifier();
    }
    return event.calendarItemExternalIdentifier + QLatin1Char('@') +
           QString::number(event.dateInterval.start().timeIntervalSinceReferenceDate(), 'f', 0);
}

}  // namespace

// MARK: - Window

DeviceEventViewerWindow::DeviceEventViewerWindow(QWidget* parent, const DeviceEvent& event,
                                                 DeviceEventViewerServices services,
                                                 int defaultHeight)
    : QWidget(parent, Qt::Tool), m_controller(nullptr), m_toolbar(new QToolBar(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("DeviceEventViewerWindow"));
    setWindowTitle(shownTitle(event));
    setAccessibleName(localized(QStringLiteral("DEVICE EVENT")));
    m_toolbar->setObjectName(QStringLiteral("DeviceEventViewController.Toolbar"));
    m_toolbar->setAccessibleName(localized(QStringLiteral("DEVICE EVENT")));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The flexible space, then the import button at the trailing end.
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(space);
    auto* import = new QPushButton(localized(QStringLiteral("IMPORT")));
    import->setObjectName(QStringLiteral("importAsCustodyEvent"));
    import->setToolTip(localized(QStringLiteral("IMPORT AS PARENTING TIME")));
    import->setAccessibleName(localized(QStringLiteral("IMPORT AS PARENTING TIME")));
    import->setFocusPolicy(Qt::StrongFocus);
    m_toolbar->addWidget(import);

    m_controller = new DeviceEventViewController(event, std::move(services), defaultHeight, this);
    m_controller->setImportButton(import);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_controller->view());
    setFixedWidth(DeviceEventViewController::viewWidth);
    resize(DeviceEventViewController::viewWidth,
           m_toolbar->sizeHint().height() + m_controller->view()->height());
}

void DeviceEventViewerWindow::closeWithMainWindow() { close(); }

void DeviceEventViewerWindow::closeEvent(QCloseEvent* event) {
    m_isClosed = true;
    QWidget::closeEvent(event);
}

// MARK: - Presenting

QList<DeviceEventViewController*> DeviceEventViewController::openViewerControllers() {
    QList<DeviceEventViewController*> viewers;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* viewer = qobject_cast<DeviceEventViewerWindow*>(window);
        if (viewer && viewer->controller() && !viewer->isClosed()) {
            viewers << viewer->controller();
        }
    }
    return viewers;
}

bool DeviceEventViewController::isSameDeviceEvent(const DeviceEvent& a, const DeviceEvent& b) {
    return entryIdentity(a) == entryIdentity(b);
}

bool DeviceEventViewController::beginPresentingInWindow(const DeviceEvent& event, QWidget* view,
                                                        const DeviceEventViewerServices& services) {
    const QString operation = QStringLiteral("beginPresentingInWindow");
    const QList<DeviceEventViewController*> viewers = openViewerControllers();
    const auto shows = [&event](const DeviceEventViewController* viewer) {
        return isSameDeviceEvent(viewer->deviceEvent(), event);
    };
    QWidget* window = nullptr;
    if (std::any_of(viewers.cbegin(), viewers.cend(), shows)) {
        const auto found = std::find_if(viewers.cbegin(), viewers.cend(), shows);
        if (found == viewers.cend()) {
            printError(operation, QStringLiteral("No controller"));
            return false;
        }
        window = (*found)->window();
    } else {
        window = newWindow(event, view, services);
    }
    if (!window) {
        printError(operation, QStringLiteral("No window"));
        return false;
    }
    window->show();
    // Placed once more when first shown: a window system may place a new
    // transient window itself.
    if (const QVariant placement = window->property(placementProperty); placement.isValid()) {
        window->move(placement.toPoint());
        window->setProperty(placementProperty, QVariant());
    }
    window->raise();
    window->activateWindow();
    return true;
}

DeviceEventViewerWindow* DeviceEventViewController::newWindow(
    const DeviceEvent& event, QWidget* view, const DeviceEventViewerServices& services) {
    QWidget* parentWindow = view ? view->window() : nullptr;
    QScreen* screen = parentWindow ? parentWindow->screen() : nullptr;
    if (!screen) {
        printError(QStringLiteral("newWindow"), QStringLiteral("No screen"));
        return nullptr;
    }
    const QRect visible = screen->availableGeometry();
    const int defaultHeight = static_cast<int>(visible.height() * 0.8);
    auto* window = new DeviceEventViewerWindow(parentWindow, event, services, defaultHeight);
    if (const std::optional<int> x = freeWindowOriginX(screen, viewWidth)) {
        window->move(*x, centeredWindowOriginY(visible, window->height()));
        window->setProperty(placementProperty, window->pos());
    }
    return window;
}

bool DeviceEventViewerPresenter::beginPresentingInWindow(const DeviceEvent& event,
                                                         QWidget* parent) {
    return DeviceEventViewController::beginPresentingInWindow(event, parent, m_services);
}

// MARK: - Controller

DeviceEventViewController::DeviceEventViewController(const DeviceEvent& event,
                                                     DeviceEventViewerServices services,
                                                     int defaultHeight,
                                                     DeviceEventViewerWindow* window)
    : DetailsTableViewController(window),
      m_deviceEvent(event),
      m_services(std::move(services)),
      m_defaultHeight(defaultHeight),
      m_window(window) {
    if (!m_services.beep) {
        m_services.beep = [] { QApplication::beep(); };
    }
    if (!m_services.refreshedDeviceEvent) {
        m_services.refreshedDeviceEvent = refreshedFromSharedStore;
    }
    if (!m_services.persons) {
        m_services.persons = [] { return CloudKitStore::shared().persons(PersonScope::primary); };
    }
    loadView();
    // As short as a single title row needs; long notes scroll.
    detailsTableView()->setMinimumHeight(0);
    detailsTableView()->scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    registerCellViews({CellViewIdentifier::separatorSwitch});
    viewDidLoad();
    reloadContent(false);
    adjustViewHeight();
    m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
        DeviceEventStore::didChangeNotification(),
        [this](const foundation::Notification&) { handleDeviceEventStoreDidChange(); });
}

DeviceEventViewController::~DeviceEventViewController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void DeviceEventViewController::setImportButton(QPushButton* button) {
    m_importButton = button;
    button->setEnabled(isImportPermitted());
    connect(button, &QPushButton::clicked, this,
            &DeviceEventViewController::handleImportAsCustodyEvent);
}

bool DeviceEventViewController::hasLinkRow() const {
    return m_deviceEvent.url && !m_deviceEvent.url->toString().isEmpty() &&
           m_deviceEvent.url->scheme().compare(QStringLiteral("corvinta2"), Qt::CaseInsensitive) !=
               0;
}

QString DeviceEventViewController::datesText(const DeviceEvent& event) {
    foundation::DateInterval interval = event.dateInterval;
    if (event.isAllDay) {
        // The calendar's end is the midnight after the last day.
        const foundation::Calendar calendar = foundation::Calendar::current();
        const std::optional<foundation::Date> lastDay =
            calendar.dateByAdding(foundation::Calendar::Component::day, -1, interval.end());
        if (lastDay && *lastDay >= interval.start()) {
            interval = foundation::DateInterval(interval.start(), *lastDay);
        }
    }
    return intervalText(interval, event.isAllDay);
}

std::vector<GenericTableItemPtr> DeviceEventViewController::newTableItems() {
    std::vector<GenericTableItemPtr> items;
    const auto add = [&items](const QString& identifier) {
        items.push_back(
            makeTableItem(CellViewIdentifier::separatorSwitch, std::nullopt, identifier));
    };
    add(titleItem);
    if (!m_deviceEvent.notes.isEmpty()) {
        add(notesItem);
    }
    if (hasLinkRow()) {
        add(urlItem);
    }
    // Each row as tall as its texts need at the view's width.
    for (size_t row = 0; row < items.size(); ++row) {
        SeparatorSwitchTableViewCell cell;
        cell.madeForRow = static_cast<int>(row);
        cell.itemIdentifier = items[row]->itemIdentifier;
        cell.configure(this, *items[row]);
        cell.layout()->activate();
        const int height = cell.layout()->totalHeightForWidth(viewWidth);
        items[row]->height = std::max(height, cell.minimumSizeHint().height()) + 4;
    }
    return items;
}

void DeviceEventViewController::configureCell(GenericTableViewCell* cell,
                                              const GenericTableItem& item) {
    static const QString function = QStringLiteral("configureCell(_:withItem:)");
    if (!item.itemIdentifier ||
        !QStringList({titleItem, notesItem, urlItem}).contains(*item.itemIdentifier)) {
        LOG_ERROR(QStringLiteral("No itemIdentifier"), function);
        return;
    }
    auto* separator = qobject_cast<SeparatorSwitchTableViewCell*>(cell);
    if (!separator) {
        LOG_ERROR(QStringLiteral("Unsupported cell class"), function);
        return;
    }
    QLabel* title = separator->titleTextField;
    QLabel* subtitle = separator->subtitleTextField;
    const Qt::TextInteractionFlags selectable =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    QFont regular = QApplication::font();
    title->setWordWrap(true);
    title->setTextInteractionFlags(selectable);
    subtitle->setTextInteractionFlags(selectable);
    subtitle->setFont(regular);
    subtitle->setForegroundRole(QPalette::WindowText);
    subtitle->setTextFormat(Qt::PlainText);
    disconnect(subtitle, &QLabel::linkActivated, this, nullptr);
    if (*item.itemIdentifier == titleItem) {
        QFont bold = regular;
        bold.setBold(true);
        bold.setPointSize(20);
        title->setFont(bold);
        title->setText(shownTitle(m_deviceEvent));
        subtitle->setText(datesText(m_deviceEvent));
    } else if (*item.itemIdentifier == notesItem) {
        title->setText(localized(QStringLiteral("NOTES")));
        subtitle->setText(cut(m_deviceEvent.notes, maximumShownNotesLength));
    } else {
        if (!m_deviceEvent.url) {
            LOG_ERROR(QStringLiteral("No urlAttributedString"), function);
            return;
        }
        title->setText(localized(QStringLiteral("URL")));
        // Shown as a link; a click goes to the link opener, never to the
        // label's own opening.
        const QString text = m_deviceEvent.url->toString();
        subtitle->setTextFormat(Qt::RichText);
        subtitle->setOpenExternalLinks(false);
        subtitle->setText(QStringLiteral("<a href=\"#\">") + text.toHtmlEscaped() +
                          QStringLiteral("</a>"));
        subtitle->setTextInteractionFlags(Qt::TextBrowserInteraction);
        subtitle->setAccessibleDescription(text);
        connect(subtitle, &QLabel::linkActivated, this, [this] { openLink(); });
    }
    title->setHidden(false);
    subtitle->setHidden(false);
}

bool DeviceEventViewController::isImportPermitted() const {
    return m_deviceEvent.dateInterval.duration() >= minimumImportDuration &&
           !m_deviceEvent.isFacebookEvent && !m_deviceEvent.isCalSyncExportedEvent;
}

void DeviceEventViewController::openLink() {
    if (!hasLinkRow() || !m_services.linkOpener) {
        m_services.beep();
        return;
    }
    m_services.linkOpener->openUrl(*m_deviceEvent.url);
}

void DeviceEventViewController::closeWindow() {
    ++isResettingContent;
    m_window->close();
    --isResettingContent;
}

void DeviceEventViewController::handleImportAsCustodyEvent() {
    if (!m_importButton || !m_importButton->isEnabled()) {
        LOG_ERROR(QStringLiteral("Not permitted"),
                  QStringLiteral("handleImportAsCustodyEvent(_:)"));
        return;
    }
    const CustodyEvent imported = custodyEventFromDeviceEvent(m_deviceEvent, CustodyEventType::care,
                                                              CustodyEvent::newIdentifier());
    const CustodyEvent event = applyingLastUsedValues(
        imported, LastUsedValues::load(m_services.settings), m_services.persons());
    QWidget* placing = m_window->parentWidget();
    CustodyEventPresenter* editor = m_services.eventEditor;
    const std::function<void()> beep = m_services.beep;
    closeWindow();
    if (!editor || !editor->beginPresentingInWindow(event, placing)) {
        beep();
    }
}

std::optional<DeviceEvent> DeviceEventViewController::refreshedFromSharedStore(
    const DeviceEvent& event) {
    if (devicecalendar::EventStore::authorizationStatus() !=
        devicecalendar::AuthorizationStatus::fullAccess) {
        return std::nullopt;
    }
    const std::shared_ptr<devicecalendar::EventStore> store =
        DeviceEventStore::shared().eventStore();
    const std::shared_ptr<const devicecalendar::Event>& old = event.eventKitEvent;
    if (!store || !old || !old->calendar || !old->startDate) {
        return std::nullopt;
    }
    const auto calendar = store->calendarWithIdentifier(old->calendar->calendarIdentifier);
    if (!calendar) {
        return std::nullopt;
    }
    const foundation::Date start = *old->startDate;
    const bool occurrence = old->hasRecurrenceRules();
    const foundation::Date from = occurrence ? start : start - refreshReach;
    const foundation::Date to = occurrence ? start + 1.0 : start + refreshReach;
    for (const auto& candidate : store->events(from, to, {calendar})) {
        if (candidate->eventIdentifier() == old->eventIdentifier()) {
            return DeviceEvent::initFromEventKitEvent(candidate, event.options);
        }
    }
    return std::nullopt;
}

void DeviceEventViewController::handleDeviceEventStoreDidChange() {
    const std::optional<DeviceEvent> refreshed = m_services.refreshedDeviceEvent(m_deviceEvent);
    if (!refreshed) {
        closeWindow();
        return;
    }
    m_deviceEvent = *refreshed;
    m_window->setWindowTitle(shownTitle(m_deviceEvent));
    reloadContent(false);
    adjustViewHeight();
    if (m_importButton) {
        m_importButton->setEnabled(isImportPermitted());
    }
}
