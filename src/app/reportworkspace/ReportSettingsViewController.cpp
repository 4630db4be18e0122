#include "app/reportworkspace/ReportSettingsViewController.h"

#include "platform/foundation/Log.h"
#include "ui/GenericTableView.h"
#include "ui/MenuModelMenu.h"

#include <QComboBox>
#include <QScrollArea>

namespace {

const QString configureFunction = QStringLiteral("configureCell(_:withItem:)");

void logUnsupportedCell() {
    LOG_ERROR(QStringLiteral("Unsupported cell class"), configureFunction);
}

const QStringList checkboxRows{"caregiver",
                               "beneficiary",
                               "plannedOff",
                               "calendarEventType",
                               "calendarHolidaysOff",
                               "calendarSplitType",
                               "statementEventType",
                               "statementNotesOff",
                               "expenseSummaryReimbursementsOff",
                               "timelineEventType",
                               "timelineLocationsOff",
                               "timelineNotesOff",
                               "timelineURLTextOff",
                               "timelinePhotosOff",
                               "timelineDocumentsOff",
                               "timelineLastModifiedDate"};
const QStringList switchRows{"calendarSeparator", "statementSeparator", "expenseSummarySeparator",
                             "timelineSeparator"};
const QStringList dateRows{"dateFrom", "dateTo"};
const QStringList segmentRows{"otherEventsCalendars", "bestInterestTags"};

}  // namespace

// The calendar picker holds its delegate weakly, as a shared object.
class ReportSettingsViewController::CalendarPickerForwarder : public CalendarPickerMenuDelegate {
public:
    explicit CalendarPickerForwarder(ReportSettingsEditor* editor) : m_editor(editor) {}
    void calendarPickerMenu(CalendarPickerMenu& menu,
                            const devicecalendar::Calendar& didClickCalendar) override {
        if (m_editor) {
            m_editor->calendarPickerDidToggle(didClickCalendar.calendarIdentifier, menu.calendars);
        }
    }

private:
    QPointer<ReportSettingsEditor> m_editor;
};

ReportSettingsViewController::ReportSettingsViewController(ReportWorkspaceSources sources,
                                                           QObject* parent)
    : DetailsTableViewController(parent),
      m_editor(new ReportSettingsEditor(std::move(sources), this)),
      m_calendarPickerForwarder(std::make_shared<CalendarPickerForwarder>(m_editor)) {
    m_editor->isResettingContent = [this] { return isResettingContent > 0; };
    m_editor->refresh = [this](const ReportSettingsRefresh& refresh) { refreshForEdit(refresh); };
    m_editor->relabelSegment = [this](const QString& identifier, const QString& label) {
        relabelSegment(identifier, label);
    };
    m_editor->cancelOpenMenuTracking = [this] { cancelOpenMenuTracking(); };
    connect(m_editor, &ReportSettingsEditor::contentNeedsReload, this,
            [this] { reloadContent(false); });
}

ReportSettingsViewController::~ReportSettingsViewController() = default;

QString ReportSettingsViewController::columnIdentifier() const {
    return QStringLiteral("ReportSettingsViewController.Column");
}

void ReportSettingsViewController::viewDidLoad() {
    m_editor->load();
    loadView();
    registerCellViews({CellViewIdentifier::separatorSwitch, CellViewIdentifier::footnote,
                       CellViewIdentifier::popUpButton, CellViewIdentifier::dateComboBox,
                       CellViewIdentifier::checkbox, CellViewIdentifier::action});
    if (TableView* table = tableView()) {
        // This pane's action rows are one-segment controls that open a picker.
        table->registerNib(
            [](const QString&, QObject*) -> QWidget* { return new SegmentedControlTableViewCell; },
            rawValue(CellViewIdentifier::action));
    }
    if (GenericTableView* table = detailsTableView()) {
        table->scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    GenericTableViewController::viewDidLoad();
    reloadContent(false);
    m_editor->registerObservers();
}

std::vector<GenericTableItemPtr> ReportSettingsViewController::newTableItems() {
    return m_editor->newTableItems();
}

void ReportSettingsViewController::refreshForEdit(const ReportSettingsRefresh& refresh) {
    using K = ReportSettingsRefresh::Kind;
    switch (refresh.kind) {
        case K::none:
            break;
        case K::fullReload:
            refreshContent(RefreshMode::reloadContent());
            break;
        case K::allButFirstResponder:
            refreshContent(RefreshMode::reconfigureAllItems());
            break;
        case K::allButListed:
            refreshContent(RefreshMode::reconfigureAllItemsExcept(refresh.identifiers));
            break;
        case K::listed:
            refreshContent(RefreshMode::reconfigureItems(refresh.identifiers));
            break;
    }
}

GenericTableViewCell* ReportSettingsViewController::existingCell(
    const QString& itemIdentifier) const {
    TableView* table = tableView();
    if (!table) {
        return nullptr;
    }
    for (size_t row = 0; row < contentArray.size(); ++row) {
        if (contentArray[row]->itemIdentifier == itemIdentifier) {
            return qobject_cast<GenericTableViewCell*>(table->existingView(int(row), 0));
        }
    }
    return nullptr;
}

void ReportSettingsViewController::relabelSegment(const QString& itemIdentifier,
                                                  const QString& label) {
    if (auto* cell = qobject_cast<SegmentedControlTableViewCell*>(existingCell(itemIdentifier))) {
        cell->segmentedControl->setLabel(label, 0);
    }
}

void ReportSettingsViewController::trackMenu(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { m_managedOpenMenu = menu; });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        if (m_managedOpenMenu == menu) {
            m_managedOpenMenu.clear();
        }
    });
}

void ReportSettingsViewController::cancelOpenMenuTracking() {
    if (m_managedOpenMenu) {
        m_managedOpenMenu->close();
        m_managedOpenMenu.clear();
    }
    if (QWidget* root = view()) {
        for (QComboBox* popUp : root->findChildren<QComboBox*>()) {
            popUp->hidePopup();
        }
    }
}

void ReportSettingsViewController::configureCell(GenericTableViewCell* cell,
                                                 const GenericTableItem& item) {
    const ReportSettingsRowState state = m_editor->rowState(item);
    if (!state.configured) {
        return;
    }
    const QString identifier = item.itemIdentifier.value_or(QString());
    if (checkboxRows.contains(identifier)) {
        auto* row = qobject_cast<ButtonTableViewCell*>(cell);
        if (!row || !row->genericButton) {
            logUnsupportedCell();
            return;
        }
        row->genericButton->setText(state.title);
        row->genericButton->setAccessibleName(state.title.isEmpty() ? identifier : state.title);
        setButtonState(row->genericButton, state.on ? Qt::Checked : Qt::Unchecked);
        row->genericButton->setEnabled(state.enabled);
        return;
    }
    if (switchRows.contains(identifier)) {
        auto* row = qobject_cast<SeparatorSwitchTableViewCell*>(cell);
        if (!row) {
            logUnsupportedCell();
            return;
        }
        row->switchView->setHidden(false);
        setButtonState(row->switchView, state.on ? Qt::Checked : Qt::Unchecked);
        row->switchView->setEnabled(state.enabled);
        row->subtitleTextField->setText(state.subtitle);
        row->subtitleTextField->setHidden(state.subtitle.isEmpty());
        row->subtitleTextField->setAccessibleName(state.subtitle);
        return;
    }
    if (dateRows.contains(identifier)) {
        auto* row = qobject_cast<DateComboBoxTableViewCell*>(cell);
        if (!row) {
            logUnsupportedCell();
            return;
        }
        row->dateFormatter = m_editor->dateFormatter;
        if (state.date) {
            row->inputDate = *state.date;
        }
        row->proposedDates.clear();
        row->isEnabled = state.enabled;
        row->valueComboBox->setAccessibleName(item.title.value_or(identifier));
        return;
    }
    if (segmentRows.contains(identifier)) {
        auto* row = qobject_cast<SegmentedControlTableViewCell*>(cell);
        if (!row) {
            logUnsupportedCell();
            return;
        }
        configureSegment(row, item, state);
        return;
    }
    if (state.menu) {
        auto* row = qobject_cast<PopUpButtonTableViewCell*>(cell);
        if (!row) {
            logUnsupportedCell();
            return;
        }
        QComboBox* popUp = row->valuePopUpButton;
        row->labelTextField->setText(state.title);
        row->labelTextField->setHidden(state.title.isEmpty());
        {
            const QSignalBlocker blocker(popUp);
            popUp->clear();
            for (const MenuItem& entry : state.menu->items) {
                if (entry.isSeparator()) {
                    popUp->insertSeparator(popUp->count());
                } else {
                    popUp->addItem(entry.title, entry.representedObject);
                }
            }
            popUp->setCurrentIndex(int(*state.selectedIndex));
        }
        popUp->setEnabled(state.enabled);
        popUp->setAccessibleName(
            state.title.isEmpty() ? state.menu->items.at(*state.selectedIndex).title : state.title);
        // A choice applies even when it is the item shown already: one more
        // undo step and one more notification.
        disconnect(popUp, &QComboBox::activated, this, nullptr);
        connect(popUp, &QComboBox::activated, this,
                [menu = *state.menu](int index) { menu.trigger(index); });
        return;
    }
}

void ReportSettingsViewController::configureSegment(SegmentedControlTableViewCell* cell,
                                                    const GenericTableItem&,
                                                    const ReportSettingsRowState& state) {
    cell->alignmentStyle = GenericTableViewCell::AlignmentStyle::regularLeadingMargin;
    SegmentedControl* control = cell->segmentedControl;
    if (QMenu* old = control->menu(0)) {
        control->setMenu(nullptr, 0);
        old->deleteLater();
    }
    control->setSegments({state.segmentLabel});
    QMenu* menu = nullptr;
    if (state.picker == ReportSettingsRowState::Picker::calendars) {
        m_calendarPicker = CalendarPickerMenu::initWithCalendars(
            m_editor->calendarsForOtherEvents(),
            m_editor->reportSettings.otherEventsCalendarIdentifiersOrDefault(), true);
        m_calendarPicker->pickerDelegate = m_calendarPickerForwarder;
        menu = makeKeepOpenMenu(m_calendarPicker->menu, cell);
    } else {
        auto* picker = new BestInterestTagPickerMenu(
            m_editor->reportSettings.selectedBestInterestsTags(), true,
            BestInterestTagPickerMenu::PickerStyle::selectMany, cell);
        picker->setPickerDelegate(this);
        menu = picker;
    }
    menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    trackMenu(menu);
    control->setLabel(state.segmentLabel, 0);
    control->setMenu(menu, 0);
    control->setMomentary(true);
    control->setEnabled(state.enabled);
}

Qt::CheckState ReportSettingsViewController::buttonTableViewCell(ButtonTableViewCell* cell,
                                                                 Qt::CheckState state) {
    return m_editor->commitCheckbox(cell->itemIdentifier, contentArray, cell->madeForRow, state);
}

Qt::CheckState ReportSettingsViewController::separatorSwitchTableViewCell(
    SeparatorSwitchTableViewCell* cell, Qt::CheckState state) {
    return m_editor->commitSwitch(cell->itemIdentifier, state);
}

foundation::Date ReportSettingsViewController::dateComboBoxTableViewCellCommitDateChange(
    DateComboBoxTableViewCell* cell, foundation::Date date) {
    return m_editor->commitDate(cell->itemIdentifier, date);
}

void ReportSettingsViewController::bestInterestTagPickerMenu(BestInterestTagPickerMenu* picker,
                                                             const std::vector<BestInterestTag>&) {
    m_editor->bestInterestTagPickerDidChange(picker->deselectedTags(), picker->selectionTitle());
}
