#include "app/preferences/CalSyncExportRuleViewController.h"

#include "app/preferences/PreferencesAlerts.h"
#include "app/preferences/PrefsTableCells.h"
#include "app/preferences/StoredExportRules.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "database/CloudKitStore.h"
#include "devicecalendars/CalSyncSettings.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/foundation/Environment.h"
#include "services/BackgroundServiceStore.h"
#include "ui/InterfaceHelpers.h"
#include "ui/MenuModelMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using foundation::Date;
using foundation::NotificationCenter;
using Component = CalSyncExportRule::TitleComponent;
using ExcludedStatus = CalSyncExportRuleEditing::ExcludedStatus;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString dateFromRow = u"dateFrom"_s;
const QString dateToRow = u"dateTo"_s;
const QString footnoteRow = u"footnote"_s;
const QString calendarRow = u"calendar"_s;
const QString caregiverRow = u"caregiver"_s;
const QString beneficiaryRow = u"beneficiary"_s;
const QString eventTypeRow = u"eventType"_s;
const QString excludePlannedRow = u"excludePlanned"_s;
const QString excludeConcludedRow = u"excludeConcluded"_s;
const QString excludeCanceledRow = u"excludeCanceled"_s;
const QString titleComponentRow = u"titleComponent"_s;

bool isKnownRow(const std::optional<QString>& identifier) {
    static const QStringList known{u"separator"_s,      footnoteRow,        dateFromRow,
                                   dateToRow,           calendarRow,        caregiverRow,
                                   beneficiaryRow,      eventTypeRow,       excludePlannedRow,
                                   excludeConcludedRow, excludeCanceledRow, titleComponentRow};
    return identifier && known.contains(*identifier);
}

std::optional<ExcludedStatus> statusOfRow(const QString& identifier) {
    if (identifier == excludePlannedRow) return ExcludedStatus::planned;
    if (identifier == excludeConcludedRow) return ExcludedStatus::concluded;
    if (identifier == excludeCanceledRow) return ExcludedStatus::canceled;
    return std::nullopt;
}

QString statusTitle(ExcludedStatus status) {
    switch (status) {
        case ExcludedStatus::planned:
            return localized(u"PLANNED"_s);
        case ExcludedStatus::concluded:
            return localized(u"ACTUAL"_s);
        case ExcludedStatus::canceled:
            return localized(u"CANCELED"_s);
    }
    return {};
}

// Forwards the picker's choice to its editor, which the picker holds weakly.
class PickerDelegate : public CalendarPickerMenuDelegate {
public:
    explicit PickerDelegate(CalSyncExportRuleViewController* editor) : m_editor(editor) {}
    void calendarPickerMenu(CalendarPickerMenu&,
                            const devicecalendar::Calendar& calendar) override {
        if (m_editor) {
            m_editor->calendarPickerMenuDidChoose(calendar);
        }
    }

private:
    QPointer<CalSyncExportRuleViewController> m_editor;
};

void printError(const QString& type, const QString& member, const QString& message) {
    printLine(u"Error in "_s + type + u"."_s + member + u": "_s + message);
}

}  // namespace

// --- the calendar row's cell ---------------------------------------------

CalendarButtonTableViewCell::CalendarButtonTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 2, 8, 2);
    calendarButton = new QPushButton(this);
    calendarButton->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(calendarButton);
    row->addStretch();
    genericButton = calendarButton;
}

QWidget* CalendarButtonTableViewCell::dynamicKeyView(QWidget* focused) {
    return focused == calendarButton || !calendarButton->isEnabled() ? nullptr : calendarButton;
}

// --- the editor ----------------------------------------------------------

QList<CalSyncExportRuleViewController*> CalSyncExportRuleViewController::openControllers() {
    QList<CalSyncExportRuleViewController*> result;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* editorWindow = qobject_cast<CalSyncExportRuleWindow*>(window);
        if (editorWindow && !editorWindow->isClosing() && editorWindow->editor()) {
            result.append(editorWindow->editor());
        }
    }
    return result;
}

bool CalSyncExportRuleViewController::beginPresentingInWindow(const CalSyncExportRule& rule,
                                                              bool isNewRule, QWidget* view,
                                                              const PreferencesServices& services) {
    const QString noWindow = u"No window"_s;
    for (CalSyncExportRuleViewController* editor : openControllers()) {
        if (editor->editing.unmodifiedExportRule.identifier == rule.identifier) {
            QWidget* window = editor->view() ? editor->view()->window() : nullptr;
            if (!window) {
                printError(u"CalSyncExportRuleViewController"_s, u"beginPresentingInWindow"_s,
                           noWindow);
                return false;
            }
            window->show();
            window->raise();
            window->activateWindow();
            return true;
        }
    }
    CalSyncExportRuleWindow* window = newWindow(rule, isNewRule, view, services);
    if (!window) {
        printError(u"CalSyncExportRuleViewController"_s, u"beginPresentingInWindow"_s, noWindow);
        return false;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

CalSyncExportRuleWindow* CalSyncExportRuleViewController::newWindow(
    const CalSyncExportRule& rule, bool isNewRule, QWidget* view,
    const PreferencesServices& services) {
    QScreen* screen = view && view->window() ? view->window()->screen() : nullptr;
    if (!screen) {
        printError(u"CalSyncExportRuleViewController"_s, u"newWindow"_s, u"No screen"_s);
        return nullptr;
    }
    const QRect visible = screen->availableGeometry();
    auto* editor =
        new CalSyncExportRuleViewController(rule, isNewRule, 0.8 * visible.height(), services);
    editor->viewDidLoad();
    auto* window = new CalSyncExportRuleWindow(editor);
    window->resize(editor->contentSize().width(),
                   editor->view()->height() + window->findChild<QToolBar*>()->sizeHint().height());
    if (const std::optional<int> x = freeWindowOriginX(screen, window->width())) {
        window->move(*x, centeredWindowOriginY(visible, window->height()));
    }
    return window;
}

CalSyncExportRuleViewController::CalSyncExportRuleViewController(const CalSyncExportRule& rule,
                                                                 bool isNewRule,
                                                                 double defaultHeight,
                                                                 PreferencesServices services)
    : editing(rule),
      isNewRule(isNewRule),
      m_defaultHeight(defaultHeight),
      m_services(services.completed()) {
    dateFormatter.setDateStyle(foundation::DateFormatter::Style::mediumStyle);
    dateFormatter.setTimeStyle(foundation::DateFormatter::Style::noStyle);
    dateFormatter.setLenient(true);
    m_pickerDelegate = std::make_shared<PickerDelegate>(this);
}

CalSyncExportRuleViewController::~CalSyncExportRuleViewController() {
    for (const auto token : m_observers) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

QSize CalSyncExportRuleViewController::contentSize() const {
    return {350, static_cast<int>(m_defaultHeight)};
}

void CalSyncExportRuleViewController::viewDidLoad() {
    updateWritableCalendars();
    updateDesignatedPersons();
    loadView();
    registerCellViews({CellViewIdentifier::separatorSwitch, CellViewIdentifier::footnote,
                       CellViewIdentifier::action, CellViewIdentifier::dateComboBox,
                       CellViewIdentifier::popUpButton, CellViewIdentifier::checkbox});
    detailsTableView()->registerNib(
        [](const QString&, QObject*) -> QWidget* { return new CalendarButtonTableViewCell; },
        rawValue(CellViewIdentifier::action));
    view()->setAccessibleName(localized(u"RULE"_s));
    DetailsTableViewController::viewDidLoad();
    reloadContent(false);
    adjustViewHeight();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_observers.push_back(
        center.addObserver(DeviceEventStore::didChangeNotification(),
                           [this](const auto&) { handleDeviceEventStoreDidChange(); }));
    m_observers.push_back(
        center.addObserver(CloudKitStore::didChangeNotification(),
                           [this](const auto&) { handleCloudKitStoreDidChange(); }));
}

std::vector<GenericTableItemPtr> CalSyncExportRuleViewController::newTableItems() {
    std::vector<GenericTableItemPtr> items;
    const auto heading = [&items](const char* key) {
        // Tall enough for the section's title above its line.
        items.push_back(makeTableItem(CellViewIdentifier::separatorSwitch, 30.0, u"separator"_s, {},
                                      localized(QString::fromUtf8(key))));
    };
    heading("PERIOD");
    items.push_back(makeTableItem(CellViewIdentifier::dateComboBox, std::nullopt, dateFromRow, {},
                                  localized(u"FROM"_s)));
    items.push_back(makeTableItem(CellViewIdentifier::dateComboBox, std::nullopt, dateToRow, {},
                                  localized(u"TO"_s)));
    items.push_back(makeTableItem(CellViewIdentifier::footnote, std::nullopt, footnoteRow, {},
                                  CalSyncExportRuleEditing::periodFootnote()));
    heading("CALENDAR");
    items.push_back(makeTableItem(CellViewIdentifier::action, std::nullopt, calendarRow));
    heading("CAREGIVER");
    items.push_back(makeTableItem(CellViewIdentifier::popUpButton, std::nullopt, caregiverRow));
    heading("BENEFICIARIES");
    for (const CustodyPerson& person : editing.designatedPersons) {
        items.push_back(makeTableItem(CellViewIdentifier::checkbox, std::nullopt, beneficiaryRow,
                                      QVariant::fromValue(person)));
    }
    heading("EVENTS");
    for (CustodyEventType type : {CustodyEventType::care, CustodyEventType::call,
                                  CustodyEventType::expense, CustodyEventType::memo}) {
        items.push_back(makeTableItem(CellViewIdentifier::checkbox, std::nullopt, eventTypeRow,
                                      QVariant::fromValue(type)));
    }
    heading("STATUSES");
    for (const QString& row : {excludePlannedRow, excludeConcludedRow, excludeCanceledRow}) {
        items.push_back(makeTableItem(CellViewIdentifier::checkbox, std::nullopt, row));
    }
    heading("TITLE COMPONENTS");
    for (Component component :
         {Component::caregiver, Component::beneficiaries, Component::title, Component::status}) {
        items.push_back(makeTableItem(CellViewIdentifier::checkbox, std::nullopt, titleComponentRow,
                                      QVariant::fromValue(component)));
    }
    return items;
}

void CalSyncExportRuleViewController::configureCalendarButton(CalendarButtonTableViewCell* cell) {
    QPushButton* button = cell->calendarButton;
    const DeviceCalendarPointer calendar = editing.targetCalendar();
    if (calendar) {
        button->setIcon(
            QIcon(QPixmap::fromImage(calendarSymbol(calendar->color.value_or(Qt::gray)))));
        button->setText(strings::singleLineSanitized(calendar->title));
    } else {
        button->setIcon(QIcon());
        button->setText(localized(u"NONE"_s));
    }
    button->setAccessibleName(localized(u"CALENDAR"_s) + u": "_s + button->text());
}

void CalSyncExportRuleViewController::configureCalendarAccessButton(
    CalendarButtonTableViewCell* cell) {
    // Without access there is no calendar to choose: the button asks for
    // access, and the calendars arrive with the device store's change
    // notification, which configures the cell again with its menu.
    QPushButton* button = cell->calendarButton;
    if (QMenu* old = button->menu()) {
        old->deleteLater();
    }
    button->setMenu(nullptr);
    if (!button->property("asksForCalendarAccess").toBool()) {
        button->setProperty("asksForCalendarAccess", true);
        connect(button, &QPushButton::clicked, this, [this] {
            if (!m_services.calendarAccessGranted()) {
                m_services.requestCalendarAccess();
            }
        });
    }
    button->setEnabled(true);
    configureCalendarButton(cell);
}

void CalSyncExportRuleViewController::configureCell(GenericTableViewCell* cell,
                                                    const GenericTableItem& item) {
    const QString function = u"configureCell(_:withItem:)"_s;
    if (!isKnownRow(item.itemIdentifier)) {
        LOG_ERROR(u"No itemIdentifier"_s, function);
        return;
    }
    const QString row = *item.itemIdentifier;
    if (row == u"separator"_s || row == footnoteRow) {
        return;
    }
    if (row == dateFromRow || row == dateToRow) {
        auto* dateCell = qobject_cast<DateComboBoxTableViewCell*>(cell);
        if (!dateCell) {
            LOG_ERROR(u"Unsupported cell class"_s, function);
            return;
        }
        dateCell->dateFormatter = dateFormatter;
        const Date now = foundation::now();
        if (row == dateFromRow) {
            dateCell->inputDate = editing.exportRule.dateInterval.start();
            dateCell->proposedDates = CalSyncExportRuleEditing::proposedFromDates(now);
        } else {
            dateCell->inputDate = editing.displayedEndDate();
            dateCell->proposedDates = CalSyncExportRuleEditing::proposedToDates(now);
        }
        dateCell->isEnabled = true;
        dateCell->valueComboBox->setAccessibleName(item.title.value_or(QString()));
        return;
    }
    if (row == calendarRow) {
        auto* calendarCell = qobject_cast<CalendarButtonTableViewCell*>(cell);
        if (!calendarCell) {
            LOG_ERROR(u"Unsupported cell class"_s, function);
            return;
        }
        if (!m_services.calendarAccessGranted()) {
            configureCalendarAccessButton(calendarCell);
            return;
        }
        const QStringList selected = editing.exportRule.calendarIdentifier
                                         ? QStringList{*editing.exportRule.calendarIdentifier}
                                         : QStringList();
        m_pickerMenu =
            CalendarPickerMenu::initWithCalendars(editing.writableCalendars, selected, false);
        m_pickerMenu->pickerDelegate = m_pickerDelegate;
        QMenu* menu = makeMenu(m_pickerMenu->menu, calendarCell->calendarButton);
        menu->setAccessibleName(localized(u"CALENDARS"_s));
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { managedOpenMenu = menu; });
        connect(menu, &QMenu::aboutToHide, this, [this] { managedOpenMenu = nullptr; });
        if (QMenu* old = calendarCell->calendarButton->menu()) {
            old->deleteLater();
        }
        calendarCell->calendarButton->setMenu(menu);
        calendarCell->calendarButton->setEnabled(true);
        configureCalendarButton(calendarCell);
        return;
    }
    if (row == caregiverRow) {
        auto* popUpCell = qobject_cast<PopUpButtonTableViewCell*>(cell);
        if (!popUpCell) {
            LOG_ERROR(u"Unsupported cell class"_s, function);
            return;
        }
        QComboBox* popUp = popUpCell->valuePopUpButton;
        const QSignalBlocker blocker(popUp);
        popUp->clear();
        int selected = -1;
        for (size_t index = 0; index < editing.designatedPersons.size(); ++index) {
            const CustodyPerson& person = editing.designatedPersons[index];
            if (person.type != CustodyPersonType::caregiver) {
                continue;
            }
            popUp->addItem(person.name, static_cast<int>(index));
            if (selected < 0 && editing.exportRule.caregiver &&
                person.hasCommonIdentifiers({*editing.exportRule.caregiver})) {
                selected = popUp->count() - 1;
            }
        }
        if (popUp->count() > 0) {
            popUp->insertSeparator(popUp->count());
        }
        popUp->addItem(localized(u"NONE"_s), -1);
        if (selected < 0) {
            selected = popUp->count() - 1;
        }
        popUpCell->labelTextField->setText(QString());
        popUp->setCurrentIndex(selected);
        popUp->setEnabled(true);
        popUp->setAccessibleName(localized(u"CAREGIVER"_s) + u": "_s + popUp->currentText());
        disconnect(popUp, &QComboBox::activated, this, nullptr);
        connect(popUp, &QComboBox::activated, this,
                [this, popUp](int index) { handleMenuItemCaregiver(popUp, index); });
        return;
    }
    auto* buttonCell = qobject_cast<ButtonTableViewCell*>(cell);
    if (!buttonCell || !buttonCell->genericButton) {
        LOG_ERROR(u"Unsupported cell class"_s, function);
        return;
    }
    QAbstractButton* box = buttonCell->genericButton;
    QString title;
    bool on = false;
    if (row == beneficiaryRow) {
        if (!item.context.canConvert<CustodyPerson>()) {
            LOG_ERROR(u"Unsupported item context class"_s, function);
            return;
        }
        const CustodyPerson person = item.context.value<CustodyPerson>();
        title = person.name;
        on = editing.isBeneficiary(person);
    } else if (row == eventTypeRow) {
        if (!item.context.canConvert<CustodyEventType>()) {
            LOG_ERROR(u"Unsupported item context class"_s, function);
            return;
        }
        const CustodyEventType type = item.context.value<CustodyEventType>();
        title = pluralTitle(type);
        const auto types =
            editing.exportRule.custodyEventTypes.value_or(std::vector<CustodyEventType>());
        on = std::find(types.begin(), types.end(), type) != types.end();
    } else if (const std::optional<ExcludedStatus> status = statusOfRow(row)) {
        title = statusTitle(*status);
        on = editing.isStatusExported(*status);
    } else if (row == titleComponentRow) {
        if (!item.context.canConvert<Component>()) {
            LOG_ERROR(u"Unsupported item context class"_s, function);
            return;
        }
        const Component component = item.context.value<Component>();
        title = CalSyncExportRule::title(component);
        const auto components =
            editing.exportRule.titleComponents.value_or(std::vector<Component>());
        on = std::find(components.begin(), components.end(), component) != components.end();
    }
    box->setText(title);
    box->setAccessibleName(title);
    setButtonState(box, on ? Qt::Checked : Qt::Unchecked);
    box->setEnabled(true);
}

Date CalSyncExportRuleViewController::dateComboBoxTableViewCellCommitDateChange(
    DateComboBoxTableViewCell* cell, Date date) {
    const QString function = u"dateComboBoxTableViewCell(_:commitDateChange:)"_s;
    if (!isKnownRow(cell->itemIdentifier)) {
        LOG_ERROR(u"No itemIdentifier"_s, function);
        return date;
    }
    if (isResettingContent > 0) {
        return date;
    }
    if (*cell->itemIdentifier == dateFromRow) {
        editing.commitDateFrom(date);
    } else if (*cell->itemIdentifier == dateToRow) {
        editing.commitDateTo(date);
    } else {
        LOG_ERROR(u"Unsupported itemIdentifier: "_s + *cell->itemIdentifier, function);
        return date;
    }
    reconfigureCellsExcept(true, {});
    if (adviceView()) {
        adviceView()->setItems({});
    }
    refreshSaveButton();
    return date;
}

Qt::CheckState CalSyncExportRuleViewController::buttonTableViewCell(ButtonTableViewCell* cell,
                                                                    Qt::CheckState state) {
    const QString function = u"buttonTableViewCell(_:commitStateChange:)"_s;
    if (isResettingContent > 0) {
        return state;
    }
    const std::optional<QString> row = cell->itemIdentifier;
    const bool isCheckboxRow = row && (*row == beneficiaryRow || *row == eventTypeRow ||
                                       *row == titleComponentRow || statusOfRow(*row));
    if (!isCheckboxRow) {
        LOG_ERROR(u"Unsupported itemIdentifier"_s, function);
        return Qt::PartiallyChecked;
    }
    const bool on = state != Qt::Unchecked;
    if (const std::optional<ExcludedStatus> status = statusOfRow(*row)) {
        editing.setStatusExported(*status, on);
        refreshSaveButton();
        return state;
    }
    if (!cell->madeForRow || *cell->madeForRow < 0 ||
        *cell->madeForRow >= static_cast<int>(contentArray.size())) {
        LOG_ERROR(u"No item"_s, function);
        return Qt::PartiallyChecked;
    }
    const QVariant context = contentArray[static_cast<size_t>(*cell->madeForRow)]->context;
    if (*row == beneficiaryRow) {
        if (!context.canConvert<CustodyPerson>()) {
            LOG_ERROR(u"No custodyPerson"_s, function);
            return Qt::PartiallyChecked;
        }
        const CustodyPerson person = context.value<CustodyPerson>();
        if (!editing.toggleBeneficiary(person)) {
            return Qt::PartiallyChecked;
        }
        // A person may be listed with its own record and a shared copy: every
        // box shows the stored list again, not only the one clicked.
        reconfigureCells({beneficiaryRow});
        refreshSaveButton();
        return editing.isBeneficiary(person) ? Qt::Checked : Qt::Unchecked;
    }
    if (*row == eventTypeRow) {
        if (!context.canConvert<CustodyEventType>()) {
            LOG_ERROR(u"No eventType"_s, function);
            return Qt::PartiallyChecked;
        }
        editing.setEventType(context.value<CustodyEventType>(), state == Qt::Checked);
    } else {
        if (!context.canConvert<Component>()) {
            LOG_ERROR(u"No titleComponent"_s, function);
            return Qt::PartiallyChecked;
        }
        editing.setTitleComponent(context.value<Component>(), state == Qt::Checked);
    }
    refreshSaveButton();
    return state;
}

void CalSyncExportRuleViewController::calendarPickerMenuDidChoose(
    const devicecalendar::Calendar& calendar) {
    if (!editing.chooseCalendar(calendar)) {
        return;
    }
    if (TableView* table = tableView()) {
        for (int index = 0; index < static_cast<int>(contentArray.size()); ++index) {
            if (contentArray[static_cast<size_t>(index)]->itemIdentifier == calendarRow) {
                if (auto* cell =
                        qobject_cast<CalendarButtonTableViewCell*>(table->existingView(index, 0))) {
                    configureCalendarButton(cell);
                }
            }
        }
    }
    refreshSaveButton();
}

void CalSyncExportRuleViewController::handleMenuItemCaregiver(QObject* sender, int index) {
    const QString function = u"handleMenuItemCaregiver(_:)"_s;
    auto* popUp = qobject_cast<QComboBox*>(sender);
    if (!popUp) {
        LOG_ERROR(u"Unsupported sender class"_s, function);
        return;
    }
    const QVariant data = popUp->itemData(index);
    bool ok = false;
    const int personIndex = data.toInt(&ok);
    if (!ok || personIndex >= static_cast<int>(editing.designatedPersons.size())) {
        LOG_ERROR(u"Unsupported menuItem.representedObject class"_s, function);
        return;
    }
    editing.chooseCaregiver(personIndex < 0
                                ? std::nullopt
                                : std::optional<CustodyPerson>(
                                      editing.designatedPersons[static_cast<size_t>(personIndex)]));
    popUp->setAccessibleName(localized(u"CAREGIVER"_s) + u": "_s + popUp->currentText());
    refreshSaveButton();
}

void CalSyncExportRuleViewController::updateWritableCalendars() {
    editing.writableCalendars = CalSyncExportRuleEditing::writableCalendarsOf(
        m_services.calendars ? m_services.calendars() : std::vector<DeviceCalendarPointer>());
}

void CalSyncExportRuleViewController::updateDesignatedPersons() {
    editing.designatedPersons = CloudKitStore::shared().persons(PersonScope::primary);
}

void CalSyncExportRuleViewController::handleDeviceEventStoreDidChange() {
    updateWritableCalendars();
    if (managedOpenMenu) {
        managedOpenMenu->close();
    }
    reloadContent(false);
    refreshSaveButton();
}

void CalSyncExportRuleViewController::handleCloudKitStoreDidChange() {
    const QString token = CloudKitStore::shared().persistentContentChangeToken();
    if (lastPersistentContentChangeToken == token) {
        return;
    }
    lastPersistentContentChangeToken = token;
    updateDesignatedPersons();
    if (managedOpenMenu) {
        managedOpenMenu->close();
    }
    reloadContent(false);
    refreshSaveButton();
}

bool CalSyncExportRuleViewController::hasUnsavedChanges() const {
    return !editing.writableCalendars.empty() && !editing.designatedPersons.empty() &&
           editing.canSaveChanges();
}

void CalSyncExportRuleViewController::refreshSaveButton() {
    if (saveChangesButton) {
        saveChangesButton->setEnabled(canSaveChanges());
    }
}

// --- the window ------------------------------------------------------------

CalSyncExportRuleWindow::CalSyncExportRuleWindow(CalSyncExportRuleViewController* editor)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), m_editor(editor) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"CalSyncExportRuleWindow"_s);
    setWindowTitle(localized(u"RULE"_s));
    setAccessibleName(windowTitle());
    editor->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"CalSyncExportRuleViewController.Toolbar"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setMovable(false);
    if (!editor->isNewRule) {
        // The theme's trash, else the bundled one.
        QIcon icon(QPixmap::fromImage(
            systemSymbolImage(u"user-trash"_s, u"EditorToolbar_Delete"_s, QSize(32, 32))));
        m_deleteAction = m_toolbar->addAction(icon, localized(u"DELETE"_s));
        m_deleteAction->setObjectName(u"delete"_s);
        m_deleteAction->setToolTip(localized(u"DELETE"_s));
        if (icon.isNull()) {
            // Without the theme's icon the item shows its title.
            if (auto* button =
                    qobject_cast<QToolButton*>(m_toolbar->widgetForAction(m_deleteAction))) {
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            }
        }
        if (QWidget* button = m_toolbar->widgetForAction(m_deleteAction)) {
            button->setAccessibleName(localized(u"DELETE"_s));
        }
        connect(m_deleteAction, &QAction::triggered, this,
                [this] { handleDeleteButtonPress(m_toolbar->widgetForAction(m_deleteAction)); });
    }
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    auto* save = new QPushButton(localized(u"SAVE CHANGES"_s), m_toolbar);
    save->setObjectName(u"save"_s);
    save->setToolTip(localized(u"SAVE CHANGES"_s));
    save->setAccessibleName(localized(u"SAVE CHANGES"_s));
    // A disabled button takes no shortcut: Ctrl+S saves only when allowed.
    save->setShortcut(QKeySequence::Save);
    m_toolbar->addWidget(save);
    editor->saveChangesButton = save;
    connect(save, &QPushButton::clicked, this,
            [this, save] { handleSaveChangesButtonPress(save); });
    editor->refreshSaveButton();
    auto* closeShortcut = new QShortcut(QKeySequence::Close, this);
    connect(closeShortcut, &QShortcut::activated, this, [this] { close(); });
    layout->addWidget(m_toolbar);
    layout->addWidget(editor->view(), 1);
    setFixedWidth(editor->contentSize().width());
}

void CalSyncExportRuleWindow::reportUnreadableRules(const QString& function) {
    LOG_ERROR(u"Unable to read the stored export rules; nothing was written"_s, function);
    PreferencesAlert alert;
    alert.icon = QMessageBox::Critical;
    alert.message = localized(u"EXPORT RULES COULD NOT BE READ"_s);
    alert.buttons = {localized(u"OK"_s)};
    QPointer<QMessageBox> running;
    runModalAlert(this, alert, running);
}

void CalSyncExportRuleWindow::handleSaveChangesButtonPress(QObject* sender) {
    const QString function = u"handleSaveChangesButtonPress(_:)"_s;
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(u"Unsupported sender class"_s, function);
        return;
    }
    if (!button->isEnabled() || !m_editor) {
        return;
    }
    // Ends the editing: a date typed and not yet committed is committed.
    if (TableView* table = m_editor->tableView()) {
        table->makeFirstResponderNone();
    }
    if (!m_editor->canSaveChanges()) {
        return;
    }
    StoredExportRules stored = StoredExportRules::read();
    if (stored.state() == StoredExportRules::State::unreadable) {
        reportUnreadableRules(function);
        return;
    }
    const CalSyncExportRule& rule = m_editor->editing.exportRule;
    stored.updateOrInsert(rule);
    if (!stored.write()) {
        reportUnreadableRules(function);
        return;
    }
    const CalSyncExportRule& unmodified = m_editor->editing.unmodifiedExportRule;
    if (rule.calendarIdentifier != unmodified.calendarIdentifier) {
        BackgroundServiceStore::shared().appendCalSyncDeletionRequest({unmodified});
    }
    NotificationCenter::defaultCenter().post(CalSyncSettings::changeNotificationName());
    closeFromCode();
}

void CalSyncExportRuleWindow::handleDeleteButtonPress(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(u"Unsupported sender class"_s, u"handleDeleteButtonPress(_:)"_s);
        return;
    }
    if (button->isEnabled()) {
        confirmRuleDeletion();
    }
}

void CalSyncExportRuleWindow::confirmRuleDeletion() {
    if (m_editor && m_editor->tableView()) {
        m_editor->tableView()->makeFirstResponderNone();
    }
    PreferencesAlert alert;
    alert.icon = QMessageBox::Warning;
    alert.message = localized(u"SHOULD EVENTS EXPORTED USING THIS RULE ALSO BE DELETED?"_s);
    alert.buttons = {localized(u"DELETE EXPORTED EVENTS"_s), localized(u"KEEP EXPORTED EVENTS"_s),
                     localized(u"CANCEL"_s)};
    QPointer<QMessageBox> running;
    const int answer = runModalAlert(this, alert, running);
    if (answer == 0) {
        commitRuleDeletion(true);
    } else if (answer == 1) {
        commitRuleDeletion(false);
    }
}

void CalSyncExportRuleWindow::commitRuleDeletion(bool deleteExportedEvents) {
    const QString function = u"commitRuleDeletion(deleteExportedEvents:)"_s;
    if (!m_editor) {
        return;
    }
    StoredExportRules stored = StoredExportRules::read();
    if (stored.state() == StoredExportRules::State::missing) {
        LOG_ERROR(u"No export rules"_s, function);
        return;
    }
    if (stored.state() == StoredExportRules::State::unreadable) {
        reportUnreadableRules(function);
        return;
    }
    const CalSyncExportRule& unmodified = m_editor->editing.unmodifiedExportRule;
    stored.remove(unmodified.identifier);
    if (!stored.write()) {
        reportUnreadableRules(function);
        return;
    }
    if (deleteExportedEvents) {
        BackgroundServiceStore::shared().appendCalSyncDeletionRequest({unmodified});
    }
    NotificationCenter::defaultCenter().post(CalSyncSettings::changeNotificationName());
    closeFromCode();
}

void CalSyncExportRuleWindow::confirmDiscardingChanges() {
    PreferencesAlert alert;
    alert.icon = QMessageBox::Warning;
    alert.message = localized(u"THERE ARE UNSAVED CHANGES. ARE YOU SURE YOU WANT TO CANCEL?"_s);
    alert.buttons = {localized(u"DISCARD CHANGES"_s), localized(u"RETURN TO EDITING"_s)};
    QPointer<QMessageBox> running;
    if (runModalAlert(this, alert, running) == 0) {
        closeFromCode();
    }
}

void CalSyncExportRuleWindow::closeFromCode() {
    if (m_closing) {
        return;
    }
    m_closingFromCode = true;
    if (m_editor) {
        ++m_editor->isResettingContent;
    }
    close();
    if (m_editor) {
        --m_editor->isResettingContent;
    }
    m_closingFromCode = false;
}

void CalSyncExportRuleWindow::closeEvent(QCloseEvent* event) {
    if (!m_closingFromCode && m_editor) {
        if (TableView* table = m_editor->tableView()) {
            table->makeFirstResponderNone();
        }
        if (m_editor->hasUnsavedChanges()) {
            event->ignore();
            // Asked after this event, so that the window's closing is not
            // nested in the alert.
            QMetaObject::invokeMethod(
                this, [this] { confirmDiscardingChanges(); }, Qt::QueuedConnection);
            return;
        }
    }
    m_closing = true;
    if (m_editor && m_editor->managedOpenMenu) {
        m_editor->managedOpenMenu->close();
    }
    QWidget::closeEvent(event);
}
