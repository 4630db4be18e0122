#include "app/reportworkspace/ReportSettingsEditor.h"

#include "core/CustodyEventStatus.h"
#include "core/DateHelpers.h"
#include "core/ListHelpers.h"
#include "core/Localization.h"
#include "core/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "core/PersistentUserSettings.h"
#include "database/CloudKitStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "ui/InterfaceHelpers.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"

#include <QSet>
#include <QUndoCommand>

#include <algorithm>

namespace {

namespace id {
const QString separator = QStringLiteral("separator");
const QString footnote = QStringLiteral("footnote");
const QString caregiver = QStringLiteral("caregiver");
const QString beneficiary = QStringLiteral("beneficiary");
const QString autofillCaregiver = QStringLiteral("autofillCaregiver");
const QString periodType = QStringLiteral("periodType");
const QString dateFrom = QStringLiteral("dateFrom");
const QString dateTo = QStringLiteral("dateTo");
const QString yearNumber = QStringLiteral("yearNumber");
const QString monthNumber = QStringLiteral("monthNumber");
const QString plannedOff = QStringLiteral("plannedOff");
const QString headerPortraitStyle = QStringLiteral("headerPortraitStyle");
const QString calendarSeparator = QStringLiteral("calendarSeparator");
const QString calendarLayout = QStringLiteral("calendarLayout");
const QString calendarEventType = QStringLiteral("calendarEventType");
const QString calendarHolidaysOff = QStringLiteral("calendarHolidaysOff");
const QString calendarSplitType = QStringLiteral("calendarSplitType");
const QString otherEventsCalendars = QStringLiteral("otherEventsCalendars");
const QString statementSeparator = QStringLiteral("statementSeparator");
const QString statementLayout = QStringLiteral("statementLayout");
const QString statementEventType = QStringLiteral("statementEventType");
const QString statementNotesOff = QStringLiteral("statementNotesOff");
const QString expenseSummarySeparator = QStringLiteral("expenseSummarySeparator");
const QString expenseSummaryLayout = QStringLiteral("expenseSummaryLayout");
const QString expenseSummaryReimbursementsOff = QStringLiteral("expenseSummaryReimbursementsOff");
const QString timelineSeparator = QStringLiteral("timelineSeparator");
const QString timelineLayout = QStringLiteral("timelineLayout");
const QString timelineEventType = QStringLiteral("timelineEventType");
const QString timelineDisagreementsFilter = QStringLiteral("timelineDisagreementsFilter");
const QString bestInterestTags = QStringLiteral("bestInterestTags");
const QString timelineLocationsOff = QStringLiteral("timelineLocationsOff");
const QString timelineNotesOff = QStringLiteral("timelineNotesOff");
const QString timelineURLTextOff = QStringLiteral("timelineURLTextOff");
const QString timelinePhotosOff = QStringLiteral("timelinePhotosOff");
const QString timelineDocumentsOff = QStringLiteral("timelineDocumentsOff");
const QString timelineLastModifiedDate = QStringLiteral("timelineLastModifiedDate");
}  // namespace id

const QString configureFunction = QStringLiteral("configureCell(_:withItem:)");
const QString switchFunction = QStringLiteral("separatorSwitchTableViewCell(_:commitStateChange:)");
const QString checkboxFunction = QStringLiteral("buttonTableViewCell(_:commitStateChange:)");
const QString dateFunction = QStringLiteral("dateComboBoxTableViewCell(_:commitDateChange:)");

const std::vector<CustodyEventType> calendarEventTypes{
    CustodyEventType::care, CustodyEventType::call, CustodyEventType::memo};
const std::vector<CustodyEventType> allEventTypes{CustodyEventType::care, CustodyEventType::call,
                                                  CustodyEventType::expense,
                                                  CustodyEventType::memo};
const std::vector<SplitType> calendarSplitTypes{SplitType::child, SplitType::caregiver};

GenericTableItemPtr row(CellViewIdentifier kind, const QString& identifier, QVariant context = {},
                        std::optional<QString> title = std::nullopt) {
    return makeTableItem(kind, std::nullopt, identifier, std::move(context), std::move(title));
}

// Section titles and chapter switches (which carry a description) are
// taller than the toolkit's thin separator line.
constexpr double sectionTitleHeight = 30;
constexpr double chapterSwitchHeight = 64;
constexpr double noteHeight = 30;

GenericTableItemPtr separator(const QString& titleKey, const QString& identifier = id::separator) {
    return makeTableItem(CellViewIdentifier::separatorSwitch,
                         identifier == id::separator ? sectionTitleHeight : chapterSwitchHeight,
                         identifier, {}, localized(titleKey));
}

GenericTableItemPtr footnote(const QString& titleKey = {}) {
    if (titleKey.isEmpty()) {
        return row(CellViewIdentifier::footnote, id::footnote);
    }
    return makeTableItem(CellViewIdentifier::footnote, noteHeight, id::footnote, {},
                         localized(titleKey));
}

template <class T>
bool represents(const MenuItem& item, T value) {
    return item.representedObject.metaType() == QMetaType::fromType<T>() &&
           item.representedObject.value<T>() == value;
}

template <class T>
std::optional<T> representedValue(const MenuItem& item) {
    if (item.representedObject.metaType() != QMetaType::fromType<T>()) {
        return std::nullopt;
    }
    return item.representedObject.value<T>();
}

template <class T>
std::optional<qsizetype> firstItem(const MenuModel& menu, T value) {
    return menu.indexOf([value](const MenuItem& item) { return represents(item, value); });
}

template <class T>
bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.cbegin(), list.cend(), value) != list.cend();
}

// The chapter flag a switch row stands for, and the action name of its edits.
struct ChapterSwitch {
    std::optional<bool> ReportSettings::*flag;
    const char* actionName;
};

std::optional<ChapterSwitch> chapterSwitch(const QString& identifier) {
    if (identifier == id::calendarSeparator) {
        return ChapterSwitch{&ReportSettings::calendarOff, "CHANGE CALENDAR CHAPTER"};
    }
    if (identifier == id::statementSeparator) {
        return ChapterSwitch{&ReportSettings::statementOff, "CHANGE SUMMARY CHAPTER"};
    }
    if (identifier == id::expenseSummarySeparator) {
        return ChapterSwitch{&ReportSettings::expenseSummaryByTitleOff,
                             "CHANGE EXPENSE SUMMARY CHAPTER"};
    }
    if (identifier == id::timelineSeparator) {
        return ChapterSwitch{&ReportSettings::timelineOff, "CHANGE CUSTODY JOURNAL CHAPTER"};
    }
    return std::nullopt;
}

// The checkbox rows that stand for one off flag.
struct OffFlag {
    std::optional<bool> ReportSettings::*flag;
    const char* actionName;
};

std::optional<OffFlag> offFlag(const QString& identifier) {
    static const std::vector<std::pair<QString, OffFlag>> flags{
        {id::plannedOff, {&ReportSettings::plannedOff, "CHANGE STATUSES"}},
        {id::calendarHolidaysOff,
         {&ReportSettings::calendarHolidaysOff, "CHANGE CALENDAR CHAPTER"}},
        {id::statementNotesOff, {&ReportSettings::statementNotesOff, "CHANGE SUMMARY CHAPTER"}},
        {id::expenseSummaryReimbursementsOff,
         {&ReportSettings::expenseSummaryReimbursementsOff, "CHANGE EXPENSE SUMMARY CHAPTER"}},
        {id::timelineLocationsOff,
         {&ReportSettings::timelineLocationsOff, "CHANGE CUSTODY JOURNAL CHAPTER"}},
        {id::timelineNotesOff,
         {&ReportSettings::timelineNotesOff, "CHANGE CUSTODY JOURNAL CHAPTER"}},
        {id::timelineURLTextOff,
         {&ReportSettings::timelineURLTextOff, "CHANGE CUSTODY JOURNAL CHAPTER"}},
        {id::timelinePhotosOff,
         {&ReportSettings::timelinePhotosOff, "CHANGE CUSTODY JOURNAL CHAPTER"}},
        {id::timelineDocumentsOff,
         {&ReportSettings::timelineDocumentsOff, "CHANGE CUSTODY JOURNAL CHAPTER"}},
        {id::timelineLastModifiedDate,
         {&ReportSettings::timelineLastModifiedDateOff, "CHANGE CUSTODY JOURNAL CHAPTER"}},
    };
    for (const auto& [identifier_, flag] : flags) {
        if (identifier_ == identifier) {
            return flag;
        }
    }
    return std::nullopt;
}

// The event-type rows and their deselection lists.
struct EventTypeList {
    std::optional<std::vector<CustodyEventType>> ReportSettings::*list;
    const char* actionName;
};

std::optional<EventTypeList> eventTypeList(const QString& identifier) {
    if (identifier == id::calendarEventType) {
        return EventTypeList{&ReportSettings::deselectedCalendarEventTypes,
                             "CHANGE CALENDAR CHAPTER"};
    }
    if (identifier == id::statementEventType) {
        return EventTypeList{&ReportSettings::deselectedStatementEventTypes,
                             "CHANGE SUMMARY CHAPTER"};
    }
    if (identifier == id::timelineEventType) {
        return EventTypeList{&ReportSettings::deselectedTimelineEventTypes,
                             "CHANGE CUSTODY JOURNAL CHAPTER"};
    }
    return std::nullopt;
}

QString bestInterestSelectionTitle(const ReportSettings& settings) {
    const auto count = static_cast<std::int64_t>(settings.selectedBestInterestsTags().size());
    if (count == static_cast<std::int64_t>(allBestInterestTags().size())) {
        return localized(QStringLiteral("ALL FACTORS / BEST INTERESTS FACTORS"));
    }
    return localizedStringWithFormat(localized(QStringLiteral("%d FACTOR(S)")), {count});
}

}  // namespace

// --- undo --------------------------------------------------------------------

class ReportSettingsEditor::ApplyCommand : public QUndoCommand {
public:
    ApplyCommand(ReportSettingsEditor* editor, ReportSettings oldSettings,
                 ReportSettings newSettings, const QString& actionName,
                 ReportSettingsRefresh refresh)
        : QUndoCommand(actionName),
          m_editor(editor),
          m_old(std::move(oldSettings)),
          m_new(std::move(newSettings)),
          m_refresh(std::move(refresh)) {}

    void redo() override {
        if (!m_editor) {
            return;
        }
        if (m_first) {
            // Pushing runs the step at once: that is the edit itself.
            m_first = false;
            m_editor->store(m_new, m_refresh);
            return;
        }
        run(m_new);
    }
    void undo() override {
        if (m_editor) {
            run(m_old);
        }
    }

private:
    void run(const ReportSettings& settings) {
        ++m_editor->m_undoingOrRedoing;
        m_editor->store(settings, {ReportSettingsRefresh::Kind::fullReload, {}});
        --m_editor->m_undoingOrRedoing;
    }

    QPointer<ReportSettingsEditor> m_editor;
    ReportSettings m_old;
    ReportSettings m_new;
    ReportSettingsRefresh m_refresh;
    bool m_first = true;
};

// --- set-up ----------------------------------------------------------------

const QStringList& ReportSettingsEditor::itemIdentifiers() {
    static const QStringList identifiers{
        id::separator,
        id::footnote,
        id::caregiver,
        id::beneficiary,
        id::autofillCaregiver,
        id::periodType,
        id::dateFrom,
        id::dateTo,
        id::yearNumber,
        id::monthNumber,
        id::plannedOff,
        id::headerPortraitStyle,
        id::calendarSeparator,
        id::calendarLayout,
        id::calendarEventType,
        id::calendarHolidaysOff,
        id::calendarSplitType,
        id::otherEventsCalendars,
        id::statementSeparator,
        id::statementLayout,
        id::statementEventType,
        id::statementNotesOff,
        id::expenseSummarySeparator,
        id::expenseSummaryLayout,
        id::expenseSummaryReimbursementsOff,
        id::timelineSeparator,
        id::timelineLayout,
        id::timelineEventType,
        id::timelineDisagreementsFilter,
        id::bestInterestTags,
        id::timelineLocationsOff,
        id::timelineNotesOff,
        id::timelineURLTextOff,
        id::timelinePhotosOff,
        id::timelineDocumentsOff,
        id::timelineLastModifiedDate,
    };
    return identifiers;
}

ReportSettingsEditor::ReportSettingsEditor(ReportWorkspaceSources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)) {
    m_sources.fillMissing();
}

ReportSettingsEditor::~ReportSettingsEditor() {
    for (const quint64 token : m_observers) {
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

void ReportSettingsEditor::load() {
    lastPersistentContentChangeToken = m_sources.persistentContentChangeToken();
    loadPersons();
    loadCalendars();
    dateFormatter.setDateStyle(foundation::DateFormatter::Style::mediumStyle);
    dateFormatter.setTimeStyle(foundation::DateFormatter::Style::noStyle);
    dateFormatter.setLenient(true);
    reportSettings = loadUserSettings<ReportSettings>(m_sources.settings);
}

void ReportSettingsEditor::loadPersons() { designatedPersons = m_sources.persons(); }

void ReportSettingsEditor::loadCalendars() {
    deviceCalendars = m_sources.deviceCalendars();
    holidaysCalendarIdentifiers = m_sources.holidaysCalendarIdentifiers();
}

void ReportSettingsEditor::registerObservers() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    QPointer<ReportSettingsEditor> self(this);
    m_observers.push_back(center.addObserver(CloudKitStore::didChangeNotification(),
                                             [self](const foundation::Notification&) {
                                                 if (self) {
                                                     self->handleCloudKitStoreDidChange();
                                                 }
                                             }));
    m_observers.push_back(center.addObserver(DeviceEventStore::didChangeNotification(),
                                             [self](const foundation::Notification&) {
                                                 if (self) {
                                                     self->handleDeviceEventStoreDidChange();
                                                 }
                                             }));
}

bool ReportSettingsEditor::handleCloudKitStoreDidChange() {
    const QString token = m_sources.persistentContentChangeToken();
    if (lastPersistentContentChangeToken && *lastPersistentContentChangeToken == token) {
        return false;
    }
    lastPersistentContentChangeToken = token;
    loadPersons();
    if (cancelOpenMenuTracking) {
        cancelOpenMenuTracking();
    }
    emit contentNeedsReload();
    return true;
}

void ReportSettingsEditor::handleDeviceEventStoreDidChange() {
    loadCalendars();
    if (cancelOpenMenuTracking) {
        cancelOpenMenuTracking();
    }
    emit contentNeedsReload();
}

// --- rows ----------------------------------------------------------------------

std::vector<GenericTableItemPtr> ReportSettingsEditor::newTableItems() const {
    using K = CellViewIdentifier;
    std::vector<GenericTableItemPtr> rows;
    const std::vector<CustodyPerson> caregiverList = caregivers(designatedPersons);
    if (!caregiverList.empty()) {
        rows.push_back(separator(QStringLiteral("CAREGIVERS")));
        for (const CustodyPerson& person : caregiverList) {
            rows.push_back(row(K::checkbox, id::caregiver, QVariant::fromValue(person)));
        }
    }
    if (!designatedPersons.empty()) {
        rows.push_back(separator(QStringLiteral("BENEFICIARIES")));
        for (const CustodyPerson& person : designatedPersons) {
            rows.push_back(row(K::checkbox, id::beneficiary, QVariant::fromValue(person)));
        }
    }
    rows.push_back(separator(QStringLiteral("PERIOD")));
    rows.push_back(row(K::popUpButton, id::periodType));
    switch (reportSettings.periodTypeOrDefault()) {
        case ReportSettings::PeriodType::custom:
            rows.push_back(
                row(K::dateComboBox, id::dateFrom, {}, localized(QStringLiteral("FROM"))));
            rows.push_back(row(K::dateComboBox, id::dateTo, {}, localized(QStringLiteral("TO"))));
            break;
        case ReportSettings::PeriodType::customMonth:
            rows.push_back(row(K::popUpButton, id::yearNumber));
            rows.push_back(row(K::popUpButton, id::monthNumber));
            break;
        case ReportSettings::PeriodType::customYear:
            rows.push_back(row(K::popUpButton, id::yearNumber));
            break;
        default:
            break;
    }
    rows.push_back(separator(QStringLiteral("STATUSES")));
    rows.push_back(row(K::checkbox, id::plannedOff));
    rows.push_back(footnote(
        QStringLiteral("IF ENABLED EVENTS WITH STATUS PLANNED ARE TREATED ALSO AS ACTUAL")));
    rows.push_back(separator(QStringLiteral("HEADERS")));
    rows.push_back(row(K::popUpButton, id::headerPortraitStyle));
    rows.push_back(footnote(QStringLiteral("TURN OFF PORTRAIT PHOTOS TO REDUCE REPORT SIZE")));

    rows.push_back(separator(QStringLiteral("CUSTODY CALENDAR"), id::calendarSeparator));
    rows.push_back(footnote());
    rows.push_back(row(K::popUpButton, id::calendarLayout));
    rows.push_back(footnote());
    for (const CustodyEventType type : calendarEventTypes) {
        rows.push_back(row(K::checkbox, id::calendarEventType, QVariant::fromValue(type)));
    }
    rows.push_back(footnote());
    rows.push_back(row(K::popUpButton, id::autofillCaregiver));
    rows.push_back(footnote(QStringLiteral("AUTOFILL / DESCRIPTION")));
    rows.push_back(footnote());
    rows.push_back(row(K::action, id::otherEventsCalendars));
    rows.push_back(row(K::checkbox, id::calendarHolidaysOff));
    rows.push_back(footnote());
    rows.push_back(row(K::footnote, id::footnote, {},
                       localized(QStringLiteral("BREAKDOWN BY")) + QStringLiteral(":")));
    for (const SplitType type : calendarSplitTypes) {
        rows.push_back(row(K::checkbox, id::calendarSplitType, QVariant::fromValue(type)));
    }

    rows.push_back(separator(QStringLiteral("CUSTODY SUMMARY"), id::statementSeparator));
    rows.push_back(footnote());
    rows.push_back(row(K::popUpButton, id::statementLayout));
    rows.push_back(footnote());
    for (const CustodyEventType type : allEventTypes) {
        rows.push_back(row(K::checkbox, id::statementEventType, QVariant::fromValue(type)));
    }
    rows.push_back(footnote());
    rows.push_back(row(K::checkbox, id::statementNotesOff));

    rows.push_back(separator(QStringLiteral("EXPENSE SUMMARY"), id::expenseSummarySeparator));
    rows.push_back(footnote());
    rows.push_back(row(K::popUpButton, id::expenseSummaryLayout));
    rows.push_back(footnote());
    rows.push_back(row(K::checkbox, id::expenseSummaryReimbursementsOff));
    rows.push_back(footnote(QStringLiteral("EXPENSE SUMMARY REIMBURSEMENTS / DESCRIPTION")));

    rows.push_back(separator(QStringLiteral("CUSTODY JOURNAL"), id::timelineSeparator));
    rows.push_back(footnote());
    rows.push_back(row(K::popUpButton, id::timelineLayout));
    rows.push_back(row(K::action, id::bestInterestTags));
    rows.push_back(row(K::popUpButton, id::timelineDisagreementsFilter));
    rows.push_back(footnote());
    for (const CustodyEventType type : allEventTypes) {
        rows.push_back(row(K::checkbox, id::timelineEventType, QVariant::fromValue(type)));
    }
    rows.push_back(footnote());
    for (const QString& identifier :
         {id::timelineLocationsOff, id::timelineNotesOff, id::timelineURLTextOff,
          id::timelinePhotosOff, id::timelineDocumentsOff, id::timelineLastModifiedDate}) {
        rows.push_back(row(K::checkbox, identifier));
    }
    return rows;
}

std::vector<CustodyPerson> ReportSettingsEditor::selectedCaregivers() const {
    std::vector<CustodyPerson> selected;
    for (const CustodyPerson& person : designatedPersons) {
        if (reportSettings.isSelectedCaregiver(person)) {
            selected.push_back(person);
        }
    }
    return selected;
}

std::vector<CustodyPerson> ReportSettingsEditor::selectedBeneficiaries() const {
    if (!reportSettings.deselectedBeneficiaries) {
        return designatedPersons;
    }
    return CustodyPerson::filterNotHavingCommonIdentifiers(designatedPersons,
                                                           *reportSettings.deselectedBeneficiaries);
}

std::vector<ReportSettingsEditor::CalendarPointer> ReportSettingsEditor::calendarsForOtherEvents()
    const {
    std::vector<CalendarPointer> offered;
    for (const CalendarPointer& calendar : deviceCalendars) {
        if (calendar && !holidaysCalendarIdentifiers.contains(calendar->calendarIdentifier)) {
            offered.push_back(calendar);
        }
    }
    return offered;
}

QString ReportSettingsEditor::otherEventsCalendarsLabel(const std::vector<CalendarPointer>& offered,
                                                        const QStringList& chosen) {
    QSet<QString> counted;
    for (const CalendarPointer& calendar : offered) {
        if (calendar && chosen.contains(calendar->calendarIdentifier)) {
            counted.insert(calendar->calendarIdentifier);
        }
    }
    return localizedStringWithFormat(localized(QStringLiteral("%d SYSTEM CALENDAR(S)")),
                                     {static_cast<std::int64_t>(counted.size())});
}

QString ReportSettingsEditor::otherEventsCalendarsLabel() const {
    return otherEventsCalendarsLabel(calendarsForOtherEvents(),
                                     reportSettings.otherEventsCalendarIdentifiersOrDefault());
}

QStringList ReportSettingsEditor::filtered(const QStringList& list, const QStringList& removed) {
    QStringList kept;
    for (const QString& text : list) {
        if (!removed.contains(text)) {
            kept.append(text);
        }
    }
    return kept;
}

MenuItem::Handler ReportSettingsEditor::handler(
    void (ReportSettingsEditor::*action)(const MenuItem&)) const {
    QPointer<ReportSettingsEditor> self(const_cast<ReportSettingsEditor*>(this));
    return [self, action](const MenuItem& item) {
        if (self) {
            (self.data()->*action)(item);
        }
    };
}

MenuModel ReportSettingsEditor::periodMenu() const {
    using P = ReportSettings::PeriodType;
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const P type :
         {P::custom, P::currentMonth, P::previousMonth, P::nextMonth, P::customMonth,
          P::currentYear, P::previousYear, P::nextYear, P::customYear, P::yearToDate}) {
        menu.addItem(title(type), QVariant::fromValue(type),
                     QStringLiteral("handleMenuItemPeriodType(_:)"))
            .handler = handler(&ReportSettingsEditor::handleMenuItemPeriodType);
    }
    return menu;
}

MenuModel ReportSettingsEditor::portraitMenu() const {
    using S = ReportSettings::PortraitStyle;
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const S style : {S::initials, S::photos, S::turnedOff}) {
        menu.addItem(title(style), QVariant::fromValue(style),
                     QStringLiteral("handleMenuItemHeaderPortraitStyle(_:)"))
            .handler = handler(&ReportSettingsEditor::handleMenuItemHeaderPortraitStyle);
    }
    return menu;
}

MenuModel ReportSettingsEditor::layoutMenu(
    void (ReportSettingsEditor::*action)(const MenuItem&)) const {
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const StatusBasedLayout layout :
         {StatusBasedLayout::comparison, StatusBasedLayout::actual, StatusBasedLayout::schedule}) {
        menu.addItem(title(layout), QVariant::fromValue(layout)).handler = handler(action);
    }
    return menu;
}

MenuModel ReportSettingsEditor::timelineLayoutMenu() const {
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const TimelineChapterLayout layout :
         {TimelineChapterLayout::timeline, TimelineChapterLayout::bestInterests}) {
        menu.addItem(title(layout), QVariant::fromValue(layout),
                     QStringLiteral("handleMenuItemTimelineLayout(_:)"))
            .handler = handler(&ReportSettingsEditor::handleMenuItemTimelineLayout);
    }
    return menu;
}

MenuModel ReportSettingsEditor::disagreementsFilterMenu() const {
    using F = ReportSettings::DisagreementsFilter;
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const F filter : {F::noFilter, F::require, F::exclude}) {
        menu.addItem(title(filter), QVariant::fromValue(filter),
                     QStringLiteral("handleMenuItemTimelineDisagreementsFilter(_:)"))
            .handler = handler(&ReportSettingsEditor::handleMenuItemTimelineDisagreementsFilter);
    }
    return menu;
}

ReportSettingsRowState ReportSettingsEditor::rowState(const GenericTableItem& item) const {
    ReportSettingsRowState state;
    const QString identifier = item.itemIdentifier.value_or(QString());
    if (!itemIdentifiers().contains(identifier)) {
        LOG_ERROR(QStringLiteral("No itemIdentifier"), configureFunction);
        return state;
    }
    const ReportSettings& s = reportSettings;
    const bool calendarOn = !s.calendarOffOrDefault();
    const bool statementOn = !s.statementOffOrDefault();
    const bool expenseSummaryOn = !s.expenseSummaryByTitleOffOrDefault();
    const bool timelineOn = !s.timelineOffOrDefault();
    auto unsupportedContext = [&state] {
        LOG_ERROR(QStringLiteral("Unsupported item context class"), configureFunction);
        return state;
    };
    auto popUp = [&state](const QString& labelKey, MenuModel menu,
                          std::optional<qsizetype> selected, bool enabled) {
        if (!selected) {
            LOG_ERROR(QStringLiteral("No menuItem"), configureFunction);
            return state;
        }
        state.configured = true;
        state.title = labelKey.isEmpty() ? QString() : localized(labelKey);
        state.menu = std::move(menu);
        state.selectedIndex = selected;
        state.enabled = enabled;
        return state;
    };
    auto checkbox = [&state](const QString& title, bool on, bool enabled) {
        state.configured = true;
        state.title = title;
        state.on = on;
        state.enabled = enabled;
        return state;
    };
    auto chapter = [&state](const QString& subtitleKey, bool on) {
        state.configured = true;
        state.showsSwitch = true;
        state.subtitle = localized(subtitleKey);
        state.on = on;
        return state;
    };

    if (identifier == id::separator || identifier == id::footnote) {
        state.configured = true;
        return state;
    }
    if (identifier == id::caregiver || identifier == id::beneficiary) {
        if (item.context.metaType() != QMetaType::fromType<CustodyPerson>()) {
            return unsupportedContext();
        }
        const auto person = item.context.value<CustodyPerson>();
        const std::vector<CustodyPerson> selected =
            identifier == id::caregiver ? selectedCaregivers() : selectedBeneficiaries();
        return checkbox(person.name,
                        person.counterpartIdentifiers && containsPerson(selected, person), true);
    }
    if (identifier == id::autofillCaregiver) {
        MenuModel menu = caregiverMenu(
            designatedPersons, handler(&ReportSettingsEditor::handleMenuItemAutofillCaregiver));
        const std::optional<qsizetype> selected = autofillCaregiverItem(s.autofillCaregiver, menu);
        return popUp(QStringLiteral("AUTOFILL"), std::move(menu), selected, calendarOn);
    }
    if (identifier == id::periodType) {
        MenuModel menu = periodMenu();
        const auto selected = firstItem(menu, s.periodTypeOrDefault());
        return popUp(QStringLiteral("PERIOD"), std::move(menu), selected, true);
    }
    if (identifier == id::dateFrom || identifier == id::dateTo) {
        if (!s.customDateInterval) {
            LOG_ERROR(QStringLiteral("No customDateInterval"), configureFunction);
            return state;
        }
        state.configured = true;
        state.enabled = s.periodTypeOrDefault() == ReportSettings::PeriodType::custom;
        if (identifier == id::dateFrom) {
            state.date = s.customDateInterval->start();
        } else {
            state.date =
                startOfPreviousDay(s.customDateInterval->end(), foundation::Environment::calendar())
                    .value_or(s.customDateInterval->end());
        }
        return state;
    }
    if (identifier == id::yearNumber) {
        MenuModel menu =
            ReportSettings::customYearMenu(handler(&ReportSettingsEditor::handleMenuItemYearNumber),
                                           QStringLiteral("handleMenuItemYearNumber(_:)"));
        const auto selected = s.customYearMenuItem(menu);
        const auto type = s.periodTypeOrDefault();
        return popUp(QStringLiteral("YEAR"), std::move(menu), selected,
                     type == ReportSettings::PeriodType::customMonth ||
                         type == ReportSettings::PeriodType::customYear);
    }
    if (identifier == id::monthNumber) {
        MenuModel menu = ReportSettings::customMonthMenu(
            handler(&ReportSettingsEditor::handleMenuItemMonthNumber),
            QStringLiteral("handleMenuItemMonthNumber(_:)"));
        const auto selected = s.customMonthMenuItem(menu);
        return popUp(QStringLiteral("MONTH"), std::move(menu), selected,
                     s.periodTypeOrDefault() == ReportSettings::PeriodType::customMonth);
    }
    if (identifier == id::plannedOff) {
        return checkbox(title(CustodyEventStatus::planned), !s.plannedOffOrDefault(), true);
    }
    if (identifier == id::headerPortraitStyle) {
        MenuModel menu = portraitMenu();
        const auto selected = firstItem(menu, s.headerPortraitStyleOrDefault());
        return popUp(QStringLiteral("PORTRAITS"), std::move(menu), selected, true);
    }
    if (identifier == id::calendarSeparator) {
        return chapter(QStringLiteral("CALENDAR CHAPTER / DESCRIPTION"), calendarOn);
    }
    if (identifier == id::calendarLayout) {
        MenuModel menu = layoutMenu(&ReportSettingsEditor::handleMenuItemCalendarLayout);
        const auto selected = firstItem(menu, s.calendarLayoutOrDefault());
        return popUp(QStringLiteral("LAYOUT"), std::move(menu), selected, calendarOn);
    }
    if (const std::optional<EventTypeList> list = eventTypeList(identifier)) {
        if (item.context.metaType() != QMetaType::fromType<CustodyEventType>()) {
            return unsupportedContext();
        }
        const auto type = item.context.value<CustodyEventType>();
        if (identifier == id::calendarEventType) {
            return checkbox(pluralTitle(type), contains(s.selectedCalendarEventTypes(), type),
                            calendarOn);
        }
        if (identifier == id::statementEventType) {
            return checkbox(pluralTitle(type), contains(s.selectedStatementEventTypes(), type),
                            statementOn);
        }
        return checkbox(pluralTitle(type), contains(s.selectedTimelineEventTypes(), type),
                        timelineOn);
    }
    if (identifier == id::calendarHolidaysOff) {
        return checkbox(localized(QStringLiteral("HOLIDAYS")), !s.calendarHolidaysOffOrDefault(),
                        calendarOn);
    }
    if (identifier == id::calendarSplitType) {
        if (item.context.metaType() != QMetaType::fromType<SplitType>()) {
            return unsupportedContext();
        }
        const auto type = item.context.value<SplitType>();
        return checkbox(title(type), contains(s.calendarSplitTypesOrDefault(), type), calendarOn);
    }
    if (identifier == id::otherEventsCalendars) {
        state.configured = true;
        state.picker = ReportSettingsRowState::Picker::calendars;
        state.segmentLabel = otherEventsCalendarsLabel();
        state.enabled = calendarOn;
        return state;
    }
    if (identifier == id::statementSeparator) {
        return chapter(QStringLiteral("SUMMARY CHAPTER / DESCRIPTION"), statementOn);
    }
    if (identifier == id::statementLayout) {
        MenuModel menu = layoutMenu(&ReportSettingsEditor::handleMenuItemStatementLayout);
        const auto selected = firstItem(menu, s.statementLayoutOrDefault());
        return popUp(QStringLiteral("LAYOUT"), std::move(menu), selected, statementOn);
    }
    if (identifier == id::statementNotesOff) {
        return checkbox(localized(QStringLiteral("NOTES")), !s.statementNotesOffOrDefault(),
                        statementOn);
    }
    if (identifier == id::expenseSummarySeparator) {
        return chapter(QStringLiteral("EXPENSE SUMMARY CHAPTER / DESCRIPTION"), expenseSummaryOn);
    }
    if (identifier == id::expenseSummaryLayout) {
        MenuModel menu = layoutMenu(&ReportSettingsEditor::handleMenuItemExpenseSummaryLayout);
        const auto selected = firstItem(menu, s.expenseSummaryLayoutOrDefault());
        return popUp(QStringLiteral("LAYOUT"), std::move(menu), selected, expenseSummaryOn);
    }
    if (identifier == id::expenseSummaryReimbursementsOff) {
        return checkbox(localized(QStringLiteral("SUBTRACT REIMBURSEMENTS")),
                        !s.expenseSummaryReimbursementsOffOrDefault(), expenseSummaryOn);
    }
    if (identifier == id::timelineSeparator) {
        return chapter(QStringLiteral("CUSTODY JOURNAL CHAPTER / DESCRIPTION"), timelineOn);
    }
    if (identifier == id::timelineLayout) {
        MenuModel menu = timelineLayoutMenu();
        const auto selected = firstItem(menu, s.timelineLayoutOrDefault());
        return popUp(QStringLiteral("LAYOUT"), std::move(menu), selected, timelineOn);
    }
    if (identifier == id::bestInterestTags) {
        const bool byFactors = s.timelineLayoutOrDefault() == TimelineChapterLayout::bestInterests;
        state.configured = true;
        state.picker = ReportSettingsRowState::Picker::bestInterestTags;
        state.segmentLabel =
            byFactors ? bestInterestSelectionTitle(s)
                      : localized(QStringLiteral("ALL FACTORS / BEST INTERESTS FACTORS"));
        state.enabled = timelineOn && byFactors;
        return state;
    }
    if (identifier == id::timelineDisagreementsFilter) {
        MenuModel menu = disagreementsFilterMenu();
        const auto selected = firstItem(menu, s.timelineDisagreementsFilterOrDefault());
        return popUp(QString(), std::move(menu), selected, timelineOn);
    }
    static const std::vector<std::pair<QString, const char*>> timelineOptions{
        {id::timelineLocationsOff, "LOCATIONS"},
        {id::timelineNotesOff, "NOTES"},
        {id::timelineURLTextOff, "URL"},
        {id::timelinePhotosOff, "PHOTOS"},
        {id::timelineDocumentsOff, "ATTACHMENTS"},
        {id::timelineLastModifiedDate, "LAST MODIFIED DATE"}};
    for (const auto& [option, key] : timelineOptions) {
        if (identifier == option) {
            const OffFlag flag = *offFlag(option);
            const bool off = option == id::timelineLastModifiedDate
                                 ? s.timelineLastModifiedDateOffOrDefault()
                                 : (s.*flag.flag).value_or(false);
            return checkbox(localized(QString::fromLatin1(key)), !off, timelineOn);
        }
    }
    LOG_ERROR(QStringLiteral("No itemIdentifier"), configureFunction);
    return state;
}

// --- edits -----------------------------------------------------------------------

bool ReportSettingsEditor::commitGuarded() const {
    return isUndoingOrRedoing() || (isResettingContent && isResettingContent());
}

void ReportSettingsEditor::applyReportSettings(const ReportSettings& oldSettings,
                                               const ReportSettings& newSettings,
                                               const QString& actionName,
                                               const ReportSettingsRefresh& refresh) {
    if (m_undoStack) {
        m_undoStack->push(new ApplyCommand(this, oldSettings, newSettings, actionName, refresh));
        return;
    }
    store(newSettings, refresh);
}

void ReportSettingsEditor::store(const ReportSettings& settings,
                                 const ReportSettingsRefresh& refresh) {
    reportSettings = settings;
    saveUserSettings(reportSettings, m_sources.settings);
    if (this->refresh) {
        this->refresh(refresh);
    }
}

Qt::CheckState ReportSettingsEditor::commitSwitch(const std::optional<QString>& itemIdentifier,
                                                  Qt::CheckState state) {
    if (!itemIdentifier) {
        LOG_ERROR(QStringLiteral("No itemIdentifier in cell: SeparatorSwitchTableViewCell"),
                  switchFunction);
        return Qt::PartiallyChecked;
    }
    const std::optional<ChapterSwitch> chapter = chapterSwitch(*itemIdentifier);
    if (!chapter) {
        LOG_ERROR(QStringLiteral("Unsupported itemIdentifier: ") + *itemIdentifier, switchFunction);
        return Qt::PartiallyChecked;
    }
    const bool chapterOn = !(reportSettings.*chapter->flag).value_or(false);
    const bool committedOff = state == Qt::Unchecked;
    if (committedOff != chapterOn) {
        return state;
    }
    ReportSettings changed = reportSettings;
    changed.*chapter->flag = committedOff;
    applyReportSettings(reportSettings, changed,
                        localized(QString::fromLatin1(chapter->actionName)),
                        {ReportSettingsRefresh::Kind::allButListed, {*itemIdentifier}});
    return state;
}

Qt::CheckState ReportSettingsEditor::commitCheckbox(
    const std::optional<QString>& itemIdentifier,
    const std::vector<GenericTableItemPtr>& contentArray, std::optional<int> rowIndex,
    Qt::CheckState state) {
    if (commitGuarded()) {
        return state;
    }
    const QString identifier = itemIdentifier.value_or(QString());
    const bool isPerson = identifier == id::caregiver || identifier == id::beneficiary;
    const std::optional<EventTypeList> types = eventTypeList(identifier);
    const bool isSplit = identifier == id::calendarSplitType;
    const GenericTableItem* item = nullptr;
    if (isPerson || types || isSplit) {
        if (!rowIndex || *rowIndex < 0 || *rowIndex >= static_cast<int>(contentArray.size()) ||
            !contentArray[static_cast<size_t>(*rowIndex)]) {
            LOG_ERROR(QStringLiteral("No item"), checkboxFunction);
            return Qt::PartiallyChecked;
        }
        item = contentArray[static_cast<size_t>(*rowIndex)].get();
    }
    ReportSettings changed = reportSettings;
    if (isPerson) {
        if (item->context.metaType() != QMetaType::fromType<CustodyPerson>()) {
            LOG_ERROR(QStringLiteral("No custodyPerson"), checkboxFunction);
            return Qt::PartiallyChecked;
        }
        const auto person = item->context.value<CustodyPerson>();
        if (!person.counterpartIdentifiers) {
            LOG_ERROR(QStringLiteral("No counterpartIdentifiers"), checkboxFunction);
            return Qt::PartiallyChecked;
        }
        std::optional<QStringList>& list = identifier == id::caregiver
                                               ? changed.deselectedCaregivers
                                               : changed.deselectedBeneficiaries;
        QStringList entries = list.value_or(QStringList());
        if (person.hasCommonIdentifiers(entries)) {
            entries = filtered(entries, *person.counterpartIdentifiers);
        } else {
            entries.append(person.identifier);
        }
        list = entries;
        // An owned person and its shared copy are two rows: every person row
        // shows the stored list again, not only the clicked box.
        applyReportSettings(
            reportSettings, changed,
            localized(identifier == id::caregiver ? QStringLiteral("CHANGE CAREGIVERS")
                                                  : QStringLiteral("CHANGE BENEFICIARIES")),
            {ReportSettingsRefresh::Kind::listed, {identifier}});
        return state;
    }
    if (types) {
        if (item->context.metaType() != QMetaType::fromType<CustodyEventType>()) {
            LOG_ERROR(QStringLiteral("No eventType"), checkboxFunction);
            return Qt::PartiallyChecked;
        }
        const auto type = item->context.value<CustodyEventType>();
        auto& list = changed.*types->list;
        list = toggling(list.value_or(std::vector<CustodyEventType>{}), type);
        applyReportSettings(reportSettings, changed,
                            localized(QString::fromLatin1(types->actionName)), {});
        return state;
    }
    if (isSplit) {
        if (item->context.metaType() != QMetaType::fromType<SplitType>()) {
            LOG_ERROR(QStringLiteral("No splitType"), checkboxFunction);
            return Qt::PartiallyChecked;
        }
        const std::vector<SplitType> toggled = toggling(
            reportSettings.calendarSplitTypesOrDefault(), item->context.value<SplitType>());
        if (toggled.empty()) {
            return Qt::Checked;
        }
        changed.calendarSplitTypes = toggled;
        applyReportSettings(reportSettings, changed,
                            localized(QStringLiteral("CHANGE CALENDAR CHAPTER")), {});
        return state;
    }
    if (const std::optional<OffFlag> flag = offFlag(identifier)) {
        changed.*flag->flag = state != Qt::Checked;
        applyReportSettings(reportSettings, changed,
                            localized(QString::fromLatin1(flag->actionName)), {});
        return state;
    }
    LOG_ERROR(QStringLiteral("Unsupported itemIdentifier"), checkboxFunction);
    return Qt::PartiallyChecked;
}

foundation::Date ReportSettingsEditor::commitDate(const std::optional<QString>& itemIdentifier,
                                                  foundation::Date date) {
    if (!itemIdentifier || !itemIdentifiers().contains(*itemIdentifier)) {
        LOG_ERROR(QStringLiteral("No itemIdentifier"), dateFunction);
        return date;
    }
    if (commitGuarded()) {
        return date;
    }
    if (!reportSettings.customDateInterval) {
        LOG_ERROR(QStringLiteral("No customDateInterval"), dateFunction);
        return date;
    }
    const foundation::Calendar calendar = foundation::Environment::calendar();
    const foundation::DateInterval current = *reportSettings.customDateInterval;
    foundation::Date start = current.start();
    foundation::Date end = current.end();
    if (*itemIdentifier == id::dateFrom) {
        const std::optional<foundation::Date> day = calendar.startOfDay(date);
        if (!day) {
            return date;
        }
        start = *day;
        if (!(start < end)) {
            end = startOfNextDay(start, calendar).value_or(end);
        }
    } else if (*itemIdentifier == id::dateTo) {
        const std::optional<foundation::Date> nextDay = startOfNextDay(date, calendar);
        const std::optional<foundation::Date> day = calendar.startOfDay(date);
        if (!nextDay || !day) {
            return date;
        }
        end = *nextDay;
        if (*day < start) {
            start = *day;
        }
    } else {
        LOG_ERROR(QStringLiteral("Unsupported itemIdentifier"), dateFunction);
        return date;
    }
    const foundation::DateInterval changedInterval(start, end);
    if (changedInterval == current) {
        return date;
    }
    ReportSettings changed = reportSettings;
    changed.customDateInterval = changedInterval;
    applyReportSettings(reportSettings, changed, localized(QStringLiteral("CHANGE PERIOD")),
                        {ReportSettingsRefresh::Kind::allButFirstResponder, {}});
    return date;
}

namespace {

// The value of an enabled item of the expected type; logs `missing` when
// the item holds none.
template <class T>
std::optional<T> chosenValue(const MenuItem& item, const QString& missing,
                             const QString& function) {
    if (!item.enabled) {
        return std::nullopt;
    }
    std::optional<T> value = representedValue<T>(item);
    if (!value) {
        LOG_ERROR(missing, function);
    }
    return value;
}

}  // namespace

void ReportSettingsEditor::handleMenuItemPeriodType(const MenuItem& item) {
    const auto value = chosenValue<ReportSettings::PeriodType>(
        item, QStringLiteral("No periodType"), QStringLiteral("handleMenuItemPeriodType(_:)"));
    if (!value) {
        return;
    }
    ReportSettings changed = reportSettings;
    changed.periodType = *value;
    applyReportSettings(reportSettings, changed, localized(QStringLiteral("CHANGE PERIOD TYPE")),
                        {ReportSettingsRefresh::Kind::fullReload, {}});
}

void ReportSettingsEditor::handleMenuItemYearNumber(const MenuItem& item) {
    if (!item.enabled) {
        return;
    }
    const std::optional<qint64> year = item.representedInteger();
    if (!year) {
        LOG_ERROR(QStringLiteral("No yearNumber"), QStringLiteral("handleMenuItemYearNumber(_:)"));
        return;
    }
    ReportSettings changed = reportSettings;
    changed.customYearNumber = *year;
    applyReportSettings(reportSettings, changed, localized(QStringLiteral("CHANGE PERIOD")), {});
}

void ReportSettingsEditor::handleMenuItemMonthNumber(const MenuItem& item) {
    if (!item.enabled) {
        return;
    }
    const std::optional<qint64> month = item.representedInteger();
    if (!month) {
        LOG_ERROR(QStringLiteral("No monthNumber"),
                  QStringLiteral("handleMenuItemMonthNumber(_:)"));
        return;
    }
    ReportSettings changed = reportSettings;
    changed.customMonthNumber = *month;
    applyReportSettings(reportSettings, changed, localized(QStringLiteral("CHANGE PERIOD")), {});
}

void ReportSettingsEditor::handleMenuItemHeaderPortraitStyle(const MenuItem& item) {
    const auto value = chosenValue<ReportSettings::PortraitStyle>(
        item, QStringLiteral("No portraitStyle"),
        QStringLiteral("handleMenuItemHeaderPortraitStyle(_:)"));
    if (!value) {
        return;
    }
    ReportSettings changed = reportSettings;
    changed.headerPortraitStyle = *value;
    applyReportSettings(reportSettings, changed,
                        localized(QStringLiteral("CHANGE PORTRAITS STYLE")), {});
}

void ReportSettingsEditor::handleMenuItemAutofillCaregiver(const MenuItem& item) {
    ReportSettings changed = reportSettings;
    if (!item.representedObject.isValid()) {
        changed.autofillCaregiver.reset();
    } else if (const auto person = representedValue<CustodyPerson>(item)) {
        changed.autofillCaregiver = person->identifier;
    } else {
        LOG_ERROR(QStringLiteral("Unsupported menuItem.representedObject class"),
                  QStringLiteral("handleMenuItemAutofillCaregiver(_:)"));
        return;
    }
    applyReportSettings(reportSettings, changed,
                        localized(QStringLiteral("CHANGE CALENDAR CHAPTER")), {});
}

void ReportSettingsEditor::handleMenuItemCalendarLayout(const MenuItem& item) {
    const auto value = chosenValue<StatusBasedLayout>(
        item, QStringLiteral("No layout"), QStringLiteral("handleMenuItemCalendarLayout(_:)"));
    if (!value) {
        return;
    }
    ReportSettings changed = reportSettings;
    changed.calendarLayout = *value;
    applyReportSettings(reportSettings, changed,
                        localized(QStringLiteral("CHANGE CALENDAR CHAPTER")), {});
}

void ReportSettingsEditor::handleMenuItemStatementLayout(const MenuItem& item) {
    const auto value = chosenValue<StatusBasedLayout>(
        item, QStringLiteral("No layout"), QStringLiteral("handleMenuItemStatementLayout(_:)"));
    if (!value) {
        return;
    }
    ReportSettings changed = reportSettings;
    changed.statementLayout = *value;
    applyReportSettings(reportSettings, changed,
                        localized(QStringLiteral("CHANGE SUMMARY CHAPTER")), {});
}

void ReportSettingsEditor::handleMenuItemExpenseSummaryLayout(const MenuItem& item) {
    const auto value =
        chosenValue<StatusBasedLayout>(item, QStringLiteral("No layout"),
                                       QStringLiteral("handleMenuItemExpenseSummaryLayout(_:)"));
    if (!value) {
        return;
    }
    ReportSettings changed = reportSettings;
    changed.expenseSummaryLayout = *value;
    applyReportSettings(reportSettings, changed,
                        localized(QStringLiteral("CHANGE EXPENSE SUMMARY CHAPTER")), {});
}

void ReportSettingsEditor::handleMenuItemTimelineLayout(const MenuItem& item) {
    const auto value = chosenValue<TimelineChapterLayout>(
        item, QStringLiteral("No layout"), QStringLiteral("handleMenuItemTimelineLayout(_:)"));
    if (!value) {
        return;
    }
    ReportSettings changed = reportSettings;
    changed.timelineLayout = *value;
    applyReportSettings(reportSettings, changed,
                        localized(QStringLiteral("CHANGE CUSTODY JOURNAL CHAPTER")),
                        {ReportSettingsRefresh::Kind::allButListed, {id::timelineLayout}});
}

void ReportSettingsEditor::handleMenuItemTimelineDisagreementsFilter(const MenuItem& item) {
    const auto value = chosenValue<ReportSettings::DisagreementsFilter>(
        item, QStringLiteral("No layout"),
        QStringLiteral("handleMenuItemTimelineDisagreementsFilter(_:)"));
    if (!value) {
        return;
    }
    ReportSettings changed = reportSettings;
    changed.timelineDisagreementsFilter = *value;
    applyReportSettings(
        reportSettings, changed, localized(QStringLiteral("CHANGE CUSTODY JOURNAL CHAPTER")),
        {ReportSettingsRefresh::Kind::allButListed, {id::timelineDisagreementsFilter}});
}

void ReportSettingsEditor::calendarPickerDidToggle(
    const QString& calendarIdentifier, const std::vector<CalendarPointer>& pickerCalendars) {
    ReportSettings changed = reportSettings;
    changed.otherEventsCalendarIdentifiers =
        toggling(reportSettings.otherEventsCalendarIdentifiersOrDefault(), calendarIdentifier);
    applyReportSettings(reportSettings, changed,
                        localized(QStringLiteral("CHANGE CALENDAR CHAPTER")), {});
    if (relabelSegment) {
        relabelSegment(id::otherEventsCalendars,
                       otherEventsCalendarsLabel(pickerCalendars,
                                                 *reportSettings.otherEventsCalendarIdentifiers));
    }
}

void ReportSettingsEditor::bestInterestTagPickerDidChange(
    const std::vector<BestInterestTag>& deselectedTags, const QString& selectionTitle) {
    ReportSettings changed = reportSettings;
    changed.deselectedBestInterestsTags = deselectedTags;
    applyReportSettings(reportSettings, changed,
                        localized(QStringLiteral("CHANGE CUSTODY JOURNAL CHAPTER")), {});
    if (relabelSegment) {
        relabelSegment(id::bestInterestTags, selectionTitle);
    }
}
