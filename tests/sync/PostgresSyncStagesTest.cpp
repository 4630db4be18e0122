// The upload stage against the cloud tests' PostgreSQL cluster, with the
// connection cut while a batch is in the server's hands.

#include "CloudSyncStagesFixture.h"
#include "platform/cloud/CloudBackend.h"

#include "platform/cloud/PostgresConnection.h"
#include "sync/CloudKitStoreDownload.h"
#include "sync/CloudKitStoreFetchChanges.h"
#include "sync/CloudKitStoreUpload.h"

namespace cloudtest {
std::unique_ptr<CloudBackend> makePostgresBackend();
}

namespace {

// _me's store on a fresh parent of the PostgreSQL server.
class PostgresSyncStages : public CloudSyncStagesFixture {
protected:
    // The base fixture's SetUp runs first, then the backend, a new login role and its container
    // are made. The zone is created through that container before the store is handed it.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CloudSyncStagesFixture::SetUp());
        backend = cloudtest::makePostgresBackend();
        // A null backend stops the test here, before any use of it.
        ASSERT_TRUE(backend);
        user = backend->newUser();
        me = backend->container(user, folder.filePath("pg-assets"));
        ASSERT_NO_FATAL_FAILURE(makeZone(*me));
        store().setCloudContainer(me);
    }

    // A connection of the parent's own, beside the store's.
    std::unique_ptr<cloud::PgConnection> connect() {
        // The connection uses the same account as the store, so it counts as the same role in
        // pg_stat_activity. When opening fails, a nonfatal failure is recorded and null is
        // returned, so callers must check the pointer.
        auto connection = std::make_unique<cloud::PgConnection>(*backend->account(user));
        const cloud::OptionalError error = connection->open();
        EXPECT_FALSE(error);
        return error ? nullptr : std::move(connection);
    }
    // The one number the query answers.
    std::int64_t query(cloud::PgConnection& connection, const char* sql,
                       const std::vector<cloud::PgParam>& params = {}) {
        // exec yields a variant, and get_if gives null when it holds an error instead of a
        // PgResult. Anything but exactly one row records a failure and returns -1. Because -1 is
        // not 0, a failing query also ends the wait loop in the test.
        auto result = connection.exec(sql, params);
        const auto* rows = std::get_if<cloud::PgResult>(&result);
        EXPECT_TRUE(rows && rows->rows() == 1);
        return rows && rows->rows() == 1 ? rows->integer(0, 0) : -1;
    }

    // Fetch, download and upload until each moves forward.
    StageChange pass() {
        // The unary + turns each captureless lambda into a plain function pointer, so the braced
        // list has a single element type to iterate over.
        for (auto stage : {+[](StageCompletionHandler done) {
                               fetchPrivateDatabaseChanges(store(), std::move(done));
                           },
                           +[](StageCompletionHandler done) {
                               downloadPrivateContentRecords(store(), std::move(done));
                           },
                           +[](StageCompletionHandler done) {
                               uploadContentRecords(store(), std::move(done), 0.0);
                           }}) {
            StageResult result;
            // A stage that reports noChange is simply run again. The first result other than
            // forward ends the pass and is returned. Only when fetch, download and upload all move
            // forward does the pass return forward.
            do {
                result = run(stage);
            } while (result.change == StageChange::noChange);
            if (result.change != StageChange::forward) {
                return result.change;
            }
        }
        return StageChange::forward;
    }

    std::unique_ptr<cloudtest::CloudBackend> backend;
    QString user;
};

TEST_F(PostgresSyncStages, AConnectionCutMidBatchEndsThePassAndTheNextOneResumes) {
    for (int n = 0; n < 120; ++n) {
        waitingEvent(QStringLiteral("E%1").arg(n, 3, 10, QLatin1Char('0')));
    }
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    // One upload run reports noChange while 70 of the 120 events still need creating, so that
    // first batch took 50 records.
    ASSERT_EQ(run([](StageCompletionHandler done) {
                  uploadContentRecords(store(), std::move(done), 0.0);
              }).change,
              StageChange::noChange);
    ASSERT_EQ(count(EventManagedObject::entityName(), RecordNeed::create), 70);

    // Another session of the parent holds the zone's row, so the second
    // batch's transaction waits inside the server; then every connection of
    // the parent is cut.
    std::unique_ptr<cloud::PgConnection> blocker = connect();
    std::unique_ptr<cloud::PgConnection> watcher = connect();
    ASSERT_TRUE(blocker && watcher);
    // SELECT … FOR UPDATE inside the open transaction keeps the zone row locked until the
    // blocker's transaction ends. The next batch's transaction then waits on that lock inside the
    // server.
    ASSERT_FALSE(blocker->run("BEGIN"));
    auto locked = blocker->exec("SELECT 1 FROM cloud.zones WHERE zone_name = $1 FOR UPDATE",
                                {cloud::PgParam::text(CloudKitStoreSync::zoneID().zoneName)});
    ASSERT_TRUE(std::holds_alternative<cloud::PgResult>(locked));

    // The result lives on the heap behind a shared_ptr that the handler captures by value. calls
    // counts how often the handler ran, so the test can require exactly one completion.
    auto result = std::make_shared<StageResult>();
    uploadContentRecords(
        store(),
        [result](StageChange change, const cloud::OptionalError& error) {
            result->change = change;
            result->error = error;
            ++result->calls;
        },
        0.0);
    QDeadlineTimer waiting(30000);
    // The watcher polls until a session of this role waits on a lock, meaning the batch is inside
    // the server. processEvents lets the store's asynchronous upload advance between polls, with
    // at most 30 seconds allowed.
    while (query(*watcher,
                 "SELECT count(*) FROM pg_stat_activity WHERE usename = current_user "
                 "AND wait_event_type = 'Lock'") == 0 &&
           !waiting.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(waiting.hasExpired()) << "the batch never reached the server";
    // The blocker and watcher are cut as well, which ends the lock and leaves neither usable; a
    // fresh connection is opened further down.
    backend->dropConnections(user);
    QDeadlineTimer ending(30000);
    while (result->calls == 0 && !ending.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_EQ(result->calls, 1);
    EXPECT_EQ(result->change, StageChange::end);
    ASSERT_TRUE(result->error);
    // Either network error code is accepted. On failure, the code is printed as an integer.
    EXPECT_TRUE(result->error->code() == cloud::CloudErrorCode::networkUnavailable ||
                result->error->code() == cloud::CloudErrorCode::networkFailure)
        << static_cast<int>(result->error->code());
    // The cut batch leaves all 70 records still needing creation and no staged payload files
    // behind.
    EXPECT_EQ(count(EventManagedObject::entityName(), RecordNeed::create), 70);
    EXPECT_TRUE(filesIn(CustomDirectory::cloudPayloadUpload).isEmpty());

    // The next pass takes up where the cut one stopped.
    EXPECT_EQ(pass(), StageChange::forward);
    EXPECT_EQ(count(EventManagedObject::entityName(), RecordNeed::create), 0);
    EXPECT_EQ(count(EventManagedObject::entityName(), RecordNeed::update), 0);
    EXPECT_EQ(eventIdentifiers().size(), 120);
    EXPECT_EQ(eventIdentifiers().removeDuplicates(), 0);
    std::unique_ptr<cloud::PgConnection> after = connect();
    ASSERT_TRUE(after);
    EXPECT_EQ(query(*after,
                    "SELECT count(*) FROM cloud.records WHERE zone_name = $1 "
                    "AND record_type = 'ContentRecord'",
                    {cloud::PgParam::text(CloudKitStoreSync::zoneID().zoneName)}),
              120);
}

}  // namespace
