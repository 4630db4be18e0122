#include "app/preferences/DatabasePrefsViewController.h"

#include "app/preferences/PreferencesAlerts.h"
#include "app/preferences/PrefsTableCells.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "sync/CloudKitStoreSync.h"

#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

using foundation::NotificationCenter;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString owned = u"owned"_s;
const QString obtained = u"obtained"_s;

const char* rawValueOf(DatabasePrefsViewController::ColumnCell column) {
    switch (column) {
        case DatabasePrefsViewController::ColumnCell::owner:
            return "owner";
        case DatabasePrefsViewController::ColumnCell::remove:
            return "remove";
        case DatabasePrefsViewController::ColumnCell::remarks:
            return "remarks";
    }
    return "";
}

QString capitalized(const char* raw) {
    QString text = QString::fromLatin1(raw);
    text[0] = text[0].toUpper();
    return text;
}

constexpr DatabasePrefsViewController::ColumnCell allColumns[] = {
    DatabasePrefsViewController::ColumnCell::owner, DatabasePrefsViewController::ColumnCell::remove,
    DatabasePrefsViewController::ColumnCell::remarks};

std::optional<DatabasePrefsViewController::RowKind> rowKind(
    const std::optional<QString>& identifier) {
    if (identifier == owned) return DatabasePrefsViewController::RowKind::owned;
    if (identifier == obtained) return DatabasePrefsViewController::RowKind::obtained;
    return std::nullopt;
}

bool synchronizationTurnedOff() { return CloudKitStoreSync::shared().synchronizationTurnedOff(); }

}  // namespace

QString fullUserName() {
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_gecos) {
        return {};
    }
    return QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

QString DatabasePrefsViewController::columnIdentifier(ColumnCell column) {
    return u"DatabasePrefs."_s + capitalized(rawValueOf(column)) + u"Column"_s;
}

QString DatabasePrefsViewController::cellViewIdentifierOf(ColumnCell column) {
    return u"DatabasePrefs."_s + capitalized(rawValueOf(column)) + u"CellView"_s;
}

QString DatabasePrefsViewController::titleKey(ColumnCell column) {
    switch (column) {
        case ColumnCell::owner:
            return u"OWNER"_s;
        case ColumnCell::remove:
            return u"ACTION"_s;
        case ColumnCell::remarks:
            return u"REMARKS"_s;
    }
    return {};
}

std::optional<QString> DatabasePrefsViewController::ownerDisplayName(const cloud::Record& share) {
    if (!share.share()) {
        return std::nullopt;
    }
    const QString name = share.share()->ownerName.trimmed();
    if (name.isEmpty() || name == cloud::currentUserDefaultName()) {
        return std::nullopt;
    }
    return name;
}

DatabasePrefsViewController::DatabasePrefsViewController(PreferencesServices services)
    : m_services(std::move(services)) {
    m_view = new QWidget;
    m_view->setObjectName(u"DatabasePrefs"_s);
    setParent(m_view);
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(20, 20, 20, 20);
    std::vector<PrefsColumn> columns;
    for (ColumnCell column : allColumns) {
        PrefsColumn entry;
        entry.identifier = columnIdentifier(column);
        entry.cellViewIdentifier = cellViewIdentifierOf(column);
        entry.title = localized(titleKey(column));
        entry.width = column == ColumnCell::owner ? 200 : (column == ColumnCell::remove ? 130 : 0);
        entry.cell =
            column == ColumnCell::remove ? PrefsColumn::Cell::pushButton : PrefsColumn::Cell::text;
        columns.push_back(entry);
    }
    m_table = makeRecordTable(columns, m_view);
    m_table->setObjectName(u"DatabasePrefsTable"_s);
    m_table->setAccessibleName(localized(u"DATABASE"_s));
    layout->addWidget(m_table);
    m_view->resize(640, 240);
    setTableView(m_table);
    viewDidLoad();
    reloadContent(false);
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::didChangeNotification(),
        [this](const auto&) { handleCloudKitStoreDidChange(); }));
}

DatabasePrefsViewController::~DatabasePrefsViewController() {
    for (const auto token : m_observers) {
        NotificationCenter::defaultCenter().removeObserver(token);
    }
}

std::optional<QString> DatabasePrefsViewController::cellViewIdentifier(
    const QString& column) const {
    for (ColumnCell cell : allColumns) {
        if (columnIdentifier(cell) == column) {
            return cellViewIdentifierOf(cell);
        }
    }
    return std::nullopt;
}

std::vector<GenericTableItemPtr> DatabasePrefsViewController::newTableItems() {
    std::vector<GenericTableItemPtr> items;
    items.push_back(makeTableItem(CellViewIdentifier::custom, 20.0, owned));
    for (const auto& [userName, share] : CloudKitStore::shared().obtainedShareRecordsByUserName) {
        items.push_back(
            makeTableItem(CellViewIdentifier::custom, 20.0, obtained, QVariant::fromValue(share)));
    }
    return items;
}

void DatabasePrefsViewController::configureCellView(GenericTableViewCell* cell,
                                                    const GenericTableItem& item) {
    RecordTableViewController::configureCellView(cell, item);
    const QString function = u"configureCellView(_:withItem:)"_s;
    if (!cell->columnIdentifier) {
        LOG_ERROR(u"No column identifier"_s, function);
        return;
    }
    const std::optional<RowKind> kind = rowKind(item.itemIdentifier);
    if (!kind) {
        LOG_ERROR(u"No itemIdentifier"_s, function);
        return;
    }
    std::optional<cloud::Record> share;
    if (item.context.canConvert<cloud::Record>()) {
        share = item.context.value<cloud::Record>();
    }
    const QString column = *cell->columnIdentifier;
    if (column == columnIdentifier(ColumnCell::owner)) {
        if (auto* text = qobject_cast<PrefsTextCellView*>(cell)) {
            text->setText(ownerName(*kind, share));
        }
    } else if (column == columnIdentifier(ColumnCell::remove)) {
        QAbstractButton* button = cell->genericButton;
        if (!button) {
            return;
        }
        const QString title =
            localized(*kind == RowKind::obtained ? u"REMOVE"_s : u"DELETE DATA"_s);
        button->setText(title);
        button->setAccessibleName(title + u" – "_s + ownerName(*kind, share));
        QObject::disconnect(button, &QAbstractButton::clicked, this, nullptr);
        if (*kind == RowKind::obtained) {
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { confirmObtainedDataRemoval(button); });
        } else if (synchronizationTurnedOff()) {
            connect(button, &QAbstractButton::clicked, this,
                    [this] { confirmOwnedLocalDataRemoval(); });
        } else {
            connect(button, &QAbstractButton::clicked, this,
                    [this] { confirmOwnedSyncedDataRemoval(); });
        }
        button->setEnabled(permitsDataRemoval(*kind, share));
    } else if (column == columnIdentifier(ColumnCell::remarks)) {
        if (auto* text = qobject_cast<PrefsTextCellView*>(cell)) {
            const bool shared =
                *kind == RowKind::owned && CloudKitStore::shared().privateShareRecord.has_value();
            text->setText(shared ? localized(u"BEFORE ATTEMPTING TO DELETE ALL DATA, STOP SHARING "
                                             u"IT WITH OTHER USERS"_s)
                                 : QString());
        }
    } else {
        LOG_ERROR(u"Unexpected columnIdentifier: "_s + column, function);
    }
}

QString DatabasePrefsViewController::ownerName(RowKind kind,
                                               const std::optional<cloud::Record>& share) const {
    if (kind == RowKind::owned) {
        const QString name = m_services.fullUserName ? m_services.fullUserName() : fullUserName();
        const QString me = localized(u"ME"_s);
        return name.isEmpty() ? me : name + u" ("_s + me + u")"_s;
    }
    if (!share) {
        LOG_ERROR(u"No share"_s, u"ownerName(for:share:)"_s);
        return localized(u"UNKNOWN USER NAME"_s);
    }
    return ownerDisplayName(*share).value_or(localized(u"UNKNOWN USER NAME"_s));
}

bool DatabasePrefsViewController::permitsDataRemoval(
    RowKind kind, const std::optional<cloud::Record>& share) const {
    CloudKitStoreSync sync = CloudKitStoreSync::shared();
    if (kind == RowKind::obtained) {
        if (!share) {
            LOG_ERROR(u"No share"_s, u"permitsDataRemoval(for:share:)"_s);
            return false;
        }
        return sync.canHandleRemoveObtainedShare(*share);
    }
    if (sync.synchronizationTurnedOff()) {
        return !sync.store().isLockedForSyncLoop();
    }
    return sync.canExecuteUserDecision(CloudKitStore::UserDecision::startOver);
}

void DatabasePrefsViewController::confirmOwnedDataRemoval(
    const PreferencesAlert& alert, void (DatabasePrefsViewController::*commit)()) {
    if (runModalAlert(m_view->window(), alert, m_dismissableWhenLockedForSyncLoopModalAlert) != 0) {
        return;
    }
    const QPointer<DatabasePrefsViewController> self(this);
    authenticateOwner([self, commit](bool authenticated) {
        if (self && authenticated) {
            (self->*commit)();
        }
    });
}

void DatabasePrefsViewController::confirmOwnedLocalDataRemoval() {
    PreferencesAlert alert;
    alert.icon = QMessageBox::Critical;
    alert.message = localized(u"DELETE DATA STORED ON THIS DEVICE?"_s);
    alert.informativeText = QStringList{localized(u"THIS OPERATION CANNOT BE UNDONE / SENTENCE"_s),
                                        localized(u"DATA STORED IN ICLOUD WILL NOT BE DELETED"_s),
                                        localized(u"TO DELETE ICLOUD DATA TURN ON ICLOUD SYNC."_s)}
                                .join(QLatin1Char(' '));
    alert.buttons = {localized(u"DELETE DATA"_s), localized(u"CANCEL"_s)};
    confirmOwnedDataRemoval(alert, &DatabasePrefsViewController::commitOwnedLocalDataRemoval);
}

void DatabasePrefsViewController::confirmOwnedSyncedDataRemoval() {
    PreferencesAlert alert;
    alert.icon = QMessageBox::Critical;
    alert.message = localized(u"DELETE DATA STORED IN ICLOUD AND ON ALL SYNCED DEVICES?"_s);
    alert.informativeText =
        QStringList{localized(u"THIS OPERATION CANNOT BE UNDONE / SENTENCE"_s),
                    localized(u"DATA SHARED WITH YOU BY OTHER USERS WILL NOT BE AFFECTED"_s)}
            .join(QLatin1Char(' '));
    alert.buttons = {localized(u"DELETE DATA"_s), localized(u"CANCEL"_s)};
    confirmOwnedDataRemoval(alert, &DatabasePrefsViewController::commitOwnedSyncedDataRemoval);
}

void DatabasePrefsViewController::confirmObtainedDataRemoval(QObject* sender) {
    const QString function = u"confirmObtainedDataRemoval(_:)"_s;
    const GenericTableItemPtr item = itemOfSenderButton(sender, *m_table, contentArray, function);
    if (!item) {
        return;
    }
    if (!item->context.canConvert<cloud::Record>()) {
        LOG_ERROR(u"No share"_s, function);
        return;
    }
    const cloud::Record share = item->context.value<cloud::Record>();
    PreferencesAlert alert;
    alert.icon = QMessageBox::Critical;
    const std::optional<QString> name = ownerDisplayName(share);
    alert.message =
        name ? localized(u"REMOVE ALL DATA SHARED BY [NAME]?"_s).replace(u"[NAME]"_s, *name)
             : localized(u"REMOVE ALL DATA SHARED BY THIS USER?"_s);
    alert.informativeText = localized(u"THIS OPERATION CANNOT BE UNDONE / SENTENCE"_s);
    alert.buttons = {localized(u"REMOVE"_s), localized(u"CANCEL"_s)};
    if (runModalAlert(m_view->window(), alert, m_dismissableWhenLockedForSyncLoopModalAlert) == 0) {
        commitObtainedDataRemoval(share);
    }
}

void DatabasePrefsViewController::authenticateOwner(std::function<void(bool)> completion) {
    authentication::OwnerAuthenticator& authenticator =
        m_services.authenticator ? *m_services.authenticator
                                 : authentication::sharedOwnerAuthenticator();
    // Nothing that can ask the owner (no polkit, no agent, our policy not
    // installed): the confirmation alone decides, as on a machine whose
    // owner set no password.
    authenticator.authenticateOwner(
        localized(u"DELETE DATABASE / IS TRYING TO"_s),
        [completion](authentication::OwnerAuthenticationResult result) {
            completion(result != authentication::OwnerAuthenticationResult::failure);
        });
}

void DatabasePrefsViewController::commitOwnedLocalDataRemoval() {
    const QString function = u"commitOwnedLocalDataRemoval()"_s;
    if (!permitsDataRemoval(RowKind::owned, std::nullopt)) {
        LOG_WARNING(u"No allowed"_s, function);
        return;
    }
    if (CloudKitStoreSync::shared().handlePurgeOwnedContent()) {
        return;
    }
    // The store could not be written: nothing was removed, and the user
    // hears and reads so rather than seeing the rows as they were.
    if (m_services.beep) {
        m_services.beep();
    }
    PreferencesAlert alert;
    alert.icon = QMessageBox::Warning;
    alert.message = localized(u"THE DATA COULD NOT BE DELETED"_s);
    alert.informativeText = localized(u"THE DATA COULD NOT BE DELETED / SENTENCE"_s);
    alert.buttons = {localized(u"OK"_s)};
    runModalAlert(m_view->window(), alert, m_dismissableWhenLockedForSyncLoopModalAlert);
    reloadContent(false);
}

void DatabasePrefsViewController::commitOwnedSyncedDataRemoval() {
    if (!permitsDataRemoval(RowKind::owned, std::nullopt)) {
        LOG_WARNING(u"No allowed"_s, u"commitOwnedSyncedDataRemoval()"_s);
        return;
    }
    CloudKitStoreSync sync = CloudKitStoreSync::shared();
    if (!sync.canExecuteUserDecision(CloudKitStore::UserDecision::startOver)) {
        LOG_ERROR(u"Not permitted"_s, u"handleUserDecision(_:)"_s);
        return;
    }
    sync.store().startStoreSync(CloudKitStore::UserDecision::startOver);
}

void DatabasePrefsViewController::commitObtainedDataRemoval(const cloud::Record& share) {
    CloudKitStoreSync sync = CloudKitStoreSync::shared();
    if (!sync.canHandleRemoveObtainedShare(share)) {
        LOG_WARNING(u"No allowed"_s, u"commitObtainedDataRemoval(for:)"_s);
        return;
    }
    sync.handleRemoveObtainedShare(share);
}

void DatabasePrefsViewController::handleCloudKitStoreDidChange() {
    if (CloudKitStore::shared().isLockedForSyncLoop() &&
        abortModalAlert(m_dismissableWhenLockedForSyncLoopModalAlert)) {
        return;
    }
    reloadContent(false);
}
