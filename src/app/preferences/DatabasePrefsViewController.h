#pragma once

// The database pane: the user's own data as one row and one row per journal
// another user shares with this user, each with its owner, a remove button
// and a remark. Removing the own data deletes it on this machine when
// synchronisation is off and everywhere (a start-over) when it is on, after
// a confirmation and the owner's authentication; removing a share leaves it
// after a confirmation. The store does the removals; the pane decides what
// is allowed, asks, and checks again when it commits.
//
// The controller is a child of its view: the preferences window shows
// view(), and the pane goes with it.

#include "app/preferences/PreferencesAlerts.h"
#include "app/preferences/PreferencesServices.h"
#include "platform/cloud/Record.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/DetailsTableViewController.h"

#include <QMessageBox>
#include <QPointer>

#include <optional>
#include <vector>

class GenericTableView;

class DatabasePrefsViewController : public RecordTableViewController {
    Q_OBJECT
public:
    enum class ColumnCell { owner, remove, remarks };
    enum class RowKind { owned, obtained };

    // "DatabasePrefs.OwnerColumn", …
    static QString columnIdentifier(ColumnCell column);
    // "DatabasePrefs.OwnerCellView", …
    static QString cellViewIdentifierOf(ColumnCell column);
    static QString titleKey(ColumnCell column);

    explicit DatabasePrefsViewController(PreferencesServices services);
    ~DatabasePrefsViewController() override;

    QWidget* view() const { return m_view; }
    GenericTableView* table() const { return m_table; }

    std::optional<QString> cellViewIdentifier(const QString& columnIdentifier) const override;
    std::vector<GenericTableItemPtr> newTableItems() override;
    void configureCellView(GenericTableViewCell* cell, const GenericTableItem& item) override;

    QString ownerName(RowKind kind, const std::optional<cloud::Record>& share) const;
    bool permitsDataRemoval(RowKind kind, const std::optional<cloud::Record>& share) const;

    void confirmOwnedLocalDataRemoval();
    void confirmOwnedSyncedDataRemoval();
    // Asks the alert; on the first button, after the owner's authorisation,
    // carries the removal out.
    void confirmOwnedDataRemoval(const PreferencesAlert& alert,
                                 void (DatabasePrefsViewController::*commit)());
    void confirmObtainedDataRemoval(QObject* sender);
    // Calls the completion on the main thread with whether the removal may
    // go on.
    void authenticateOwner(std::function<void(bool)> completion);
    void commitOwnedLocalDataRemoval();
    void commitOwnedSyncedDataRemoval();
    void commitObtainedDataRemoval(const cloud::Record& share);

    void handleCloudKitStoreDidChange();
    QMessageBox* runningAlert() const { return m_dismissableWhenLockedForSyncLoopModalAlert; }

    // The share owner's name as the pane shows it; none when the share names
    // no owner.
    static std::optional<QString> ownerDisplayName(const cloud::Record& share);

private:
    PreferencesServices m_services;
    QPointer<QWidget> m_view;
    QPointer<GenericTableView> m_table;
    QPointer<QMessageBox> m_dismissableWhenLockedForSyncLoopModalAlert;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
};

// The account's full name: the GECOS field of the user's entry up to its
// first comma; empty when there is none.
QString fullUserName();
