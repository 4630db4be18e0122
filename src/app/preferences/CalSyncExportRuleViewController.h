#pragma once

// The editor of one export rule, in a small tool window of its own: the
// period (FROM, TO, at most two years), the target calendar, the caregiver,
// the children, the event types, the statuses and the title components.
// Edits change a working copy (CalSyncExportRuleEditing); Save stores it in
// "tovquel.calSyncSettings", Delete removes the stored rule with or without
// the events it exported. One editor per rule identifier: opening the same
// rule again brings its window forward with its edits.

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/preferences/CalSyncExportRuleEditing.h"
#include "app/preferences/PreferencesServices.h"

#include "devicecalendars/CalendarPickerMenu.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/ComboBoxTableViewCells.h"
#include "ui/DetailsTableViewController.h"
#include "ui/PlainTableViewCells.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>

class CalSyncExportRuleWindow;
class QToolBar;

// The calendar row: a button that opens the calendar picker.
class CalendarButtonTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit CalendarButtonTableViewCell(QWidget* parent = nullptr);
    QPushButton* calendarButton;
    QWidget* dynamicKeyView(QWidget* focused) override;
};

class CalSyncExportRuleViewController : public DetailsTableViewController,
                                        public TableViewCellDynamicConfigurator,
                                        public DateComboBoxTableViewCellDelegate,
                                        public ButtonTableViewCellDelegate {
    Q_OBJECT
public:
    // The rows' identifiers.
    static QString separator() { return QStringLiteral("separator"); }

    // Opens an editor for the rule, or brings the open one for its
    // identifier forward; false (after a printed line) when no window shows.
    // `view` is a view of the calling window, whose screen the editor opens on.
    static bool beginPresentingInWindow(const CalSyncExportRule& rule, bool isNewRule,
                                        QWidget* view, const PreferencesServices& services);
    static CalSyncExportRuleWindow* newWindow(const CalSyncExportRule& rule, bool isNewRule,
                                              QWidget* view, const PreferencesServices& services);
    // The editors of the open windows, in the application's window order.
    static QList<CalSyncExportRuleViewController*> openControllers();

    CalSyncExportRuleViewController(const CalSyncExportRule& rule, bool isNewRule,
                                    double defaultHeight, PreferencesServices services);
    ~CalSyncExportRuleViewController() override;

    QSize contentSize() const override;
    QString columnIdentifier() const override {
        return QStringLiteral("CalSyncExportRuleViewController.Column");
    }

    // Builds the view and the rows.
    void viewDidLoad() override;
    std::vector<GenericTableItemPtr> newTableItems() override;
    void configureCell(GenericTableViewCell* cell, const GenericTableItem& item) override;

    void dateComboBoxTableViewCellDidChangeDate(DateComboBoxTableViewCell*,
                                                foundation::Date) override {}
    foundation::Date dateComboBoxTableViewCellCommitDateChange(DateComboBoxTableViewCell* cell,
                                                               foundation::Date date) override;
    Qt::CheckState buttonTableViewCell(ButtonTableViewCell* cell, Qt::CheckState state) override;
    void calendarPickerMenuDidChoose(const devicecalendar::Calendar& calendar);
    // The caregiver pop-up's entry of the index was chosen.
    void handleMenuItemCaregiver(QObject* sender, int index);

    void updateWritableCalendars();
    void updateDesignatedPersons();
    void handleDeviceEventStoreDidChange();
    void handleCloudKitStoreDidChange();

    bool canSaveChanges() const { return editing.canSaveChanges(); }
    bool hasUnsavedChanges() const;
    void refreshSaveButton();

    CalSyncExportRuleEditing editing;
    const bool isNewRule;
    QPointer<QPushButton> saveChangesButton;
    QPointer<QMenu> managedOpenMenu;
    std::optional<QString> lastPersistentContentChangeToken;
    foundation::DateFormatter dateFormatter;
    const PreferencesServices& services() const { return m_services; }

private:
    void configureCalendarButton(CalendarButtonTableViewCell* cell);
    void configureCalendarAccessButton(CalendarButtonTableViewCell* cell);

    double m_defaultHeight;
    PreferencesServices m_services;
    std::shared_ptr<CalendarPickerMenuDelegate> m_pickerDelegate;
    std::shared_ptr<CalendarPickerMenu> m_pickerMenu;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
};

// The editor's window: the toolbar (Delete for a stored rule, a flexible
// space, "SAVE CHANGES" with Ctrl+S) above the editor's view.
class CalSyncExportRuleWindow : public QWidget, public ClosableWhenMainWindowCloses {
    Q_OBJECT
public:
    explicit CalSyncExportRuleWindow(CalSyncExportRuleViewController* editor);

    CalSyncExportRuleViewController* editor() const { return m_editor; }
    QPushButton* saveButton() const { return m_editor->saveChangesButton; }
    QAction* deleteAction() const { return m_deleteAction; }
    bool isClosing() const { return m_closing; }

    void handleSaveChangesButtonPress(QObject* sender);
    void handleDeleteButtonPress(QObject* sender);
    void confirmRuleDeletion();
    void commitRuleDeletion(bool deleteExportedEvents);
    void confirmDiscardingChanges();
    // Closes without a question, the editor's commits set aside meanwhile.
    void closeFromCode();

    void closeWithMainWindow() override { closeFromCode(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The stored rules could not be read: nothing is written.
    void reportUnreadableRules(const QString& function);

    QPointer<CalSyncExportRuleViewController> m_editor;
    QToolBar* m_toolbar;
    QAction* m_deleteAction = nullptr;
    bool m_closingFromCode = false;
    bool m_closing = false;
};
