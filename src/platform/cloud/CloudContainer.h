#pragma once

// A cloud container: the signed-in user's account, its private and shared
// databases, private invitations to a share, and the push of changes.
//
// Sharing works by private invitation only: the owner of a saved share
// invites one named user and hands the invitation token to that user outside
// the service; the token is valid once and until it expires, and the server
// keeps only its hash. There is no public link.
//
// Callbacks run on the container's worker, never on the main thread.

#include "platform/cloud/CloudDatabase.h"
#include "platform/foundation/PlistValue.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace cloud {

enum class AccountStatus : int {
    couldNotDetermine = 0,
    available = 1,
    restricted = 2,
    noAccount = 3,
    temporarilyUnavailable = 4,
};

// What a participant learns of a share from an invitation before accepting it.
struct ShareMetadata {
    RecordID shareRecordID;
    RecordID rootRecordID;
    QString ownerName;
    QString participantName;
    QString invitationToken;
};

// The push of one database subscription, as it reaches the application.
struct DatabaseNotification {
    // Empty when the notification names no subscription.
    QString subscriptionID;
    DatabaseScope databaseScope = DatabaseScope::privateScope;

    // The notification's user info, and the notification read back from one;
    // anything that is not a database notification reads as absent.
    foundation::PlistDictionary userInfo() const;
    static std::optional<DatabaseNotification> fromUserInfo(
        const foundation::PlistDictionary& userInfo);
};

class CloudContainer {
public:
    virtual ~CloudContainer() = default;

    virtual QString containerIdentifier() const = 0;

    // Available, or another status together with the error that explains it
    // (unreachable server: could not determine with network unavailable 3).
    virtual void accountStatus(
        std::function<void(AccountStatus, const OptionalError&)> completion) = 0;
    // The record identity of the signed-in user.
    virtual void fetchUserRecordID(
        std::function<void(const std::optional<RecordID>&, const OptionalError&)> completion) = 0;

    virtual CloudDatabase& privateCloudDatabase() = 0;
    virtual CloudDatabase& sharedCloudDatabase() = 0;
    CloudDatabase& database(DatabaseScope scope) {
        return scope == DatabaseScope::sharedScope ? sharedCloudDatabase() : privateCloudDatabase();
    }

    // The owner invites one user to a saved share of the private database;
    // answers the one-time token, valid for the given number of seconds.
    virtual void createShareInvitation(
        const RecordID& shareRecordID, const QString& participantUserName, int validForSeconds,
        std::function<void(const std::optional<QString>& token, const OptionalError&)>
            completion) = 0;
    // The owner takes one user off a saved share of the private database: the
    // user loses access at once (a push tells the user's applications), and
    // the user's open invitations to the share are withdrawn. Answers the
    // share as stored afterwards. Only the share's owner may: for anyone else
    // the server changes nothing and answers permission failure (10) or, for
    // a share or user it does not know, unknown item (11).
    virtual void removeShareParticipant(
        const RecordID& shareRecordID, const QString& participantUserName,
        std::function<void(const std::optional<Record>& share, const OptionalError&)>
            completion) = 0;
    // The invited user reads what a token offers (without using it up).
    virtual void fetchShareMetadata(
        const QString& invitationToken,
        std::function<void(const std::optional<ShareMetadata>&, const OptionalError&)>
            completion) = 0;
    // Accepting uses the tokens up; each accepted share's zone then appears in
    // the shared database. The share itself changes (a new change tag, in the
    // owner's zone changes again), and its owner's subscriptions are pushed.
    virtual void acceptShares(
        std::vector<ShareMetadata> metadatas,
        std::function<void(const ShareMetadata&, const std::optional<Record>& share,
                           const OptionalError&)>
            perShareCompletion,
        std::function<void(const OptionalError&)> completion) = 0;

    // Receives the user info of every push for this user's subscriptions
    // (DatabaseNotification::fromUserInfo reads it), on a worker thread.
    virtual void setNotificationHandler(
        std::function<void(const foundation::PlistDictionary&)> handler) = 0;
};

}  // namespace cloud
