// What the journal keeps when saving goes wrong: failed attachment writes,
// crashes at any moment of a save, a full disk, and two writers of one series.

#include "support/ForkedChild.h"

#include "core/ApplicationFolders.h"
#include "core/BlobContainer.h"
#include "core/CustodyEvent.h"
#include "database/CloudKitStore.h"
#include "database/CustodyEventFromObject.h"
#include "database/EventManagedObject.h"
#include "database/ObjectPayload.h"
#include "database/PendingAttachmentFiles.h"
#include "database/StoreModel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/SqliteDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/time.h>

#include <map>
#include <random>
#include <set>

using foundation::Date;
using objectstore::Key;
using objectstore::Value;

namespace {

// Time spans in seconds, used to place the test events relative to a fixed reference time.
constexpr double hour = 3600.0;
constexpr double day = 24 * hour;
const Date monday(800000000.0 + 7 * hour);

// Builds a planned two-hour care event at the reference time. With an attachment it carries one
// document item whose data is the given bytes, and without one its container is cleared. The tests
// pass the title as the data, so each file can be checked against its row.
CustodyEvent makeEvent(const QString& identifier, const QString& title,
                       std::optional<QByteArray> attachment) {
    CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, identifier);
    event.status = CustodyEventStatus::planned;
    event.title = title;
    event.dateFrom = event.plannedDateFrom = monday;
    event.dateTo = event.plannedDateTo = monday + 2 * hour;
    event.blobContainer.reset();
    if (attachment) {
        BlobItem item;
        item.identifier = QStringLiteral("ITEM");
        item.data = *attachment;
        item.uniformTypeIdentifier = QStringLiteral("public.plain-text");
        item.purpose = BlobItem::Purpose::document;
        event.blobContainer = BlobContainer{identifier, {item}};
    }
    return event;
}

// A weekly series of four weeks; the title and the start tell writes apart.
CustodyEvent makeSeries(const QString& title, int startMinutes) {
    // The series identifier is always "S". Moving the start by startMinutes lets a stored row show
    // which write it came from: startMinutes 30 puts dateFrom at monday plus 1800 seconds.
    CustodyEvent series = makeEvent(QStringLiteral("S"), title, std::nullopt);
    series.dateFrom = series.plannedDateFrom = monday + startMinutes * 60.0;
    series.dateTo = series.plannedDateTo = series.dateFrom + 2 * hour;
    series.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    series.recurrenceRule.step = 1;
    // Repeats weekly up to four weeks after the reference time, so the series keeps its own
    // occurrence plus three later ones.
    series.recurrenceRule.repeatUntilDate = monday + 4 * 7 * day;
    return series;
}

// Returns nullopt when the owner has no attachment file, an empty array when the file has no
// items, and otherwise the first item's data.
std::optional<QByteArray> fileContents(const QString& owner) {
    const std::optional<QByteArray> data =
        ApplicationFolders::readDataFile(CustomDirectory::blobContainers, owner);
    if (!data) {
        return std::nullopt;
    }
    const BlobContainer container = BlobContainer::initFromSerializedData(owner, *data);
    return container.items.empty() ? QByteArray() : container.items.front().data;
}

QDir attachmentFolder() {
    return QDir(
        ApplicationFolders::customDirectoryURL(CustomDirectory::blobContainers)->toLocalFile());
}

class DurabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary directory holds the store file; the test cannot run if it could not be
        // made.
        ASSERT_TRUE(folder.isValid());
        // Clears attachment files an earlier test may have left, so leftover checks see only this
        // test's files.
        ApplicationFolders::removeFiles(CustomDirectory::blobContainers);
        ASSERT_TRUE(openStore());
    }
    void TearDown() override {
        // Removes any fault hook so a test that injected write failures does not affect the next
        // one.
        ApplicationFolders::setFaultHookForTesting({});
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
    }

    // A fresh store object over the folder's file, loaded as at a start.
    bool openStore() {
        // Each start begins with a fresh notification center and shared store over the same
        // folder, as a new process would.
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        store().startStoreSync();
        // Runs queued events so work posted while the store starts is done before the container is
        // checked.
        QCoreApplication::processEvents();
        return store().persistentContainer() != nullptr;
    }

    CloudKitStore& store() { return CloudKitStore::shared(); }
    objectstore::ManagedObjectContext& context() {
        return *store().persistentContainer()->viewContext();
    }

    QString storePath() const { return QDir(folder.path()).filePath("CoreData.Version1.sqlite"); }

    // What the store file holds, read by a connection of its own.
    std::map<QString, std::pair<QString, Date>> storedEvents() const {
        // Reads the file through a separate container, so only what was committed to disk is seen,
        // never the main context's unsaved changes.
        std::map<QString, std::pair<QString, Date>> events;
        objectstore::PersistentContainer container(StoreModel::containerName(),
                                                   StoreModel::shared());
        EXPECT_TRUE(container.loadPersistentStore(storePath()).ok());
        // If the file cannot be loaded the map is empty; the failed load is already recorded as a
        // test failure.
        if (!container.isLoaded()) {
            return events;
        }
        for (const auto& object :
             EventManagedObject::fetchObjects(objectstore::Predicate(), *container.viewContext())) {
            events[object->rawEventIdentifier().value_or(QString())] = {
                object->rawTitle().value_or(QString()), object->rawDateFrom().value_or(Date())};
        }
        return events;
    }

    QString integrity() const {
        // Opens the store file directly with SQLite, the false flag and a 1000 value being passed
        // to the open call, and returns the open error text if that fails.
        auto database = objectstore::SqliteDatabase::open(storePath(), false, 1000);
        if (!database) {
            return database.error();
        }
        auto check = database.value()->queryValue(QStringLiteral("PRAGMA integrity_check"),
                                                  objectstore::AttributeType::text);
        // SQLite's integrity_check returns the text "ok" for a sound database; any other text or
        // the query error is returned for the comparison.
        return check ? check->text().value_or(QString()) : check.error();
    }

    // Every attachment file belongs to a stored event and holds its title;
    // nothing a save prepared is left over.
    void expectRowsAndFilesAgree(const std::map<QString, std::pair<QString, Date>>& events) {
        for (const auto& [identifier, stored] : events) {
            // Each stored event's file must hold its title bytes, because every write here uses
            // the title as the attachment data.
            EXPECT_EQ(fileContents(identifier), stored.first.toUtf8()) << identifier.toStdString();
        }
        // Hidden files are listed too, so temporary files a save prepared and left behind are
        // caught as leftovers.
        for (const QString& name : attachmentFolder().entryList(QDir::Files | QDir::Hidden)) {
            EXPECT_TRUE(events.count(name)) << "left over: " << name.toStdString();
        }
    }

    QTemporaryDir folder;
};

}  // namespace

TEST_F(DurabilityTest, AFailedAttachmentWriteFailsTheSaveAndStoresNothing) {
    // Every file write fails while this hook is set, so the attachment of the first event cannot
    // be written.
    ApplicationFolders::setFaultHookForTesting(
        [](ApplicationFolders::FileOperation operation, const QString&) {
            return operation == ApplicationFolders::FileOperation::write;
        });
    // The second argument asks for the change to be saved at once; the save must report failure
    // and neither a row nor a file may appear.
    EXPECT_FALSE(store().updateOrInsertEvent(makeEvent("A", "first", "first"), true, 0));
    EXPECT_TRUE(storedEvents().empty());
    expectRowsAndFilesAgree({});

    // The changes wait; once the disk takes files again, the retry stores both.
    ApplicationFolders::setFaultHookForTesting({});
    // With the hook removed, saving again must store the pending event and its file together.
    EXPECT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    const auto events = storedEvents();
    EXPECT_EQ(events.size(), 1u);
    expectRowsAndFilesAgree(events);
}

// A save of many events writes their files beside the transaction: one
// failed file write among them still fails the whole save, leaves no row and
// no file, and keeps every change for the retry.
TEST_F(DurabilityTest, AFailedWriteAmongManyAttachmentFilesFailsTheWholeSave) {
    constexpr int eventCount = 40;
    for (int n = 0; n < eventCount; ++n) {
        // Identifiers are padded to two digits, giving M00 to M39.
        const QString identifier = QStringLiteral("M%1").arg(n, 2, 10, QLatin1Char('0'));
        // Passing false leaves the 40 events unsaved, so one later save writes all their files.
        ASSERT_TRUE(store().updateOrInsertEvent(makeEvent(identifier, "title", "title"), false, 0));
    }
    int writes = 0;
    ApplicationFolders::setFaultHookForTesting(
        [&writes](ApplicationFolders::FileOperation operation, const QString&) {
            // Only the 30th file write fails; counting starts at zero for this save.
            return operation == ApplicationFolders::FileOperation::write && ++writes == 30;
        });
    EXPECT_FALSE(store().savePersistentContentChangesPostingNotification(false));
    ApplicationFolders::setFaultHookForTesting({});
    // At least 30 writes were tried, so the failure came partway through the batch and not at the
    // start.
    EXPECT_GE(writes, 30);
    EXPECT_TRUE(storedEvents().empty());
    expectRowsAndFilesAgree({});

    // The changes kept after the failed save are all stored by the retry, one row and one file per
    // event.
    EXPECT_TRUE(store().savePersistentContentChangesPostingNotification(false));
    const auto events = storedEvents();
    EXPECT_EQ(events.size(), static_cast<size_t>(eventCount));
    expectRowsAndFilesAgree(events);
}

// A crash just before or just after the commit of a save that writes,
// removes (deletion marker) or deletes (row and file) an attachment: at the
// next start the file follows what the store holds.
TEST_F(DurabilityTest, FilesOfASaveCutOffByACrashFollowTheStoreAtTheNextStart) {
    // write replaces the attachment, deletionMarker deletes an uploaded event that leaves a marker
    // row, and rowDeletion deletes an event never uploaded, removing its row.
    enum class Change { write, deletionMarker, rowDeletion };
    struct Case {
        const char* name;
        Change change;
        bool committed;
    };
    const Case cases[] = {
        {"write, crash before the commit", Change::write, false},
        {"write, crash after the commit", Change::write, true},
        {"deletion marker, crash before the commit", Change::deletionMarker, false},
        {"deletion marker, crash after the commit", Change::deletionMarker, true},
        {"deleted row, crash before the commit", Change::rowDeletion, false},
        {"deleted row, crash after the commit", Change::rowDeletion, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from a saved event "E" whose attachment holds "old".
        ASSERT_TRUE(store().updateOrInsertEvent(makeEvent("E", "old", "old"), true, 0));
        if (test.change == Change::deletionMarker) {
            // Uploaded once: a deletion leaves a marker row.
            EventManagedObject::fetchObjectWithIdentifier("E", context())
                ->setUploadNeed(RecordNeed::none);
            ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(false));
        }
        const CustodyEvent stored = *store().event("E", false);
        if (test.change == Change::write) {
            CustodyEvent changed = makeEvent("E", "new", "new");
            // Reusing the stored object ID makes this an update of "E" rather than a second
            // insert.
            changed.managedObjectID = stored.managedObjectID;
            ASSERT_TRUE(store().updateOrInsertEvent(changed, false, 0));
        } else {
            ASSERT_TRUE(store().deleteEvent(stored, false));
        }
        // The save, cut off where the crash comes.
        auto batch = PendingAttachmentFiles::prepareSave(context());
        ASSERT_TRUE(PendingAttachmentFiles::prepareFiles(batch));
        if (test.committed) {
            ASSERT_TRUE(context().save().ok());
        }
        // Opening the store again stands for the next start, which must settle the files to match
        // what was committed.
        ASSERT_TRUE(openStore());  // the next start

        const std::optional<QByteArray> file = fileContents("E");
        if (test.change == Change::write) {
            // A committed write leaves "new"; an uncommitted one keeps "old".
            EXPECT_EQ(file, test.committed ? "new" : "old");
        } else {
            // After a committed deletion no file may remain; before the commit the file is kept.
            EXPECT_EQ(file.has_value(), !test.committed);
        }
        // Exactly one file when "E" has one and none otherwise, so no prepared file is left
        // behind.
        EXPECT_EQ(attachmentFolder().entryList(QDir::Files | QDir::Hidden).size(), file ? 1 : 0);

        ApplicationFolders::removeFiles(CustomDirectory::blobContainers);
        // Removes the store file and its SQLite WAL and shared-memory files, so the next case
        // starts from an empty store.
        QFile::remove(storePath());
        QFile::remove(storePath() + "-wal");
        QFile::remove(storePath() + "-shm");
        ASSERT_TRUE(openStore());
    }
}

// A child saving events with attachments is killed at a random moment; the
// store then opens intact with every acknowledged write and agrees with its
// files. CORVINTA_CRASH_RUNS sets the number of runs (a dozen by default).
TEST_F(DurabilityTest, KillsAtRandomMomentsOfSavingLoseNothingAcknowledged) {
    // Defaults to 12 runs; the environment variable overrides it.
    const int runs = qEnvironmentVariableIsSet("CORVINTA_CRASH_RUNS")
                         ? qEnvironmentVariableIntValue("CORVINTA_CRASH_RUNS")
                         : 12;
    // The seed is traced so a failing run can be repeated with the same kill timing.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::map<QString, int> acknowledged;  // identifier: the last acknowledged write
    int killed = 0;
    // The next write number; it keeps rising across runs so every title is larger than any stored
    // earlier.
    int next = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(::testing::Message() << "run " << run);
        // The child arms the kill timer after between 1 and 12 writes, then dies 0 to 20 ms later.
        const int killBefore = std::uniform_int_distribution<int>(1, 12)(random);
        const int delayMicroseconds = std::uniform_int_distribution<int>(0, 20000)(random);
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const int first = next;
        // The child writes forever, reporting each acknowledged write on the pipe; only the kill
        // is meant to end it, and exit codes 3 to 5 mark early failures.
        const pid_t child = startChild([&] {
            ::close(channel[0]);
            if (!openStore()) {
                return 3;
            }
            for (int write = first;; ++write) {
                if (write == first + killBefore) {
                    // On the alarm the child sends itself SIGKILL, so it dies without any cleanup
                    // at an unplanned point of a save.
                    std::signal(SIGALRM, [](int) { ::kill(::getpid(), SIGKILL); });
                    itimerval timer{};
                    timer.it_value.tv_sec = delayMicroseconds / 1000000;
                    // A zero it_value disarms a timer, so the delay is at least one microsecond to
                    // make sure the alarm fires.
                    timer.it_value.tv_usec = std::max(1, delayMicroseconds % 1000000);
                    ::setitimer(ITIMER_REAL, &timer, nullptr);
                }
                // Five identifiers, C0 to C4, are rewritten in turn, so most writes replace an
                // existing row and its file.
                const QString identifier = QStringLiteral("C%1").arg(write % 5);
                const QByteArray title = QByteArray::number(write);
                CustodyEvent event = makeEvent(identifier, title, title);
                if (const auto stored = store().event(identifier, false)) {
                    event.managedObjectID = stored->managedObjectID;
                }
                if (!store().updateOrInsertEvent(event, true, 0)) {
                    return 4;
                }
                // A write is reported only after updateOrInsertEvent returned success, so every
                // line read here is an acknowledged write.
                const QByteArray line = identifier.toUtf8() + ' ' + title + '\n';
                if (::write(channel[1], line.constData(), static_cast<size_t>(line.size())) < 0) {
                    return 5;
                }
                QCoreApplication::processEvents();
            }
        });
        ::close(channel[1]);
        QByteArray output;
        char buffer[4096];
        // Reads until end of file; a read interrupted by a signal is retried, and any other error
        // stops reading.
        for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
            if (count > 0) {
                output.append(buffer, count);
            } else if (errno != EINTR) {
                break;
            }
        }
        ::close(channel[0]);
        const ChildOutcome outcome = waitForChild(child);
        // Any outcome other than SIGKILL means the child stopped by itself; its exit code is
        // shown.
        ASSERT_EQ(outcome.signal, SIGKILL) << "exit code " << outcome.exitCode;
        ++killed;
        for (const QByteArray& line : output.split('\n')) {
            // A partial last line cut off by the kill does not have two fields and is skipped.
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2) {
                // Lines come in write order, so each identifier ends with its latest acknowledged
                // write; for example "C3 17" records write 17 and raises next to at least 18.
                acknowledged[QString::fromUtf8(fields[0])] = fields[1].toInt();
                next = std::max(next, fields[1].toInt() + 1);
            }
        }

        ASSERT_TRUE(openStore());  // reconciles, as at a start
        EXPECT_EQ(integrity(), QStringLiteral("ok"));
        const auto events = storedEvents();
        for (const auto& [identifier, write] : acknowledged) {
            ASSERT_TRUE(events.count(identifier)) << identifier.toStdString();
            // The stored title may be newer than the last acknowledged write but never older.
            EXPECT_GE(events.at(identifier).first.toInt(), write) << identifier.toStdString();
        }
        expectRowsAndFilesAgree(events);
        // A write stored but not yet acknowledged when the kill came counts too.
        for (const auto& [identifier, stored] : events) {
            // A write committed before its line was sent still advances next, so the following
            // run's titles exceed it.
            next = std::max(next, stored.first.toInt() + 1);
        }
    }
    EXPECT_EQ(killed, runs);
    std::printf("crash runs: %d, killed: %d, writes: %d\n", runs, killed, next);
}

TEST_F(DurabilityTest, AFullDiskFailsTheSaveAndKeepsWhatWasStored) {
    ASSERT_TRUE(store().updateOrInsertEvent(makeEvent("KEPT", "kept", "kept"), true, 0));
    // Sizes the file limit from the largest file in the folder, leaving 256 KiB of room for
    // growth.
    qint64 largest = 0;
    for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files)) {
        largest = std::max(largest, file.size());
    }
    // Runs in a child because the file size limit applies to the whole process.
    const ChildOutcome outcome = runInChild([&] {
        limitFileSize(static_cast<rlim_t>(largest + 256 * 1024));
        if (!openStore()) {
            return 9;
        }
        // A 2 MiB payload, larger than the 256 KiB of room the limit leaves.
        const QByteArray big(2 * 1024 * 1024, 'x');
        int reported = 0;
        // An attachment that does not fit.
        if (!store().updateOrInsertEvent(makeEvent("ATTACHMENT", "a", big), true, 0)) {
            reported |= 1;
        }
        // Drops the failed change so it is not retried by the saves that follow.
        context().rollback();
        // A row that does not fit in the store's WAL file.
        CustodyEvent row = makeEvent("ROW", "r", std::nullopt);
        row.notes = QString::fromLatin1(big);
        if (!store().updateOrInsertEvent(row, true, 0)) {
            reported |= 2;
        }
        context().rollback();
        // Small writes still succeed.
        if (store().updateOrInsertEvent(makeEvent("SMALL", "small", "small"), true, 0)) {
            reported |= 4;
        }
        // Each expected result sets one bit, so 7 means both large writes failed and the small
        // write succeeded.
        return reported;
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 7) << "1: attachment, 2: row, 4: small write";
    ASSERT_TRUE(openStore());
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
    const auto events = storedEvents();
    // Only KEPT and SMALL may be stored; neither large write left a row.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(events.count("KEPT") && events.count("SMALL"));
    expectRowsAndFilesAgree(events);
}

// Two writers rewrite the same series from what they read: each write is
// whole (its title and start together, its own occurrences only) or refused.
TEST_F(DurabilityTest, TwoContextsRewritingOneSeriesNeverMixTheirWrites) {
    ASSERT_TRUE(store().updateOrInsertEvent(makeSeries("original", 0), true, 0));
    // A second context on the same store, used as a concurrent writer of series "S".
    std::shared_ptr<objectstore::ManagedObjectContext> background =
        store().persistentContainer()->newBackgroundContext();
    // Both read the series; the view saves first.
    ASSERT_EQ(EventManagedObject::updateEvent(makeSeries("view", 30), context()),
              EventManagedObject::WriteOutcome::written);
    // The background context rewrites the same series before the view's save is visible to it.
    background->performAndWait([&] {
        ASSERT_EQ(EventManagedObject::updateEvent(makeSeries("background", 60), *background),
                  EventManagedObject::WriteOutcome::written);
    });
    ASSERT_TRUE(saveHandlingError(context()));
    background->performAndWait([&] {
        // The background save must report a conflict because the view saved first.
        const objectstore::Status saved = saveHandlingError(*background);
        EXPECT_TRUE(saved.isConflict()) << saved.error().toStdString();
        // After the refused save the background context is left with no pending changes.
        EXPECT_FALSE(background->hasChanges());
    });

    auto expectWhole = [&](const QString& title, int startMinutes) {
        const auto events = storedEvents();
        ASSERT_TRUE(events.count("S"));
        EXPECT_EQ(events.at("S").first, title);
        EXPECT_EQ(events.at("S").second, monday + startMinutes * 60.0);
        // Counts the stored occurrences other than "S", each of which must carry the series title.
        int occurrences = 0;
        for (const auto& [identifier, stored] : events) {
            if (identifier != "S") {
                ++occurrences;
                EXPECT_EQ(stored.first, title) << identifier.toStdString();
            }
        }
        // A four-week weekly series keeps three occurrences besides "S"; more would mean rows from
        // both writers mixed.
        EXPECT_EQ(occurrences, 3);  // one per later week, each spot once
    };
    expectWhole("view", 30);

    // The refused writer goes on: read again, write again.
    background->performAndWait([&] {
        // After rereading the series, the background's rewrite succeeds and replaces the view's
        // whole write.
        ASSERT_EQ(EventManagedObject::updateEvent(makeSeries("background", 60), *background),
                  EventManagedObject::WriteOutcome::written);
        EXPECT_TRUE(saveHandlingError(*background).ok());
    });
    expectWhole("background", 60);
}

TEST_F(DurabilityTest, TwoProcessesRewritingOneSeriesLoseNoAcknowledgedWrite) {
    ASSERT_TRUE(store().updateOrInsertEvent(makeSeries("original", 0), true, 0));
    constexpr int writes = 15;
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    auto writer = [&](int process) {
        // Process 1 writes titles P100 to P114 and process 2 writes P200 to P214, each start in
        // minutes equal to its number.
        return [&, process] {
            ::close(channel[0]);
            if (!openStore()) {
                return 3;
            }
            int conflicts = 0;
            for (int write = 0; write < writes;) {
                const int start = process * 100 + write;
                const QString title = QStringLiteral("P%1").arg(start);
                // A refused write is retried with the same title; only successes are reported and
                // counted.
                if (store().updateOrInsertEvent(makeSeries(title, start), true, 0)) {
                    const QByteArray line = title.toUtf8() + '\n';
                    if (::write(channel[1], line.constData(), static_cast<size_t>(line.size())) <
                        0) {
                        return 5;
                    }
                    ++write;
                } else if (++conflicts > 200) {
                    return 4;  // stuck
                }
                QCoreApplication::processEvents();
            }
            return 0;
        };
    };
    const pid_t one = startChild(writer(1));
    const pid_t two = startChild(writer(2));
    ::close(channel[1]);
    QByteArray output;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (count > 0) {
            output.append(buffer, count);
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    EXPECT_EQ(waitForChild(one).exitCode, 0);
    EXPECT_EQ(waitForChild(two).exitCode, 0);
    const QList<QByteArray> lines = output.trimmed().split('\n');
    // Two writers with 15 writes each should have reported 30 lines.
    EXPECT_EQ(lines.size(), 2 * writes);

    ASSERT_TRUE(openStore());
    const auto events = storedEvents();
    ASSERT_TRUE(events.count("S"));
    const QString title = events.at("S").first;
    // The last acknowledged write of one of the two is what stays, whole.
    EXPECT_TRUE(title == "P114" || title == "P214") << title.toStdString();
    // The title carries its start: "P114" gives 114 minutes, so dateFrom must be monday plus 6840
    // seconds, proving title and start come from one write.
    EXPECT_EQ(events.at("S").second, monday + title.mid(1).toInt() * 60.0);
    std::set<QString> identifiers;
    for (const auto& [identifier, stored] : events) {
        if (identifier != "S") {
            EXPECT_EQ(stored.first, title) << identifier.toStdString();
            identifiers.insert(identifier);
        }
    }
    // Three distinct occurrence identifiers, all with that title, means neither writer's
    // occurrences were left beside the other's.
    EXPECT_EQ(identifiers.size(), 3u);
}
