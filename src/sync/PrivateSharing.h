#pragma once

// Sharing the journal read-only with the other parent, by private
// invitation only: the owner creates the share of the master record,
// invites one user by name and hands that user the one-time invitation
// token; the invited user accepts the token, and the next pass accepts the
// share and fetches its content. The service offers no public link, and
// none is offered here. Main thread.

#include "sync/SyncLoop.h"

#include "platform/cloud/CloudContainer.h"
#include "platform/cloud/Record.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PrivateSharing {
public:
    // How long an invitation token stays valid.
    static constexpr int invitationValidForSeconds = 7 * 24 * 3600;

    explicit PrivateSharing(std::shared_ptr<SyncLoop> loop) : m_loop(std::move(loop)) {}

    // The localised "[APPNAME] DATABASE" with the display name in place, or
    // the localised "DATABASE" without one.
    static QString shareTitle(const QString& displayName);

    // Refetches the master record and its share, then calls show. Logs "Store
    // status does not permit sharing" outside the idle and the two sharing
    // failure statuses; on a failed refetch logs "Error refetching private
    // masterRecord and share" and asks for a pass instead. False when nothing
    // will be shown.
    bool presentPrivateMasterSharingService(std::function<void()> show);

    // The picture a new share carries: the bytes of the application's
    // "CloudKitShareThumbnail" image; none when it is missing.
    static QString defaultThumbnailPath() {
        return QStringLiteral(":/images/CloudKitShareThumbnail.png");
    }
    static std::optional<QByteArray> shareThumbnailData(const QString& path);
    void setThumbnailPath(const QString& path) { m_thumbnailPath = path; }

    // The share, when the journal is shared.
    std::optional<cloud::Record> share() const;
    // The users the share is open to, without the owner; read-only each.
    std::vector<cloud::ShareParticipant> participants() const;

    using TokenCompletion =
        std::function<void(const std::optional<QString>& token, const cloud::OptionalError&)>;
    // Invites the user; creates the share first when there is none yet.
    void invite(const QString& participantUserName, const QString& displayName,
                TokenCompletion completion);
    // Takes one user off the share (an accepted participant, or one invited
    // who has not accepted yet): that user loses access at once, the others
    // keep it. The share as stored afterwards replaces the one kept.
    void removeParticipant(const QString& participantUserName,
                           std::function<void(const cloud::OptionalError&)> completion);
    // Deletes the share: every participant loses access.
    void stopSharing(std::function<void(const cloud::OptionalError&)> completion);

    // The participant's side: reads what the token offers and keeps it for
    // the next pass, which is requested at once. Accepting asks for the
    // other parent's journal, which only synchronisation brings: when it was
    // turned off (and may be turned on), accepting turns it on.
    static void acceptInvitation(CloudKitStore& store, const QString& invitationToken,
                                 std::function<void(const cloud::OptionalError&)> completion,
                                 SettingsStore settings = SettingsStore::standard());

    // Invitations accepted here that no pass could accept yet; each stays
    // until a pass accepts it or the user removes it.
    static std::vector<cloud::ShareMetadata> pendingInvitations(const CloudKitStore& store);
    // False while a pass runs (the pass may be accepting it).
    static bool removePendingInvitation(CloudKitStore& store, const cloud::RecordID& shareRecordID);

private:
    void createInvitation(const cloud::RecordID& shareID, const QString& participantUserName,
                          TokenCompletion completion);

    std::shared_ptr<SyncLoop> m_loop;
    QString m_thumbnailPath = defaultThumbnailPath();
};
