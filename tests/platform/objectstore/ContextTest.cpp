// Contexts: unsaved work, identity, save and rollback, failures, queues and
// two contexts writing at the same time.

#include "StoreFixture.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace objectstore::testing {
namespace {

// Adds nothing to StoreFixture; the tests use its view context, its container (m_container) and
// its helpers insertItem, fetchAll, titles and countOf.
class ContextTest : public StoreFixture {};

// Comparing this Key with == or != builds the Predicate that fetchAll and countOf take, for
// example title == "kept".
const Key title(QStringLiteral("title"));

TEST_F(ContextTest, FetchesSeeTheContextsUnsavedWorkOnly) {
    ManagedObjectPtr kept = insertItem(view(), QStringLiteral("kept"));
    ManagedObjectPtr renamed = insertItem(view(), QStringLiteral("old name"));
    ManagedObjectPtr removed = insertItem(view(), QStringLiteral("removed"));
    // Saving first makes the three rows stored, so the next steps give one stored row each kind of
    // change: updated, deleted and untouched.
    ASSERT_TRUE(view().save().ok());
    EXPECT_FALSE(view().hasChanges());

    // Three unsaved changes follow: one insert, one update and one deletion.
    ManagedObjectPtr added = insertItem(view(), QStringLiteral("added"));
    renamed->setValue(QStringLiteral("title"), QStringLiteral("new name"));
    view().deleteObject(removed);

    EXPECT_TRUE(view().hasChanges());
    EXPECT_TRUE(added->isInserted());
    // An inserted object keeps a temporary ID until a save gives it a stored one (checked after
    // the save below).
    EXPECT_TRUE(added->objectID().isTemporaryID());
    EXPECT_TRUE(renamed->isUpdated());
    EXPECT_TRUE(removed->isDeleted());
    EXPECT_FALSE(kept->hasChanges());
    // The {"title", true} pair sorts by title, and the result is ascending. Worked: stored kept,
    // old name, removed; the insert adds "added", the update turns "old name" into "new name", the
    // deletion drops "removed", which leaves added, kept, new name.
    EXPECT_EQ(titles(fetchAll(view(), Predicate(), {{QStringLiteral("title"), true}})),
              (QStringList{"added", "kept", "new name"}));
    EXPECT_TRUE(fetchAll(view(), title == QStringLiteral("old name")).empty());
    EXPECT_TRUE(fetchAll(view(), title == QStringLiteral("removed")).empty());
    // Two objects have a title other than "kept": "added" and "new name". The deleted "removed" is
    // not counted, although it is still a stored row.
    EXPECT_EQ(countOf(view(), title != QStringLiteral("kept")), 2);
    // changedValues holds only the changed attribute with its new value; committedValues still
    // holds the stored value.
    EXPECT_EQ(renamed->changedValues(),
              (std::map<QString, Value>{{QStringLiteral("title"), QStringLiteral("new name")}}));
    EXPECT_EQ(renamed->committedValues().at(QStringLiteral("title")), Value("old name"));

    // One object per row: a fetch answers the very objects the context holds.
    EXPECT_EQ(fetchAll(view(), title == QStringLiteral("new name")).front(), renamed);

    // Another context sees the stored state only, until the save.
    std::shared_ptr<ManagedObjectContext> other = m_container->newBackgroundContext();
    // The other context is used only inside performAndWait, so its fetch runs on its own queue.
    other->performAndWait([&] {
        EXPECT_EQ(titles(fetchAll(*other, Predicate(), {{QStringLiteral("title"), true}})),
                  (QStringList{"kept", "old name", "removed"}));
    });
    ASSERT_TRUE(view().save().ok());
    // The save swaps the temporary ID for a stored one. That lets the other context look the
    // object up by ID below.
    EXPECT_FALSE(added->objectID().isTemporaryID());
    // After the save the deleted object is detached from the context and no longer reports itself
    // as deleted.
    EXPECT_EQ(removed->managedObjectContext(), nullptr);
    EXPECT_FALSE(removed->isDeleted());
    other->performAndWait([&] {
        EXPECT_EQ(titles(fetchAll(*other, Predicate(), {{QStringLiteral("title"), true}})),
                  (QStringList{"added", "kept", "new name"}));
        Result<ManagedObjectPtr> found = other->existingObject(added->objectID());
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(found.value()->value(QStringLiteral("title")), Value("added"));
    });
}

// Changes are measured against the committed value, not recorded as a history. Writing "b" and
// then "a" back leaves nothing to save.
TEST_F(ContextTest, SettingAValueBackIsNoChange) {
    ManagedObjectPtr item = insertItem(view(), QStringLiteral("a"));
    ASSERT_TRUE(view().save().ok());
    item->setValue(QStringLiteral("title"), QStringLiteral("b"));
    EXPECT_TRUE(view().hasChanges());
    item->setValue(QStringLiteral("title"), QStringLiteral("a"));
    EXPECT_FALSE(item->isUpdated());
    EXPECT_FALSE(view().hasChanges());
    EXPECT_TRUE(item->changedValues().empty());
}

// Rollback handles each kind of unsaved change: the insert is detached, the update gets its stored
// title back, and the deletion is undone.
TEST_F(ContextTest, RollbackDiscardsEveryUnsavedChange) {
    ManagedObjectPtr renamed = insertItem(view(), QStringLiteral("a"));
    ManagedObjectPtr removed = insertItem(view(), QStringLiteral("b"));
    ASSERT_TRUE(view().save().ok());
    ManagedObjectPtr added = insertItem(view(), QStringLiteral("c"));
    renamed->setValue(QStringLiteral("title"), QStringLiteral("z"));
    view().deleteObject(removed);

    view().rollback();
    EXPECT_FALSE(view().hasChanges());
    EXPECT_EQ(renamed->value(QStringLiteral("title")), Value("a"));
    EXPECT_FALSE(removed->isDeleted());
    EXPECT_EQ(added->managedObjectContext(), nullptr);
    EXPECT_EQ(titles(fetchAll(view(), Predicate(), {{QStringLiteral("title"), true}})),
              (QStringList{"a", "b"}));
    ASSERT_TRUE(view().save().ok());  // nothing to write
}

// The write hook is called once for each object the save writes. A returned string fails the save,
// and the string becomes part of the error.
TEST_F(ContextTest, AFailedSaveWritesNothingAndKeepsTheChangesPending) {
    ManagedObjectPtr existing = insertItem(view(), QStringLiteral("existing"));
    ASSERT_TRUE(view().save().ok());

    insertItem(view(), QStringLiteral("first"));
    ManagedObjectPtr second = insertItem(view(), QStringLiteral("second"));
    existing->setValue(QStringLiteral("title"), QStringLiteral("changed"));
    int writes = 0;
    // This hook fails only the write of the row whose title is "changed", that is, the update of
    // "existing".
    m_container->setWriteHook(
        [&](const ManagedObject& object, WriteOperation) -> std::optional<QString> {
            ++writes;
            if (object.value(QStringLiteral("title")) == Value("changed")) {
                return QStringLiteral("disk full");
            }
            return std::nullopt;
        });
    const Status failed = view().save();
    EXPECT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().contains(QStringLiteral("disk full")));
    EXPECT_EQ(writes, 3);  // both inserts were written before the update failed

    // All three changes stay pending. The second insert still has its temporary ID, so the failed
    // save stored no ID either.
    EXPECT_TRUE(view().hasChanges());
    EXPECT_TRUE(second->isInserted());
    EXPECT_TRUE(second->objectID().isTemporaryID());
    EXPECT_TRUE(existing->isUpdated());
    std::shared_ptr<ManagedObjectContext> other = m_container->newBackgroundContext();
    // Although two rows were written before the failure, the store still holds only the row saved
    // earlier.
    other->performAndWait([&] { EXPECT_EQ(titles(fetchAll(*other)), QStringList{"existing"}); });

    // An empty function removes the hook, so the retry below writes the three pending changes
    // unchanged.
    m_container->setWriteHook({});
    ASSERT_TRUE(view().save().ok());
    other->performAndWait([&] {
        EXPECT_EQ(titles(fetchAll(*other, Predicate(), {{QStringLiteral("title"), true}})),
                  (QStringList{"changed", "first", "second"}));
    });
}

// Setting title to an empty Value leaves a required attribute without a value. The error names it
// as Entity.attribute, and the object stays inserted.
TEST_F(ContextTest, ARequiredAttributeWithoutValueFailsTheSave) {
    ManagedObjectPtr item = insertItem(view(), QStringLiteral("x"));
    item->setValue(QStringLiteral("title"), Value());
    const Status status = view().save();
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.error().contains(QStringLiteral("Item.title")));
    EXPECT_TRUE(item->isInserted());
}

// The two contexts change different attributes, so the view's fetch takes the saved title and
// keeps its own unsaved note. The later test with the same attribute on both sides ends in a
// conflict instead.
TEST_F(ContextTest, OtherContextsSeeSavedStateAndKeepTheirOwnChanges) {
    ManagedObjectPtr item = insertItem(view(), QStringLiteral("a"));
    ASSERT_TRUE(view().save().ok());
    const ManagedObjectID id = item->objectID();
    item->setValue(QStringLiteral("note"), QStringLiteral("from view"));  // unsaved

    std::shared_ptr<ManagedObjectContext> background = m_container->newBackgroundContext();
    background->performAndWait([&] {
        ManagedObjectPtr copy = background->existingObject(id).value();
        copy->setValue(QStringLiteral("title"), QStringLiteral("from background"));
        ASSERT_TRUE(background->save().ok());
    });

    fetchAll(view());  // the next fetch brings the saved title
    EXPECT_EQ(item->value(QStringLiteral("title")), Value("from background"));
    EXPECT_EQ(item->value(QStringLiteral("note")), Value("from view"));
    // This save writes only the note, so the stored row keeps the background's title as well.
    ASSERT_TRUE(view().save().ok());
    background->performAndWait([&] {
        ManagedObjectPtr copy = fetchAll(*background).front();
        EXPECT_EQ(copy->value(QStringLiteral("title")), Value("from background"));
        EXPECT_EQ(copy->value(QStringLiteral("note")), Value("from view"));
    });
}

// The conflict throws away all of the view's pending work, including the unrelated insert "c".
// Both objects end up detached.
TEST_F(ContextTest, SavingAnObjectDeletedElsewhereFails) {
    ManagedObjectPtr item = insertItem(view(), QStringLiteral("a"));
    ASSERT_TRUE(view().save().ok());
    std::shared_ptr<ManagedObjectContext> background = m_container->newBackgroundContext();
    background->performAndWait([&] {
        background->deleteObject(background->existingObject(item->objectID()).value());
        ASSERT_TRUE(background->save().ok());
    });
    item->setValue(QStringLiteral("title"), QStringLiteral("b"));
    ManagedObjectPtr unsaved = insertItem(view(), QStringLiteral("c"));
    const Status failed = view().save();
    EXPECT_FALSE(failed.ok());
    EXPECT_TRUE(failed.isConflict());
    EXPECT_TRUE(failed.error().contains(QStringLiteral("was deleted from the store by another")))
        << failed.error().toStdString();
    // The failed change is not kept: the context goes on with the stored
    // state, and the next save of new changes succeeds.
    EXPECT_FALSE(view().hasChanges());
    EXPECT_FALSE(item->isUpdated());
    EXPECT_EQ(item->managedObjectContext(), nullptr);
    EXPECT_EQ(unsaved->managedObjectContext(), nullptr);
    insertItem(view(), QStringLiteral("d"));
    ASSERT_TRUE(view().save().ok());
    // Only "d" is stored: "a" was deleted by the background context and "c" was discarded with the
    // conflict.
    EXPECT_EQ(titles(fetchAll(view())), QStringList{"d"});
}

// Two writers read one row; the first saves a change or deletion of it, then
// the second's change or deletion of the row it read must not be written,
// not even in part.
TEST_F(ContextTest, ChangesToARowAnotherWriterChangedSinceTheyReadItFailAsConflicts) {
    // Each case has a first and a second writer, and each writer either updates or deletes the
    // row.
    enum class Write { update, remove };
    struct Case {
        const char* name;
        Write first;
        Write second;
        const char* reason;
    };
    // The expected reason depends only on the first writer: an update gives "changed", a deletion
    // gives "deleted".
    const Case cases[] = {
        {"update after update", Write::update, Write::update, "was changed in the store"},
        {"update after delete", Write::remove, Write::update, "was deleted from the store"},
        {"delete after update", Write::update, Write::remove, "was changed in the store"},
        {"delete after delete", Write::remove, Write::remove, "was deleted from the store"},
    };
    for (const Case& test : cases) {
        // SCOPED_TRACE adds the case name to any failure inside this loop pass.
        SCOPED_TRACE(test.name);
        ManagedObjectPtr row = insertItem(view(), QStringLiteral("original"), Value("note"));
        ASSERT_TRUE(view().save().ok());
        // Each case gets a fresh background context as the first writer, while the view's row
        // object was read before this save.
        std::shared_ptr<ManagedObjectContext> first = m_container->newBackgroundContext();
        first->performAndWait([&] {
            ManagedObjectPtr copy = first->existingObject(row->objectID()).value();
            if (test.first == Write::update) {
                // Both attributes change, so the reader below can show that the first writer's
                // whole row survives the rejected second save.
                copy->setValue(QStringLiteral("title"), QStringLiteral("first"));
                copy->setValue(QStringLiteral("note"), QStringLiteral("first"));
            } else {
                first->deleteObject(copy);
            }
            ASSERT_TRUE(first->save().ok());
        });

        // The view read the row before the first writer saved.
        ManagedObjectPtr other = insertItem(view(), QStringLiteral("inserted with it"));
        if (test.second == Write::update) {
            row->setValue(QStringLiteral("title"), QStringLiteral("second"));
        } else {
            view().deleteObject(row);
        }
        const Status saved = view().save();
        EXPECT_TRUE(saved.isConflict());
        EXPECT_TRUE(saved.error().contains(QLatin1String(test.reason)))
            << saved.error().toStdString();
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(other->managedObjectContext(), nullptr);

        std::shared_ptr<ManagedObjectContext> reader = m_container->newBackgroundContext();
        reader->performAndWait([&] {
            // The store holds what the first writer left: one row with both of its values after an
            // update, no row after a deletion.
            const auto stored = fetchAll(*reader);
            if (test.first == Write::update) {
                ASSERT_EQ(stored.size(), 1u);
                EXPECT_EQ(stored.front()->value(QStringLiteral("title")), Value("first"));
                EXPECT_EQ(stored.front()->value(QStringLiteral("note")), Value("first"));
            } else {
                EXPECT_TRUE(stored.empty());
            }
        });
        // The view shows the stored row again and saves new changes.
        if (test.first == Write::update) {
            EXPECT_EQ(row->value(QStringLiteral("title")), Value("first"));
            row->setValue(QStringLiteral("title"), QStringLiteral("third"));
        } else {
            EXPECT_EQ(row->managedObjectContext(), nullptr);
            insertItem(view(), QStringLiteral("third"));
        }
        ASSERT_TRUE(view().save().ok());
        EXPECT_EQ(titles(fetchAll(view())), QStringList{"third"});

        // Emptying the store ends every case with the same state, so the next case's titles and
        // counts see only its own rows.
        for (const ManagedObjectPtr& left : fetchAll(view())) {
            view().deleteObject(left);
        }
        ASSERT_TRUE(view().save().ok());
    }
}

// Here both contexts change the same attribute. A new read keeps the view's unsaved value, so the
// save finds the other writer's change and fails; afterwards the object shows the stored value.
TEST_F(ContextTest, ReadingAgainDoesNotHideAChangeOfTheSameAttributeByAnotherWriter) {
    ManagedObjectPtr item = insertItem(view(), QStringLiteral("a"));
    ASSERT_TRUE(view().save().ok());
    item->setValue(QStringLiteral("title"), QStringLiteral("view"));  // unsaved
    std::shared_ptr<ManagedObjectContext> background = m_container->newBackgroundContext();
    background->performAndWait([&] {
        ManagedObjectPtr copy = background->existingObject(item->objectID()).value();
        copy->setValue(QStringLiteral("title"), QStringLiteral("background"));
        ASSERT_TRUE(background->save().ok());
    });
    fetchAll(view());  // reads the row again
    EXPECT_EQ(item->value(QStringLiteral("title")), Value("view"));
    EXPECT_TRUE(view().save().isConflict());
    EXPECT_EQ(item->value(QStringLiteral("title")), Value("background"));
}

TEST_F(ContextTest, PerformRunsOnTheContextsQueue) {
    std::shared_ptr<ManagedObjectContext> background = m_container->newBackgroundContext();
    std::vector<int> order;
    std::thread::id queueThread;
    // index is captured by value, so each block pushes its own number.
    for (int index = 0; index < 5; ++index) {
        background->perform([&, index] {
            order.push_back(index);
            queueThread = std::this_thread::get_id();
        });
    }
    // Blocks run in the order they were queued, so this empty block returns only after the five
    // before it have run. Only then are order and queueThread read.
    background->performAndWait([] {});  // after the blocks before it
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_NE(queueThread, std::this_thread::get_id());

    // The view context's blocks run on the main thread's event loop.
    std::atomic<bool> ran = false;
    std::thread::id viewThread;
    // The view context runs blocks on the main thread's event loop. The call must therefore come
    // from another thread, while this thread pumps events until the block has run. Joining first
    // would leave both threads waiting.
    std::thread caller(
        [&] { view().performAndWait([&] { viewThread = std::this_thread::get_id(); }); });
    while (viewThread == std::thread::id()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    caller.join();
    EXPECT_EQ(viewThread, std::this_thread::get_id());
    // Even when called on the main thread, perform only queues the block; it runs when events are
    // next processed.
    view().perform([&] { ran = true; });
    EXPECT_FALSE(ran);
    while (!ran) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

TEST_F(ContextTest, TwoContextsSavingAtOnceKeepEveryRow) {
    // Each context saves 40 rounds of 25 rows, so 1000 rows with each label are expected.
    constexpr int saves = 40;
    constexpr int perSave = 25;
    ManagedObjectPtr shared = insertItem(view(), QStringLiteral("shared"));
    ASSERT_TRUE(view().save().ok());
    const ManagedObjectID sharedID = shared->objectID();

    // Each round reads the shared object, changes its own attribute of it,
    // adds rows and saves; a round whose save meets the other context's
    // newer version of the shared row is a conflict and is done again.
    auto round = [&](ManagedObjectContext& context, const QString& label, const QString& key,
                     const Value& value, int& otherFailures) {
        // A conflict discards the round's rows and its change to the shared object. The loop then
        // inserts the 25 rows again and retries, so each successful round adds exactly 25 rows.
        for (;;) {
            for (int index = 0; index < perSave; ++index) {
                insertItem(context, label);
            }
            context.existingObject(sharedID).value()->setValue(key, value);
            const Status saved = context.save();
            if (saved.ok()) {
                return;
            }
            // A failure that is not a conflict is counted and ends the round, so the counts below
            // would reveal it.
            if (!saved.isConflict()) {
                ++otherFailures;
                return;
            }
            EXPECT_FALSE(context.hasChanges());
        }
    };
    std::shared_ptr<ManagedObjectContext> background = m_container->newBackgroundContext();
    int backgroundFailures = 0;
    // The background rounds run on its queue, at the same time as the view's rounds on this
    // thread.
    background->perform([&] {
        for (int save = 0; save < saves; ++save) {
            round(*background, QStringLiteral("background"), QStringLiteral("count"), Value(save),
                  backgroundFailures);
        }
    });
    int viewFailures = 0;
    for (int save = 0; save < saves; ++save) {
        round(view(), QStringLiteral("view"), QStringLiteral("note"), Value(QString::number(save)),
              viewFailures);
    }
    // This empty block waits for the background's 40 rounds before the counts are read.
    background->performAndWait([] {});
    EXPECT_EQ(viewFailures, 0);
    EXPECT_EQ(backgroundFailures, 0);
    EXPECT_EQ(countOf(view(), title == QStringLiteral("view")), saves * perSave);
    EXPECT_EQ(countOf(view(), title == QStringLiteral("background")), saves * perSave);
    // Each context changed its own attribute of the shared object: both stay.
    std::shared_ptr<ManagedObjectContext> reader = m_container->newBackgroundContext();
    reader->performAndWait([&] {
        ManagedObjectPtr stored = reader->existingObject(sharedID).value();
        // The last successful round of each context wrote 39: count holds the number, note holds
        // the text "39".
        EXPECT_EQ(stored->value(QStringLiteral("count")), Value(saves - 1));
        EXPECT_EQ(stored->value(QStringLiteral("note")), Value(QString::number(saves - 1)));
    });
}

TEST_F(ContextTest, ObjectsOfAnEndedContextAreDetached) {
    std::shared_ptr<ManagedObjectContext> background = m_container->newBackgroundContext();
    ManagedObjectPtr item;
    background->performAndWait([&] { item = insertItem(*background, QStringLiteral("a")); });
    // Dropping this pointer ends the context. Its inserted object is then detached but still
    // accepts values.
    background.reset();
    EXPECT_EQ(item->managedObjectContext(), nullptr);
    EXPECT_TRUE(item->setValue(QStringLiteral("title"), QStringLiteral("b")));
}

// Equality lookups of unsaved objects go through an index of their values;
// after every kind of change it answers what testing every unsaved object
// answers (an IN list of one value is tested object by object).
TEST_F(ContextTest, EqualityLookupsOfUnsavedObjectsAnswerWhatTheScanAnswers) {
    // The keys include text, number and flag attributes. note is used only to combine each
    // equality with a second condition.
    const Key identifier(QStringLiteral("identifier"));
    const Key count(QStringLiteral("count"));
    const Key flag(QStringLiteral("flag"));
    const Key note(QStringLiteral("note"));
    // The helper uses the id as both title and identifier. Through insertItem, each object also
    // gets a title.
    auto item = [&](const char* id, int number, bool isSet) {
        ManagedObjectPtr object = insertItem(view(), QString::fromLatin1(id));
        object->setValue(QStringLiteral("identifier"), QString::fromLatin1(id));
        object->setValue(QStringLiteral("count"), number);
        object->setValue(QStringLiteral("flag"), isSet);
        return object;
    };
    // a and c share count 1 and flag true, so several objects answer one lookup.
    ManagedObjectPtr a = item("a", 1, true);
    ManagedObjectPtr b = item("b", 2, false);
    ManagedObjectPtr c = item("c", 1, true);
    ASSERT_TRUE(view().save().ok());
    ManagedObjectPtr d;
    ManagedObjectPtr e;
    std::shared_ptr<ManagedObjectContext> other = m_container->newBackgroundContext();

    // The steps are applied one after another and build on each other, so the state after step n
    // includes steps 1 to n.
    const struct {
        const char* what;
        std::function<void()> apply;
    } steps[] = {
        {"nothing unsaved", [] {}},
        {"inserted objects, one with an identifier set after its insertion",
         [&] {
             d = item("d", 3, false);
             // e gets only an identifier, so the empty Value lookups on count and flag must find
             // it.
             e = view().insertNewObject(QStringLiteral("Item"));
             e->setValue(QStringLiteral("identifier"), QStringLiteral("a"));
         }},
        {"an inserted object changes the looked-up attribute",
         [&] { e->setValue(QStringLiteral("identifier"), QStringLiteral("e")); }},
        {"a stored object changes it twice",
         [&] {
             // Changing the identifier twice before any save means the intermediate "x" must no
             // longer be found.
             b->setValue(QStringLiteral("identifier"), QStringLiteral("x"));
             b->setValue(QStringLiteral("identifier"), QStringLiteral("b2"));
             // b joins a and c under count 1.
             b->setValue(QStringLiteral("count"), 1);
         }},
        {"a stored object sets it back", [&] { a->setValue(QStringLiteral("flag"), false); }},
        {"a stored object is deleted", [&] { view().deleteObject(c); }},
        {"an inserted object is deleted", [&] { view().deleteObject(d); }},
        {"an object of another entity has the same value",
         [&] {
             view()
                 .insertNewObject(QStringLiteral("Other"))
                 ->setValue(QStringLiteral("name"), QStringLiteral("a"));
         }},
        {"a changed object is read again after another writer changed it",
         [&] {
             // a's unsaved change is to note only, so the read at 441 takes the other writer's
             // identifier and count. The lookup must then find a under "z" and count 7, and no
             // longer under "a" and 1.
             a->setValue(QStringLiteral("note"), QStringLiteral("mine"));
             other->performAndWait([&] {
                 ManagedObjectPtr stored = other->existingObject(a->objectID()).value();
                 stored->setValue(QStringLiteral("identifier"), QStringLiteral("z"));
                 stored->setValue(QStringLiteral("count"), 7);
                 ASSERT_TRUE(other->save().ok());
             });
             fetchAll(view());
             ASSERT_EQ(a->value(QStringLiteral("identifier")), Value("z"));
         }},
        {"rolled back", [&] { view().rollback(); }},
        {"inserted after the rollback and saved",
         [&] {
             // After the rollback only stored rows remain. f is saved at once, so the next step
             // starts with nothing unsaved.
             item("f", 1, true);
             ASSERT_TRUE(view().save().ok());
         }},
        {"inserted after the save, then changed",
         [&] { item("g", 2, true)->setValue(QStringLiteral("identifier"), QStringLiteral("a")); }},
    };

    // Each lookup value, including the empty Value, is checked for every key after every step.
    const std::vector<std::pair<Key, std::vector<Value>>> lookups = {
        {identifier, {"a", "b", "b2", "c", "d", "e", "f", "g", "x", "z", Value()}},
        {count, {1, 2, 3, 7, Value()}},
        {flag, {true, false, Value()}},
    };
    // Sorting by pointer makes the comparison ignore the order of the results.
    auto sorted = [](std::vector<ManagedObjectPtr> objects) {
        std::sort(objects.begin(), objects.end());
        return objects;
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        for (const auto& [key, values] : lookups) {
            for (const Value& value : values) {
                SCOPED_TRACE(
                    (key.name() + QStringLiteral(" == ") + value.description()).toStdString());
                // in with a single value is the reference answer, because it tests each unsaved
                // object.
                const std::vector<ManagedObjectPtr> scanned = fetchAll(view(), key.in({value}));
                EXPECT_EQ(sorted(fetchAll(view(), key == value)), sorted(scanned));
                // The same comparison inside an AND with note.isNull checks the index when the
                // equality is only one part of the predicate.
                EXPECT_EQ(sorted(fetchAll(view(), (key == value) && note.isNull())),
                          sorted(fetchAll(view(), key.in({value}) && note.isNull())));
                EXPECT_EQ(countOf(view(), key == value), static_cast<std::int64_t>(scanned.size()));
            }
        }
    }
}

}  // namespace
}  // namespace objectstore::testing
