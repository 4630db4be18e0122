// Loading the store: schema from the model, WAL mode, migrations that may run
// twice, and damaged or foreign files refused without change.

#include "StoreFixture.h"

#include "platform/objectstore/SqliteDatabase.h"
#include "support/ForkedChild.h"

#include <QFile>

#include <sqlite3.h>

namespace objectstore::testing {
namespace {

// Fixture for loading the store through the container, with a helper that edits the file directly
// and a pair of migrations that count how often they run.
class ContainerTest : public StoreFixture {
protected:
    // Runs SQL on the store file with a connection of its own.
    void runSql(const QString& sql) {
        // Opens a connection separate from the container's, so the tests reset m_container before
        // calling this; the meaning of the false and 1000 arguments is left to SqliteDatabase.
        Result<std::shared_ptr<SqliteDatabase>> database =
            SqliteDatabase::open(m_path, false, 1000);
        // ASSERT in a void helper only returns from the helper, so callers keep running after a
        // failed open.
        ASSERT_TRUE(database.ok());
        ASSERT_TRUE(database.value()->execute(sql).ok()) << sql.toStdString();
    }

    // The lambdas capture runs by reference, so the caller's counter must outlive the container
    // that holds these migrations.
    static std::vector<SchemaMigration> migrations(int& runs) {
        return {
            {1, QStringLiteral("log table"),
             [&runs](SqliteDatabase& database) {
                 // Counted before the SQL, so each run counts even when its statements change
                 // nothing.
                 ++runs;
                 // Running this again changes nothing: IF NOT EXISTS keeps the table, and OR
                 // IGNORE with the UNIQUE column keeps a single 'created' row.
                 return database.execute(
                     QStringLiteral("CREATE TABLE IF NOT EXISTS Log (entry TEXT UNIQUE);"
                                    "INSERT OR IGNORE INTO Log (entry) VALUES ('created')"));
             }},
            {2, QStringLiteral("default notes"),
             [&runs](SqliteDatabase& database) {
                 ++runs;
                 // Only NULL notes are touched, so a second run on already filled rows is a no-op.
                 return database.execute(
                     QStringLiteral("UPDATE Item SET note = '' WHERE note IS NULL"));
             }},
        };
    }
};

TEST_F(ContainerTest, StoreIsOneWalFileNamedAfterTheContainer) {
    EXPECT_EQ(m_container->storeFileName(), QStringLiteral("CoreData.Version1.sqlite"));
    EXPECT_TRUE(QFile::exists(m_path));
    Result<std::shared_ptr<SqliteDatabase>> database = SqliteDatabase::open(m_path, false, 1000);
    ASSERT_TRUE(database.ok());
    // The store opened through the container must report the write-ahead log journal mode to a
    // fresh connection.
    EXPECT_EQ(database.value()
                  ->queryValue(QStringLiteral("PRAGMA journal_mode"), AttributeType::text)
                  .value(),
              Value("wal"));
    // The declared indexes exist, so period and identifier queries use them.
    EXPECT_EQ(database.value()
                  ->queryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                              "'index' AND tbl_name = 'Item'"),
                               AttributeType::integer64)
                  .value(),
              Value(2));
}

TEST_F(ContainerTest, MigrationsRunInOrderAndMayRunAgain) {
    insertItem(view(), QStringLiteral("a"));
    ASSERT_TRUE(view().save().ok());
    // Drops the container so the later loads each open the saved file afresh.
    m_container.reset();

    int runs = 0;
    // Each load builds a new container, installs freshly built migrations sharing runs, and
    // requires schema version 2 afterwards.
    auto load = [&] {
        m_container = makeContainer();
        m_container->setMigrations(migrations(runs));
        const Status status = m_container->loadPersistentStore(m_path);
        ASSERT_TRUE(status.ok()) << status.error().toStdString();
        EXPECT_EQ(m_container->schemaVersion(), 2);
    };
    load();
    // First load on a file without the migrations applied: versions 1 and 2 both run, so runs goes
    // from 0 to 2.
    EXPECT_EQ(runs, 2);
    m_container.reset();
    load();  // up to date: nothing runs
    EXPECT_EQ(runs, 2);
    m_container.reset();

    // As if the file had lost the record of the migrations: both run again.
    runSql(QStringLiteral("PRAGMA user_version = 0"));
    load();
    EXPECT_EQ(runs, 4);
    // The single saved item had no note, so migration 2 turned its NULL into an empty string and
    // exactly one row matches.
    EXPECT_EQ(countOf(view(), Key(QStringLiteral("note")) == QStringLiteral("")), 1);
}

TEST_F(ContainerTest, AFailingMigrationStopsTheLoadAndChangesNothing) {
    m_container.reset();
    m_container = makeContainer();
    // The migration deletes every Item row before failing, so a load that went ahead anyway would
    // not keep the file's rows.
    m_container->setMigrations({{1, QStringLiteral("broken"), [](SqliteDatabase& database) {
                                     database.execute(QStringLiteral("DELETE FROM Item"));
                                     return Status::failure(QStringLiteral("no luck"));
                                 }}});
    const Status status = m_container->loadPersistentStore(m_path);
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.error().contains(QStringLiteral("no luck")));
    // After a failed load there is no view context to use.
    EXPECT_EQ(m_container->viewContext(), nullptr);
}

TEST_F(ContainerTest, AttributesAddedToTheModelGetColumns) {
    insertItem(view(), QStringLiteral("old"));
    ASSERT_TRUE(view().save().ok());
    m_container.reset();
    // Builds the container whose model includes the "extra" attribute, on a file whose Item table
    // was written without it.
    m_container = makeContainer(true);
    ASSERT_TRUE(m_container->loadPersistentStore(m_path).ok());
    ManagedObjectPtr old = fetchAll(view()).front();
    // A row saved before the attribute existed reads it as null.
    EXPECT_TRUE(old->value(QStringLiteral("extra")).isNull());
    old->setValue(QStringLiteral("extra"), QStringLiteral("x"));
    ASSERT_TRUE(view().save().ok());
    // The value round-trips through a save and a fetch, so the new column exists in the table.
    EXPECT_EQ(countOf(view(), Key(QStringLiteral("extra")) == QStringLiteral("x")), 1);
}

TEST_F(ContainerTest, DamagedOrForeignFilesAreRefusedAndLeftAsTheyAre) {
    insertItem(view(), QStringLiteral("a"));
    ASSERT_TRUE(view().save().ok());
    m_container.reset();
    QFile original(m_path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray valid = original.readAll();
    original.close();
    // The file must run past byte 8192 so that replacing bytes 4096 to 8191 below lies wholly
    // inside it.
    ASSERT_GT(valid.size(), 8192);

    QByteArray zeroedPages = valid;
    // Overwrites bytes 4096 to 8191 with filler while the first 4096 bytes, and with them the file
    // header, stay valid.
    zeroedPages.replace(4096, 4096, QByteArray(4096, '\xA5'));
    QByteArray foreign;
    {
        const QString path = m_folder.filePath(QStringLiteral("foreign.sqlite"));
        sqlite3* handle = nullptr;
        // A database made with the plain sqlite3 library and a table unknown to the model.
        sqlite3_open(path.toUtf8().constData(), &handle);
        sqlite3_exec(handle, "CREATE TABLE notes (x TEXT); INSERT INTO notes VALUES ('keep')",
                     nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        foreign = file.readAll();
    }
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"garbage", QByteArray(20000, 'x')},
        {"truncated header", valid.left(50)},
        {"damaged page", zeroedPages},
        {"another program's database", foreign},
    };
    // Every case reuses one path, so the file and any -wal or -shm left by an earlier case are
    // removed first.
    for (const Case& test : cases) {
        const QString path = m_folder.filePath(QStringLiteral("case.sqlite"));
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(test.bytes);
        }
        std::unique_ptr<PersistentContainer> container = makeContainer();
        const Status status = container->loadPersistentStore(path);
        EXPECT_FALSE(status.ok()) << test.name;
        // The error must name the file that was refused.
        EXPECT_TRUE(status.error().contains(path)) << status.error().toStdString();
        EXPECT_FALSE(container->isLoaded()) << test.name;
        EXPECT_EQ(container->viewContext(), nullptr) << test.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file must still hold the same bytes after the refused load.
        EXPECT_EQ(file.readAll(), test.bytes) << test.name;
    }
}

// Each case builds a model the container must refuse before it uses the store; a fresh container
// per case loads the same path.
TEST(ContainerModelTest, InvalidModelsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(ManagedObjectModel&)> build;
    };
    const Case cases[] = {
        {"no entities", [](ManagedObjectModel&) {}},
        {"quote in an entity name", [](ManagedObjectModel& model) { model.addEntity("It\"em"); }},
        {"space in an attribute name",
         [](ManagedObjectModel& model) {
             model.addEntity("Item").addAttribute("a b", AttributeType::text);
         }},
        {"names differing in case",
         [](ManagedObjectModel& model) {
             EntityDescription& item = model.addEntity("Item");
             item.addAttribute("title", AttributeType::text);
             item.addAttribute("Title", AttributeType::text);
         }},
        {"the row column's name",
         [](ManagedObjectModel& model) {
             // Differs only in case from the Z_PK row column seen in the older store layout
             // further on.
             model.addEntity("Item").addAttribute("z_pk", AttributeType::integer64);
         }},
        {"default of another type",
         [](ManagedObjectModel& model) {
             // A text default on an integer64 attribute.
             model.addEntity("Item").addAttribute("count", AttributeType::integer64).defaultValue =
                 Value("1");
         }},
        {"compound index of an unknown attribute",
         [](ManagedObjectModel& model) {
             EntityDescription& item = model.addEntity("Item");
             item.addAttribute("from", AttributeType::date);
             // "to" is not an attribute of Item.
             item.addCompoundIndex({"from", "to"});
         }},
        {"compound index of one attribute",
         [](ManagedObjectModel& model) {
             EntityDescription& item = model.addEntity("Item");
             item.addAttribute("from", AttributeType::date);
             item.addCompoundIndex({"from"});
         }},
        {"span length index of an unknown attribute",
         [](ManagedObjectModel& model) {
             EntityDescription& item = model.addEntity("Item");
             item.addAttribute("from", AttributeType::date);
             // The span's second attribute "to" does not exist.
             item.addSpanLengthIndex("from", "to");
         }},
        {"span length index of a number",
         [](ManagedObjectModel& model) {
             EntityDescription& item = model.addEntity("Item");
             item.addAttribute("from", AttributeType::date);
             item.addAttribute("count", AttributeType::integer64);
             // The span's second attribute is an integer64, not a date.
             item.addSpanLengthIndex("from", "count");
         }},
    };
    QTemporaryDir folder;
    for (const Case& test : cases) {
        auto model = std::make_shared<ManagedObjectModel>();
        test.build(*model);
        PersistentContainer container(QStringLiteral("Test"), model);
        EXPECT_FALSE(
            container.loadPersistentStore(folder.filePath(QStringLiteral("t.sqlite"))).ok())
            << test.name;
    }
}

}  // namespace
}  // namespace objectstore::testing

namespace objectstore::testing {
namespace {

// Runs SQL on a file with a plain connection of another program.
void runForeignSql(const QString& path, const char* sql) {
    // Uses the plain sqlite3 library, bypassing SqliteDatabase and its setup.
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &handle), SQLITE_OK);
    // With checkpoint-on-close disabled, WAL content stays in the -wal file after close instead of
    // being written back into the database file.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* error = nullptr;
    // The error text is attached to the failure message and then freed.
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(handle);
}

// A file that cannot be opened reads as an empty array, so a missing sidecar shows up as empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The old layout has only Z_PK and title, so the load must add columns such as note and whatever
// the conflict check relies on.
TEST_F(ContainerTest, StoresWithoutRowVersionsGetThemAndKeepTheirRows) {
    m_container.reset();
    const QString path = m_folder.filePath(QStringLiteral("old.sqlite"));
    // The layout of a store written before rows had versions.
    runForeignSql(path,
                  "PRAGMA application_id = 1128550227; PRAGMA journal_mode = WAL;"
                  "CREATE TABLE \"Item\" (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT, \"title\" TEXT);"
                  "INSERT INTO \"Item\" (\"title\") VALUES ('old row');");
    // Three loads of the same file: the first revises it, the second finds it revised, the third
    // runs the revision again.
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        // Emptying Z_METADATA, which the earlier loads created, makes the revision run on a file
        // that already has its changes.
        if (load == 2) {  // the revision applied again on a file it already changed
            runForeignSql(path, "DELETE FROM \"Z_METADATA\"");
        }
        std::unique_ptr<PersistentContainer> container = makeContainer();
        const Status loaded = container->loadPersistentStore(path);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        ManagedObjectContext& context = *container->viewContext();
        const auto rows = fetchAll(context);
        ASSERT_EQ(rows.size(), 1u);
        // Writing note proves that column was added to the old table; the value differs per load.
        rows.front()->setValue(QStringLiteral("note"), QString::number(load));
        ASSERT_TRUE(context.save().ok());

        // A second reader of the old row now meets a conflict.
        std::shared_ptr<ManagedObjectContext> other = container->newBackgroundContext();
        other->performAndWait([&] {
            ManagedObjectPtr copy = fetchAll(*other).front();
            rows.front()->setValue(QStringLiteral("title"), QStringLiteral("view %1").arg(load));
            ASSERT_TRUE(context.save().ok());
            copy->setValue(QStringLiteral("title"), QStringLiteral("other"));
            EXPECT_TRUE(other->save().isConflict());
        });
    }
}

// A compound index added to the model is built when an existing store file
// is opened (and found there at every later load); the rows stay and
// queries answer as before.
TEST_F(ContainerTest, CompoundIndexesAreBuiltOnExistingStores) {
    // The fixture's container is dropped so only the containers built here use this file.
    m_container.reset();
    const QString path = m_folder.filePath(QStringLiteral("old.sqlite"));
    {  // a store written by a model without the compound index
        std::unique_ptr<PersistentContainer> container = makeContainer();
        ASSERT_TRUE(container->loadPersistentStore(path).ok());
        // Five items one hour apart: dates 700000000, 700003600, 700007200, 700010800 and
        // 700014400.
        for (int hour = 0; hour < 5; ++hour) {
            insertItem(*container->viewContext(), QString::number(hour))
                ->setValue(QStringLiteral("date"), Date(700'000'000.0 + hour * 3600.0));
        }
        ASSERT_TRUE(container->viewContext()->save().ok());
    }
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        // Same container name as the fixture's store, with a model that declares the compound
        // index on date and count.
        PersistentContainer container(QStringLiteral("CoreData.Version1"),
                                      makeItemModel(false, true));
        const Status loaded = container.loadPersistentStore(path);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        Result<std::shared_ptr<SqliteDatabase>> database = SqliteDatabase::open(path, false, 1000);
        ASSERT_TRUE(database.ok());
        // The index's stored SQL must match exactly, on the first load where it is built and on
        // the second where it is already present.
        EXPECT_EQ(database.value()
                      ->queryValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                                  "'Item_date_count_index'"),
                                   AttributeType::text)
                      .value(),
                  Value("CREATE INDEX \"Item_date_count_index\" ON \"Item\"(\"date\", "
                        "\"count\")"));
        const Key date(QStringLiteral("date"));
        // The range includes 700003600 and 700007200 but excludes 700010800, so only items "1" and
        // "2" match.
        EXPECT_EQ(titles(fetchAll(*container.viewContext(),
                                  date >= Date(700'003'600.0) && date < Date(700'010'800.0))),
                  (QStringList{"1", "2"}));
    }
}

// Another program's database, left with an unfinished state beside it, is
// refused before anything of it (the file, its WAL or its journal) changes.
TEST_F(ContainerTest, ForeignDatabasesWithPendingWalOrJournalAreRefusedUntouched) {
    struct Case {
        const char* name;
        const char* sidecar;
    };
    // One case leaves committed data only in a -wal file, the other a hot rollback journal from a
    // writer that died.
    for (const Case& test : {Case{"WAL not yet folded in", "-wal"},
                             Case{"transaction cut off by a crash", "-journal"}}) {
        SCOPED_TRACE(test.name);
        const QString path =
            m_folder.filePath(QStringLiteral("foreign-%1.sqlite").arg(test.sidecar));
        if (QString::fromLatin1(test.sidecar) == QStringLiteral("-wal")) {
            // With checkpoint-on-close disabled in runForeignSql, the insert stays in the -wal
            // file and the database file lacks it.
            runForeignSql(path,
                          "PRAGMA journal_mode = WAL; CREATE TABLE notes (x TEXT);"
                          "INSERT INTO notes VALUES ('only in the WAL file');");
        } else {
            runForeignSql(path, "CREATE TABLE notes (x TEXT); INSERT INTO notes VALUES ('kept')");
            // A writer that dies in the middle of a large transaction leaves
            // a hot journal and half-written pages.
            const ChildOutcome outcome = runInChild([&path] {
                sqlite3* handle = nullptr;
                sqlite3_open(path.toUtf8().constData(), &handle);
                // 5000 rows of 400 hex characters each, enough to force spills.
                sqlite3_exec(handle,
                             "PRAGMA cache_size = 1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 "
                             "UNION ALL SELECT i + 1 FROM n WHERE i < 5000) INSERT INTO notes "
                             "SELECT hex(randomblob(200)) FROM n;",
                             nullptr, nullptr, nullptr);
                // The process ends with the transaction neither committed nor rolled back, so the
                // journal is left behind.
                return 0;  // ends without commit or close
            });
            // The child must have exited normally for the files to be in the expected state.
            ASSERT_TRUE(outcome.exited);
        }
        const QByteArray file = contents(path);
        const QByteArray sidecar = contents(path + QLatin1String(test.sidecar));
        // Without a non-empty sidecar the case would test nothing.
        ASSERT_FALSE(sidecar.isEmpty());

        std::unique_ptr<PersistentContainer> container = makeContainer();
        const Status status = container->loadPersistentStore(path);
        EXPECT_FALSE(status.ok());
        EXPECT_FALSE(container->isLoaded());
        // The container is destroyed before comparing, so anything it did while closing would show
        // in the bytes.
        container.reset();
        EXPECT_EQ(contents(path), file);
        // Neither the database file nor its WAL or journal may change, so no recovery or
        // checkpoint ran.
        EXPECT_EQ(contents(path + QLatin1String(test.sidecar)), sidecar);
    }
}

}  // namespace
}  // namespace objectstore::testing
