#pragma once

// The fixture of the cloud conformance suite: two users of one backend,
// Alice and Bob, each with a container of their own.

#include "CloudBackend.h"

#include "platform/cloud/CloudLimits.h"

#include <QFile>

namespace cloudtest {

inline const QString zoneName = QStringLiteral("Journal.Zone");

class CloudConformance : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_backend = CloudBackend::create(GetParam());
        ASSERT_TRUE(m_backend);
        ASSERT_TRUE(m_assets.isValid());
        alice = m_backend->newUser();
        bob = m_backend->newUser();
        aliceCloud = m_backend->container(alice, m_assets.filePath("alice"));
        bobCloud = m_backend->container(bob, m_assets.filePath("bob"));
        ASSERT_TRUE(aliceCloud && bobCloud);
    }

    // Sets the push handler and, on a real server, waits until the
    // container's listener listens: pushes count from then on.
    static void listen(CloudContainer& cloud,
                       std::function<void(const foundation::PlistDictionary&)> handler) {
        cloud.setNotificationHandler(std::move(handler));
        if (auto* postgres = dynamic_cast<PostgresCloudContainer*>(&cloud)) {
            ASSERT_TRUE(postgres->waitUntilListening(std::chrono::seconds(60)));
        }
    }

    CloudDatabase& alicePrivate() { return aliceCloud->privateCloudDatabase(); }
    CloudDatabase& bobShared() { return bobCloud->sharedCloudDatabase(); }

    static RecordID idOf(const QString& name, const QString& owner = currentUserDefaultName()) {
        return RecordID{name, RecordZoneID{zoneName, owner}};
    }

    static Record content(const QString& name, const QString& text,
                          std::optional<RecordID> parent = std::nullopt) {
        Record record(QStringLiteral("ContentRecord"), idOf(name));
        record.setValue(QStringLiteral("text"), text);
        record.setParent(std::move(parent));
        return record;
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_assets.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Alice's zone with a master record, a child of it, an unrelated record,
    // and a share of the master that Bob has been invited to: bobOffer.
    void inviteBob() {
        ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
        Record master(QStringLiteral("MasterRecord"), idOf("MASTER"));
        Record share = Record::makeShare(master.recordID(), idOf("Share"));
        share.mutableShare()->publicPermission = ShareParticipantPermission::readOnly;
        const auto saved =
            modify(alicePrivate(), {master, share, content("EVE.1", "child", master.recordID()),
                                    content("Loose", "not shared")});
        ASSERT_FALSE(saved.error) << saved.error->localizedDescription().toStdString();
        Reply<std::optional<QString>, OptionalError> invitation;
        aliceCloud->createShareInvitation(idOf("Share"), bob, 3600, invitation.callback());
        const auto [token, invitationError] = invitation.get();
        ASSERT_TRUE(token) << invitationError->localizedDescription().toStdString();
        bobToken = *token;
        Reply<std::optional<ShareMetadata>, OptionalError> metadata;
        bobCloud->fetchShareMetadata(bobToken, metadata.callback());
        const auto [found, metadataError] = metadata.get();
        ASSERT_TRUE(found) << metadataError->localizedDescription().toStdString();
        EXPECT_EQ(found->ownerName, alice);
        EXPECT_EQ(found->rootRecordID.recordName, "MASTER");
        bobOffer = *found;
    }

    // As inviteBob, and Bob has accepted.
    void shareWithBob() {
        ASSERT_NO_FATAL_FAILURE(inviteBob());
        Reply<OptionalError> accepted;
        bobCloud->acceptShares({bobOffer}, {}, accepted.callback());
        ASSERT_FALSE(std::get<0>(accepted.get()));
    }

    std::unique_ptr<CloudBackend> m_backend;
    QTemporaryDir m_assets;
    QString alice;
    QString bob;
    QString bobToken;
    ShareMetadata bobOffer;
    std::unique_ptr<CloudContainer> aliceCloud;
    std::unique_ptr<CloudContainer> bobCloud;
};

}  // namespace cloudtest
