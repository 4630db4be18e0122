#pragma once

// The cloud record service on a PostgreSQL server, through libpq.
//
// Each parent signs in as a login role of the server's database (set up with
// scripts/cloud-server-setup.sh); the server's row-level security decides
// what that role may read and write, so a participant's writes are refused
// there, whatever a client sends. Every statement binds its values as
// parameters. Every call has a time limit: connecting, sending and waiting
// for an answer stop at the deadline with network failure (4), and an
// unreachable server answers network unavailable (3). TLS with a verified
// server certificate is required unless the server is on this machine.
// Pushes arrive through LISTEN on the user's own channel, on a listener
// thread that connects by itself: it waits longer after each failed attempt
// (from half a second to half a minute), and after listening again it tells
// every subscription of the user that something may have changed while it
// was away. Nothing here waits for the server on the caller's thread, and
// letting the container go cuts short every call still waiting for it.

#include "platform/cloud/CloudAccount.h"
#include "platform/cloud/CloudContainer.h"

#include <QString>

#include <chrono>
#include <memory>

namespace cloud {

class PostgresCloudContainer : public CloudContainer {
public:
    static constexpr int schemaRevision = 3;

    explicit PostgresCloudContainer(CloudAccount account);
    ~PostgresCloudContainer() override;

    QString containerIdentifier() const override;
    void accountStatus(
        std::function<void(AccountStatus, const OptionalError&)> completion) override;
    void fetchUserRecordID(std::function<void(const std::optional<RecordID>&, const OptionalError&)>
                               completion) override;
    CloudDatabase& privateCloudDatabase() override;
    CloudDatabase& sharedCloudDatabase() override;
    void createShareInvitation(
        const RecordID& shareRecordID, const QString& participantUserName, int validForSeconds,
        std::function<void(const std::optional<QString>&, const OptionalError&)> completion)
        override;
    void removeShareParticipant(
        const RecordID& shareRecordID, const QString& participantUserName,
        std::function<void(const std::optional<Record>&, const OptionalError&)> completion)
        override;
    void fetchShareMetadata(
        const QString& invitationToken,
        std::function<void(const std::optional<ShareMetadata>&, const OptionalError&)> completion)
        override;
    void acceptShares(std::vector<ShareMetadata> metadatas,
                      std::function<void(const ShareMetadata&, const std::optional<Record>&,
                                         const OptionalError&)>
                          perShareCompletion,
                      std::function<void(const OptionalError&)> completion) override;
    void setNotificationHandler(
        std::function<void(const foundation::PlistDictionary&)> handler) override;

    // Whether the push listener listens, waiting at most the time given.
    bool waitUntilListening(std::chrono::milliseconds timeout) const;
    // How often the push listener tried to connect so far.
    int listenConnectionAttempts() const;
    // The listener's delays between failed attempts: the first, doubling up
    // to the last. Set before the first notification handler.
    void setListenRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds last);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

}  // namespace cloud
