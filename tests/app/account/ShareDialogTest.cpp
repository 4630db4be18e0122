#include "app/account/ShareDialog.h"

#include "../../sync/SyncLoopFixture.h"

#include "core/Localization.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class ShareDialogTest : public SyncLoopFixture {
protected:
    template <typename Dialog>
    bool waitForUpdate(Dialog& dialog, const std::function<void()>& action) {
        bool updated = false;
        QObject::connect(&dialog, &Dialog::updated, [&] { updated = true; });
        action();
        return pumpUntil([&] { return updated; });
    }
};

TEST_F(ShareDialogTest, TheOwnerInvitesByNameAndTheOtherParentAcceptsTheToken) {
    ASSERT_TRUE(runPass());
    ShareDialog owner(loop);
    owner.setInviteeName("_ann");
    ASSERT_TRUE(waitForUpdate(owner, [&] { owner.invite(); }));
    const QString token = owner.invitationToken();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(owner.statusText().contains("_ann"));
    EXPECT_EQ(owner.participantLines(), QStringList{"_ann (read only, invited)"});
    EXPECT_TRUE(store().privateShareRecord);

    // The invitation is _ann's alone: _other cannot use it.
    store().setCloudContainer(server->container("_other", folder.filePath("other-assets")));
    AcceptInvitationDialog other(store());
    other.setToken(token);
    ASSERT_TRUE(waitForUpdate(other, [&] { other.acceptInvitation(); }));
    EXPECT_FALSE(other.statusText().isEmpty());
    EXPECT_TRUE(store().pendingShareMetadataByShareRecordID.empty());

    // _ann's application runs the same store code; here the store plays _ann.
    store().setCloudContainer(server->container("_ann", folder.filePath("ann-assets")));
    sync().setLinkedUserName("_ann");
    AcceptInvitationDialog ann(store());
    ann.setToken(token);
    // The pass the acceptance starts may take the invitation up while the
    // test pumps events: what waits is looked at when the dialog answers.
    PassEnds ends(store());
    int endsWhenAnswered = 0;
    std::size_t pendingWhenAnswered = 0;
    QStringList linesWhenAnswered;
    QObject::connect(&ann, &AcceptInvitationDialog::updated, [&] {
        endsWhenAnswered = ends.count();
        pendingWhenAnswered = store().pendingShareMetadataByShareRecordID.size();
        linesWhenAnswered = AcceptInvitationDialog(store()).pendingLines();
    });
    ASSERT_TRUE(waitForUpdate(ann, [&] { ann.acceptInvitation(); }));
    EXPECT_EQ(ann.result(), QDialog::Accepted);
    EXPECT_EQ(pendingWhenAnswered, 1u);
    EXPECT_EQ(linesWhenAnswered, QStringList{"_me"});
    ASSERT_TRUE(ends.waitForEndAfter(endsWhenAnswered));
    EXPECT_TRUE(AcceptInvitationDialog(store()).pendingLines().isEmpty());
    EXPECT_TRUE(store().obtainedShareRecordsByUserName.contains("_me"));

    // Back as the owner, the dialog lists _ann read-only once refetched.
    store().setCloudContainer(me);
    sync().setLinkedUserName("_me");
    ASSERT_TRUE(runPass());
    bool shown = false;
    PrivateSharing(loop).presentPrivateMasterSharingService([&] { shown = true; });
    ASSERT_TRUE(pumpUntil([&] { return shown; }));
    ShareDialog again(loop);
    EXPECT_EQ(again.participantLines(), QStringList{"_ann (read only, accepted)"});

    ASSERT_TRUE(waitForUpdate(again, [&] { again.stopSharing(); }));
    EXPECT_FALSE(store().privateShareRecord);
    EXPECT_TRUE(again.participantLines().isEmpty());
}

}  // namespace

namespace {

TEST_F(ShareDialogTest, AnUnknownCodeOrAMissingAccountIsNamedAsSuch) {
    ASSERT_TRUE(runPass());
    for (const char* token : {"", "not-a-code", "0123456789abcdef"}) {
        SCOPED_TRACE(token);
        AcceptInvitationDialog dialog(store());
        dialog.setToken(token);
        ASSERT_TRUE(waitForUpdate(dialog, [&] { dialog.acceptInvitation(); }));
        EXPECT_EQ(dialog.statusText(), localized("THE INVITATION IS NOT VALID OR HAS EXPIRED"));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    store().setCloudContainer(nullptr);
    AcceptInvitationDialog dialog(store());
    dialog.setToken("0123456789abcdef");
    ASSERT_TRUE(waitForUpdate(dialog, [&] { dialog.acceptInvitation(); }));
    EXPECT_EQ(dialog.statusText(),
              localized("SAVE A CLOUD ACCOUNT BEFORE ACCEPTING AN INVITATION"));
    EXPECT_TRUE(store().pendingShareMetadataByShareRecordID.empty());
}

TEST_F(ShareDialogTest, AWaitingInvitationCanBeGivenUpButNotDuringAPass) {
    const cloud::RecordID shareID{"MasterShare.Version2", CloudKitStoreSync::zoneID("_ann")};
    store().pendingShareMetadataByShareRecordID[shareID] =
        cloud::ShareMetadata{shareID, {"MASTER", shareID.zoneID}, "_ann", "_me", "stale"};
    AcceptInvitationDialog dialog(store());
    ASSERT_EQ(dialog.pendingLines(), QStringList{"_ann"});
    store().setLockedForSyncLoop(true);
    dialog.removeSelectedPending();
    EXPECT_EQ(dialog.pendingLines(), QStringList{"_ann"});
    EXPECT_FALSE(dialog.statusText().isEmpty());
    store().setLockedForSyncLoop(false);
    dialog.removeSelectedPending();
    EXPECT_TRUE(dialog.pendingLines().isEmpty());
    EXPECT_TRUE(store().pendingShareMetadataByShareRecordID.empty());
}

}  // namespace

namespace {

TEST_F(ShareDialogTest, TheOwnerTakesOneParticipantOffAndKeepsTheShare) {
    ASSERT_TRUE(runPass());
    ShareDialog owner(loop);
    owner.setInviteeName("_ann");
    ASSERT_TRUE(waitForUpdate(owner, [&] { owner.invite(); }));
    std::shared_ptr<cloud::CloudContainer> ann =
        server->container("_ann", folder.filePath("ann-assets"));
    auto [metadata, metadataError] =
        await<std::optional<cloud::ShareMetadata>, cloud::OptionalError>(
            [&](auto done) { ann->fetchShareMetadata(owner.invitationToken(), done); });
    ASSERT_TRUE(metadata);
    auto [accepted] =
        await<cloud::OptionalError>([&](auto done) { ann->acceptShares({*metadata}, {}, done); });
    ASSERT_FALSE(accepted);
    bool shown = false;
    PrivateSharing(loop).presentPrivateMasterSharingService([&] { shown = true; });
    ASSERT_TRUE(pumpUntil([&] { return shown; }));

    ShareDialog dialog(loop);
    ASSERT_EQ(dialog.participantLines(), QStringList{"_ann (read only, accepted)"});
    dialog.findChild<QListWidget*>()->setCurrentRow(0);
    ASSERT_TRUE(waitForUpdate(dialog, [&] { dialog.removeSelectedParticipant(); }));
    EXPECT_TRUE(dialog.participantLines().isEmpty());
    EXPECT_TRUE(dialog.statusText().contains("_ann"));
    EXPECT_TRUE(store().privateShareRecord);
    EXPECT_FALSE(store().isLockedForSyncLoop());
    auto [zones, zonesError] =
        await<std::optional<std::map<cloud::RecordZoneID, cloud::RecordZone>>,
              cloud::OptionalError>(
            [&](auto done) { ann->sharedCloudDatabase().fetchAllRecordZones(done); });
    ASSERT_TRUE(zones);
    EXPECT_TRUE(zones->empty());

    // Someone who has no access cannot be taken off: the dialog says why.
    ASSERT_TRUE(waitForUpdate(dialog, [&] { dialog.removeParticipant("_ann"); }));
    EXPECT_FALSE(dialog.statusText().contains("_ann"));
    EXPECT_FALSE(dialog.statusText().isEmpty());
}

}  // namespace

namespace {

// The open dialog follows the share: once the owner's pass has fetched the
// share that _ann accepted, her row says so, still selected, and the
// dialog's buttons still act on it.
TEST_F(ShareDialogTest, TheOpenDialogShowsAnAcceptanceOnceThePassFetchedIt) {
    ASSERT_TRUE(runPass());
    ShareDialog dialog(loop);
    dialog.setInviteeName("_ann");
    ASSERT_TRUE(waitForUpdate(dialog, [&] { dialog.invite(); }));
    auto* list = dialog.findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "_ann (read only, invited)");
    list->setCurrentRow(0);

    std::shared_ptr<cloud::CloudContainer> ann =
        server->container("_ann", folder.filePath("ann-assets"));
    auto [metadata, metadataError] =
        await<std::optional<cloud::ShareMetadata>, cloud::OptionalError>(
            [&](auto done) { ann->fetchShareMetadata(dialog.invitationToken(), done); });
    ASSERT_TRUE(metadata);
    auto [accepted] =
        await<cloud::OptionalError>([&](auto done) { ann->acceptShares({*metadata}, {}, done); });
    ASSERT_FALSE(accepted);
    EXPECT_EQ(list->item(0)->text(), "_ann (read only, invited)");  // not fetched yet

    ASSERT_TRUE(runPass());
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "_ann (read only, accepted)");
    EXPECT_EQ(dialog.participantLines(), QStringList{"_ann (read only, accepted)"});
    EXPECT_EQ(list->currentRow(), 0);
    QPushButton* removeAccess = nullptr;
    QPushButton* stopSharing = nullptr;
    for (auto* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == localized("REMOVE ACCESS")) {
            removeAccess = button;
        } else if (button->text() == localized("STOP SHARING")) {
            stopSharing = button;
        }
    }
    ASSERT_TRUE(removeAccess && stopSharing);
    EXPECT_TRUE(removeAccess->isEnabled());
    EXPECT_TRUE(stopSharing->isEnabled());

    ASSERT_TRUE(waitForUpdate(dialog, [&] { removeAccess->click(); }));
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(dialog.statusText().contains("_ann"));
    EXPECT_FALSE(removeAccess->isEnabled());
    ASSERT_TRUE(waitForUpdate(dialog, [&] { stopSharing->click(); }));
    EXPECT_FALSE(store().privateShareRecord);
    EXPECT_FALSE(stopSharing->isEnabled());
}

}  // namespace
