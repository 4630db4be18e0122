#include "app/sidebar/MainSourceListViewController.h"

#include "app/common/PaletteColorMenu.h"

#include "calendar/CalendarEntry.h"
#include "core/ListHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/NamedImages.h"
#include "core/PersistentUserSettings.h"
#include "database/CloudKitStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"
#include "services/BackgroundServiceStore.h"
#include "ui/InterfaceAppearance.h"
#include "ui/InterfaceHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>

#include <map>

namespace {

const char* const itemIdentifierProperty = "mainSourceListItemIdentifier";

// The bundled option images, loaded once.
struct OptionImages {
    QImage checkboxSelected = bundledImage(QStringLiteral("Sidebar_Checkbox_Selected"));
    QImage checkboxDeselected = bundledImage(QStringLiteral("Sidebar_Checkbox_Deselected"));
    QImage radioSelected = bundledImage(QStringLiteral("Sidebar_Radiobutton_Selected"));
    QImage radioDeselected = bundledImage(QStringLiteral("Sidebar_Radiobutton_Deselected"));
};

const OptionImages& optionImages() {
    static const OptionImages images;
    return images;
}

QImage tintedImage(const QImage& image, const QColor& color) {
    QImage result = tinted(image, color);
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

// The icon theme's warning sign, else the bundled one: a template drawn in
// the palette's text colour.
QImage alertImage(const QPalette& palette) {
    static const QString symbol = QStringLiteral("dialog-warning");
    static const bool themed = QIcon::hasThemeIcon(symbol);
    static const QImage image = systemSymbolImage(symbol, QStringLiteral("Icon_16pt_Alert"));
    return themed ? image : tintedImage(image, palette.color(QPalette::Text));
}

// A row shows one line of plain text: line breaks and other control
// characters of outside titles (calendar names, nicks) become spaces.
QString singleLine(QString text) {
    for (QChar& character : text) {
        if (character.category() == QChar::Other_Control || character == QChar::LineSeparator ||
            character == QChar::ParagraphSeparator) {
            character = QLatin1Char(' ');
        }
    }
    return text;
}

// "TILL [DATE] / APPENDIX" with the formatted date.
QString tillAppendix(foundation::Date date, const foundation::DateFormatter& formatter) {
    return localized(QStringLiteral("TILL [DATE] / APPENDIX"),
                     {{QStringLiteral("[DATE]"), formatter.string(date)}});
}

QString titleWithAppendix(const QString& title, const QString& appendix) {
    return singleLine(title) + QStringLiteral(" (") + appendix + QStringLiteral(")");
}

template <typename T>
bool holds(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<T>();
}

constexpr CustodyEventType allEventTypes[] = {CustodyEventType::care, CustodyEventType::call,
                                              CustodyEventType::expense, CustodyEventType::memo};

}  // namespace

MainSourceListViewController::MainSourceListViewController(MainSourceListServices services,
                                                           QObject* parent)
    : GenericOutlineViewController(parent), m_services(std::move(services)) {
    if (!m_services.personsWindow) {
        m_ownPersonsWindow = std::make_unique<WindowPresenterStandIn>(
            QStringLiteral("FamilyViewController"), QStringLiteral("No persons window"));
        m_services.personsWindow = m_ownPersonsWindow.get();
    }
    if (!m_services.eventEditor) {
        m_ownEventEditor = std::make_unique<CustodyEventPresenterStandIn>();
        m_services.eventEditor = m_ownEventEditor.get();
    }
    if (!m_services.beep) {
        m_services.beep = [] { QApplication::beep(); };
    }
}

MainSourceListViewController::~MainSourceListViewController() {
    for (const auto token : m_observers) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

SettingsStore MainSourceListViewController::store() const {
    return m_services.store.value_or(SettingsStore::standard());
}

QPalette MainSourceListViewController::palette() const {
    if (m_paletteSource) {
        return m_paletteSource->palette();
    }
    return m_view ? m_view->palette() : QApplication::palette();
}

Appearance MainSourceListViewController::appearance() const {
    return appearanceOfPalette(palette());
}

// Qt 6.4 has no accent colour role; the highlight is the desktop's accent.
QColor MainSourceListViewController::accentColor() const {
    return palette().color(QPalette::Highlight);
}

QColor MainSourceListViewController::calendarColor(const devicecalendar::Calendar& calendar) {
    if (calendar.color && calendar.color->isValid()) {
        return *calendar.color;
    }
    return NamedColors::colorOr(NamedColors::redColorName(), NamedColors::redColorName());
}

void MainSourceListViewController::loadView(GenericOutlineView* view) {
    fetchCustodyContent();
    calendars = DeviceEventStore::shared().calendars();
    sourceListUserSettings = loadUserSettings<MainSourceListSettings>(store());
    m_view = view;
    setOutlineView(view);
    view->setController(this);
    registerCellViews({CellViewIdentifier::outlineNode, CellViewIdentifier::outlineGeneric,
                       CellViewIdentifier::outlineOption, CellViewIdentifier::outlineButton});
    viewDidLoad();
    rebuildContent();
    view->expandItem(nullptr, true);

    auto& center = foundation::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(
        CloudKitStore::didChangeNotification(),
        [this](const foundation::Notification&) { handleCloudKitStoreDidChange(); }));
    m_observers.push_back(center.addObserver(
        BackgroundServiceStore::calendarDayChangedNotification(),
        [this](const foundation::Notification&) { handleSignificantTimeChange(); }));
    m_observers.push_back(center.addObserver(
        DeviceEventStore::didChangeNotification(),
        [this](const foundation::Notification&) { handleDeviceEventStoreDidChange(); }));
}

void MainSourceListViewController::fetchCustodyContent() {
    CloudKitStore& cloudKitStore = CloudKitStore::shared();
    if (!cloudKitStore.persistentContainer()) {
        LOG_ERROR(QStringLiteral("No persistentContainer"),
                  QStringLiteral("fetchCustodyContent()"));
    }
    designatedPersons = cloudKitStore.primaryPersonsWithoutAttachments();
    const foundation::Date now = foundation::now();
    const foundation::Date today =
        foundation::Environment::calendar().startOfDay(now).value_or(now);
    expiringEvents = cloudKitStore.expiringRecurringEvents(today);
}

GenericOutlineItemPtr MainSourceListViewController::node(const QString& identifier,
                                                         const QVariant& context,
                                                         const QString& title) {
    GenericOutlineItemPtr item = reusableItem(CellViewIdentifier::outlineNode, true, std::nullopt,
                                              identifier, context, title, std::nullopt);
    item->selectionEnabled = false;
    return item;
}

GenericOutlineItemPtr MainSourceListViewController::option(const QString& identifier,
                                                           const QVariant& context,
                                                           const QString& title) {
    GenericOutlineItemPtr item =
        reusableItem(CellViewIdentifier::outlineOption, false, std::nullopt, identifier, context,
                     title, std::nullopt);
    item->selectionEnabled = false;
    return item;
}

std::vector<GenericOutlineItemPtr> MainSourceListViewController::newSetupPersonsItems() {
    if (!caregivers(designatedPersons).empty() && !::children(designatedPersons).empty()) {
        return {};
    }
    GenericOutlineItemPtr item = reusableItem(
        CellViewIdentifier::outlineButton, false, std::nullopt, QStringLiteral("setupPersons"),
        QVariant(), localized(QStringLiteral("SETUP PERSONS")), std::nullopt);
    item->selectionEnabled = false;
    return {item};
}

std::vector<GenericOutlineItemPtr> MainSourceListViewController::newPersonsItems() {
    const std::vector<CustodyPerson> caregiverGroup = caregivers(designatedPersons);
    const std::vector<CustodyPerson> childGroup = ::children(designatedPersons);
    if (caregiverGroup.empty() || childGroup.empty()) {
        return {};
    }
    // Identifiers come from outside (store records); one that a row of this
    // build already uses is shown once.
    QSet<QString> used;
    GenericOutlineItemPtr persons =
        node(QStringLiteral("persons"), QVariant(), localized(QStringLiteral("PERSONS")));
    used.insert(persons->itemIdentifier());
    const std::pair<CustodyPersonType, const std::vector<CustodyPerson>*> groups[] = {
        {CustodyPersonType::caregiver, &caregiverGroup}, {CustodyPersonType::child, &childGroup}};
    for (const auto& [type, group] : groups) {
        const bool isCaregiver = type == CustodyPersonType::caregiver;
        GenericOutlineItemPtr typeNode = node(
            isCaregiver ? QStringLiteral("caregiver") : QStringLiteral("child"),
            QVariant::fromValue(type),
            localized(isCaregiver ? QStringLiteral("CAREGIVERS") : QStringLiteral("CHILDREN")));
        used.insert(typeNode->itemIdentifier());
        for (const CustodyPerson& person : *group) {
            if (person.identifier.isEmpty() || used.contains(person.identifier)) {
                continue;
            }
            used.insert(person.identifier);
            typeNode->children.push_back(
                option(person.identifier, QVariant::fromValue(person), singleLine(person.nick)));
        }
        persons->children.push_back(typeNode);
    }

    GenericOutlineItemPtr types =
        node(QStringLiteral("custodyEventTypes"), QVariant(), localized(QStringLiteral("EVENTS")));
    for (const CustodyEventType type : allEventTypes) {
        types->children.push_back(
            option(codeOf(type), QVariant::fromValue(type), pluralTitle(type)));
    }
    persons->children.push_back(types);

    GenericOutlineItemPtr roles =
        node(QStringLiteral("barColorsRole"), QVariant(), localized(QStringLiteral("BAR COLORS")));
    roles->children.push_back(option(codeOf(CustodyPersonRole::caregiver),
                                     QVariant::fromValue(CustodyPersonRole::caregiver),
                                     localized(QStringLiteral("CAREGIVERS"))));
    roles->children.push_back(option(codeOf(CustodyPersonRole::beneficiary),
                                     QVariant::fromValue(CustodyPersonRole::beneficiary),
                                     localized(QStringLiteral("BENEFICIARIES"))));
    persons->children.push_back(roles);

    GenericOutlineItemPtr styles =
        node(QStringLiteral("barLabelStyle"), QVariant(), localized(QStringLiteral("LABEL STYLE")));
    for (const BarLabelStyle style : MainSourceListSettings::offeredBarLabelStyles()) {
        styles->children.push_back(option(codeOf(style), QVariant::fromValue(style), title(style)));
    }
    persons->children.push_back(styles);
    return {persons};
}

std::vector<GenericOutlineItemPtr> MainSourceListViewController::newCalendarsItems() {
    if (caregivers(designatedPersons).empty() || ::children(designatedPersons).empty()) {
        return {};
    }
    if (devicecalendar::EventStore::authorizationStatus() !=
        devicecalendar::AuthorizationStatus::fullAccess) {
        GenericOutlineItemPtr item =
            reusableItem(CellViewIdentifier::outlineButton, false, std::nullopt,
                         QStringLiteral("enableCalendars"), QVariant(),
                         localized(QStringLiteral("SYSTEM CALENDARS...")), std::nullopt);
        item->selectionEnabled = false;
        return {item};
    }
    GenericOutlineItemPtr calendarsNode = node(QStringLiteral("calendars"), QVariant(),
                                               localized(QStringLiteral("SYSTEM CALENDARS")));
    // The account is the folder that holds the calendar, known by its title;
    // accounts of one title share a node. QString's ordering is the plain,
    // case-sensitive one ("Work" before "home").
    std::map<QString, std::vector<const DeviceCalendar*>> calendarsByAccountTitle;
    for (const DeviceCalendar& calendar : calendars) {
        if (calendar && !calendar->sourceTitle.isEmpty()) {
            calendarsByAccountTitle[calendar->sourceTitle].push_back(&calendar);
        }
    }
    // Calendar identifiers are folder paths, so they may equal a node's
    // identifier or appear twice: such a row takes a prefixed identifier, and
    // one taken even so is left out.
    QSet<QString> used{QStringLiteral("setupPersons"),      QStringLiteral("persons"),
                       QStringLiteral("caregiver"),         QStringLiteral("child"),
                       QStringLiteral("custodyEventTypes"), QStringLiteral("barColorsRole"),
                       QStringLiteral("barLabelStyle"),     QStringLiteral("calendars"),
                       QStringLiteral("expiringEvents")};
    for (const QString& code :
         {QStringLiteral("care"), QStringLiteral("call"), QStringLiteral("expense"),
          QStringLiteral("memo"), QStringLiteral("RCA"), QStringLiteral("RBE"),
          QStringLiteral("TPV"), QStringLiteral("TDE")}) {
        used.insert(code);
    }
    for (const CustodyPerson& person : designatedPersons) {
        used.insert(person.identifier);
    }
    for (const CustodyEvent& event : expiringEvents) {
        used.insert(event.identifier);
    }
    for (const auto& [accountTitle, accountCalendars] : calendarsByAccountTitle) {
        if (accountCalendars.empty()) {
            LOG_ERROR(QStringLiteral("No sources for title: ") + accountTitle,
                      QStringLiteral("newCalendarsItems()"));
            continue;
        }
        const QString sourceIdentifier = QStringLiteral("source:") + accountTitle;
        used.insert(sourceIdentifier);
        GenericOutlineItemPtr sourceNode = node(sourceIdentifier, QVariant(), accountTitle);
        for (const DeviceCalendar* calendar : accountCalendars) {
            QString identifier = (*calendar)->calendarIdentifier;
            if (used.contains(identifier)) {
                identifier = QStringLiteral("calendar:") + identifier;
            }
            if (identifier.isEmpty() || used.contains(identifier)) {
                continue;
            }
            used.insert(identifier);
            sourceNode->children.push_back(
                option(identifier, QVariant::fromValue(*calendar), singleLine((*calendar)->title)));
        }
        calendarsNode->children.push_back(sourceNode);
    }
    return {calendarsNode};
}

foundation::DateFormatter MainSourceListViewController::expiringEventDateFormatter() {
    foundation::DateFormatter formatter;
    formatter.setDateStyle(foundation::DateFormatter::Style::shortStyle);
    formatter.setTimeStyle(foundation::DateFormatter::Style::noStyle);
    formatter.setFormattingContext(foundation::DateFormatter::Context::middleOfSentence);
    return formatter;
}

QString MainSourceListViewController::expiringEventTitle(const CustodyEvent& event) {
    return expiringEventTitle(event, expiringEventDateFormatter());
}

QString MainSourceListViewController::expiringEventTitle(
    const CustodyEvent& event, const foundation::DateFormatter& formatter) {
    return titleWithAppendix(event.title,
                             tillAppendix(event.recurrenceRule.repeatUntilDate, formatter));
}

std::vector<GenericOutlineItemPtr> MainSourceListViewController::newExpiringEventsItems() {
    if (expiringEvents.empty()) {
        return {};
    }
    GenericOutlineItemPtr eventsNode = node(QStringLiteral("expiringEvents"), QVariant(),
                                            localized(QStringLiteral("EXPIRING EVENTS")));
    QSet<QString> used{eventsNode->itemIdentifier()};
    const QImage image = alertImage(palette());
    const foundation::DateFormatter formatter = expiringEventDateFormatter();
    // Series often end on the same day: each date is formatted once.
    QHash<double, QString> appendices;
    for (const CustodyEvent& event : expiringEvents) {
        if (event.identifier.isEmpty() || used.contains(event.identifier)) {
            continue;
        }
        used.insert(event.identifier);
        const foundation::Date until = event.recurrenceRule.repeatUntilDate;
        auto appendix = appendices.constFind(until.timeIntervalSinceReferenceDate());
        if (appendix == appendices.cend()) {
            appendix = appendices.insert(until.timeIntervalSinceReferenceDate(),
                                         tillAppendix(until, formatter));
        }
        GenericOutlineItemPtr row = reusableItem(
            CellViewIdentifier::outlineGeneric, false, std::nullopt, event.identifier,
            QVariant::fromValue(event), titleWithAppendix(event.title, *appendix), image);
        row->selectionEnabled = true;
        eventsNode->children.push_back(row);
    }
    return {eventsNode};
}

const MainSourceListViewController::CellState& MainSourceListViewController::cellState() {
    if (!m_cellState) {
        const MainSourceListSettings& settings = sourceListUserSettings;
        m_cellState = CellState{
            appearance(),
            accentColor(),
            settings.selectedCustodyEventTypes(),
            settings.selectedCustodyPersons(designatedPersons, CustodyPersonType::caregiver),
            settings.selectedCustodyPersons(designatedPersons, CustodyPersonType::child),
            settings.deselectedCalendarIdentifiers.value_or(QStringList()),
            std::nullopt,
            std::nullopt,
        };
        // The identifiers the selected persons match by; none when one of
        // them has no counterpart identifiers.
        const auto matchable = [](const std::vector<CustodyPerson>& persons) {
            std::optional<QSet<QString>> identifiers(std::in_place);
            for (const CustodyPerson& person : persons) {
                if (!person.counterpartIdentifiers) {
                    return std::optional<QSet<QString>>();
                }
                for (const QString& identifier : *person.counterpartIdentifiers) {
                    if (!identifier.isEmpty()) {
                        identifiers->insert(identifier);
                    }
                }
            }
            return identifiers;
        };
        m_cellState->selectedCaregiverIdentifiers = matchable(m_cellState->selectedCaregivers);
        m_cellState->selectedChildIdentifiers = matchable(m_cellState->selectedChildren);
    }
    return *m_cellState;
}

void MainSourceListViewController::rebuildContent() {
    m_cellState.reset();
    contentArray.clear();
    for (auto&& section : {newSetupPersonsItems(), newPersonsItems(), newCalendarsItems(),
                           newExpiringEventsItems()}) {
        contentArray.insert(contentArray.end(), section.begin(), section.end());
    }
    discardStaleItems();
    if (!m_view) {
        return;
    }
    // A reload resets the model; the keyboard's place is kept by identifier.
    QString current;
    if (const GenericOutlineItem* item =
            m_view->outlineModel()->itemForIndex(m_view->currentIndex())) {
        current = item->itemIdentifier();
    }
    m_view->reloadData();
    if (const GenericOutlineItemPtr item = reusableItemsByIdentifier.value(current)) {
        const QModelIndex index = m_view->outlineModel()->indexForItem(item.get());
        if (index.isValid()) {
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
}

QIcon MainSourceListViewController::optionIcon(bool isRadio, bool isOn, const QColor& tint) {
    const QPair<int, QRgb> key((isRadio ? 2 : 0) + (isOn ? 1 : 0), tint.rgba());
    if (const auto found = m_optionIcons.constFind(key); found != m_optionIcons.cend()) {
        return *found;
    }
    if (m_optionIcons.size() > 512) {
        m_optionIcons.clear();
    }
    const OptionImages& images = optionImages();
    const QImage& image = isRadio ? (isOn ? images.radioSelected : images.radioDeselected)
                                  : (isOn ? images.checkboxSelected : images.checkboxDeselected);
    const QIcon icon(QPixmap::fromImage(tintedImage(image, tint)));
    m_optionIcons.insert(key, icon);
    return icon;
}

void MainSourceListViewController::configureOption(
    GenericOutlineViewCell* cell, const GenericOutlineItem& item, bool isRadio, const QColor& tint,
    bool isOn, void (MainSourceListViewController::*action)(QObject*)) {
    QAbstractButton* button = cell->genericButton;
    if (!button) {
        LOG_ERROR(QStringLiteral("No genericButton"), QStringLiteral("configureCell(_:withItem:)"));
        return;
    }
    const QIcon off = optionIcon(isRadio, false, tint);
    const QIcon on = optionIcon(isRadio, true, tint);
    button->setIconSize(QSize(16, 16));
    button->setCheckable(true);
    button->setChecked(isOn);
    button->setIcon(isOn ? on : off);
    button->setAccessibleName(item.title);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(itemIdentifierProperty, item.itemIdentifier());
    QObject::connect(button, &QAbstractButton::toggled, button,
                     [button, on, off](bool checked) { button->setIcon(checked ? on : off); });
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button, action] { (this->*action)(button); });
}

std::optional<MainSourceListViewController::OptionState>
MainSourceListViewController::optionStateOf(const GenericOutlineItem& item) {
    const QVariant& context = item.context;
    const MainSourceListSettings& settings = sourceListUserSettings;
    if (holds<CustodyEventType>(context)) {
        const auto& selected = cellState().selectedTypes;
        const bool isOn = std::find(selected.begin(), selected.end(),
                                    context.value<CustodyEventType>()) != selected.end();
        return OptionState{false, cellState().accent, isOn,
                           &MainSourceListViewController::handleCustodyEventTypesSelection};
    }
    if (holds<CustodyPersonRole>(context)) {
        return OptionState{
            true, cellState().accent,
            codeOf(context.value<CustodyPersonRole>()) == codeOf(settings.barColorsRoleOrDefault()),
            &MainSourceListViewController::handleBarColorsSelection};
    }
    if (holds<BarLabelStyle>(context)) {
        return OptionState{true, cellState().accent,
                           context.value<BarLabelStyle>() == settings.barLabelStyleOrDefault(),
                           &MainSourceListViewController::handleBarLabelStyleSelection};
    }
    if (holds<CustodyPerson>(context)) {
        const auto* person = static_cast<const CustodyPerson*>(context.constData());
        const bool isCaregiver = person->type == CustodyPersonType::caregiver;
        const std::optional<QSet<QString>>& shown = isCaregiver
                                                        ? cellState().selectedCaregiverIdentifiers
                                                        : cellState().selectedChildIdentifiers;
        bool isOn = false;
        if (shown && person->counterpartIdentifiers) {
            for (const QString& identifier : *person->counterpartIdentifiers) {
                if (!identifier.isEmpty() && shown->contains(identifier)) {
                    isOn = true;
                    break;
                }
            }
        } else {
            // Logs what is missing.
            isOn = containsPerson(
                isCaregiver ? cellState().selectedCaregivers : cellState().selectedChildren,
                *person);
        }
        return OptionState{false, person->colorEncoded.color(cellState().appearance), isOn,
                           &MainSourceListViewController::handleCustodyPersonSelection};
    }
    if (holds<DeviceCalendar>(context)) {
        const auto calendar = context.value<DeviceCalendar>();
        return OptionState{
            false, calendar ? calendarColor(*calendar) : calendarColor({}),
            calendar && !cellState().deselectedCalendars.contains(calendar->calendarIdentifier),
            &MainSourceListViewController::handleCalendarSelection};
    }
    return std::nullopt;
}

bool MainSourceListViewController::cellShowsItem(const GenericOutlineViewCell& cell,
                                                 const GenericOutlineItem& item) const {
    auto& self = const_cast<MainSourceListViewController&>(*this);
    const QAbstractButton* button = cell.genericButton;
    const QString& identifier = item.itemIdentifier();
    if (const std::optional<OptionState> state = self.optionStateOf(item)) {
        return button && cell.textField && !cell.textField->isHidden() &&
               button->isChecked() == state->isOn &&
               button->icon().cacheKey() ==
                   self.optionIcon(state->isRadio, state->isOn, state->tint).cacheKey() &&
               button->accessibleName() == item.title &&
               button->property(itemIdentifierProperty).toString() == identifier;
    }
    if (identifier == QStringLiteral("setupPersons") ||
        identifier == QStringLiteral("enableCalendars")) {
        return button && (!cell.textField || cell.textField->isHidden()) &&
               button->text() == item.title && button->accessibleName() == item.title &&
               button->property(itemIdentifierProperty).toString() == identifier;
    }
    return !button && (!cell.textField || !cell.textField->isHidden());
}

void MainSourceListViewController::configureCell(GenericOutlineViewCell* cell,
                                                 const GenericOutlineItem& item) {
    // A reused cell may come from a button row, which hides the label.
    if (cell->textField && cell->textField->isHidden()) {
        cell->textField->show();
    }
    if (const std::optional<OptionState> state = optionStateOf(item)) {
        configureOption(cell, item, state->isRadio, state->tint, state->isOn, state->action);
    } else if (item.itemIdentifier() == QStringLiteral("setupPersons") ||
               item.itemIdentifier() == QStringLiteral("enableCalendars")) {
        QAbstractButton* button = cell->genericButton;
        if (!button) {
            LOG_ERROR(QStringLiteral("No genericButton"),
                      QStringLiteral("configureCell(_:withItem:)"));
            return;
        }
        // The button carries the title; the cell's own label stays empty.
        if (cell->textField) {
            cell->textField->hide();
        }
        button->setText(item.title);
        button->setAccessibleName(item.title);
        button->setProperty(itemIdentifierProperty, item.itemIdentifier());
        const bool isSetup = item.itemIdentifier() == QStringLiteral("setupPersons");
        QObject::connect(button, &QAbstractButton::clicked, this, [this, button, isSetup] {
            isSetup ? handleSetupPersons(button) : handleEnableCalendars(button);
        });
    }
}

std::optional<GenericOutlineItemPtr> MainSourceListViewController::itemOfSender(
    QObject* sender, const QString& operation) {
    if (!qobject_cast<QWidget*>(sender)) {
        LOG_ERROR(QStringLiteral("No view"), operation);
        return std::nullopt;
    }
    const QString identifier = sender->property(itemIdentifierProperty).toString();
    GenericOutlineItemPtr item = reusableItemsByIdentifier.value(identifier);
    if (identifier.isEmpty() || !item) {
        LOG_ERROR(QStringLiteral("No item"), operation);
        return std::nullopt;
    }
    return item;
}

void MainSourceListViewController::save() { saveUserSettings(sourceListUserSettings, store()); }

void MainSourceListViewController::handleCustodyEventTypesSelection(QObject* sender) {
    const QString operation = QStringLiteral("handleCustodyEventTypesSelection(_:)");
    const auto item = itemOfSender(sender, operation);
    if (!item) {
        return;
    }
    if (!holds<CustodyEventType>((*item)->context)) {
        LOG_ERROR(QStringLiteral("No custodyEventType"), operation);
        return;
    }
    auto& deselected = sourceListUserSettings.deselectedCustodyEventTypes;
    deselected = toggling(deselected.value_or(std::vector<CustodyEventType>()),
                          (*item)->context.value<CustodyEventType>());
    save();
    rebuildContent();
}

void MainSourceListViewController::handleBarColorsSelection(QObject* sender) {
    const QString operation = QStringLiteral("handleBarColorsSelection(_:)");
    const auto item = itemOfSender(sender, operation);
    if (!item) {
        return;
    }
    if (!holds<CustodyPersonRole>((*item)->context)) {
        LOG_ERROR(QStringLiteral("No custodyPersonRole"), operation);
        return;
    }
    sourceListUserSettings.barColorsRole = (*item)->context.value<CustodyPersonRole>();
    save();
    rebuildContent();
}

void MainSourceListViewController::handleBarLabelStyleSelection(QObject* sender) {
    const QString operation = QStringLiteral("handleBarLabelStyleSelection(_:)");
    const auto item = itemOfSender(sender, operation);
    if (!item) {
        return;
    }
    if (!holds<BarLabelStyle>((*item)->context)) {
        LOG_ERROR(QStringLiteral("No barLabelStyle"), operation);
        return;
    }
    sourceListUserSettings.barLabelStyle = (*item)->context.value<BarLabelStyle>();
    save();
    rebuildContent();
}

void MainSourceListViewController::handleCustodyPersonSelection(QObject* sender) {
    const QString operation = QStringLiteral("handleCustodyPersonSelection(_:)");
    const auto item = itemOfSender(sender, operation);
    if (!item) {
        return;
    }
    if (!holds<CustodyPerson>((*item)->context)) {
        LOG_ERROR(QStringLiteral("No custodyPerson"), operation);
        return;
    }
    const auto person = (*item)->context.value<CustodyPerson>();
    if (!person.counterpartIdentifiers || person.counterpartIdentifiers->isEmpty()) {
        LOG_ERROR(QStringLiteral("No counterpartIdentifiers"), operation);
        rebuildContent();
        return;
    }
    const std::vector<CustodyPerson> selection =
        sourceListUserSettings.selectedCustodyPersons(designatedPersons, person.type);
    QStringList deselected =
        sourceListUserSettings.deselectedCustodyPersonIdentifiers.value_or(QStringList());
    if (containsPerson(selection, person)) {
        if (selection.size() == 1) {
            // The last one shown of its type stays shown.
            rebuildContent();
            return;
        }
        deselected.append(person.identifier);
    } else {
        const QStringList& counterparts = *person.counterpartIdentifiers;
        deselected.removeIf([&counterparts](const QString& identifier) {
            return counterparts.contains(identifier);
        });
    }
    sourceListUserSettings.deselectedCustodyPersonIdentifiers = deselected;
    save();
    rebuildContent();
}

void MainSourceListViewController::handleCalendarSelection(QObject* sender) {
    const QString operation = QStringLiteral("handleCalendarSelection(_:)");
    const auto item = itemOfSender(sender, operation);
    if (!item) {
        return;
    }
    const auto calendar = (*item)->context.value<DeviceCalendar>();
    if (!holds<DeviceCalendar>((*item)->context) || !calendar) {
        LOG_ERROR(QStringLiteral("No calendar"), operation);
        return;
    }
    auto& deselected = sourceListUserSettings.deselectedCalendarIdentifiers;
    deselected = toggling(deselected.value_or(QStringList()), calendar->calendarIdentifier);
    save();
    rebuildContent();
}

void MainSourceListViewController::handleSetupPersons(QObject*) {
    m_services.personsWindow->beginPresentingInWindow(m_view);
}

void MainSourceListViewController::handleEnableCalendars(QObject*) {
    DeviceEventStore::shared().requestAccess();
}

void MainSourceListViewController::outlineViewDidSelectRow(OutlineView*, int,
                                                           GenericOutlineItem& item) {
    const QString operation = QStringLiteral("outlineView(_:didSelectRow:withItem:)");
    if (m_view) {
        m_view->clearSelection();
    }
    if (!holds<CustodyEvent>(item.context)) {
        LOG_ERROR(QStringLiteral("Unsupported item.context class"), operation);
        return;
    }
    const QString identifier = item.context.value<CustodyEvent>().identifier;
    const std::optional<CustodyEvent> event = CloudKitStore::shared().event(identifier, true);
    if (!event) {
        LOG_ERROR(QStringLiteral("No custodyEvent"), operation);
        return;
    }
    if (!m_services.eventEditor->beginPresentingInWindowWithOptions(
            *event, m_view, {CustodyEventPresenter::StartupOption::focusOnRepeatUntilDate})) {
        m_services.beep();
    }
}

void MainSourceListViewController::handleCloudKitStoreDidChange() {
    const QString token = CloudKitStore::shared().persistentContentChangeToken();
    if (lastPersistentContentChangeToken && *lastPersistentContentChangeToken == token) {
        return;
    }
    lastPersistentContentChangeToken = token;
    fetchCustodyContent();
    rebuildContent();
}

void MainSourceListViewController::handleSignificantTimeChange() {
    std::weak_ptr<int> alive = m_lifetime;
    foundation::MainQueue::async([this, alive] {
        if (alive.lock()) {
            fetchCustodyContent();
            rebuildContent();
        }
    });
}

void MainSourceListViewController::handleDeviceEventStoreDidChange() {
    calendars = DeviceEventStore::shared().calendars();
    rebuildContent();
}

void MainSourceListViewController::handlePaletteDidChange() { rebuildContent(); }
