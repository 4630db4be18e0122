// The other parent's side of an invitation, on the cloud tests' PostgreSQL
// cluster: the first parent (a store of her own) invites, and the second,
// whose sync was turned off, accepts the code in the invitation dialog. The
// first parent's journal must then be on the second's machine, read-only.

#include "app/account/ShareDialog.h"

#include "../../sync/SyncLoopFixture.h"
#include "platform/cloud/CloudBackend.h"
#include "platform/cloud/PostgresCloud.h"

#include <gtest/gtest.h>

namespace cloudtest {
std::unique_ptr<CloudBackend> makePostgresBackend();
}

namespace {

class PostgresAcceptInvitation : public SyncLoopFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SyncLoopFixture::SetUp());
        backend = cloudtest::makePostgresBackend();
        ASSERT_TRUE(backend);
        firstParent = backend->newUser();
        secondParent = backend->newUser();
        // This machine is the second parent's.
        store().setCloudContainer(std::shared_ptr<cloud::CloudContainer>(
            backend->container(secondParent, folder.filePath("second"))));
        loop = SyncLoop::install(store());
        first = std::make_unique<OtherParent>(
            folder, std::shared_ptr<cloud::CloudContainer>(
                        backend->container(firstParent, folder.filePath("first"))));
    }
    void TearDown() override {
        first.reset();
        SyncLoopFixture::TearDown();
    }

    std::unique_ptr<cloudtest::CloudBackend> backend;
    QString firstParent;
    QString secondParent;
    std::unique_ptr<OtherParent> first;
};

TEST_F(PostgresAcceptInvitation, AcceptingWithSyncTurnedOffBringsTheJournalReadOnly) {
    // The first parent keeps a journal with one event on the server.
    ASSERT_TRUE(first->runPass());
    ASSERT_FALSE(first->store->lastSyncError())
        << first->store->lastSyncError()->localizedDescription().toStdString();
    ASSERT_TRUE(first->store->updateOrInsertEvent(newEvent("E1", "Weekend with Anna"), false, 0));
    ASSERT_TRUE(first->runPass());
    ASSERT_FALSE(first->store->lastSyncError());

    // The second parent signed in once, then turned sync off.
    ASSERT_TRUE(runPass());
    ASSERT_FALSE(store().lastSyncError())
        << store().lastSyncError()->localizedDescription().toStdString();
    ASSERT_TRUE(CloudKitStoreSync::shared().handleTurnOffSynchronization());
    ASSERT_TRUE(CloudKitStoreSync::shared().synchronizationTurnedOff());

    // The first parent invites the second.
    std::optional<QString> token;
    PrivateSharing(first->loop)
        .invite(secondParent, "Anna",
                [&](const std::optional<QString>& answer, const cloud::OptionalError& error) {
                    EXPECT_FALSE(error);
                    token = answer.value_or(QString());
                });
    ASSERT_TRUE(pumpUntil([&] { return token.has_value(); }));
    ASSERT_FALSE(token->isEmpty());

    // The second parent types the code into the invitation dialog.
    // Accepting turns sync on and asks for the pass that takes the share up.
    AcceptInvitationDialog dialog(store());
    PassEnds ends(store());
    std::optional<int> endsWhenAnswered;
    QObject::connect(&dialog, &AcceptInvitationDialog::updated,
                     [&] { endsWhenAnswered = ends.count(); });
    dialog.setToken(*token);
    dialog.acceptInvitation();
    ASSERT_TRUE(pumpUntil([&] { return endsWhenAnswered.has_value(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.statusText().toStdString();
    ASSERT_TRUE(ends.waitForEndAfter(*endsWhenAnswered));
    EXPECT_FALSE(CloudKitStoreSync::shared().synchronizationTurnedOff());
    ASSERT_FALSE(store().lastSyncError())
        << store().lastSyncError()->localizedDescription().toStdString();
    EXPECT_TRUE(store().obtainedShareRecordsByUserName.contains(firstParent));
    ASSERT_TRUE(pumpUntil([&] { return store().event("E1", false).has_value(); }));
    const std::optional<CustodyEvent> shown = store().event("E1", false);
    EXPECT_EQ(shown->title, "Weekend with Anna");
    EXPECT_EQ(shown->accessLevel, RecordAccessLevel::sharedReadOnly);
    EXPECT_FALSE(store().updateOrInsertEvent(*shown, false, 0)) << "read-only";
}

}  // namespace
