/*
 * Exercises PrivateSharing over the fixture's in-memory cloud server: the localized share title,
 * refusal while the store is busy, and a failed refetch that does not show the sharing sheet. It
 * also covers the invite-and-accept round trip, stopping the share, a missing thumbnail and a
 * blank invitee name. invite() blocks by pumping events until its callback answers. In the accept
 * test, the same store is switched over to play _ann using the extra container made in SetUp.
 */
#include "SyncLoopFixture.h"
#include "support/LogCapture.h"
#include "sync/PrivateSharing.h"

#include "core/Localization.h"

#include <gtest/gtest.h>

using cloud::CloudErrorCode;
using StoreStatus = CloudKitStore::StoreStatus;

namespace {

class PrivateSharingTest : public SyncLoopFixture {
protected:
    void SetUp() override {
        SyncLoopFixture::SetUp();
        // The container is made on the same server as the store's, so a token from _me's share can
        // be accepted through it.
        ann = server->container("_ann", folder.filePath("ann-assets"));
    }

    // The callback expects no error. The helper pumps until the callback has run, then returns its
    // token, which is nullopt if none came.
    std::optional<QString> invite(PrivateSharing& sharing, const QString& user) {
        std::optional<QString> token;
        bool done = false;
        sharing.invite(
            user, "Corvinta",
            [&](const std::optional<QString>& answer, const cloud::OptionalError& error) {
                EXPECT_FALSE(error);
                token = answer;
                done = true;
            });
        EXPECT_TRUE(pumpUntil([&] { return done; }));
        return token;
    }

    std::unique_ptr<cloud::testing::MemoryCloudContainer> ann;
};

TEST_F(PrivateSharingTest, TheShareIsTitledWithTheApplicationsName) {
    Localization::setActiveTable(Localization::tableForLanguage("en"));
    // An empty application name gives the bare "Journal". The table is reset afterwards so later
    // tests do not inherit the English table.
    EXPECT_EQ(PrivateSharing::shareTitle("Corvinta"), QString("Corvinta journal"));
    EXPECT_EQ(PrivateSharing::shareTitle(""), QString("Journal"));
    Localization::reset();
}

TEST_F(PrivateSharingTest, SharingIsRefusedWhileAPassRuns) {
    PrivateSharing sharing(loop);
    // With a busy status, the call returns false straight away and logs the refusal, and the show
    // callback never runs.
    store().setStoreStatus(StoreStatus::busy);
    LogCapture log;
    bool shown = false;
    EXPECT_FALSE(sharing.presentPrivateMasterSharingService([&] { shown = true; }));
    EXPECT_TRUE(log.contains("Store status does not permit sharing"));
    EXPECT_FALSE(shown);
}

TEST_F(PrivateSharingTest, AFailedRefetchAsksForAPassInsteadOfShowing) {
    ASSERT_TRUE(runPass());
    PrivateSharing sharing(loop);
    // Only the next fetchRecords fails. presentPrivateMasterSharingService still returns true, but
    // the sheet stays hidden, and a pass runs to its end.
    server->failNextCall(cloud::testing::MemoryCall::fetchRecords,
                         cloud::CloudError(CloudErrorCode::networkFailure));
    LogCapture log;
    bool shown = false;
    ASSERT_TRUE(sharing.presentPrivateMasterSharingService([&] { shown = true; }));
    ASSERT_TRUE(pumpUntil([&] { return log.contains("Error refetching private masterRecord"); }));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(passEnded());
    EXPECT_EQ(decisionsSeenByUpload.size(), 2u);
}

// The owner shares read-only by private invitation; the other parent
// accepts the token and the next pass links the owner's share.
TEST_F(PrivateSharingTest, AnInvitedParentAcceptsAndObtainsTheShare) {
    ASSERT_TRUE(runPass());
    PrivateSharing sharing(loop);
    bool shown = false;
    ASSERT_TRUE(sharing.presentPrivateMasterSharingService([&] { shown = true; }));
    ASSERT_TRUE(pumpUntil([&] { return shown; }));
    // Presenting the sheet alone creates no share; the invitation further down does.
    EXPECT_FALSE(sharing.share());

    const auto token = invite(sharing, "_ann");
    ASSERT_TRUE(token);
    const auto share = sharing.share();
    ASSERT_TRUE(share);
    EXPECT_EQ(share->text("shareTitle"),
              localized("[APPNAME] DATABASE").replace("[APPNAME]", "Corvinta"));
    EXPECT_TRUE(share->text("shareUniqueIdentifier"));
    const auto* thumbnail = share->value("shareThumbnailImageData");
    ASSERT_TRUE(thumbnail);
    // The thumbnail bytes begin with the PNG file signature.
    EXPECT_TRUE(std::get<QByteArray>(*thumbnail).startsWith("\x89PNG"));
    // A public permission of none means only invited participants reach the share.
    EXPECT_EQ(share->share()->publicPermission, cloud::ShareParticipantPermission::none);
    EXPECT_EQ(store().storeStatus(), StoreStatus::idle);
    EXPECT_FALSE(store().isLockedForSyncLoop());

    // _ann's application runs the same store code; here the store plays _ann.
    sync().setLinkedUserName("_ann");
    store().setCloudContainer(std::shared_ptr<cloud::CloudContainer>(std::move(ann)));
    store().privateShareRecord.reset();
    ASSERT_TRUE(OtherParent::acceptAndSync(store(), *token));
    EXPECT_FALSE(store().lastSyncError());
    EXPECT_TRUE(store().pendingShareMetadataByShareRecordID.empty());
    EXPECT_TRUE(store().obtainedShareRecordsByUserName.contains("_me"));
    // _ann's link to _me carries the same unique identifier as the share _me created.
    EXPECT_EQ(sync().linkedShareRecordUniqueIdentifiersByUserName().at("_me"),
              share->text("shareUniqueIdentifier"));

    // A token is good once.
    bool refused = false;
    // A second acceptance of the same token answers with an error.
    PrivateSharing::acceptInvitation(store(), *token, [&](const cloud::OptionalError& error) {
        EXPECT_TRUE(error);
        refused = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return refused; }));
}

TEST_F(PrivateSharingTest, StoppingTheShareRemovesIt) {
    ASSERT_TRUE(runPass());
    PrivateSharing sharing(loop);
    ASSERT_TRUE(invite(sharing, "_ann"));
    bool stopped = false;
    sharing.stopSharing([&](const cloud::OptionalError& error) {
        EXPECT_FALSE(error);
        stopped = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return stopped; }));
    EXPECT_FALSE(sharing.share());
    // After stopSharing, the share is gone from PrivateSharing at once, and from the store only
    // after the next pass.
    ASSERT_TRUE(runPass());
    EXPECT_FALSE(store().privateShareRecord);
}

TEST_F(PrivateSharingTest, AMissingThumbnailStillCreatesTheShare) {
    ASSERT_TRUE(runPass());
    PrivateSharing sharing(loop);
    // The path points at no file. The share is still made, only without the thumbnail field.
    sharing.setThumbnailPath(folder.filePath("no-such-image.png"));
    ASSERT_TRUE(invite(sharing, "_ann"));
    ASSERT_TRUE(sharing.share());
    EXPECT_FALSE(sharing.share()->value("shareThumbnailImageData"));
}

TEST_F(PrivateSharingTest, AnInvitationNeedsAName) {
    ASSERT_TRUE(runPass());
    PrivateSharing sharing(loop);
    bool answered = false;
    // A whitespace-only name is rejected synchronously: answered is already true without pumping,
    // no token is given, an error is reported, and no share exists.
    sharing.invite("  ", "Corvinta",
                   [&](const std::optional<QString>& token, const cloud::OptionalError& error) {
                       EXPECT_FALSE(token);
                       EXPECT_TRUE(error);
                       answered = true;
                   });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(sharing.share());
}

}  // namespace
