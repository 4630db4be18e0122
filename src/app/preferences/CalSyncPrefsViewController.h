#pragma once

// The calendar export pane: one row per export rule (target calendar, its
// account, the caregiver's and the children's nicks), "ADD RULE", and the
// box that hides the exported events inside the application. A click (or
// Enter) on a row opens the rule's editor; the pane never writes the rules
// itself and follows "tovquel.calSyncSettingsDidChangeNotification".
//
// The controller is a child of its view, which the preferences window shows.

#include "app/preferences/PreferencesServices.h"
#include "core/CustodyPerson.h"
#include "devicecalendars/CalSyncSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/DetailsTableViewController.h"
#include "ui/GenericTableView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <optional>
#include <vector>

class CalSyncPrefsViewController : public RecordTableViewController {
    Q_OBJECT
public:
    // "CalSyncPrefs.TitleColumn" … with their cells and title keys.
    static const std::vector<std::tuple<QString, QString, QString>>& columns();

    explicit CalSyncPrefsViewController(PreferencesServices services);
    ~CalSyncPrefsViewController() override;

    QWidget* view() const { return m_view; }
    GenericTableView* table() const { return m_table; }
    QPushButton* addRuleButton() const { return m_addRuleButton; }
    QCheckBox* hideInAppButton() const { return m_hideInAppButton; }
    QLabel* explanationMessageTextField() const { return m_explanationMessageTextField; }

    std::optional<QString> cellViewIdentifier(const QString& columnIdentifier) const override;
    std::vector<GenericTableItemPtr> newTableItems() override;
    void reloadContent(bool keepFocus) override;
    void configureCellView(GenericTableViewCell* cell, const GenericTableItem& item) override;
    bool shouldSelectRow(int row) override;

    void handleAddRuleButton(QObject* sender);
    void handleHideInAppButton(QObject* sender);
    // Opens the editor of the row's rule.
    void openRule(int row);
    void tableViewSelectionDidChange(int row);

    void updateWritableCalendars();
    void updateDesignatedPersons();
    void handleCalSyncSettingsDidChange();
    void handleDeviceEventStoreDidChange();
    void handleCloudKitStoreDidChange();

    std::optional<CalSyncSettings> calSyncSettings;
    std::optional<QString> lastPersistentContentChangeToken;
    std::vector<CustodyPerson> designatedPersons;
    std::vector<DeviceCalendarPointer> writableCalendars;
    // How many times the rows were rebuilt (for tests of the token check).
    int reloadCount = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSettings();

    PreferencesServices m_services;
    QPointer<QWidget> m_view;
    QPointer<GenericTableView> m_table;
    QPointer<QLabel> m_explanationMessageTextField;
    QPointer<QPushButton> m_addRuleButton;
    QPointer<QCheckBox> m_hideInAppButton;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
};
