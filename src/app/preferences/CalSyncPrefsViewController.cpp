#include "app/preferences/CalSyncPrefsViewController.h"

#include "app/preferences/CalSyncExportRuleEditing.h"
#include "app/preferences/CalSyncExportRuleViewController.h"
#include "app/preferences/PrefsTableCells.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/SettingsStore.h"
#include "core/StringHelpers.h"
#include "database/CloudKitStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/foundation/Environment.h"

#include <QKeyEvent>
#include <QUuid>
#include <QVBoxLayout>

using foundation::NotificationCenter;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString titleColumn = u"CalSyncPrefs.TitleColumn"_s;
const QString sourceColumn = u"CalSyncPrefs.SourceColumn"_s;
const QString caregiverColumn = u"CalSyncPrefs.CaregiverColumn"_s;
const QString beneficiariesColumn = u"CalSyncPrefs.BeneficiariesColumn"_s;

}  // namespace

const PrefsColumnKeys& CalSyncPrefsViewController::columns() {
    static const PrefsColumnKeys all{
        {titleColumn, u"CalSyncPrefs.TitleCellView"_s, u"CALENDAR"_s},
        {sourceColumn, u"CalSyncPrefs.SourceCellView"_s, u"ACCOUNT"_s},
        {caregiverColumn, u"CalSyncPrefs.CaregiverCellView"_s, u"CAREGIVER"_s},
        {beneficiariesColumn, u"CalSyncPrefs.BeneficiariesCellView"_s, u"BENEFICIARIES"_s},
    };
    return all;
}

CalSyncPrefsViewController::CalSyncPrefsViewController(PreferencesServices services)
    : m_services(services.completed()) {
    m_view = new QWidget;
    m_view->setObjectName(u"CalSyncPrefs"_s);
    setParent(m_view);
    readSettings();
    updateWritableCalendars();
    updateDesignatedPersons();

    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(20, 20, 20, 20);
    m_explanationMessageTextField = new QLabel(m_view);
    m_explanationMessageTextField->setWordWrap(true);
    m_explanationMessageTextField->setText(
        QStringList{localized(u"SET UP AUTOMATED EXPORT OF EVENTS TO SYSTEM CALENDARS"_s),
                    localized(u"PHOTOS AND ATTACHMENTS ARE NOT EXPORTED"_s),
                    localized(u"CHANGES MADE IN EXTERNAL CALENDARS ARE NOT PROPAGATED BACK"_s)}
            .join(QLatin1Char(' ')));
    m_explanationMessageTextField->setAccessibleName(m_explanationMessageTextField->text());
    layout->addWidget(m_explanationMessageTextField);

    m_table = makeRecordTable(prefsColumns(columns(),
                                           [](PrefsColumn& column) {
                                               column.cell = column.identifier == titleColumn
                                                                 ? PrefsColumn::Cell::textWithImage
                                                                 : PrefsColumn::Cell::text;
                                               column.width =
                                                   column.identifier == beneficiariesColumn ? 0 : 140;
                                           }),
                              m_view);
    m_table->setObjectName(u"CalSyncPrefsTable"_s);
    m_table->setAccessibleName(localized(u"CALSYNC"_s));
    // The table takes the focus; Enter (or Space) opens the rule of the
    // current row, the arrows move that row.
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->installEventFilter(this);
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    m_addRuleButton = new QPushButton(localized(u"ADD RULE"_s), m_view);
    m_addRuleButton->setAccessibleName(m_addRuleButton->text());
    m_hideInAppButton =
        new QCheckBox(localized(u"HIDE EXPORTED EVENTS TO INCREASE READABILITY"_s), m_view);
    m_hideInAppButton->setAccessibleName(m_hideInAppButton->text());
    buttons->addWidget(m_addRuleButton);
    buttons->addStretch();
    buttons->addWidget(m_hideInAppButton);
    layout->addLayout(buttons);
    connect(m_addRuleButton, &QPushButton::clicked, this,
            [this] { handleAddRuleButton(m_addRuleButton); });
    connect(m_hideInAppButton, &QCheckBox::clicked, this,
            [this] { handleHideInAppButton(m_hideInAppButton); });
    connect(m_table, &GenericTableView::selectionDidChange, this,
            [this](int row) { tableViewSelectionDidChange(row); });
    QWidget::setTabOrder(m_table, m_addRuleButton);
    QWidget::setTabOrder(m_addRuleButton, m_hideInAppButton);
    m_view->resize(640, 340);

    setTableView(m_table);
    viewDidLoad();
    reloadContent(false);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(CalSyncSettings::changeNotificationName(),
                           [this](const auto&) { handleCalSyncSettingsDidChange(); }));
    m_observers.push_back(
        center.addObserver(DeviceEventStore::didChangeNotification(),
                           [this](const auto&) { handleDeviceEventStoreDidChange(); }));
    m_observers.push_back(
        center.addObserver(CloudKitStore::didChangeNotification(),
                           [this](const auto&) { handleCloudKitStoreDidChange(); }));
}

CalSyncPrefsViewController::~CalSyncPrefsViewController() {
    for (const auto token : m_observers) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

void CalSyncPrefsViewController::readSettings() {
    calSyncSettings = SettingsStore::standard()
                          .codableValue<CalSyncSettings>(CalSyncSettings::userDefaultsKey())
                          .value_or(CalSyncSettings{});
}

void CalSyncPrefsViewController::updateWritableCalendars() {
    writableCalendars = CalSyncExportRuleEditing::writableCalendarsOf(m_services.calendars());
}

void CalSyncPrefsViewController::updateDesignatedPersons() {
    designatedPersons = CloudKitStore::shared().persons(PersonScope::primary);
}

std::optional<QString> CalSyncPrefsViewController::cellViewIdentifier(
    const QString& columnIdentifier) const {
    return prefsCellViewIdentifier(columns(), columnIdentifier);
}

std::vector<GenericTableItemPtr> CalSyncPrefsViewController::newTableItems() {
    std::vector<GenericTableItemPtr> items;
    if (calSyncSettings && calSyncSettings->exportRules) {
        for (const CalSyncExportRule& rule : *calSyncSettings->exportRules) {
            items.push_back(makeTableItem(CellViewIdentifier::custom, 20.0, std::nullopt,
                                          QVariant::fromValue(rule)));
        }
    }
    return items;
}

void CalSyncPrefsViewController::reloadContent(bool keepFocus) {
    ++reloadCount;
    RecordTableViewController::reloadContent(keepFocus);
    if (m_hideInAppButton) {
        const std::optional<CalSyncVisibilitySettings> visibility =
            SettingsStore::standard().codableValue<CalSyncVisibilitySettings>(
                CalSyncVisibilitySettings::userDefaultsKey());
        m_hideInAppButton->setChecked(!(visibility && visibility->showExportedEvents == true));
    }
}

void CalSyncPrefsViewController::configureCellView(GenericTableViewCell* cell,
                                                   const GenericTableItem& item) {
    RecordTableViewController::configureCellView(cell, item);
    const QString function = u"configureCellView(_:withItem:)"_s;
    if (!cell->columnIdentifier) {
        LOG_ERROR(u"No column identifier"_s, function);
        return;
    }
    if (!item.context.canConvert<CalSyncExportRule>()) {
        LOG_ERROR(u"Unsupported context class"_s, function);
        return;
    }
    const CalSyncExportRule rule = item.context.value<CalSyncExportRule>();
    DeviceCalendarPointer target;
    if (rule.calendarIdentifier) {
        for (const DeviceCalendarPointer& calendar : writableCalendars) {
            if (calendar->calendarIdentifier == *rule.calendarIdentifier) {
                target = calendar;
                break;
            }
        }
    }
    auto* text = qobject_cast<PrefsTextCellView*>(cell);
    const QString column = *cell->columnIdentifier;
    QString value;
    if (column == titleColumn) {
        value = target ? strings::singleLineSanitized(target->title)
                       : localized(u"UNKNOWN / CALENDAR"_s);
        if (text) {
            text->setImage(
                calendarSymbol(target ? target->color.value_or(Qt::gray) : QColor(Qt::red)));
        }
    } else if (column == sourceColumn) {
        value = target ? strings::singleLineSanitized(target->sourceTitle)
                       : localized(u"UNKNOWN / ACCOUNT"_s);
    } else if (column == caregiverColumn) {
        value = localized(u"NONE"_s);
        if (rule.caregiver) {
            for (const CustodyPerson& person : designatedPersons) {
                if (person.hasCommonIdentifiers({*rule.caregiver})) {
                    value = person.nick;
                    break;
                }
            }
        }
    } else if (column == beneficiariesColumn) {
        QStringList nicks;
        if (rule.beneficiaries) {
            for (const CustodyPerson& person : designatedPersons) {
                if (person.hasCommonIdentifiers(*rule.beneficiaries)) {
                    nicks.append(person.nick);
                }
            }
        }
        value = nicks.isEmpty() ? localized(u"NONE"_s) : nicks.join(u", "_s);
    } else {
        LOG_ERROR(u"Unexpected columnIdentifier: "_s + column, function);
        return;
    }
    if (text) {
        text->setText(value);
    }
}

bool CalSyncPrefsViewController::shouldSelectRow(int row) {
    if (row < 0 || row >= static_cast<int>(contentArray.size())) {
        LOG_ERROR(u"Invalid item row"_s, u"tableView(_:shouldSelectRow:)"_s);
        return false;
    }
    return !contentArray[static_cast<size_t>(row)]->isGroupRow;
}

void CalSyncPrefsViewController::handleAddRuleButton(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(u"Unsupported sender class"_s, u"handleAddRuleButton(_:)"_s);
        return;
    }
    if (!button->isEnabled()) {
        return;
    }
    if (!m_services.calendarAccessGranted()) {
        m_services.requestCalendarAccess();
    }
    CalSyncExportRule rule;
    rule.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    rule.dateInterval = CalSyncExportRule::defaultDateInterval(foundation::now());
    std::vector<CustodyPerson> caregivers;
    std::vector<CustodyPerson> children;
    for (const CustodyPerson& person : designatedPersons) {
        (person.type == CustodyPersonType::caregiver ? caregivers : children).push_back(person);
    }
    if (caregivers.size() == 1) {
        rule.caregiver = caregivers.front().identifier;
    }
    if (children.size() == 1) {
        rule.beneficiaries = QStringList{children.front().identifier};
    }
    rule.custodyEventTypes = std::vector{CustodyEventType::care};
    rule.excludeCanceled = true;
    rule.titleComponents = std::vector{CalSyncExportRule::TitleComponent::caregiver,
                                       CalSyncExportRule::TitleComponent::beneficiaries,
                                       CalSyncExportRule::TitleComponent::title};
    if (!CalSyncExportRuleViewController::beginPresentingInWindow(rule, true, m_table,
                                                                  m_services)) {
        m_services.beep();
    }
}

void CalSyncPrefsViewController::handleHideInAppButton(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(u"Unsupported sender class"_s, u"handleHideInAppButton(_:)"_s);
        return;
    }
    if (!button->isEnabled()) {
        return;
    }
    CalSyncVisibilitySettings settings;
    settings.showExportedEvents = !button->isChecked();
    SettingsStore::standard().setCodableValue(settings,
                                              CalSyncVisibilitySettings::userDefaultsKey());
    NotificationCenter::defaultCenter().post(CalSyncVisibilitySettings::changeNotificationName());
}

void CalSyncPrefsViewController::openRule(int row) {
    if (row < 0) {
        return;
    }
    if (row >= static_cast<int>(contentArray.size())) {
        LOG_ERROR(u"Invalid item row"_s, u"tableViewSelectionDidChange(_:)"_s);
        return;
    }
    const QVariant context = contentArray[static_cast<size_t>(row)]->context;
    if (!context.canConvert<CalSyncExportRule>()) {
        LOG_ERROR(u"Unsupported context class."_s, u"tableViewSelectionDidChange(_:)"_s);
        return;
    }
    m_table->selectRow(-1);
    if (!CalSyncExportRuleViewController::beginPresentingInWindow(
            context.value<CalSyncExportRule>(), false, m_table, m_services)) {
        m_services.beep();
    }
}

void CalSyncPrefsViewController::tableViewSelectionDidChange(int row) {
    if (row >= 0) {
        openRule(row);
    }
}

bool CalSyncPrefsViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int rows = static_cast<int>(contentArray.size());
        int current = m_table->property("keyboardRow").toInt();
        switch (key->key()) {
            case Qt::Key_Down:
                current = std::min(current + 1, rows - 1);
                m_table->setProperty("keyboardRow", current);
                m_table->scrollRowToVisible(current);
                return true;
            case Qt::Key_Up:
                current = std::max(current - 1, 0);
                m_table->setProperty("keyboardRow", current);
                m_table->scrollRowToVisible(current);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                if (current < rows) {
                    openRule(current);
                }
                return true;
            default:
                break;
        }
    }
    return RecordTableViewController::eventFilter(watched, event);
}

void CalSyncPrefsViewController::handleCalSyncSettingsDidChange() {
    readSettings();
    reloadContent(false);
}

void CalSyncPrefsViewController::handleDeviceEventStoreDidChange() {
    updateWritableCalendars();
    reloadContent(false);
}

void CalSyncPrefsViewController::handleCloudKitStoreDidChange() {
    const QString token = CloudKitStore::shared().persistentContentChangeToken();
    if (lastPersistentContentChangeToken == token) {
        return;
    }
    lastPersistentContentChangeToken = token;
    updateDesignatedPersons();
    reloadContent(false);
}
