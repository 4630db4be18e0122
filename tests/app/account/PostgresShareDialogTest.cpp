// The owner's side of an invitation, on the cloud tests' PostgreSQL cluster:
// this machine is the owner's, with the Share Journal dialog open, and the
// other parent (a store of his own) accepts. Nobody on the owner's side asks
// for a pass: the server's push alone must bring the acceptance to the
// owner's store and to the open dialog.

#include "app/account/ShareDialog.h"

#include "../../sync/SyncLoopFixture.h"
#include "platform/cloud/CloudBackend.h"
#include "platform/cloud/PostgresCloud.h"

#include <gtest/gtest.h>

namespace cloudtest {
std::unique_ptr<CloudBackend> makePostgresBackend();
}

namespace {

// The bound only ends a wait whose state never comes (the old server never
// told the owner of an acceptance).
constexpr std::chrono::seconds longWait(60);

class PostgresShareDialog : public SyncLoopFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SyncLoopFixture::SetUp());
        backend = cloudtest::makePostgresBackend();
        ASSERT_TRUE(backend);
        owner = backend->newUser();
        participant = backend->newUser();
        // This machine is the owner's.
        store().setCloudContainer(std::shared_ptr<cloud::CloudContainer>(
            backend->container(owner, folder.filePath("owner"))));
        loop = SyncLoop::install(store());
        other = std::make_unique<OtherParent>(
            folder, std::shared_ptr<cloud::CloudContainer>(
                        backend->container(participant, folder.filePath("participant"))));
    }
    void TearDown() override {
        other.reset();
        SyncLoopFixture::TearDown();
    }

    std::unique_ptr<cloudtest::CloudBackend> backend;
    QString owner;
    QString participant;
    std::unique_ptr<OtherParent> other;
};

TEST_F(PostgresShareDialog, TheOpenDialogShowsTheAcceptanceByPushAlone) {
    // The owner's first pass registers the private-database subscription.
    ASSERT_TRUE(runPass());
    ASSERT_FALSE(store().lastSyncError())
        << store().lastSyncError()->localizedDescription().toStdString();

    ShareDialog dialog(loop);
    dialog.setInviteeName(participant);
    bool invited = false;
    QObject::connect(&dialog, &ShareDialog::updated, [&] { invited = true; });
    dialog.invite();
    ASSERT_TRUE(pumpUntil([&] { return invited; }));
    const QString token = dialog.invitationToken();
    ASSERT_FALSE(token.isEmpty()) << dialog.statusText().toStdString();
    const QString invitedLine = participant + " (read only, invited)";
    const QString acceptedLine = participant + " (read only, accepted)";
    ASSERT_EQ(dialog.participantLines(), QStringList{invitedLine});
    ASSERT_TRUE(passEnded());

    // The owner's application hears pushes from here on: the push of its
    // own invitation cannot start a pass that would fetch the acceptance.
    SyncLoop::observeRemoteNotifications(store());
    auto* postgres = dynamic_cast<cloud::PostgresCloudContainer*>(store().cloudContainer().get());
    ASSERT_TRUE(postgres && postgres->waitUntilListening(std::chrono::seconds(60)));
    ASSERT_FALSE(store().isLockedForSyncLoop());
    EXPECT_EQ(dialog.participantLines(), QStringList{invitedLine});

    // The other parent accepts on his machine.
    bool accepted = false;
    PrivateSharing::acceptInvitation(*other->store, token, [&](const cloud::OptionalError& error) {
        EXPECT_FALSE(error) << error->localizedDescription().toStdString();
        accepted = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return accepted; }));

    const auto participantAccepted = [&] {
        const auto participants = PrivateSharing(loop).participants();
        return participants.size() == 1 && participants[0].userRecordName == participant &&
               participants[0].acceptanceStatus ==
                   cloud::ShareParticipantAcceptanceStatus::accepted;
    };
    ASSERT_TRUE(pumpEventsUntil(participantAccepted, longWait));
    ASSERT_TRUE(pumpEventsUntil(
        [&] { return dialog.participantLines() == QStringList{acceptedLine}; }, longWait))
        << dialog.participantLines().join(", ").toStdString();
    ASSERT_TRUE(passEnded());
    EXPECT_FALSE(store().lastSyncError())
        << store().lastSyncError()->localizedDescription().toStdString();
    ASSERT_TRUE(pumpEventsUntil(
        [&] { return other->store->obtainedShareRecordsByUserName.contains(owner); }, longWait));
    ASSERT_TRUE(other->passEnded());
}

}  // namespace
