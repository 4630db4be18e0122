#include "app/preferences/CalendarsPrefsViewController.h"

#include "app/preferences/PrefsTableCells.h"
#include "calendar/InternalHolidayStore.h"
#include "core/ApplicationFolders.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "core/StringHelpers.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/foundation/Environment.h"

#include <QCheckBox>
#include <QVBoxLayout>

using foundation::NotificationCenter;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString titleColumn = u"CalendarsPrefs.TitleColumn"_s;
const QString sourceColumn = u"CalendarsPrefs.SourceColumn"_s;
const QString holidaysColumn = u"CalendarsPrefs.HolidaysColumn"_s;

bool autodetectHolidaysOff() {
    return SettingsStore::standard().boolInDictionary(settingskeys::autodetectHolidaysOff.entry,
                                                      settingskeys::deviceEventStoreSettings);
}

QStringList holidaysCalendarIdentifiers() {
    return SettingsStore::standard().stringArrayInDictionary(
        settingskeys::holidaysCalendarIdentifiers.entry, settingskeys::deviceEventStoreSettings);
}

}  // namespace

const PrefsColumnKeys& CalendarsPrefsViewController::columns() {
    static const PrefsColumnKeys all{
        {titleColumn, u"CalendarsPrefs.TitleCellView"_s, u"CALENDAR"_s},
        {sourceColumn, u"CalendarsPrefs.SourceCellView"_s, u"ACCOUNT"_s},
        {holidaysColumn, u"CalendarsPrefs.HolidaysCellView"_s, u"HOLIDAYS"_s},
    };
    return all;
}

CalendarsPrefsViewController::CalendarsPrefsViewController(PreferencesServices services)
    : m_services(services.completed()) {
    m_view = new QWidget;
    m_view->setObjectName(u"CalendarsPrefs"_s);
    setParent(m_view);
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(20, 20, 20, 20);
    m_table = makeRecordTable(prefsColumns(columns(),
                                           [](PrefsColumn& column) {
                                               const QString& id = column.identifier;
                                               column.cell =
                                                   id == titleColumn ? PrefsColumn::Cell::textWithImage
                                                   : id == sourceColumn ? PrefsColumn::Cell::text
                                                                        : PrefsColumn::Cell::checkbox;
                                               column.width = id == titleColumn    ? 0
                                                              : id == sourceColumn ? 180
                                                                                   : 90;
                                           }),
                              m_view);
    m_table->setObjectName(u"CalendarsPrefsTable"_s);
    m_table->setAccessibleName(localized(u"CALENDARS"_s));
    layout->addWidget(m_table, 1);
    m_autodetectHolidaysButton =
        new QCheckBox(localized(u"AUTOMATICALLY DETECT HOLIDAYS CALENDARS"_s), m_view);
    m_autodetectHolidaysButton->setAccessibleName(m_autodetectHolidaysButton->text());
    m_builtinHolidaysButton = new QCheckBox(localized(u"BUILT-IN HOLIDAYS"_s), m_view);
    m_builtinHolidaysButton->setAccessibleName(m_builtinHolidaysButton->text());
    layout->addWidget(m_autodetectHolidaysButton);
    layout->addWidget(m_builtinHolidaysButton);
    connect(m_autodetectHolidaysButton, &QCheckBox::clicked, this,
            [this] { handleChangeAutodetectHolidays(m_autodetectHolidaysButton); });
    connect(m_builtinHolidaysButton, &QCheckBox::clicked, this,
            [this] { handleBuiltInHolidaysButton(m_builtinHolidaysButton); });
    m_view->resize(640, 360);

    setTableView(m_table);
    viewDidLoad();
    reloadContent(false);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(DeviceEventStore::didChangeNotification(),
                                             [this](const auto&) { reloadContent(false); }));
    m_observers.push_back(
        center.addObserver(InternalHolidayStore::changeNotificationName(),
                           [this](const auto&) { updateBuiltInHolidaysButton(); }));
}

CalendarsPrefsViewController::~CalendarsPrefsViewController() {
    for (const auto token : m_observers) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

std::optional<QString> CalendarsPrefsViewController::cellViewIdentifier(
    const QString& columnIdentifier) const {
    return prefsCellViewIdentifier(columns(), columnIdentifier);
}

std::vector<GenericTableItemPtr> CalendarsPrefsViewController::newTableItems() {
    std::vector<GenericTableItemPtr> items;
    for (const DeviceCalendarPointer& calendar : m_services.calendars()) {
        items.push_back(makeTableItem(CellViewIdentifier::custom, 20.0, std::nullopt,
                                      QVariant::fromValue(calendar)));
    }
    return items;
}

void CalendarsPrefsViewController::reloadContent(bool keepFocus) {
    RecordTableViewController::reloadContent(keepFocus);
    if (m_autodetectHolidaysButton) {
        m_autodetectHolidaysButton->setChecked(!autodetectHolidaysOff());
    }
    updateBuiltInHolidaysButton();
}

void CalendarsPrefsViewController::configureCellView(GenericTableViewCell* cell,
                                                     const GenericTableItem& item) {
    RecordTableViewController::configureCellView(cell, item);
    const QString function = u"configureCellView(_:withItem:)"_s;
    if (!cell->columnIdentifier) {
        LOG_ERROR(u"No column identifier"_s, function);
        return;
    }
    if (!item.context.canConvert<DeviceCalendarPointer>() ||
        !item.context.value<DeviceCalendarPointer>()) {
        LOG_ERROR(u"item.context must be EKCalendar instance"_s, function);
        return;
    }
    const DeviceCalendarPointer calendar = item.context.value<DeviceCalendarPointer>();
    const QString column = *cell->columnIdentifier;
    if (column == titleColumn || column == sourceColumn) {
        auto* text = qobject_cast<PrefsTextCellView*>(cell);
        if (!text) {
            return;
        }
        if (column == titleColumn) {
            text->setText(strings::singleLineSanitized(calendar->title));
            text->setImage(calendarSymbol(calendar->color.value_or(Qt::gray)));
        } else {
            text->setText(strings::singleLineSanitized(calendar->sourceTitle));
        }
    } else if (column == holidaysColumn) {
        QAbstractButton* box = cell->genericButton;
        if (!box) {
            return;
        }
        box->setEnabled(autodetectHolidaysOff() &&
                        calendar->type != devicecalendar::CalendarType::birthday);
        box->setChecked(holidaysCalendarIdentifiers().contains(calendar->calendarIdentifier));
        box->setAccessibleName(localized(u"HOLIDAYS"_s) + u": "_s +
                               strings::singleLineSanitized(calendar->title));
        QObject::disconnect(box, &QAbstractButton::clicked, this, nullptr);
        connect(box, &QAbstractButton::clicked, this,
                [this, box] { handleSelectAsHolidaysCalendar(box); });
    } else {
        LOG_ERROR(u"Unexpected columnIdentifier: "_s + column, function);
    }
}

namespace {

// Only a checked box is on: a check box in the mixed state is off, though
// isChecked() answers true for it.
bool isOn(const QAbstractButton* button) {
    if (const auto* box = qobject_cast<const QCheckBox*>(button)) {
        return box->checkState() == Qt::Checked;
    }
    return button->isChecked();
}

}  // namespace

void CalendarsPrefsViewController::handleSelectAsHolidaysCalendar(QObject* sender) {
    const QString function = u"handleSelectAsHolidaysCalendar(_:)"_s;
    const GenericTableItemPtr item = itemOfSenderButton(sender, *m_table, contentArray, function);
    if (!item) {
        return;
    }
    auto* button = static_cast<QAbstractButton*>(sender);
    const QVariant context = item->context;
    if (!context.canConvert<DeviceCalendarPointer>() || !context.value<DeviceCalendarPointer>()) {
        LOG_ERROR(u"item.context must be EKCalendar instance"_s, function);
        return;
    }
    const QString identifier = context.value<DeviceCalendarPointer>()->calendarIdentifier;
    QStringList identifiers = holidaysCalendarIdentifiers();
    const bool on = isOn(button);
    if (on && !identifiers.contains(identifier)) {
        identifiers.append(identifier);
        DeviceEventStore::shared().setHolidaysCalendarIdentifiers(identifiers);
    } else if (!on && identifiers.contains(identifier)) {
        identifiers.removeAll(identifier);
        DeviceEventStore::shared().setHolidaysCalendarIdentifiers(identifiers);
    }
}

void CalendarsPrefsViewController::handleChangeAutodetectHolidays(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(u"Unsupported sender class"_s, u"handleChangeAutodetectHolidays(_:)"_s);
        return;
    }
    if (button->isEnabled()) {
        DeviceEventStore::shared().setAutodetectsHolidays(button->isChecked());
    }
}

void CalendarsPrefsViewController::handleBuiltInHolidaysButton(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(u"Unsupported sender class"_s, u"handleBuiltInHolidaysButton(_:)"_s);
        return;
    }
    if (button->isEnabled()) {
        InternalHolidayStore::setBuiltInCalendarOn(button->isChecked());
    }
}

void CalendarsPrefsViewController::updateBuiltInHolidaysButton() {
    if (!m_builtinHolidaysButton) {
        LOG_ERROR(u"No builtinHolidaysButton"_s, u"updateBuiltInHolidaysButton()"_s);
        return;
    }
    const QString region = regionCodeOrDefault(foundation::Environment::locale());
    if (!InternalHolidayStore::precalculatedDefinitions(region) &&
        !InternalHolidayStore::ruleBasedDefinitions(region)) {
        m_builtinHolidaysButton->setEnabled(false);
        m_builtinHolidaysButton->setChecked(false);
        return;
    }
    m_builtinHolidaysButton->setEnabled(true);
    m_builtinHolidaysButton->setChecked(InternalHolidayStore::isBuiltInCalendarOn());
}
