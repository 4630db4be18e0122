// One suite, run against every backend: the semantics the sync engine relies
// on, whatever server stands behind the client.

#include "CloudConformanceFixture.h"

#include "platform/cloud/CloudLimits.h"
#include "platform/foundation/MainQueue.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

using namespace cloudtest;
using foundation::Date;

namespace {

TEST_P(CloudConformance, AccountAndUserRecord) {
    Reply<AccountStatus, OptionalError> status;
    aliceCloud->accountStatus(status.callback());
    EXPECT_EQ(std::get<0>(status.get()), AccountStatus::available);
    Reply<std::optional<RecordID>, OptionalError> user;
    aliceCloud->fetchUserRecordID(user.callback());
    const auto [id, error] = user.get();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->recordName, alice);
}

TEST_P(CloudConformance, ZonesAreCreatedListedAndDeletedWithTheirRecords) {
    EXPECT_TRUE(fetchZones(alicePrivate())->empty());
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));  // saving again keeps the zone
    const auto zones = fetchZones(alicePrivate());
    ASSERT_EQ(zones->size(), 1u);
    EXPECT_EQ(zones->begin()->first, (RecordZoneID{zoneName, currentUserDefaultName()}));
    EXPECT_TRUE(fetchZones(bobCloud->privateCloudDatabase())->empty());

    ASSERT_FALSE(modify(alicePrivate(), {content("A", "a")}).error);
    const auto before = changes(alicePrivate(), idOf("A").zoneID);
    ASSERT_TRUE(before.token);
    ASSERT_FALSE(deleteZone(alicePrivate(), idOf("A").zoneID));
    EXPECT_TRUE(fetchZones(alicePrivate())->empty());
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    EXPECT_EQ(
        fetch(alicePrivate(), {idOf("A")}).second->partialErrorsByItemID().at(idOf("A")).code(),
        CloudErrorCode::unknownItem);
    EXPECT_EQ(changes(alicePrivate(), idOf("A").zoneID, before.token).zoneError->code(),
              CloudErrorCode::changeTokenExpired);
}

TEST_P(CloudConformance, RecordsRoundTripWithSystemFieldsAndAssets) {
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    Record master(QStringLiteral("MasterRecord"), idOf("MASTER"));
    Record record = content("EVE.1", "Übergabe", master.recordID());
    record.setValue("date", Date(1000.5));
    record.setValue("flag", std::int64_t(1));
    record.setValue("real", 2.5);
    record.setValue("data", QByteArray("\x00\x01", 2));
    record.setValue("payload", Asset{writeFile("payload", "asset bytes")});
    const auto saved = modify(alicePrivate(), {master, record});
    ASSERT_FALSE(saved.error);
    EXPECT_TRUE(saved.callbacksOffMainThread);
    ASSERT_EQ(saved.saved.size(), 2u);

    const auto [records, error] = fetch(alicePrivate(), {idOf("EVE.1")});
    ASSERT_FALSE(error);
    const Record& fetched = records.at(idOf("EVE.1"));
    EXPECT_EQ(fetched.recordType(), "ContentRecord");
    EXPECT_TRUE(fetched.recordChangeTag());
    EXPECT_EQ(fetched.creatorUserRecordName(), alice);
    EXPECT_EQ(fetched.parent(), master.recordID());
    EXPECT_EQ(fetched.text("text"), "Übergabe");
    EXPECT_EQ(fetched.date("date"), Date(1000.5));
    EXPECT_EQ(fetched.integer("flag"), 1);
    EXPECT_EQ(std::get<double>(*fetched.value("real")), 2.5);
    EXPECT_EQ(std::get<QByteArray>(*fetched.value("data")), QByteArray("\x00\x01", 2));
    QFile asset(fetched.asset("payload")->fileURL);
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    EXPECT_EQ(asset.readAll(), "asset bytes");
    EXPECT_TRUE(asset.fileName().startsWith(m_assets.filePath("alice")));

    // The archived system fields name the server version a later save is based on.
    auto restored = Record::fromArchivedSystemFields(fetched.archivedSystemFields());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->recordChangeTag(), fetched.recordChangeTag());
    EXPECT_TRUE(restored->fields().empty());
    restored->setValue("text", QStringLiteral("edited"));
    const auto update = modify(alicePrivate(), {*restored});
    ASSERT_FALSE(update.error);
    EXPECT_NE(update.saved.at(0).recordChangeTag(), fetched.recordChangeTag());
}

TEST_P(CloudConformance, FetchReportsEachMissingRecordOrZone) {
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    ASSERT_FALSE(modify(alicePrivate(), {content("A", "a")}).error);
    const RecordID otherZone{"B", RecordZoneID{"Other.Zone"}};
    const auto [records, error] = fetch(alicePrivate(), {idOf("A"), idOf("Missing"), otherZone});
    EXPECT_EQ(records.size(), 1u);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::partialFailure);
    EXPECT_EQ(error->partialErrorsByItemID().size(), 2u);
    EXPECT_EQ(error->partialErrorsByItemID().at(idOf("Missing")).code(),
              CloudErrorCode::unknownItem);
    EXPECT_EQ(error->partialErrorsByItemID().at(otherZone).code(), CloudErrorCode::zoneNotFound);
}

TEST_P(CloudConformance, SavesOnlyOverTheServerRecordTheyAreBasedOn) {
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    const Record first = modify(alicePrivate(), {content("A", "v1")}).saved.at(0);
    const Record second = modify(alicePrivate(), {first}).saved.at(0);

    struct Case {
        const char* name;
        Record record;
        RecordSavePolicy policy;
        std::optional<CloudErrorCode> expected;
    };
    Record untagged = content("A", "untagged");
    Record missingTagged = first;
    missingTagged = Record(first.recordType(), idOf("Gone"));
    missingTagged.setSystemFields(first.recordChangeTag(), {}, {}, {});
    const std::vector<Case> cases{
        {"untagged save of an existing record", untagged, RecordSavePolicy::ifServerRecordUnchanged,
         CloudErrorCode::serverRecordChanged},
        {"stale tag", first, RecordSavePolicy::ifServerRecordUnchanged,
         CloudErrorCode::serverRecordChanged},
        {"tag of a record the server does not have", missingTagged,
         RecordSavePolicy::ifServerRecordUnchanged, CloudErrorCode::unknownItem},
        {"current tag", second, RecordSavePolicy::ifServerRecordUnchanged, std::nullopt},
        {"stale tag saved over all keys", first, RecordSavePolicy::allKeys, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModifyResult result = modify(alicePrivate(), {c.record}, {}, true, c.policy);
        if (c.expected) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.perRecordErrors.at(c.record.recordID()).code(), *c.expected);
        } else {
            EXPECT_FALSE(result.error);
            ASSERT_EQ(result.saved.size(), 1u);
            EXPECT_NE(result.saved[0].recordChangeTag(), c.record.recordChangeTag());
        }
    }
}

TEST_P(CloudConformance, AtomicBatchesAreAllOrNothing) {
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    ASSERT_FALSE(modify(alicePrivate(), {content("Taken", "v1")}).error);
    const std::vector<Record> batch{content("New1", "x"), content("Taken", "conflict"),
                                    content("New2", "y")};

    const ModifyResult atomic = modify(alicePrivate(), batch, {}, true);
    ASSERT_TRUE(atomic.error);
    EXPECT_EQ(atomic.error->code(), CloudErrorCode::partialFailure);
    EXPECT_TRUE(atomic.saved.empty());
    const auto& errors = atomic.error->partialErrorsByItemID();
    EXPECT_EQ(errors.at(idOf("Taken")).code(), CloudErrorCode::serverRecordChanged);
    EXPECT_EQ(errors.at(idOf("New1")).code(), CloudErrorCode::batchRequestFailed);
    EXPECT_EQ(errors.at(idOf("New2")).code(), CloudErrorCode::batchRequestFailed);
    EXPECT_EQ(fetch(alicePrivate(), {idOf("New1")}).first.size(), 0u);

    const ModifyResult loose = modify(alicePrivate(), batch, {}, false);
    EXPECT_EQ(loose.saved.size(), 2u);
    EXPECT_EQ(loose.error->partialErrorsByItemID().size(), 1u);
    EXPECT_EQ(fetch(alicePrivate(), {idOf("New1"), idOf("New2")}).first.size(), 2u);
}

TEST_P(CloudConformance, BadRecordsAreRefusedAlone) {
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    Record big = content("Big", "x");
    big.setValue("payload",
                 Asset{writeFile("big", QByteArray(CloudLimits::maxAssetBytes + 1, 'x'))});
    Record missingFile = content("NoFile", "x");
    missingFile.setValue("payload", Asset{m_assets.filePath("absent")});
    const Record unnamed = content("", "x");
    const Record otherOwner(QStringLiteral("ContentRecord"),
                            RecordID{"X", RecordZoneID{zoneName, bob}});
    const ModifyResult result = modify(
        alicePrivate(), {big, missingFile, unnamed, otherOwner, content("Fine", "ok")}, {}, false);
    EXPECT_EQ(result.saved.size(), 1u);
    const auto& errors = result.error->partialErrorsByItemID();
    EXPECT_EQ(errors.at(big.recordID()).code(), CloudErrorCode::limitExceeded);
    EXPECT_EQ(errors.at(missingFile.recordID()).code(), CloudErrorCode::invalidArguments);
    EXPECT_EQ(errors.at(unnamed.recordID()).code(), CloudErrorCode::invalidArguments);
    EXPECT_EQ(errors.at(otherOwner.recordID()).code(), CloudErrorCode::permissionFailure);
}

TEST_P(CloudConformance, ZoneChangesFollowTheirTokens) {
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    const RecordZoneID zone = idOf("A").zoneID;
    const ChangesResult empty = changes(alicePrivate(), zone);
    EXPECT_TRUE(empty.changed.empty());
    ASSERT_TRUE(empty.token);

    ASSERT_FALSE(modify(alicePrivate(), {content("A", "a"), content("B", "b")}).error);
    const ChangesResult all = changes(alicePrivate(), zone);
    EXPECT_EQ(all.changed.size(), 2u);
    ASSERT_TRUE(all.token);
    EXPECT_EQ(changes(alicePrivate(), zone, empty.token).changed.size(), 2u);

    const Record a = all.changed.at(0).recordID() == idOf("A") ? all.changed[0] : all.changed[1];
    Record edited = a;
    edited.setValue("text", QStringLiteral("a2"));
    ASSERT_FALSE(modify(alicePrivate(), {edited}, {idOf("B")}).error);
    const ChangesResult since = changes(alicePrivate(), zone, all.token);
    ASSERT_EQ(since.changed.size(), 1u);
    EXPECT_EQ(since.changed[0].text("text"), "a2");
    EXPECT_EQ(since.deleted, std::vector<RecordID>{idOf("B")});
    EXPECT_NE(since.token, all.token);
    EXPECT_TRUE(changes(alicePrivate(), zone, since.token).changed.empty());

    EXPECT_EQ(changes(alicePrivate(), RecordZoneID{"No.Zone"}).zoneError->code(),
              CloudErrorCode::zoneNotFound);
    EXPECT_EQ(changes(alicePrivate(), zone, ServerChangeToken("garbage")).zoneError->code(),
              CloudErrorCode::changeTokenExpired);
    m_backend->restoreFromBackup();
    const ChangesResult afterRestore = changes(alicePrivate(), zone, since.token);
    ASSERT_TRUE(afterRestore.zoneError);
    EXPECT_EQ(afterRestore.zoneError->code(), CloudErrorCode::changeTokenExpired);
    EXPECT_EQ(afterRestore.error->code(), CloudErrorCode::partialFailure);
}

TEST_P(CloudConformance, SharedRecordsReachTheParticipantReadOnly) {
    ASSERT_NO_FATAL_FAILURE(shareWithBob());
    const RecordZoneID sharedZone{zoneName, alice};
    const auto zones = fetchZones(bobShared());
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->size(), 1u);
    EXPECT_EQ(zones->begin()->first, sharedZone);

    const ChangesResult seen = changes(bobShared(), sharedZone);
    ASSERT_FALSE(seen.error);
    std::set<QString> names;
    for (const Record& record : seen.changed) names.insert(record.recordID().recordName);
    EXPECT_EQ(names, (std::set<QString>{"MASTER", "EVE.1", "Share"}));

    const auto [records, error] = fetch(bobShared(), {idOf("Share", alice), idOf("Loose", alice)});
    const Record& share = records.at(idOf("Share", alice));
    ASSERT_TRUE(share.isShare());
    EXPECT_EQ(share.share()->publicPermission, ShareParticipantPermission::none);
    bool bobReadOnly = false;
    for (const ShareParticipant& participant : share.share()->participants) {
        bobReadOnly |= participant.userRecordName == bob &&
                       participant.permission == ShareParticipantPermission::readOnly;
    }
    EXPECT_TRUE(bobReadOnly);
    EXPECT_EQ(error->partialErrorsByItemID().at(idOf("Loose", alice)).code(),
              CloudErrorCode::unknownItem);

    // Whatever the participant sends, the server refuses it.
    Record overwrite = seen.changed.at(0);
    overwrite.setValue("text", QStringLiteral("forged"));
    const ModifyResult write = modify(bobShared(), {overwrite}, {idOf("EVE.1", alice)}, false);
    EXPECT_TRUE(write.saved.empty());
    EXPECT_EQ(write.perRecordErrors.at(overwrite.recordID()).code(),
              CloudErrorCode::permissionFailure);
    EXPECT_EQ(write.error->partialErrorsByItemID().at(idOf("EVE.1", alice)).code(),
              CloudErrorCode::permissionFailure);
    const ModifyResult viaPrivate =
        modify(bobCloud->privateCloudDatabase(),
               {Record(QStringLiteral("ContentRecord"), RecordID{"EVE.9", sharedZone})});
    EXPECT_TRUE(viaPrivate.saved.empty());
    EXPECT_TRUE(viaPrivate.error);
    EXPECT_EQ(fetch(alicePrivate(), {idOf("EVE.1")}).first.at(idOf("EVE.1")).text("text"), "child");

    // Leaving is deleting the share from the shared database.
    const ModifyResult leave = modify(bobShared(), {}, {idOf("Share", alice)});
    EXPECT_FALSE(leave.error);
    EXPECT_TRUE(fetchZones(bobShared())->empty());
}

TEST_P(CloudConformance, InvitationsAreOneTimePersonalAndExpire) {
    ASSERT_NO_FATAL_FAILURE(shareWithBob());
    const QString carol = m_backend->newUser();
    auto carolCloud = m_backend->container(carol, m_assets.filePath("carol"));

    const auto metadataFor = [](CloudContainer& cloud, const QString& token) {
        Reply<std::optional<ShareMetadata>, OptionalError> reply;
        cloud.fetchShareMetadata(token, reply.callback());
        return reply.get();
    };
    // Used up by Bob; never valid for someone else.
    EXPECT_EQ(std::get<1>(metadataFor(*bobCloud, bobToken))->code(), CloudErrorCode::unknownItem);
    EXPECT_FALSE(std::get<0>(metadataFor(*carolCloud, bobToken)));

    Reply<std::optional<QString>, OptionalError> invite;
    aliceCloud->createShareInvitation(idOf("Share"), carol, 3600, invite.callback());
    const auto token = std::get<0>(invite.get());
    ASSERT_TRUE(token);
    EXPECT_FALSE(std::get<0>(metadataFor(*bobCloud, *token)));
    m_backend->expireInvitations();
    EXPECT_FALSE(std::get<0>(metadataFor(*carolCloud, *token)));

    Reply<std::optional<QString>, OptionalError> bobInvites;
    bobCloud->createShareInvitation(idOf("Share", alice), carol, 3600, bobInvites.callback());
    EXPECT_FALSE(std::get<0>(bobInvites.get()));
    Reply<std::optional<QString>, OptionalError> notAShare;
    aliceCloud->createShareInvitation(idOf("Loose"), carol, 3600, notAShare.callback());
    EXPECT_FALSE(std::get<0>(notAShare.get()));
}

TEST_P(CloudConformance, TheOwnerAloneRemovesAParticipant) {
    ASSERT_NO_FATAL_FAILURE(shareWithBob());
    const QString carol = m_backend->newUser();
    auto carolCloud = m_backend->container(carol, m_assets.filePath("carol"));
    Reply<std::optional<QString>, OptionalError> invite;
    aliceCloud->createShareInvitation(idOf("Share"), carol, 3600, invite.callback());
    const std::optional<QString> carolToken = std::get<0>(invite.get());
    ASSERT_TRUE(carolToken);
    // The owner sees Carol invited; Bob sees nothing of her.
    const auto statusOf = [](const Record& share, const QString& who) {
        for (const ShareParticipant& participant : share.share()->participants) {
            if (participant.userRecordName == who) return participant.acceptanceStatus;
        }
        return ShareParticipantAcceptanceStatus::unknown;
    };
    const Record ownersView = fetch(alicePrivate(), {idOf("Share")}).first.at(idOf("Share"));
    EXPECT_EQ(statusOf(ownersView, bob), ShareParticipantAcceptanceStatus::accepted);
    EXPECT_EQ(statusOf(ownersView, carol), ShareParticipantAcceptanceStatus::pending);
    const Record bobsView =
        fetch(bobShared(), {idOf("Share", alice)}).first.at(idOf("Share", alice));
    EXPECT_EQ(statusOf(bobsView, carol), ShareParticipantAcceptanceStatus::unknown);
    std::mutex mutex;
    std::condition_variable pushed;
    bool bobPushed = false;
    ASSERT_NO_FATAL_FAILURE(listen(*bobCloud, [&](const foundation::PlistDictionary&) {
        std::lock_guard lock(mutex);
        bobPushed = true;
        pushed.notify_all();
    }));
    ASSERT_FALSE(subscribe(bobShared(), "Shared.Sub"));

    const auto remove = [](CloudContainer& cloud, const RecordID& share, const QString& who) {
        Reply<std::optional<Record>, OptionalError> reply;
        cloud.removeShareParticipant(share, who, reply.callback());
        return reply.get();
    };
    struct Refusal {
        const char* name;
        CloudContainer* cloud;
        RecordID share;
        QString who;
        CloudErrorCode code;
    };
    const std::vector<Refusal> refusals{
        {"a participant removes another", bobCloud.get(), idOf("Share", alice), carol,
         CloudErrorCode::permissionFailure},
        {"a participant removes itself", bobCloud.get(), idOf("Share", alice), bob,
         CloudErrorCode::permissionFailure},
        {"a participant names its own zone", bobCloud.get(), idOf("Share"), bob,
         CloudErrorCode::unknownItem},
        {"not a share", aliceCloud.get(), idOf("Loose"), bob, CloudErrorCode::unknownItem},
        {"no participant", aliceCloud.get(), idOf("Share"), QStringLiteral("nobody"),
         CloudErrorCode::unknownItem},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const auto [share, error] = remove(*refusal.cloud, refusal.share, refusal.who);
        EXPECT_FALSE(share);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), refusal.code);
    }
    ASSERT_EQ(fetchZones(bobShared())->size(), 1u);

    // The owner removes Bob: his access ends at once and a push tells him.
    const Record before = fetch(alicePrivate(), {idOf("Share")}).first.at(idOf("Share"));
    const auto [share, error] = remove(*aliceCloud, idOf("Share"), bob);
    ASSERT_FALSE(error) << error->localizedDescription().toStdString();
    ASSERT_TRUE(share && share->isShare());
    std::vector<QString> names;
    for (const ShareParticipant& participant : share->share()->participants) {
        names.push_back(participant.userRecordName);
    }
    EXPECT_EQ(names, (std::vector<QString>{alice, carol}));
    EXPECT_NE(share->recordChangeTag(), before.recordChangeTag());
    EXPECT_TRUE(fetchZones(bobShared())->empty());
    EXPECT_TRUE(fetch(bobShared(), {idOf("EVE.1", alice)}).second);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(pushed.wait_for(lock, std::chrono::seconds(20), [&] { return bobPushed; }));
    }

    // Carol had not accepted yet: her invitation is withdrawn.
    const auto [withoutCarol, carolError] = remove(*aliceCloud, idOf("Share"), carol);
    EXPECT_FALSE(carolError);
    ASSERT_TRUE(withoutCarol);
    EXPECT_EQ(withoutCarol->share()->participants.size(), 1u);
    Reply<std::optional<ShareMetadata>, OptionalError> offered;
    carolCloud->fetchShareMetadata(*carolToken, offered.callback());
    EXPECT_FALSE(std::get<0>(offered.get()));
}

// The owner learns of an acceptance without asking: the share changes (a
// new change tag, handed out again by the zone's changes) and a push tells
// the owner, and the participant too.

// Which subscriptions pushed to whom, as the cloud's worker threads deliver
// the pushes.
class PushRecorder {
public:
    std::function<void(const foundation::PlistDictionary&)> handler(const QString& who) {
        return [this, who](const foundation::PlistDictionary& info) {
            const auto notification = DatabaseNotification::fromUserInfo(info);
            std::lock_guard lock(m_mutex);
            m_offMain = m_offMain && !foundation::MainQueue::isMainThread();
            m_pushes.insert(
                {who, notification ? notification->subscriptionID : QStringLiteral("?")});
            m_arrived.notify_all();
        };
    }
    // Whether each expected push came; the bound only ends a wait for one
    // that never comes.
    bool waitFor(const std::set<std::pair<QString, QString>>& expected) {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::includes(m_pushes.begin(), m_pushes.end(), expected.begin(),
                                 expected.end());
        });
    }
    bool allOffMain() {
        std::lock_guard lock(m_mutex);
        return m_offMain;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::set<std::pair<QString, QString>> m_pushes;
    bool m_offMain = true;
};

TEST_P(CloudConformance, AnAcceptanceChangesTheShareAndIsPushedToTheOwner) {
    ASSERT_NO_FATAL_FAILURE(inviteBob());
    PushRecorder pushes;
    ASSERT_NO_FATAL_FAILURE(listen(*aliceCloud, pushes.handler("alice")));
    ASSERT_NO_FATAL_FAILURE(listen(*bobCloud, pushes.handler("bob")));
    ASSERT_FALSE(subscribe(alicePrivate(), "Private.Sub"));
    ASSERT_FALSE(subscribe(bobShared(), "Shared.Sub"));
    const RecordZoneID zone = idOf("Share").zoneID;
    const ChangesResult before = changes(alicePrivate(), zone);
    ASSERT_TRUE(before.token);
    const Record invited = fetch(alicePrivate(), {idOf("Share")}).first.at(idOf("Share"));

    Reply<OptionalError> accepted;
    bobCloud->acceptShares({bobOffer}, {}, accepted.callback());
    ASSERT_FALSE(std::get<0>(accepted.get()));

    const ChangesResult since = changes(alicePrivate(), zone, before.token);
    ASSERT_FALSE(since.error);
    ASSERT_EQ(since.changed.size(), 1u);
    const Record& share = since.changed[0];
    EXPECT_EQ(share.recordID(), idOf("Share"));
    ASSERT_TRUE(share.isShare());
    EXPECT_NE(share.recordChangeTag(), invited.recordChangeTag());
    std::vector<std::pair<QString, ShareParticipantAcceptanceStatus>> participants;
    for (const ShareParticipant& participant : share.share()->participants) {
        participants.emplace_back(participant.userRecordName, participant.acceptanceStatus);
    }
    EXPECT_EQ(participants, (std::vector<std::pair<QString, ShareParticipantAcceptanceStatus>>{
                                {alice, ShareParticipantAcceptanceStatus::accepted},
                                {bob, ShareParticipantAcceptanceStatus::accepted}}));
    EXPECT_TRUE(changes(alicePrivate(), zone, since.token).changed.empty());

    EXPECT_TRUE(pushes.waitFor({{"alice", "Private.Sub"}, {"bob", "Shared.Sub"}}));
}

TEST_P(CloudConformance, ChangesArePushedToSubscribersOnWorkerThreads) {
    ASSERT_NO_FATAL_FAILURE(shareWithBob());
    PushRecorder pushes;
    ASSERT_NO_FATAL_FAILURE(listen(*aliceCloud, pushes.handler("alice")));
    ASSERT_NO_FATAL_FAILURE(listen(*bobCloud, pushes.handler("bob")));
    ASSERT_FALSE(subscribe(alicePrivate(), "Private.Sub"));
    ASSERT_FALSE(subscribe(bobShared(), "Shared.Sub"));
    Reply<std::optional<std::map<QString, DatabaseSubscription>>, OptionalError> listed;
    bobShared().fetchAllSubscriptions(listed.callback());
    EXPECT_EQ(std::get<0>(listed.get())->count("Shared.Sub"), 1u);

    ASSERT_FALSE(modify(alicePrivate(), {content("EVE.2", "new", idOf("MASTER"))}).error);
    EXPECT_TRUE(pushes.waitFor({{"alice", "Private.Sub"}, {"bob", "Shared.Sub"}}));
    EXPECT_TRUE(pushes.allOffMain());
}

INSTANTIATE_TEST_SUITE_P(Memory, CloudConformance, ::testing::Values("memory"));
INSTANTIATE_TEST_SUITE_P(Postgres, CloudConformance, ::testing::Values("postgres"));

}  // namespace
