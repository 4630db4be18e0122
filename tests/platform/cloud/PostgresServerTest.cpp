// What only a real server shows: the server itself refuses a participant's
// writes, whatever SQL arrives, and a server out of reach or gone silent
// answers network errors instead of hanging.

#include "CloudConformanceFixture.h"

#include "platform/cloud/PostgresConnection.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <tuple>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cloudtest;

namespace {

using PostgresServer = CloudConformance;

TEST_P(PostgresServer, RefusesEveryWriteOfAParticipant) {
    ASSERT_NO_FATAL_FAILURE(shareWithBob());
    PgConnection bobSql(*m_backend->account(bob));
    ASSERT_FALSE(bobSql.open());
    const PgParam owner = PgParam::text(alice);
    struct Case {
        const char* sql;
        std::vector<PgParam> params;
    };
    const std::vector<Case> cases{
        {"INSERT INTO cloud.records (owner, zone_name, record_name, record_type, fields, assets) "
         "VALUES ($1, 'Journal.Zone', 'EVE.9', 'ContentRecord', '', '')",
         {owner}},
        {"UPDATE cloud.records SET fields = '' WHERE owner = $1", {owner}},
        {"DELETE FROM cloud.records WHERE owner = $1", {owner}},
        {"INSERT INTO cloud.zones (owner, zone_name) VALUES ($1, 'Other')", {owner}},
        {"DELETE FROM cloud.zones WHERE owner = $1", {owner}},
        {"INSERT INTO cloud.participants VALUES ($1, 'Journal.Zone', 'Share', 'intruder')",
         {owner}},
        {"UPDATE cloud.invitations SET used_at = NULL WHERE owner = $1", {owner}},
        {"INSERT INTO cloud.subscriptions (owner, subscription_id, scope) VALUES ($1, 'Sub', 2)",
         {owner}},
        {"UPDATE cloud.server SET epoch = gen_random_uuid()", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto result = bobSql.exec(c.sql, c.params);
        if (const auto* rows = std::get_if<PgResult>(&result)) {
            EXPECT_EQ(rows->affectedRows(), 0);
        } else {
            EXPECT_EQ(std::get<CloudError>(result).code(), CloudErrorCode::permissionFailure);
        }
    }
    // Alice's data is as she left it, and what lies outside the share stays hidden.
    const auto [records, error] = fetch(alicePrivate(), {idOf("EVE.1"), idOf("Loose")});
    EXPECT_EQ(records.at(idOf("EVE.1")).text("text"), "child");
    EXPECT_EQ(records.size(), 2u);
    const auto hidden =
        bobSql.exec("SELECT record_name FROM cloud.records WHERE record_name = 'Loose'");
    EXPECT_EQ(std::get<PgResult>(hidden).rows(), 0);
}

TEST_P(PostgresServer, NoParentCanNotifyAnothersPushChannel) {
    ASSERT_NO_FATAL_FAILURE(shareWithBob());
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<QString> pushes;
    ASSERT_NO_FATAL_FAILURE(listen(*aliceCloud, [&](const foundation::PlistDictionary& info) {
        const auto notification = DatabaseNotification::fromUserInfo(info);
        std::lock_guard lock(mutex);
        pushes.push_back(notification ? notification->subscriptionID : QStringLiteral("?"));
        arrived.notify_all();
    }));
    ASSERT_FALSE(subscribe(alicePrivate(), "Private.Sub"));
    const auto waitFor = [&](const QString& subscription) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(pushes.begin(), pushes.end(), subscription) != pushes.end();
        });
    };
    // Alice's listener is in place once her own change reaches her.
    ASSERT_FALSE(modify(alicePrivate(), {content("EVE.2", "one", idOf("MASTER"))}).error);
    ASSERT_TRUE(waitFor("Private.Sub"));

    PgConnection bobSql(*m_backend->account(bob));
    ASSERT_FALSE(bobSql.open());
    const PgParam owner = PgParam::text(alice);
    // The channel name of the first revision, made from Alice's role name.
    EXPECT_TRUE(std::holds_alternative<PgResult>(
        bobSql.exec("SELECT pg_notify('cloud_' || md5($1), '2:Forged.Sub')", {owner})));
    // Nothing tells Bob Alice's channel.
    for (const char* sql : {"SELECT cloud.channel($1)",
                            "SELECT channel FROM cloud.push_channels WHERE role_name = $1"}) {
        SCOPED_TRACE(sql);
        const auto result = bobSql.exec(sql, {owner});
        ASSERT_TRUE(std::holds_alternative<CloudError>(result));
        EXPECT_EQ(std::get<CloudError>(result).code(), CloudErrorCode::permissionFailure);
    }

    // Notifications reach a listener in commit order: once Alice's own
    // marker, sent after Bob's, has arrived, a forged one would have too.
    PgConnection aliceSql(*m_backend->account(alice));
    ASSERT_FALSE(aliceSql.open());
    EXPECT_TRUE(std::holds_alternative<PgResult>(
        aliceSql.exec("SELECT pg_notify(cloud.own_channel(), '2:Marker.Sub')")));
    ASSERT_TRUE(waitFor("Marker.Sub"));
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(pushes.begin(), pushes.end(), QStringLiteral("Forged.Sub")), 0);
}

TEST_P(PostgresServer, ARecordTheServerRefusesFailsAlone) {
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    // Each field is within the client's cap; together they pass the server's.
    Record huge = content("Huge", "x");
    for (int field = 0; field < 5; ++field) {
        huge.setValue(QStringLiteral("blob%1").arg(field),
                      QByteArray(CloudLimits::maxFieldBytes, 'x'));
    }
    const ModifyResult loose =
        modify(alicePrivate(), {content("A", "a"), huge, content("B", "b")}, {}, false);
    EXPECT_EQ(loose.saved.size(), 2u);
    EXPECT_EQ(loose.perRecordErrors.at(huge.recordID()).code(), CloudErrorCode::invalidArguments);
    const ModifyResult atomic = modify(alicePrivate(), {content("C", "c"), huge}, {}, true);
    EXPECT_TRUE(atomic.saved.empty());
    EXPECT_EQ(atomic.perRecordErrors.at(content("C", "c").recordID()).code(),
              CloudErrorCode::batchRequestFailed);
}

TEST_P(PostgresServer, AFetchOfChangesHandsTheAssetsItIsAskedForInMemory) {
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    Record record = content("A", "a");
    record.setValue("payload", Asset{writeFile("payload", "payload bytes")});
    record.setValue("other", Asset{writeFile("other", "other bytes")});
    ASSERT_FALSE(modify(alicePrivate(), {record}).error);

    std::vector<std::tuple<QString, QString, qint64>> asked;
    const ChangesResult fetched =
        changes(alicePrivate(), record.recordID().zoneID, std::nullopt,
                [&asked](const QString& type, const QString& key, qint64 bytes) {
                    asked.emplace_back(type, key, bytes);
                    return key == QStringLiteral("payload");
                });
    ASSERT_FALSE(fetched.error);
    ASSERT_EQ(fetched.changed.size(), 1u);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::tuple<QString, QString, qint64>>{
                         {"ContentRecord", "other", 11}, {"ContentRecord", "payload", 13}}));
    const auto inMemory = fetched.changed.front().asset("payload");
    ASSERT_TRUE(inMemory);
    EXPECT_TRUE(inMemory->fileURL.isEmpty());
    EXPECT_EQ(inMemory->data, QByteArray("payload bytes"));
    // The other asset comes as a copy, the only one written.
    const auto copy = fetched.changed.front().asset("other");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->data);
    EXPECT_EQ(QDir(m_assets.filePath("alice")).entryList(QDir::Files),
              QStringList{QFileInfo(copy->fileURL).fileName()});
    const auto read = CloudLimits::readAssetFile(*copy);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(read));
    EXPECT_EQ(std::get<QByteArray>(read), "other bytes");
}

TEST_P(PostgresServer, RefusedCredentialsMeanNoAccount) {
    CloudAccount account = *m_backend->account(alice);
    account.password = QStringLiteral("wrong");
    PostgresCloudContainer cloud(account);
    Reply<AccountStatus, OptionalError> status;
    cloud.accountStatus(status.callback());
    const auto [answer, error] = status.get();
    EXPECT_EQ(answer, AccountStatus::noAccount);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::notAuthenticated);
    EXPECT_FALSE(error->localizedDescription().contains("wrong"));
}

// A loopback port that accepts connections and never answers, or that
// refuses them.
struct SilentPort {
    explicit SilentPort(bool listening) {
        descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        if (listening) {
            ::listen(descriptor, 4);
        } else {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    ~SilentPort() {
        if (descriptor >= 0) ::close(descriptor);
    }
    int descriptor = -1;
    int port = 0;
};

TEST_P(PostgresServer, AServerOutOfReachAnswersNetworkErrors) {
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "silent server" : "closed port");
        SilentPort server(listening);
        CloudAccount account = *m_backend->account(alice);
        account.host = QStringLiteral("127.0.0.1");
        account.port = server.port;
        account.timeoutMilliseconds = 300;
        PostgresCloudContainer cloud(account);
        Reply<AccountStatus, OptionalError> status;
        cloud.accountStatus(status.callback());
        const auto [answer, error] = status.get();
        EXPECT_EQ(answer, AccountStatus::couldNotDetermine);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isNetworkError());
        const ModifyResult saved = modify(cloud.privateCloudDatabase(), {content("A", "a")});
        ASSERT_TRUE(saved.error);
        EXPECT_TRUE(saved.error->isNetworkError());
    }
}

TEST_P(PostgresServer, AConnectionLostBetweenCallsFailsOnceThenReconnects) {
    ASSERT_FALSE(saveZone(alicePrivate(), zoneName));
    m_backend->dropConnections(alice);
    const OptionalError lost = saveZone(alicePrivate(), zoneName);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->code(), CloudErrorCode::networkFailure);
    EXPECT_FALSE(saveZone(alicePrivate(), zoneName));
}

INSTANTIATE_TEST_SUITE_P(Postgres, PostgresServer, ::testing::Values("postgres"));

}  // namespace
