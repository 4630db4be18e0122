#pragma once

// The settings pane of the report window: a details table whose rows and
// edits come from ReportSettingsEditor. The controller fills the toolkit's
// cells from each row's state, passes the cells' commits and the menus'
// choices to the editor, keeps the pickers open while the user ticks and
// relabels their segments in place.

#include "app/reportworkspace/ReportSettingsEditor.h"

#include "devicecalendars/CalendarPickerMenu.h"
#include "ui/BestInterestTagPickerMenu.h"
#include "ui/ComboBoxTableViewCells.h"
#include "ui/DetailsTableViewController.h"
#include "ui/PlainTableViewCells.h"

#include <QMenu>
#include <QPointer>

#include <memory>

class ReportSettingsViewController : public DetailsTableViewController,
                                     public TableViewCellDynamicConfigurator,
                                     public ButtonTableViewCellDelegate,
                                     public DateComboBoxTableViewCellDelegate,
                                     public SeparatorSwitchTableViewCellDelegate,
                                     public BestInterestTagPickerMenuDelegate {
    Q_OBJECT
public:
    explicit ReportSettingsViewController(ReportWorkspaceSources sources,
                                          QObject* parent = nullptr);
    ~ReportSettingsViewController() override;

    QSize contentSize() const override { return {340, 400}; }
    // "ReportSettingsViewController.Column"
    QString columnIdentifier() const override;

    ReportSettingsEditor* editor() const { return m_editor; }
    // Loads the settings and the persons, builds the view and the rows and
    // starts following the store and the device calendars.
    void viewDidLoad() override;

    std::vector<GenericTableItemPtr> newTableItems() override;
    void configureCell(GenericTableViewCell* cell, const GenericTableItem& item) override;

    Qt::CheckState buttonTableViewCell(ButtonTableViewCell* cell, Qt::CheckState state) override;
    Qt::CheckState separatorSwitchTableViewCell(SeparatorSwitchTableViewCell* cell,
                                                Qt::CheckState state) override;
    // Typing changes nothing until the date is committed.
    void dateComboBoxTableViewCellDidChangeDate(DateComboBoxTableViewCell*,
                                                foundation::Date) override {}
    foundation::Date dateComboBoxTableViewCellCommitDateChange(DateComboBoxTableViewCell* cell,
                                                               foundation::Date date) override;
    void bestInterestTagPickerMenu(BestInterestTagPickerMenu* picker,
                                   const std::vector<BestInterestTag>& selectedTags) override;

    // The menu of this pane that is open now; none when none is.
    QMenu* managedOpenMenu() const { return m_managedOpenMenu; }
    // Closes the open menu or pop-up list of this pane.
    void cancelOpenMenuTracking();
    // The cell of the first row of the identifier; none when it has no view.
    GenericTableViewCell* existingCell(const QString& itemIdentifier) const;

private:
    class CalendarPickerForwarder;
    void refreshForEdit(const ReportSettingsRefresh& refresh);
    void relabelSegment(const QString& itemIdentifier, const QString& label);
    void configureSegment(SegmentedControlTableViewCell* cell, const GenericTableItem& item,
                          const ReportSettingsRowState& state);
    void trackMenu(QMenu* menu);

    ReportSettingsEditor* m_editor;
    QPointer<QMenu> m_managedOpenMenu;
    std::shared_ptr<CalendarPickerMenu> m_calendarPicker;
    std::shared_ptr<CalendarPickerForwarder> m_calendarPickerForwarder;
};
