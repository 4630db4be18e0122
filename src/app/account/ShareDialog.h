#pragma once

// Where the owner shares the journal read-only with the other parent: the
// share's people with their permission, a name to invite (the dialog shows
// the one-time invitation to hand over), taking one person off the share,
// and stopping the share. There is
// no public link. AcceptInvitationDialog is the invited parent's side.
//
// The list follows the store's share while the dialog is open: each store
// change notification (a pass that fetched the share again, a refetch before
// showing it) shows the participants anew when they differ, the selected
// person staying selected while still listed.

#include "sync/PrivateSharing.h"

#include "platform/foundation/NotificationCenter.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class ShareDialog : public QDialog {
    Q_OBJECT

public:
    ShareDialog(std::shared_ptr<SyncLoop> loop, QWidget* parent = nullptr);
    ~ShareDialog() override;

    void setInviteeName(const QString& userName);
    // Invites the user named in the name field.
    void invite();
    void stopSharing();
    // Takes the user off the share; the others keep their access.
    void removeParticipant(const QString& userName);
    // Takes the participant selected in the list off the share.
    void removeSelectedParticipant();
    // The invitation to hand over, once one was made.
    QString invitationToken() const;
    // The lines the list shows, one a participant.
    QStringList participantLines() const;
    QString statusText() const;

signals:
    // After an invitation, a stop or an error has been shown.
    void updated();

private:
    void refresh();
    void showError(const cloud::CloudError& error);

    PrivateSharing m_sharing;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    foundation::NotificationCenter::ObserverToken m_storeObserver = 0;
    bool m_removing = false;  // a removal waits for its answer
    QListWidget* m_participants;
    QLineEdit* m_name;
    QPushButton* m_inviteButton;
    QLineEdit* m_token;
    QPushButton* m_stopButton;
    QPushButton* m_removeButton;
    QLabel* m_status;
};

class AcceptInvitationDialog : public QDialog {
    Q_OBJECT

public:
    AcceptInvitationDialog(CloudKitStore& store, QWidget* parent = nullptr);

    void setToken(const QString& token);
    // Accepts the token in the field; the dialog closes once it is kept for
    // the next pass, and shows the error otherwise.
    void acceptInvitation();
    QString statusText() const;
    // The owners of the invitations still waiting for a pass to accept them.
    QStringList pendingLines() const;
    // Gives up the selected waiting invitation.
    void removeSelectedPending();

signals:
    void updated();

private:
    void refreshPending();

    CloudKitStore& m_store;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QListWidget* m_pending;
    QPushButton* m_removePending;
    QLineEdit* m_token;
    QLabel* m_status;
};
