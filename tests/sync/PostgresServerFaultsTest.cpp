// Whole passes against the cloud tests' PostgreSQL cluster while the server
// itself fails: it restarts in the middle of an upload batch and of a
// download, it comes back from an older backup, and two machines of the
// same owner meet after editing offline. The machines live in this process:
// the shared store is the first; each further one has its own store file,
// settings and application folders (switched while it works).

#include "SyncLoopFixture.h"
#include "platform/cloud/CloudBackend.h"
#include "support/LogCapture.h"

#include "core/ApplicationFolders.h"
#include "core/CustodyEvent.h"
#include "database/RecordNeed.h"
#include "sync/CloudKitStoreFetchChanges.h"

#include "platform/cloud/PostgresCloud.h"
#include "platform/cloud/PostgresConnection.h"
#include "platform/foundation/Environment.h"

#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace cloudtest {
std::unique_ptr<CloudBackend> makePostgresBackend();
}

namespace {

using foundation::Date;
using Journal = std::map<QString, QString>;  // identifier to title

// Runs the cluster script's command on the test cluster; true on success.
bool cluster(const QStringList& arguments) {
    const QString state = QFileInfo(QStringLiteral(CORVINTA_TEST_PG_ENV)).absolutePath();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("/bin/bash"),
                  QStringList{QStringLiteral(CORVINTA_TEST_PG_CLUSTER), arguments.value(0), state} +
                      arguments.mid(1));
    return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A machine of the same owner beside the shared store: its own store file,
// settings and application folders, and a sync loop of its own.
class Machine {
public:
    Machine(const QTemporaryDir& folder, const QString& name,
            std::shared_ptr<cloud::CloudContainer> container)
        : m_data(folder.filePath(name + "-data")),
          m_defaults(std::make_unique<foundation::UserDefaults>(folder.filePath(name + ".plist"))) {
        QDir().mkpath(m_data);
        QDir().mkpath(folder.filePath(name + "-store"));
        m_store = std::make_shared<CloudKitStore>(folder.filePath(name + "-store"));
        m_store->setCloudContainer(std::move(container));
        m_loop = SyncLoop::install(*m_store, SyncTransferOperations::standard(),
                                   SettingsStore(*m_defaults));
    }
    ~Machine() {
        const Switch on(*this);
        m_loop.reset();
        m_store.reset();
    }

    // The application folders of the machine, while it lives.
    class Switch {
    public:
        explicit Switch(const Machine& machine) : m_saved(qgetenv("XDG_DATA_HOME")) {
            qputenv("XDG_DATA_HOME", machine.m_data.toLocal8Bit());
        }
        ~Switch() { qputenv("XDG_DATA_HOME", m_saved); }

    private:
        QByteArray m_saved;
    };

    // The work, done on this machine.
    template <typename F>
    auto on(F work) {
        const Switch on(*this);
        return work(*m_store);
    }

private:
    QString m_data;
    std::unique_ptr<foundation::UserDefaults> m_defaults;
    std::shared_ptr<CloudKitStore> m_store;
    std::shared_ptr<SyncLoop> m_loop;
};

class PostgresServerFaults : public SyncLoopFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SyncLoopFixture::SetUp());
        ApplicationFolders::removeFiles(CustomDirectory::contentRecordMetadata);
        ApplicationFolders::removeFiles(CustomDirectory::cloudPayloadUpload);
        backend = cloudtest::makePostgresBackend();
        ASSERT_TRUE(backend);
        user = backend->newUser();
        ASSERT_NO_FATAL_FAILURE(loadStore());
    }
    void TearDown() override {
        machines.clear();
        loop.reset();
        store().setCloudContainer(nullptr);
        if (!ownDatabase.isEmpty()) {
            EXPECT_TRUE(cluster({"dropdb", ownDatabase}));
        }
        SyncLoopFixture::TearDown();
    }

    // The user's account, on the test's own database when it has one.
    cloud::CloudAccount account(const QString& assets) {
        cloud::CloudAccount signIn = *backend->account(user);
        if (!ownDatabase.isEmpty()) {
            signIn.database = ownDatabase;
        }
        signIn.assetFolder = folder.filePath(assets);
        return signIn;
    }
    // The shared store signs in; its loop runs the standard transfers, with
    // the test's hooks before the fetch of the private zone and the upload.
    void signIn() {
        store().setCloudContainer(
            std::make_shared<cloud::PostgresCloudContainer>(account("me-assets")));
        SyncTransferOperations transfers = SyncTransferOperations::standard();
        const auto fetch = transfers.fetchPrivateDatabaseChanges;
        transfers.fetchPrivateDatabaseChanges = [this, fetch](SyncLoop& running,
                                                              StageCompletion done) {
            if (beforeFetch) beforeFetch();
            fetch(running, [this, done](StageChange change, const cloud::OptionalError& error) {
                fetchErrors.push_back(error);
                done(change, error);
            });
        };
        const auto upload = transfers.uploadContentRecords;
        transfers.uploadContentRecords = [this, upload](SyncLoop& running, StageCompletion done) {
            if (beforeUpload) beforeUpload();
            upload(running, std::move(done));
        };
        loop = SyncLoop::install(store(), transfers);
    }
    Machine& addMachine(const QString& name) {
        machines.push_back(std::make_unique<Machine>(
            folder, name,
            std::make_shared<cloud::PostgresCloudContainer>(account(name + "-assets"))));
        return *machines.back();
    }

    // Waits for the end of the pass that was requested, moving the delay
    // clock on when the pass waits for it (retries after 3 s).
    bool waitForPass(CloudKitStore& machine) {
        QCoreApplication::processEvents();
        QDeadlineTimer deadline(300000);
        while (machine.isLockedForSyncLoop()) {
            if (deadline.hasExpired()) {
                return false;
            }
            if (clock.pendingCount() > 0) {
                clock.advance(3.0);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            20);
        }
        return true;
    }
    bool pass(CloudKitStore& machine) {
        machine.startStoreSync();
        return waitForPass(machine);
    }
    // Passes until one ends without an error (at most three); the errors of
    // the failed ones are kept.
    bool converge(CloudKitStore& machine) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!pass(machine)) {
                return false;
            }
            if (!machine.lastSyncError()) {
                return true;
            }
            passErrors.push_back(*machine.lastSyncError());
        }
        return false;
    }

    // A connection of the user's own, beside the stores'.
    std::unique_ptr<cloud::PgConnection> connect() {
        auto connection = std::make_unique<cloud::PgConnection>(account("sql"));
        const cloud::OptionalError error = connection->open();
        EXPECT_FALSE(error) << error->localizedDescription().toStdString();
        return error ? nullptr : std::move(connection);
    }
    static std::int64_t number(cloud::PgConnection& connection, const char* sql) {
        auto result = connection.exec(sql);
        const auto* rows = std::get_if<cloud::PgResult>(&result);
        return rows && rows->rows() == 1 ? rows->integer(0, 0) : -1;
    }
    // Restarts the server while a statement of the store waits for a lock.
    // The waiting sessions are ended first: a fast shutdown ends the sessions
    // in no set order, and ending the lock's holder first could let the
    // waiting statement finish before its own session ends.
    bool restartCuttingTheWaitingStatement(cloud::PgConnection& watcher) {
        number(
            watcher,
            "SELECT count(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity WHERE usename = "
            "current_user AND wait_event_type = 'Lock'");
        return cluster({"restart"});
    }
    // Waits until one of the user's statements waits for a lock; false when
    // the machine's pass ended first.
    bool waitsForLock(cloud::PgConnection& watcher, CloudKitStore& machine) {
        QCoreApplication::processEvents();  // the requested pass starts
        QDeadlineTimer deadline(300000);
        while (number(watcher,
                      "SELECT count(*) FROM pg_stat_activity WHERE usename = current_user AND "
                      "wait_event_type = 'Lock'") < 1) {
            if (deadline.hasExpired() || !machine.isLockedForSyncLoop()) {
                ADD_FAILURE()
                    << "no statement waits; the pass "
                    << (machine.isLockedForSyncLoop() ? "runs" : "ended") << ", error: "
                    << (machine.lastSyncError()
                            ? machine.lastSyncError()->localizedDescription().toStdString()
                            : std::string("none"));
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    std::int64_t contentRecordsOnServer() {
        auto sql = connect();
        return sql ? number(*sql,
                            "SELECT count(*) FROM cloud.records WHERE owner = current_user AND "
                            "record_type = 'ContentRecord'")
                   : -1;
    }

    static bool write(CloudKitStore& machine, const QString& identifier, const QString& title) {
        std::optional<CustodyEvent> event = machine.event(identifier, false);
        if (!event) {
            event = newEvent(identifier, title);
        }
        event->title = title;
        return machine.updateOrInsertEvent(*event, false, 0) &&
               machine.savePersistentContentChangesPostingNotification(false);
    }
    static Journal journal(CloudKitStore& machine) {
        Journal events;
        for (const CustodyEvent& event : machine.events(EventScope::all, std::nullopt, std::nullopt,
                                                        std::nullopt, std::nullopt)) {
            events[event.identifier] = event.title;
        }
        return events;
    }
    // The machine's objects waiting for an upload.
    static std::int64_t waiting(CloudKitStore& machine) {
        const objectstore::Key need(CloudSyncableManagedObject::uploadNeedKey());
        std::int64_t count = 0;
        for (const QString& entity :
             {EventManagedObject::entityName(), PersonManagedObject::entityName()}) {
            count += machine.persistentContainer()
                         ->viewContext()
                         ->count(objectstore::FetchRequest(entity,
                                                           need == codeOf(RecordNeed::create) ||
                                                               need == codeOf(RecordNeed::update)))
                         .value();
        }
        return count;
    }
    static bool isNetworkError(const std::optional<cloud::CloudError>& error) {
        return error && error->isNetworkError();
    }
    QStringList assetCopies(const QString& assets) const {
        return QDir(folder.filePath(assets)).entryList(QDir::Files | QDir::Hidden);
    }
    static QStringList payloadFiles() {
        const auto url =
            ApplicationFolders::customDirectoryURL(CustomDirectory::cloudPayloadUpload);
        return url ? QDir(url->toLocalFile()).entryList(QDir::Files | QDir::Hidden) : QStringList();
    }

    std::unique_ptr<cloudtest::CloudBackend> backend;
    QString user;
    QString ownDatabase;
    std::vector<std::unique_ptr<Machine>> machines;
    std::function<void()> beforeFetch;
    std::function<void()> beforeUpload;
    std::vector<cloud::OptionalError> fetchErrors;
    std::vector<cloud::CloudError> passErrors;
};

TEST_F(PostgresServerFaults, ARestartInTheMiddleOfAnUploadBatchLosesAndDuplicatesNothing) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(converge(store()));
    for (int n = 0; n < 60; ++n) {
        ASSERT_TRUE(write(store(), QStringLiteral("E%1").arg(n, 3, 10, QLatin1Char('0')),
                          QStringLiteral("title %1").arg(n)));
    }
    const Journal saved = journal(store());

    // The second batch's transaction waits inside the server behind another
    // session's lock on the zone when the server restarts.
    std::unique_ptr<cloud::PgConnection> blocker = connect();
    std::unique_ptr<cloud::PgConnection> watcher = connect();
    ASSERT_TRUE(blocker && watcher);
    int uploads = 0;
    beforeUpload = [&] {
        if (++uploads == 2) {
            ASSERT_FALSE(blocker->run("BEGIN"));
            ASSERT_FALSE(
                blocker->run("SELECT 1 FROM cloud.zones WHERE owner = current_user AND zone_name = "
                             "'DrovanelZr03.Zone.Version1' FOR UPDATE"));
        }
    };
    store().startStoreSync();
    ASSERT_TRUE(waitsForLock(*watcher, store())) << "the second batch never reached the server";
    ASSERT_TRUE(restartCuttingTheWaitingStatement(*watcher));
    ASSERT_TRUE(waitForPass(store()));
    EXPECT_TRUE(isNetworkError(store().lastSyncError()));
    EXPECT_EQ(waiting(store()), 10);
    EXPECT_EQ(payloadFiles(), QStringList());

    // Once the server is back, the next pass takes up where this one stopped.
    beforeUpload = nullptr;
    ASSERT_TRUE(converge(store()));
    EXPECT_EQ(waiting(store()), 0);
    EXPECT_EQ(journal(store()), saved);
    EXPECT_EQ(contentRecordsOnServer(), 60);
    EXPECT_EQ(payloadFiles(), QStringList());

    // A machine that starts from nothing gets each event once.
    Machine& fresh = addMachine("fresh");
    EXPECT_TRUE(fresh.on([&](CloudKitStore& machine) { return converge(machine); }));
    EXPECT_EQ(fresh.on([](CloudKitStore& machine) { return journal(machine); }), saved);
}

TEST_F(PostgresServerFaults, ARestartInTheMiddleOfADownloadLeavesNoFileAndTheNextPassConverges) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(converge(store()));
    Machine& writer = addMachine("writer");
    const Journal written = writer.on([&](CloudKitStore& machine) {
        EXPECT_TRUE(converge(machine));
        for (int n = 0; n < 60; ++n) {
            EXPECT_TRUE(write(machine, QStringLiteral("D%1").arg(n, 3, 10, QLatin1Char('0')),
                              QStringLiteral("from the writer %1").arg(n)));
        }
        EXPECT_TRUE(converge(machine));
        return journal(machine);
    });
    ASSERT_EQ(written.size(), 60u);

    // The fetch has delivered its first page of records (their payloads
    // copied to disk) and waits for the deletions table when the server
    // restarts.
    std::unique_ptr<cloud::PgConnection> blocker = connect();
    std::unique_ptr<cloud::PgConnection> watcher = connect();
    ASSERT_TRUE(blocker && watcher);
    beforeFetch = [&] {
        beforeFetch = nullptr;
        ASSERT_FALSE(blocker->run("BEGIN"));
        ASSERT_FALSE(blocker->run("LOCK TABLE cloud.deletions IN ACCESS EXCLUSIVE MODE"));
    };
    store().startStoreSync();
    ASSERT_TRUE(waitsForLock(*watcher, store())) << "the fetch never reached the server";
    ASSERT_TRUE(restartCuttingTheWaitingStatement(*watcher));
    ASSERT_TRUE(waitForPass(store()));
    EXPECT_TRUE(isNetworkError(store().lastSyncError()));
    EXPECT_EQ(assetCopies("me-assets"), QStringList());

    ASSERT_TRUE(converge(store()));
    EXPECT_EQ(journal(store()), written);
    EXPECT_EQ(waiting(store()), 0);
    EXPECT_EQ(contentRecordsOnServer(), 60);
    EXPECT_EQ(assetCopies("me-assets"), QStringList());
    EXPECT_EQ(payloadFiles(), QStringList());
}

TEST_F(PostgresServerFaults, AServerBackFromAnOlderBackupGetsWhatItLacksAgain) {
    ownDatabase =
        QStringLiteral("corvinta_restore_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    ASSERT_TRUE(cluster({"createdb", ownDatabase}));
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(converge(store()));
    for (const char* identifier : {"A1", "A2", "A3"}) {
        ASSERT_TRUE(write(store(), identifier, "before the backup"));
    }
    ASSERT_TRUE(converge(store()));
    Machine& second = addMachine("second");
    ASSERT_TRUE(second.on([&](CloudKitStore& machine) { return converge(machine); }));
    const QString backup = folder.filePath("backup.dump");
    ASSERT_TRUE(cluster({"dump", ownDatabase, backup}));

    // After the backup: an edit and a new event here, a new event there,
    // all synchronised by both machines.
    ASSERT_TRUE(write(store(), "A1", "after the backup"));
    ASSERT_TRUE(write(store(), "A4", "after the backup"));
    ASSERT_TRUE(converge(store()));
    ASSERT_TRUE(second.on([&](CloudKitStore& machine) {
        return converge(machine) && write(machine, "A5", "from the second machine") &&
               converge(machine);
    }));
    ASSERT_TRUE(converge(store()));
    const Journal expected{{"A1", "after the backup"},
                           {"A2", "before the backup"},
                           {"A3", "before the backup"},
                           {"A4", "after the backup"},
                           {"A5", "from the second machine"}};
    ASSERT_EQ(journal(store()), expected);

    // The server comes back from the backup: its change tokens are behind
    // the ones the machines hold.
    ASSERT_TRUE(cluster({"restore", ownDatabase, backup}));
    ASSERT_EQ(contentRecordsOnServer(), 3);
    fetchErrors.clear();
    ASSERT_TRUE(converge(store()));
    bool expired = false;
    for (const cloud::OptionalError& error : fetchErrors) {
        for (const auto& [zone, zoneError] :
             error ? error->partialErrorsByZoneID() : cloud::CloudError::ZoneErrors{}) {
            expired = expired || zoneError.code() == cloud::CloudErrorCode::changeTokenExpired;
        }
    }
    EXPECT_TRUE(expired) << "the server never said that the zone's change token expired";
    EXPECT_EQ(journal(store()), expected);
    EXPECT_EQ(waiting(store()), 0);
    EXPECT_EQ(contentRecordsOnServer(), 5);

    ASSERT_TRUE(second.on([&](CloudKitStore& machine) { return converge(machine); }));
    EXPECT_EQ(second.on([](CloudKitStore& machine) { return journal(machine); }), expected);
    EXPECT_EQ(second.on([](CloudKitStore& machine) { return waiting(machine); }), 0);
    Machine& fresh = addMachine("fresh");
    ASSERT_TRUE(fresh.on([&](CloudKitStore& machine) { return converge(machine); }));
    EXPECT_EQ(fresh.on([](CloudKitStore& machine) { return journal(machine); }), expected);
    EXPECT_EQ(contentRecordsOnServer(), 5);
}

TEST_F(PostgresServerFaults, TwoMachinesOfOneOwnerEditingOfflineEndWithTheSameJournal) {
    foundation::ScopedEnvironment environment;
    const Date start = Date(820'000'000.0);
    environment.setNow(start);
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(converge(store()));
    for (const char* identifier : {"ONE", "TWO", "BOTH-LATER-THERE", "BOTH-LATER-HERE"}) {
        ASSERT_TRUE(write(store(), identifier, "as it was"));
    }
    ASSERT_TRUE(converge(store()));
    Machine& there = addMachine("there");
    ASSERT_TRUE(there.on([&](CloudKitStore& machine) { return converge(machine); }));

    // Offline edits: different events, and the same two events on both
    // machines, each edited later on one of them.
    environment.setNow(start + 60);
    ASSERT_TRUE(write(store(), "ONE", "edited here"));
    ASSERT_TRUE(write(store(), "BOTH-LATER-THERE", "edited here first"));
    ASSERT_TRUE(write(store(), "NEW-HERE", "new here"));
    environment.setNow(start + 120);
    ASSERT_TRUE(there.on([](CloudKitStore& machine) {
        return write(machine, "TWO", "edited there") &&
               write(machine, "BOTH-LATER-THERE", "edited there later") &&
               write(machine, "BOTH-LATER-HERE", "edited there first") &&
               write(machine, "NEW-THERE", "new there");
    }));
    environment.setNow(start + 180);
    ASSERT_TRUE(write(store(), "BOTH-LATER-HERE", "edited here later"));

    // Back online: here, there, here again.
    environment.setNow(start + 240);
    LogCapture log;
    ASSERT_TRUE(converge(store()));
    ASSERT_TRUE(there.on([&](CloudKitStore& machine) { return converge(machine); }));
    ASSERT_TRUE(converge(store()));

    const Journal expected{{"ONE", "edited here"},
                           {"TWO", "edited there"},
                           {"BOTH-LATER-THERE", "edited there later"},
                           {"BOTH-LATER-HERE", "edited here later"},
                           {"NEW-HERE", "new here"},
                           {"NEW-THERE", "new there"}};
    EXPECT_EQ(journal(store()), expected);
    EXPECT_EQ(there.on([](CloudKitStore& machine) { return journal(machine); }), expected);
    EXPECT_EQ(waiting(store()), 0);
    EXPECT_EQ(there.on([](CloudKitStore& machine) { return waiting(machine); }), 0);
    EXPECT_EQ(contentRecordsOnServer(), 6);
    // The machine that synchronised second met both conflicts; the log names
    // the version each one set aside, and nothing else.
    const std::string entries = log.entries();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = entries.find("Two versions of record", at)) != std::string::npos;
         ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << entries;
    EXPECT_NE(entries.find("Two versions of record EVE.BOTH-LATER-THERE: kept the local version of "
                           "2026-12-26T17:48:40.000Z, dropped the cloud version of "
                           "2026-12-26T17:47:40.000Z"),
              std::string::npos)
        << entries;
    EXPECT_NE(entries.find("Two versions of record EVE.BOTH-LATER-HERE: kept the cloud version of "
                           "2026-12-26T17:49:40.000Z, dropped the local version of "
                           "2026-12-26T17:48:40.000Z"),
              std::string::npos)
        << entries;
}

}  // namespace
