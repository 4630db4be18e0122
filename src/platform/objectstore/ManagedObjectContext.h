#pragma once

// A scratch pad of managed objects over the store, with its own SQLite
// connection. The view context works on the main thread; private contexts
// each have a serial queue of their own, and their objects are touched only
// inside perform / performAndWait blocks.
//
// Fetches and counts see the context's unsaved work: inserted objects that
// match, changed objects by their new values, and no deleted objects. Other
// contexts' saves show at the next fetch; values this context changed but has
// not saved stay as they are, and build from then on on the row read. `save`
// writes all changes in one transaction and writes only the attributes that
// changed, so two contexts that change different attributes of one object
// keep both changes when the second read the first one's save before it
// saved; otherwise the second save fails as a conflict (see save()).

#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Result.h"
#include "platform/objectstore/Utf16Key.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QObject;

namespace objectstore {

class ManagedObjectModel;
class EntityDescription;
class SerialQueue;
class SqliteDatabase;
class SqliteStatement;
class StoreCoordinator;

class ManagedObjectContext {
public:
    enum class ConcurrencyType { mainQueue, privateQueue };

    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    ConcurrencyType concurrencyType() const { return m_type; }
    const ManagedObjectModel& model() const;

    // Runs the block later on the context's queue (the main thread's event
    // loop for the view context).
    void perform(std::function<void()> block);
    // Runs the block on the context's queue and returns when it has run; at
    // once when called on that queue. Waiting for the view context from a
    // thread the main thread itself waits for would never end.
    void performAndWait(const std::function<void()>& block);

    // A new object of the entity with its default values; none for an unknown
    // entity.
    ManagedObjectPtr insertNewObject(const QString& entityName);
    // Marks a stored object for deletion; an inserted object leaves the
    // context at once. Objects of other contexts are ignored.
    void deleteObject(const ManagedObjectPtr& object);

    Result<std::vector<ManagedObjectPtr>> fetch(const FetchRequest& request);
    // What `fetch` answers when the store holds no row that matches the
    // request: only the unsaved work, inserted objects and changed ones by
    // their new values, without reading the store.
    Result<std::vector<ManagedObjectPtr>> fetchUnsaved(const FetchRequest& request);
    // The number of objects the fetch would answer.
    Result<std::int64_t> count(const FetchRequest& request);
    // The request's `propertiesToFetch` (all attributes when empty) of each
    // matching object, once each with `returnsDistinctResults`.
    Result<std::vector<Dictionary>> fetchDictionaries(const FetchRequest& request);
    // The distinct present values of one attribute among the matching objects,
    // ascending.
    Result<std::vector<Value>> distinctValues(const QString& entityName, const QString& key,
                                              const Predicate& predicate = Predicate());
    // The object with the identifier: registered here or read from its row.
    Result<ManagedObjectPtr> existingObject(const ManagedObjectID& objectID);

    bool hasChanges() const;
    // A number that changes whenever another connection (another context or
    // another program) commits to the store file; this context's own saves
    // leave it as it was. None when the store cannot be asked.
    std::optional<std::int64_t> storeDataVersion();
    // How many saves of this context wrote to the store: with the data
    // version, what tells whether the store still holds what was read.
    std::int64_t writingSaveCount() const { return m_writingSaves; }
    std::vector<ManagedObjectPtr> insertedObjects() const;
    std::vector<ManagedObjectPtr> updatedObjects() const;
    std::vector<ManagedObjectPtr> deletedObjects() const;

    // Writes every change in one transaction. On failure nothing is written
    // and the error says why. Every update and delete checks that its row is
    // unchanged since this context last read it (its version); when another
    // writer changed or deleted it since, the save fails as a conflict
    // (Status::isConflict) and every unsaved change of the context is
    // discarded, as by rollback, so that the context goes on working with
    // the stored state. After any other failure every change stays pending.
    Status save();
    // The same, with a last word before the commit: `readyToCommit` runs once
    // every change is written into the open transaction (not at all when the
    // save fails or finds nothing to write before then); false rolls the
    // transaction back and fails the save, every change staying pending.
    Status save(const std::function<bool()>& readyToCommit);
    // Discards every unsaved change: inserted objects leave the context,
    // changed and deleted ones get their stored values back.
    void rollback();

private:
    friend class PersistentContainer;
    friend class ManagedObject;

    static constexpr size_t maxObjectSelectsPerEntity = 64;

    struct RegisteredObjects {
        std::unordered_map<std::int64_t, std::weak_ptr<ManagedObject>> byRow;
        size_t purgeThreshold = 1024;
    };

    // The unsaved (inserted or changed) objects of one entity by the value of
    // one attribute, for lookups of `key == value` that would otherwise test
    // every unsaved object. Made on the first such lookup and kept up to date
    // from then on, as objects are inserted, change that attribute, are read
    // again, or leave the unsaved work.
    struct UnsavedValueIndex {
        struct Hash {
            size_t operator()(const Value& value) const;
        };
        int attributeIndex = -1;
        std::unordered_map<Value, std::unordered_set<ManagedObject*>, Hash> objects;
    };

    ManagedObjectContext(std::shared_ptr<StoreCoordinator> coordinator, ConcurrencyType type);

    void noteChanged(ManagedObject& object);
    bool isUnsaved(const ManagedObject& object) const;
    // The index of the entity's attribute, made now if need be; none for an
    // attribute whose values are not indexed (only texts, integers and
    // Booleans compare equal exactly when their contents do).
    UnsavedValueIndex* unsavedValueIndex(int entityIndex, int attributeIndex);
    void indexUnsaved(ManagedObject& object);
    void unindexUnsaved(ManagedObject& object);
    // Around a change of one value of an object: take it out of the index
    // under its old value and put it back under the new one.
    bool willChangeIndexedValue(ManagedObject& object, int attributeIndex);
    void didChangeIndexedValue(ManagedObject& object, int attributeIndex);
    void clearUnsavedIndexes();
    // The unsaved objects of the entity that may match the predicate, as the
    // index of one of its equality tests answers them, changed ones by row
    // first, then inserted ones in insertion order; none when no index
    // answers.
    std::optional<std::vector<ManagedObject*>> unsavedCandidates(int entityIndex,
                                                                 const Predicate& predicate);
    bool hasPendingChanges(int entityIndex) const;
    Status ready() const;
    // The row column and every attribute column of the entity, quoted and
    // joined as a select list.
    const QString& objectColumns(int entityIndex);
    Result<int> resolve(const FetchRequest& request) const;
    // `fetch`, or with `readStore` false `fetchUnsaved`.
    Result<std::vector<ManagedObjectPtr>> fetchObjects(const FetchRequest& request,
                                                       bool readStore);
    // The filter, order and limit of a select, with the values they bind;
    // without the order (and then without a limit) unless `ordered`.
    QString selectTail(const EntityDescription& entity, const FetchRequest& request, bool withLimit,
                       std::vector<Value>& bindings, bool ordered = true) const;
    QString selectSql(const EntityDescription& entity, const QString& columns,
                      const FetchRequest& request, bool withLimit,
                      std::vector<Value>& bindings) const;
    Result<std::shared_ptr<SqliteStatement>> prepareBound(const QString& sql,
                                                          const std::vector<Value>& bindings);
    // The bound select of the entity's object columns with the tail; the
    // statement is kept by its tail, so that the same kind of fetch neither
    // builds nor looks up the whole text again.
    Result<std::shared_ptr<SqliteStatement>> prepareObjectSelect(
        int entityIndex, const QString& tail, const std::vector<Value>& bindings);
    static Status bindAll(SqliteStatement& statement, const std::vector<Value>& bindings);
    ManagedObjectPtr objectForRow(int entityIndex, SqliteStatement& row, bool& wasDirty);
    void registerObject(const ManagedObjectPtr& object);
    Status writeChanges(const std::vector<ManagedObjectPtr>& deletes,
                        const std::vector<ManagedObjectPtr>& inserts,
                        const std::vector<ManagedObjectPtr>& updates,
                        std::vector<std::int64_t>& newRowIds, ManagedObjectPtr& conflicted);
    // Reads the object's row again; an object whose row is gone leaves the
    // context.
    void refreshFromStore(const ManagedObjectPtr& object);

    const std::shared_ptr<StoreCoordinator> m_coordinator;
    const ConcurrencyType m_type;
    std::shared_ptr<SqliteDatabase> m_database;
    QString m_openError;
    std::vector<RegisteredObjects> m_registered;                              // by entity index
    std::vector<QString> m_objectColumns;                                     // by entity index
    std::vector<Utf16Map<std::shared_ptr<SqliteStatement>>> m_objectSelects;  // by entity index
    std::vector<ManagedObjectPtr> m_inserted;                                 // in insertion order
    std::unordered_map<ManagedObject*, ManagedObjectPtr> m_changed;           // set or deleted
    std::vector<std::vector<UnsavedValueIndex>> m_unsavedIndexes;             // by entity index
    std::unique_ptr<QObject> m_mainQueueReceiver;
    std::unique_ptr<SerialQueue> m_queue;
    std::int64_t m_writingSaves = 0;
};

}  // namespace objectstore
