#include "app/maincalendar/CalendarContextMenus.h"

#include "app/common/MainSourceListSettings.h"
#include "app/maincalendar/NewCustodyEventTimes.h"

#include "calendar/CalendarDay.h"
#include "calendar/CalendarEntry.h"
#include "core/CustodyEventTypeMenu.h"
#include "core/LastUsedValues.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "devicecalendars/CustodyEventFromDeviceEvent.h"

namespace {

const QString statusPlannedAction = QStringLiteral("handleMenuItemCustodyEventStatusPlanned(_:)");
const QString statusActualAction = QStringLiteral("handleMenuItemCustodyEventStatusActual(_:)");
const QString statusCanceledAction = QStringLiteral("handleMenuItemCustodyEventStatusCanceled(_:)");

std::optional<CustodyEventStatus> statusOfAction(const QString& action) {
    if (action == statusPlannedAction) {
        return CustodyEventStatus::planned;
    }
    if (action == statusActualAction) {
        return CustodyEventStatus::actual;
    }
    if (action == statusCanceledAction) {
        return CustodyEventStatus::canceled;
    }
    return std::nullopt;
}

// Whether the event's status shows the item of the target status as chosen.
bool isStatusOn(const CustodyEvent& event, CustodyEventStatus target) {
    switch (target) {
        case CustodyEventStatus::planned:
            return event.status == CustodyEventStatus::planned ||
                   event.status == CustodyEventStatus::virtualSpot;
        case CustodyEventStatus::actual:
            return event.status == CustodyEventStatus::actual ||
                   event.status == CustodyEventStatus::unscheduled;
        case CustodyEventStatus::canceled:
            return event.status == CustodyEventStatus::canceled;
        default:
            return false;
    }
}

// A title of the user's data shown as it is: "&" is no mnemonic.
QString plainMenuTitle(const QString& text) {
    QString title = text;
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The item's subject when it holds exactly that type (no conversion).
template <class T>
std::optional<T> represented(const MenuItem& item) {
    if (item.representedObject.metaType() != QMetaType::fromType<T>()) {
        return std::nullopt;
    }
    return item.representedObject.value<T>();
}

const CalendarEntryPtr* firstEntry(const std::vector<DrawingElement>& elements) {
    for (const DrawingElement& element : elements) {
        if (const auto* entry = std::any_cast<CalendarEntryPtr>(&element.representedObject);
            entry && *entry) {
            return entry;
        }
    }
    return nullptr;
}

}  // namespace

CalendarContextMenus::CalendarContextMenus(CalendarActionServices services)
    : m_services(std::make_shared<const CalendarActionServices>(std::move(services))) {}

CalendarContextMenus::CalendarContextMenus(std::shared_ptr<const CalendarActionServices> services)
    : m_services(std::move(services)) {}

MenuItem::Handler CalendarContextMenus::handler(
    void (CalendarContextMenus::*member)(const MenuItem&) const) const {
    return [services = m_services, member](const MenuItem& item) {
        (CalendarContextMenus(services).*member)(item);
    };
}

std::optional<MenuModel> CalendarContextMenus::menu(
    const std::vector<DrawingElement>& elements,
    const std::optional<foundation::Date>& pointedDate) const {
    const CalendarEntryPtr* entry = firstEntry(elements);
    if (!entry) {
        if (!pointedDate) {
            return std::nullopt;
        }
        return emptyDayMenu(elements);
    }
    if (const auto* event = std::any_cast<CustodyEvent>(&(*entry)->context)) {
        return custodyEventMenu(*event);
    }
    if (const auto* deviceEvent = std::any_cast<DeviceEvent>(&(*entry)->context)) {
        return deviceEventMenu(*deviceEvent);
    }
    return std::nullopt;
}

MenuModel CalendarContextMenus::custodyEventMenu(const CustodyEvent& event) const {
    const QVariant subject = QVariant::fromValue(event);
    MenuModel menu;
    menu.autoenablesItems = false;
    menu.addItem(localized(QStringLiteral("OPEN")), subject,
                 QStringLiteral("handleMenuItemCustodyEventOpen(_:)"))
        .handler = handler(&CalendarContextMenus::handleMenuItemCustodyEventOpen);
    menu.addSeparator();

    MenuModel status;
    status.autoenablesItems = false;
    const std::shared_ptr<const CalendarActionServices> services = m_services;
    for (const auto& [key, action] :
         {std::pair{QStringLiteral("PLANNED"), statusPlannedAction},
          std::pair{QStringLiteral("ACTUAL"), statusActualAction},
          std::pair{QStringLiteral("CANCELED"), statusCanceledAction}}) {
        MenuItem& item = status.addItem(localized(key), subject, action);
        item.handler = [services](const MenuItem& chosen) {
            const CalendarContextMenus menus(services);
            menus.handleMenuItemCustodyEventStatus(chosen, *statusOfAction(chosen.action));
        };
        validateMenuItem(item);
    }
    status.validateItem = [services](MenuItem& item) {
        CalendarContextMenus(services).validateMenuItem(item);
    };
    MenuItem statusItem(localized(QStringLiteral("STATUS")));
    statusItem.setSubmenu(status);
    menu.addItem(statusItem);
    return menu;
}

MenuModel CalendarContextMenus::deviceEventMenu(const DeviceEvent& event) const {
    const QVariant subject = QVariant::fromValue(event);
    MenuModel menu;
    menu.autoenablesItems = false;
    menu.addItem(localized(QStringLiteral("OPEN")), subject,
                 QStringLiteral("handleMenuItemDeviceEventOpen(_:)"))
        .handler = handler(&CalendarContextMenus::handleMenuItemDeviceEventOpen);
    menu.addSeparator();
    if (event.dateInterval.duration() >= minimumImportDuration && !event.isFacebookEvent &&
        !event.isCalSyncExportedEvent) {
        menu.addItem(localized(QStringLiteral("IMPORT AS PARENTING TIME")), subject,
                     QStringLiteral("handleMenuItemDeviceEventImport(_:)"))
            .handler = handler(&CalendarContextMenus::handleMenuItemDeviceEventImport);
    }
    return menu;
}

MenuModel CalendarContextMenus::emptyDayMenu(const std::vector<DrawingElement>& elements) const {
    MenuModel menu;
    menu.autoenablesItems = false;
    menu.addItem(addEventMenuItem(handler(&CalendarContextMenus::handleCreateCustodyEvent),
                                  QStringLiteral("handleCreateCustodyEvent(_:)")));
    for (const DrawingElement& element : elements) {
        const auto* day = std::any_cast<CalendarDayPtr>(&element.representedObject);
        if (!day || !*day) {
            continue;
        }
        if (!(*day)->birthdays.empty()) {
            MenuModel birthdays;
            birthdays.autoenablesItems = false;
            for (const CalendarEntryPtr& birthday : (*day)->birthdays) {
                birthdays
                    .addItem(plainMenuTitle(birthday->title), QVariant::fromValue(birthday),
                             QStringLiteral("handleMenuItemBirthdayOpen(_:)"))
                    .handler = handler(&CalendarContextMenus::handleMenuItemBirthdayOpen);
            }
            menu.addSeparator();
            MenuItem item(localized(QStringLiteral("BIRTHDAYS")));
            item.setSubmenu(birthdays);
            menu.addItem(item);
        }
        break;
    }
    return menu;
}

void CalendarContextMenus::validateMenuItem(MenuItem& item) const {
    const std::optional<CustodyEventStatus> status = statusOfAction(item.action);
    if (!status) {
        return;
    }
    const std::optional<CustodyEvent> event = represented<CustodyEvent>(item);
    if (!event) {
        LOG_ERROR(QStringLiteral("No custodyEvent"), QStringLiteral("validateMenuItem(_:)"));
        item.enabled = false;
        return;
    }
    item.state = isStatusOn(*event, *status) ? MenuItem::State::on : MenuItem::State::off;
    item.enabled = canChangeStatus(*event, *status);
}

bool CalendarContextMenus::canChangeStatus(const CustodyEvent& event,
                                           CustodyEventStatus status) const {
    if (m_services->modifiedCustodyEventsByIdentifier().contains(event.identifier)) {
        return false;
    }
    if (event.accessLevel != RecordAccessLevel::owned) {
        return false;
    }
    // Only a stored event can change: a generated occurrence has no object.
    if (!event.managedObjectID) {
        return false;
    }
    if (m_services->refusesUserChanges && m_services->refusesUserChanges()) {
        return false;
    }
    const CustodyEventStatus current = event.status;
    switch (status) {
        case CustodyEventStatus::planned:
            return current != CustodyEventStatus::planned &&
                   current != CustodyEventStatus::virtualSpot;
        case CustodyEventStatus::canceled:
            return current == CustodyEventStatus::planned ||
                   current == CustodyEventStatus::actual ||
                   current == CustodyEventStatus::virtualSpot;
        case CustodyEventStatus::actual:
            return current != CustodyEventStatus::actual &&
                   current != CustodyEventStatus::unscheduled;
        default:
            LOG_ERROR(QStringLiteral("Unsupported status"),
                      QStringLiteral("canChangeStatus(of:toStatus:)"));
            return false;
    }
}

bool CalendarContextMenus::commitStatusChange(const CustodyEvent& event,
                                              CustodyEventStatus status) const {
    const QString function = QStringLiteral("commitStatusChange(of:toStatus:)");
    const std::optional<CustodyEvent> stored =
        m_services->storedEvent ? m_services->storedEvent(event.identifier, false) : std::nullopt;
    if (!stored) {
        LOG_ERROR(QStringLiteral("No custodyEvent"), function);
        return false;
    }
    if (!canChangeStatus(*stored, status)) {
        LOG_ERROR(QStringLiteral("Changes not permited"), function);
        return false;
    }
    CustodyEvent changed = *stored;
    changed.status = status;
    changed.alignRelatedProperties();
    return m_services->writeEvent && m_services->writeEvent(changed, statusChangeSyncDelay);
}

void CalendarContextMenus::handleMenuItemCustodyEventStatus(const MenuItem& sender,
                                                            CustodyEventStatus status) const {
    const std::optional<CustodyEvent> event = represented<CustodyEvent>(sender);
    if (!event) {
        LOG_ERROR(QStringLiteral("No custodyEvent"),
                  QStringLiteral("commitStatusChange(_:toStatus:)"));
        return;
    }
    if (sender.enabled) {
        commitStatusChange(*event, status);
    }
}

void CalendarContextMenus::handleMenuItemCustodyEventOpen(const MenuItem& sender) const {
    const QString function = QStringLiteral("handleMenuItemCustodyEventOpen(_:)");
    const std::optional<CustodyEvent> event = represented<CustodyEvent>(sender);
    if (!event) {
        LOG_ERROR(QStringLiteral("No custodyEvent"), function);
        return;
    }
    if (!sender.enabled) {
        return;
    }
    const QString identifier = event->identifier;
    const std::optional<CustodyEvent> stored =
        m_services->storedEvent ? m_services->storedEvent(identifier, true) : std::nullopt;
    if (!stored) {
        LOG_ERROR(QStringLiteral("No custodyEvent"), function);
        return;
    }
    m_services->presentCustodyEvent(*stored);
}

void CalendarContextMenus::handleMenuItemDeviceEventOpen(const MenuItem& sender) const {
    const std::optional<DeviceEvent> event = represented<DeviceEvent>(sender);
    if (!event) {
        LOG_ERROR(QStringLiteral("No deviceEvent"),
                  QStringLiteral("handleMenuItemDeviceEventOpen(_:)"));
        return;
    }
    if (sender.enabled) {
        m_services->presentDeviceEvent(*event);
    }
}

void CalendarContextMenus::handleMenuItemDeviceEventImport(const MenuItem& sender) const {
    const std::optional<DeviceEvent> deviceEvent = represented<DeviceEvent>(sender);
    if (!deviceEvent) {
        LOG_ERROR(QStringLiteral("No deviceEvent"),
                  QStringLiteral("handleMenuItemDeviceEventImport(_:)"));
        return;
    }
    if (!sender.enabled) {
        return;
    }
    const CustodyEvent imported = custodyEventFromDeviceEvent(*deviceEvent, CustodyEventType::care,
                                                              CustodyEvent::newIdentifier());
    const std::vector<CustodyPerson> persons =
        m_services->persons ? m_services->persons() : std::vector<CustodyPerson>{};
    m_services->presentCustodyEvent(
        applyingLastUsedValues(imported, LastUsedValues::load(m_services->settings), persons));
}

void CalendarContextMenus::handleMenuItemBirthdayOpen(const MenuItem& sender) const {
    const QString function = QStringLiteral("handleMenuItemBirthdayOpen(_:)");
    const CalendarEntryPtr entry = represented<CalendarEntryPtr>(sender).value_or(nullptr);
    if (!entry) {
        LOG_ERROR(QStringLiteral("No calendarEntry"), function);
        return;
    }
    const auto* event = std::any_cast<DeviceEvent>(&entry->context);
    if (!event) {
        LOG_ERROR(QStringLiteral("No deviceEvent"), function);
        return;
    }
    if (!sender.enabled || !event->url || event->url->toString().isEmpty()) {
        return;
    }
    const std::optional<QUrl> url = event->openableURL();
    if (!url) {
        // Other people's calendars can hold any link; only known kinds open.
        LOG_ERROR(QStringLiteral("Refused to open a link of scheme \"") +
                      event->url->scheme().left(32) + QLatin1Char('"'),
                  function);
        return;
    }
    if (m_services->urlOpener) {
        m_services->urlOpener->openUrl(*url);
    }
}

void CalendarContextMenus::handleCreateCustodyEvent(const MenuItem& sender) const {
    const std::optional<CustodyEventType> type = represented<CustodyEventType>(sender);
    if (!type) {
        LOG_ERROR(QStringLiteral("No custodyEventType"),
                  QStringLiteral("handleCreateCustodyEvent(_:)"));
        return;
    }
    createCustodyEvent(*type);
}

void CalendarContextMenus::createCustodyEvent(CustodyEventType type) const {
    const CalendarActionServices& services = *m_services;
    const CustodyEvent event = makeNewCustodyEvent(
        type, services.lastPointedDate ? services.lastPointedDate() : std::nullopt,
        services.pageCustodyEvents ? services.pageCustodyEvents() : std::vector<CustodyEvent>{},
        services.designatedPersons ? services.designatedPersons() : std::vector<CustodyPerson>{},
        loadUserSettings<MainSourceListSettings>(services.settings),
        LastUsedValues::load(services.settings));
    services.presentCustodyEvent(event);
}
