#pragma once

// The calendars pane: every device calendar with its account and a box that
// makes it a holiday calendar, the automatic detection of holiday calendars
// and the built-in holidays of the user's region. It keeps no state: it
// reads the settings on every redraw and writes through the device event
// store and the built-in holiday store, whose notifications redraw it.
//
// The controller is a child of its view, which the preferences window shows.

#include "app/preferences/PreferencesServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/DetailsTableViewController.h"
#include "ui/GenericTableView.h"

#include <QCheckBox>
#include <QPointer>

#include <tuple>
#include <vector>

class CalendarsPrefsViewController : public RecordTableViewController {
    Q_OBJECT
public:
    // Column identifier, cell view identifier and title key of each column.
    static const std::vector<std::tuple<QString, QString, QString>>& columns();

    explicit CalendarsPrefsViewController(PreferencesServices services);
    ~CalendarsPrefsViewController() override;

    QWidget* view() const { return m_view; }
    GenericTableView* table() const { return m_table; }
    QCheckBox* autodetectHolidaysButton() const { return m_autodetectHolidaysButton; }
    QCheckBox* builtinHolidaysButton() const { return m_builtinHolidaysButton; }

    std::optional<QString> cellViewIdentifier(const QString& columnIdentifier) const override;
    std::vector<GenericTableItemPtr> newTableItems() override;
    void reloadContent(bool keepFocus) override;
    void configureCellView(GenericTableViewCell* cell, const GenericTableItem& item) override;

    void handleChangeAutodetectHolidays(QObject* sender);
    void handleBuiltInHolidaysButton(QObject* sender);
    void handleSelectAsHolidaysCalendar(QObject* sender);
    void updateBuiltInHolidaysButton();

private:
    PreferencesServices m_services;
    QPointer<QWidget> m_view;
    QPointer<GenericTableView> m_table;
    QPointer<QCheckBox> m_autodetectHolidaysButton;
    QPointer<QCheckBox> m_builtinHolidaysButton;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
};
