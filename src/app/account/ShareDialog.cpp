/*
 * Two dialogs for sharing the journal. ShareDialog lists the share's participants from m_sharing,
 * invites a user by name and shows the invitation token to pass on, removes participants and stops
 * sharing. It rebuilds its list whenever the store posts a change notification, moving to its own
 * thread first when needed. AcceptInvitationDialog accepts a typed token through PrivateSharing on
 * the store and lists pending invitations that can be removed. Each async callback checks a weak
 * copy of m_alive before touching widgets and emits updated after every outcome, success or error.
 */
#include "app/account/ShareDialog.h"

#include "core/Localization.h"
#include "database/CloudKitStore.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Any permission other than readWrite is shown as read only.
QString permissionText(cloud::ShareParticipantPermission permission) {
    return permission == cloud::ShareParticipantPermission::readWrite
               ? localized(QStringLiteral("CAN MAKE CHANGES"))
               : localized(QStringLiteral("READ ONLY"));
}

// Any status other than accepted is shown as invited.
QString acceptanceText(cloud::ShareParticipantAcceptanceStatus status) {
    return status == cloud::ShareParticipantAcceptanceStatus::accepted
               ? localized(QStringLiteral("ACCEPTED"))
               : localized(QStringLiteral("INVITED"));
}

}  // namespace

// The first refresh runs before the observer is registered, so the dialog opens with the current
// participants, share state and button states.
ShareDialog::ShareDialog(std::shared_ptr<SyncLoop> loop, QWidget* parent)
    : QDialog(parent), m_sharing(std::move(loop)) {
    setWindowTitle(localized(QStringLiteral("SHARE JOURNAL")));
    m_participants = new QListWidget(this);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(localized(QStringLiteral("USER NAME OF THE OTHER PARENT")));
    m_inviteButton = new QPushButton(localized(QStringLiteral("INVITE")), this);
    m_token = new QLineEdit(this);
    m_token->setReadOnly(true);
    m_stopButton = new QPushButton(localized(QStringLiteral("STOP SHARING")), this);
    m_removeButton = new QPushButton(localized(QStringLiteral("REMOVE ACCESS")), this);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);

    auto* inviteRow = new QHBoxLayout;
    inviteRow->addWidget(m_name, 1);
    inviteRow->addWidget(m_inviteButton);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(m_stopButton, QDialogButtonBox::DestructiveRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(localized(QStringLiteral("PEOPLE WITH ACCESS")), this));
    layout->addWidget(m_participants);
    layout->addWidget(m_removeButton, 0, Qt::AlignLeft);
    layout->addLayout(inviteRow);
    layout->addWidget(m_token);
    layout->addWidget(m_status);
    layout->addWidget(buttons);

    connect(m_inviteButton, &QPushButton::clicked, this, &ShareDialog::invite);
    connect(m_stopButton, &QPushButton::clicked, this, &ShareDialog::stopSharing);
    connect(m_removeButton, &QPushButton::clicked, this, &ShareDialog::removeSelectedParticipant);
    // Remove is enabled only while a row is selected and no removal is in flight. refresh applies
    // the same rule.
    connect(m_participants, &QListWidget::currentRowChanged, this,
            [this](int row) { m_removeButton->setEnabled(row >= 0 && !m_removing); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    refresh();
    const std::weak_ptr<int> alive = m_alive;
    // Notifications may be posted from any thread. On the dialog's thread refresh runs at once;
    // otherwise it is queued to this object.
    m_storeObserver = foundation::NotificationCenter::defaultCenter().addObserver(
        CloudKitStore::didChangeNotification(), [this, alive](const foundation::Notification&) {
            if (alive.expired()) {
                return;
            }
            if (QThread::currentThread() == thread()) {
                refresh();
            } else {
                QMetaObject::invokeMethod(
                    this, [this] { refresh(); }, Qt::QueuedConnection);
            }
        });
}

// Removing the observer here stops notifications from reaching a destroyed dialog.
ShareDialog::~ShareDialog() {
    foundation::NotificationCenter::defaultCenter().removeObserver(m_storeObserver);
}

// Builds one line per participant, for example "b (CAN MAKE CHANGES, ACCEPTED)" before
// localization, and keeps each user name in UserRole. The list is rebuilt only when the lines or
// the names differ from what is shown, so repeated notifications with no change keep the selection
// untouched.
void ShareDialog::refresh() {
    QStringList lines;
    QStringList names;
    for (const auto& participant : m_sharing.participants()) {
        lines << QStringLiteral("%1 (%2, %3)")
                     .arg(participant.userRecordName, permissionText(participant.permission),
                          acceptanceText(participant.acceptanceStatus));
        names << participant.userRecordName;
    }
    QStringList shownNames;
    for (int row = 0; row < m_participants->count(); ++row) {
        shownNames << m_participants->item(row)->data(Qt::UserRole).toString();
    }
    if (lines != participantLines() || names != shownNames) {
        // The selected name is copied before clear() deletes the items. After clearing, current is
        // only tested for null and never dereferenced. If the selected participant is gone, no row
        // becomes current and Remove turns off below.
        const QListWidgetItem* current = m_participants->currentItem();
        const QString selected = current ? current->data(Qt::UserRole).toString() : QString();
        m_participants->clear();
        for (int row = 0; row < lines.size(); ++row) {
            auto* item = new QListWidgetItem(lines.at(row), m_participants);
            item->setData(Qt::UserRole, names.at(row));
            if (current && names.at(row) == selected) {
                m_participants->setCurrentItem(item);
            }
        }
    }
    m_removeButton->setEnabled(m_participants->currentRow() >= 0 && !m_removing);
    // Stop Sharing is enabled only while a share exists.
    m_stopButton->setEnabled(m_sharing.share().has_value());
    // The token field shows only while it holds a token: from a successful invite until sharing is
    // stopped.
    m_token->setVisible(!m_token->text().isEmpty());
}

QStringList ShareDialog::participantLines() const {
    QStringList lines;
    for (int row = 0; row < m_participants->count(); ++row) {
        lines << m_participants->item(row)->text();
    }
    return lines;
}

void ShareDialog::showError(const cloud::CloudError& error) {
    m_status->setText(error.localizedDescription());
}

void ShareDialog::setInviteeName(const QString& userName) { m_name->setText(userName); }

// The trimmed name is passed on without an emptiness check here. Invite stays disabled until the
// callback runs, and the application's display name travels with the invitation.
void ShareDialog::invite() {
    const QString name = m_name->text().trimmed();
    m_inviteButton->setEnabled(false);
    m_status->clear();
    const std::weak_ptr<int> alive = m_alive;
    m_sharing.invite(
        name, QGuiApplication::applicationDisplayName(),
        [this, alive, name](const std::optional<QString>& token,
                            const cloud::OptionalError& error) {
            if (!alive.lock()) {
                return;
            }
            m_inviteButton->setEnabled(true);
            // A missing token with no error is reported as an internal error, so a failure always
            // shows some text.
            if (error || !token) {
                showError(error.value_or(cloud::CloudError(cloud::CloudErrorCode::internalError)));
            } else {
                // On success the token is shown for the user to pass on, and the name field is
                // cleared for the next invite.
                m_token->setText(*token);
                m_status->setText(localized(QStringLiteral("GIVE [NAME] THIS INVITATION"),
                                            {{QStringLiteral("[NAME]"), name}}));
                m_name->clear();
            }
            refresh();
            emit updated();
        });
}

void ShareDialog::stopSharing() {
    const std::weak_ptr<int> alive = m_alive;
    m_sharing.stopSharing([this, alive](const cloud::OptionalError& error) {
        if (!alive.lock()) {
            return;
        }
        if (error) {
            showError(*error);
        } else {
            // Clearing the token makes the following refresh hide the token field.
            m_token->clear();
            m_status->setText(localized(QStringLiteral("THE JOURNAL IS NO LONGER SHARED")));
        }
        refresh();
        emit updated();
    });
}

// m_removing keeps Remove disabled through any refreshes while the call runs, including ones
// triggered by store notifications.
void ShareDialog::removeParticipant(const QString& userName) {
    m_removing = true;
    m_removeButton->setEnabled(false);
    m_status->clear();
    const std::weak_ptr<int> alive = m_alive;
    m_sharing.removeParticipant(
        userName, [this, alive, userName](const cloud::OptionalError& error) {
            if (!alive.lock()) {
                return;
            }
            // The flag is cleared before refresh, so Remove can turn back on if a row is still
            // selected.
            m_removing = false;
            if (error) {
                showError(*error);
            } else {
                m_status->setText(localized(QStringLiteral("[NAME] NO LONGER HAS ACCESS"),
                                            {{QStringLiteral("[NAME]"), userName}}));
            }
            refresh();
            emit updated();
        });
}

// With no row selected nothing happens.
void ShareDialog::removeSelectedParticipant() {
    if (const QListWidgetItem* item = m_participants->currentItem()) {
        removeParticipant(item->data(Qt::UserRole).toString());
    }
}

QString ShareDialog::invitationToken() const { return m_token->text(); }

QString ShareDialog::statusText() const { return m_status->text(); }

// m_store is a reference, so the store must outlive the dialog. OK is wired to acceptInvitation
// rather than accept, so the dialog stays open when accepting fails.
AcceptInvitationDialog::AcceptInvitationDialog(CloudKitStore& store, QWidget* parent)
    : QDialog(parent), m_store(store) {
    setWindowTitle(localized(QStringLiteral("ACCEPT INVITATION")));
    m_token = new QLineEdit(this);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_pending = new QListWidget(this);
    m_removePending = new QPushButton(localized(QStringLiteral("REMOVE INVITATION")), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* form = new QFormLayout;
    form->addRow(localized(QStringLiteral("INVITATION")), m_token);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(localized(QStringLiteral("WAITING INVITATIONS")), this));
    layout->addWidget(m_pending);
    layout->addWidget(m_removePending);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &AcceptInvitationDialog::acceptInvitation);
    connect(m_removePending, &QPushButton::clicked, this,
            &AcceptInvitationDialog::removeSelectedPending);
    refreshPending();
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AcceptInvitationDialog::setToken(const QString& token) { m_token->setText(token); }

void AcceptInvitationDialog::acceptInvitation() {
    // With no container the request is never made. updated is still emitted, so listeners see the
    // new status text.
    if (!m_store.cloudContainer()) {
        // Only a saved account can read an invitation.
        m_status->setText(
            localized(QStringLiteral("SAVE A CLOUD ACCOUNT BEFORE ACCEPTING AN INVITATION")));
        emit updated();
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    // The token is passed untrimmed, exactly as typed or as set by setToken.
    PrivateSharing::acceptInvitation(
        m_store, m_token->text(), [this, alive](const cloud::OptionalError& error) {
            if (!alive.lock()) {
                return;
            }
            if (error) {
                // An empty, mistyped, used or expired code: the service knows
                // no invitation by it.
                const bool unknownCode = error->code() == cloud::CloudErrorCode::invalidArguments ||
                                         error->code() == cloud::CloudErrorCode::unknownItem;
                m_status->setText(unknownCode ? localized(QStringLiteral(
                                                    "THE INVITATION IS NOT VALID OR HAS EXPIRED"))
                                              : error->localizedDescription());
                emit updated();
                return;
            }
            // updated is emitted before the dialog closes, so listeners react while the dialog
            // still exists.
            emit updated();
            QDialog::accept();
        });
}

QString AcceptInvitationDialog::statusText() const { return m_status->text(); }

// The share record ID is split across three roles, so removal can rebuild it from the item alone.
// The first row is preselected, and Remove is enabled only when the list is not empty.
void AcceptInvitationDialog::refreshPending() {
    m_pending->clear();
    for (const auto& metadata : PrivateSharing::pendingInvitations(m_store)) {
        auto* item = new QListWidgetItem(metadata.ownerName, m_pending);
        item->setData(Qt::UserRole, metadata.shareRecordID.recordName);
        item->setData(Qt::UserRole + 1, metadata.shareRecordID.zoneID.zoneName);
        item->setData(Qt::UserRole + 2, metadata.shareRecordID.zoneID.ownerName);
    }
    if (m_pending->count() > 0) {
        m_pending->setCurrentRow(0);
    }
    m_removePending->setEnabled(m_pending->count() > 0);
}

QStringList AcceptInvitationDialog::pendingLines() const {
    QStringList lines;
    for (int row = 0; row < m_pending->count(); ++row) {
        lines << m_pending->item(row)->text();
    }
    return lines;
}

void AcceptInvitationDialog::removeSelectedPending() {
    const QListWidgetItem* item = m_pending->currentItem();
    if (!item) {
        return;
    }
    // The RecordID is rebuilt in the same field order refreshPending stored: record name, then
    // zone name and owner name.
    const cloud::RecordID shareRecordID{
        item->data(Qt::UserRole).toString(),
        cloud::RecordZoneID{item->data(Qt::UserRole + 1).toString(),
                            item->data(Qt::UserRole + 2).toString()}};
    // A false return is reported as synchronisation still running. The list is refreshed either
    // way.
    if (!PrivateSharing::removePendingInvitation(m_store, shareRecordID)) {
        m_status->setText(localized(QStringLiteral("TRY AGAIN WHEN SYNCHRONISATION HAS ENDED")));
    }
    refreshPending();
}
