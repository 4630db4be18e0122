/*
 * Keeps objects of a model's entities in step with an SQLite store and with the changes made to
 * them but not yet saved. Objects read from rows are held weakly by row id per entity, new objects
 * in insertion order, and changed or deleted ones by address, with lazily built value indexes over
 * the unsaved ones. Fetches read rows through objectForRow, which folds stored values into objects
 * already held, then add unsaved matches and re-sort and limit the merged result. save writes
 * deletes, inserts and updates in one IMMEDIATE transaction, each delete and update guarded by the
 * row's version, and on a version mismatch discards every unsaved change. perform and
 * performAndWait run blocks on a private serial queue or, for a main-queue context, through the Qt
 * event loop of the thread that owns its receiver object.
 */
#include "platform/objectstore/ManagedObjectContext.h"

#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/SerialQueue.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreCoordinator.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <set>
#include <unordered_set>

namespace objectstore {

// Every statement built here names the row id column, the row version column and the decimal
// collation through these shared names.
extern const char* const rowIdColumnName;
extern const char* const rowVersionColumnName;
extern const char* const decimalCollationName;

namespace {

// Shared by all contexts and atomic because contexts may run on different queues or threads;
// fetch_add hands each inserted object a distinct number, starting at 1, which orders objects that
// have no row id yet.
std::atomic<std::int64_t> nextTemporaryNumber{1};

// Double quotes are SQL's identifier quoting, so entity and attribute names that clash with
// keywords still parse.
QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Built once in a function-local static; the row id name is used unquoted, the version name
// quoted.
const QString& rowIdColumn() {
    static const QString name = QString::fromLatin1(rowIdColumnName);
    return name;
}

const QString& rowVersionColumn() {
    static const QString name = quoted(QString::fromLatin1(rowVersionColumnName));
    return name;
}

// Orders dictionaries by their (key, value) pairs in iteration order, the first differing key or
// value deciding; values compare through compareValues.
struct DictionaryLess {
    bool operator()(const Dictionary& left, const Dictionary& right) const {
        auto l = left.begin();
        auto r = right.begin();
        for (; l != left.end() && r != right.end(); ++l, ++r) {
            if (l->first != r->first) {
                return l->first < r->first;
            }
            if (const int order = compareValues(l->second, r->second); order != 0) {
                return order < 0;
            }
        }
        // With an equal common prefix the left is less only if it ran out first, so {a:1} sorts
        // before {a:1, b:2}, and equal dictionaries are not less either way, which is what lets
        // the set detect duplicates.
        return l == left.end() && r != right.end();
    }
};

// Keeps the first of equal dictionaries, in order.
void removeDuplicates(std::vector<Dictionary>& dictionaries) {
    // insert copies the dictionary into the set before it is moved into unique, so the key the set
    // keeps is not disturbed by the move.
    std::set<Dictionary, DictionaryLess> seen;
    std::vector<Dictionary> unique;
    for (Dictionary& dictionary : dictionaries) {
        if (seen.insert(dictionary).second) {
            unique.push_back(std::move(dictionary));
        }
    }
    dictionaries = std::move(unique);
}

}  // namespace

// Each per-entity vector is sized to the model's entity count, so an entity index addresses all of
// them directly.
ManagedObjectContext::ManagedObjectContext(std::shared_ptr<StoreCoordinator> coordinator,
                                           ConcurrencyType type)
    : m_coordinator(std::move(coordinator)), m_type(type) {
    m_registered.resize(m_coordinator->model().entities().size());
    m_objectColumns.resize(m_registered.size());
    m_objectSelects.resize(m_registered.size());
    m_unsavedIndexes.resize(m_registered.size());
    // A failure to open is kept as a message rather than thrown; m_database stays null and ready()
    // reports the message to every operation that needs the store.
    Result<std::shared_ptr<SqliteDatabase>> opened = m_coordinator->openConnection();
    if (opened) {
        m_database = opened.value();
    } else {
        m_openError = QStringLiteral("Unable to open the store at ") + m_coordinator->path() +
                      QStringLiteral(": ") + opened.error();
    }
    // A QObject belongs to the thread that creates it, so a main-queue context runs its blocks on
    // the thread that constructed it; other types get their own serial queue.
    if (type == ConcurrencyType::mainQueue) {
        m_mainQueueReceiver = std::make_unique<QObject>();
    } else {
        m_queue = std::make_unique<SerialQueue>();
    }
}

// The queue is destroyed first so that blocks still queued run while the context is whole; then
// every object the context still knows is detached so it no longer points at this context.
ManagedObjectContext::~ManagedObjectContext() {
    m_queue.reset();  // runs what is still queued first
    for (RegisteredObjects& registered : m_registered) {
        for (auto& [row, weak] : registered.byRow) {
            if (ManagedObjectPtr object = weak.lock()) {
                object->m_context = nullptr;
            }
        }
    }
    for (const ManagedObjectPtr& object : m_inserted) {
        object->m_context = nullptr;
    }
    for (auto& [raw, object] : m_changed) {
        object->m_context = nullptr;
    }
}

const ManagedObjectModel& ManagedObjectContext::model() const { return m_coordinator->model(); }

// Returns at once: the block runs later on the serial queue, or as a queued call in the receiver
// thread's event loop.
void ManagedObjectContext::perform(std::function<void()> block) {
    if (m_queue) {
        m_queue->async(std::move(block));
    } else {
        QMetaObject::invokeMethod(m_mainQueueReceiver.get(), std::move(block),
                                  Qt::QueuedConnection);
    }
}

// On the receiver's own thread the block runs directly, since a blocking queued call to the
// calling thread would wait on itself forever.
void ManagedObjectContext::performAndWait(const std::function<void()>& block) {
    if (m_queue) {
        m_queue->sync(block);
    } else if (QThread::currentThread() == m_mainQueueReceiver->thread()) {
        block();
    } else {
        QMetaObject::invokeMethod(m_mainQueueReceiver.get(), block, Qt::BlockingQueuedConnection);
    }
}

// Returns null for an unknown entity name. The new object has no row id, starts with each
// attribute's default value, and joins m_inserted and any value index already built for its
// entity.
ManagedObjectPtr ManagedObjectContext::insertNewObject(const QString& entityName) {
    const int entityIndex = model().indexOfEntity(entityName);
    if (entityIndex < 0) {
        return nullptr;
    }
    const EntityDescription& entity = model().entities()[static_cast<size_t>(entityIndex)];
    ManagedObjectPtr object = entity.makeObject();
    object->m_entity = &entity;
    object->m_entityIndex = entityIndex;
    object->m_context = this;
    object->m_inserted = true;
    object->m_temporaryNumber = nextTemporaryNumber.fetch_add(1);
    object->m_values.reserve(entity.attributes().size());
    for (const AttributeDescription& attribute : entity.attributes()) {
        object->m_values.push_back(attribute.defaultValue);
    }
    m_inserted.push_back(object);
    indexUnsaved(*object);
    return object;
}

// Null objects, objects of other contexts and objects already deleted are ignored.
void ManagedObjectContext::deleteObject(const ManagedObjectPtr& object) {
    if (!object || object->m_context != this || object->m_deleted) {
        return;
    }
    // An object never saved has no row to delete, so it is simply dropped from the unsaved set and
    // detached.
    if (object->m_inserted) {
        unindexUnsaved(*object);
        m_inserted.erase(std::remove(m_inserted.begin(), m_inserted.end(), object),
                         m_inserted.end());
        object->m_inserted = false;
        object->m_context = nullptr;
        return;
    }
    object->m_deleted = true;
    // A stored object stays until save, marked deleted; it is indexed only when it first enters
    // m_changed, because one already there is already indexed.
    if (m_changed.emplace(object.get(), object).second) {
        indexUnsaved(*object);
    }
}

// Only the first note of an object adds it to m_changed and the indexes. shared_from_this requires
// the object to be owned by a shared pointer.
void ManagedObjectContext::noteChanged(ManagedObject& object) {
    if (m_changed.emplace(&object, object.shared_from_this()).second) {
        indexUnsaved(object);
    }
}

// True for objects of this context that are new or noted as changed, deleted ones included.
bool ManagedObjectContext::isUnsaved(const ManagedObject& object) const {
    if (object.m_context != this) {
        return false;
    }
    return object.m_inserted || m_changed.count(const_cast<ManagedObject*>(&object)) > 0;
}

// Equal values must hash equally: text by qHash, integers by std::hash, booleans to 1 or 2, and
// every other value, null included, to 0, where equality alone separates them.
size_t ManagedObjectContext::UnsavedValueIndex::Hash::operator()(const Value& value) const {
    if (const QString* text = value.textIf()) {
        return qHash(*text);
    }
    if (const std::optional<std::int64_t> number = value.integer()) {
        return std::hash<std::int64_t>()(*number);
    }
    if (const std::optional<bool> flag = value.boolean()) {
        return *flag ? 2 : 1;
    }
    return 0;
}

// Returns the index for one attribute of an entity, building it on first request from every
// unsaved object of that entity; later indexUnsaved and didChangeIndexedValue calls keep it
// current. Returns null when the attribute's type cannot be indexed.
ManagedObjectContext::UnsavedValueIndex* ManagedObjectContext::unsavedValueIndex(
    int entityIndex, int attributeIndex) {
    std::vector<UnsavedValueIndex>& indexes = m_unsavedIndexes[static_cast<size_t>(entityIndex)];
    for (UnsavedValueIndex& index : indexes) {
        if (index.attributeIndex == attributeIndex) {
            return &index;
        }
    }
    const EntityDescription& entity = model().entities()[static_cast<size_t>(entityIndex)];
    switch (entity.attributes()[static_cast<size_t>(attributeIndex)].type) {
        case AttributeType::text:
        case AttributeType::integer64:
        case AttributeType::boolean:
            break;
        default:
            // Dates and decimals may be equal with different contents.
            return nullptr;
    }
    // The new index starts from all unsaved objects present now, deleted ones included, so its
    // buckets match what indexUnsaved would have filed.
    UnsavedValueIndex& index = indexes.emplace_back();
    index.attributeIndex = attributeIndex;
    const auto add = [&](ManagedObject& object) {
        if (object.m_entityIndex == entityIndex) {
            index.objects[object.value(attributeIndex)].insert(&object);
        }
    };
    for (const ManagedObjectPtr& object : m_inserted) {
        add(*object);
    }
    for (const auto& [raw, object] : m_changed) {
        add(*raw);
    }
    return &index;
}

// Files the object under its current value in every index built for its entity.
void ManagedObjectContext::indexUnsaved(ManagedObject& object) {
    for (UnsavedValueIndex& index : m_unsavedIndexes[static_cast<size_t>(object.m_entityIndex)]) {
        index.objects[object.value(index.attributeIndex)].insert(&object);
    }
}

// Removes the object from the bucket of its current value and drops a bucket left empty, so a
// lookup never finds an empty set.
void ManagedObjectContext::unindexUnsaved(ManagedObject& object) {
    for (UnsavedValueIndex& index : m_unsavedIndexes[static_cast<size_t>(object.m_entityIndex)]) {
        if (auto found = index.objects.find(object.value(index.attributeIndex));
            found != index.objects.end()) {
            found->second.erase(&object);
            if (found->second.empty()) {
                index.objects.erase(found);
            }
        }
    }
}

// To be called before an attribute changes: takes the object out of the bucket of its old value.
// Returns true only when the object is unsaved and that attribute is indexed, which is when
// didChangeIndexedValue must follow.
bool ManagedObjectContext::willChangeIndexedValue(ManagedObject& object, int attributeIndex) {
    std::vector<UnsavedValueIndex>& indexes =
        m_unsavedIndexes[static_cast<size_t>(object.m_entityIndex)];
    if (indexes.empty() || !isUnsaved(object)) {
        return false;
    }
    for (UnsavedValueIndex& index : indexes) {
        if (index.attributeIndex != attributeIndex) {
            continue;
        }
        if (auto found = index.objects.find(object.value(attributeIndex));
            found != index.objects.end()) {
            found->second.erase(&object);
            if (found->second.empty()) {
                index.objects.erase(found);
            }
        }
        return true;
    }
    return false;
}

// Files the object under its new value. It does not check that the object is unsaved, so it
// belongs only after willChangeIndexedValue returned true.
void ManagedObjectContext::didChangeIndexedValue(ManagedObject& object, int attributeIndex) {
    for (UnsavedValueIndex& index : m_unsavedIndexes[static_cast<size_t>(object.m_entityIndex)]) {
        if (index.attributeIndex == attributeIndex) {
            index.objects[object.value(attributeIndex)].insert(&object);
        }
    }
}

// Buckets are emptied but the indexes stay, so an attribute once indexed keeps being indexed by
// later changes.
void ManagedObjectContext::clearUnsavedIndexes() {
    for (std::vector<UnsavedValueIndex>& indexes : m_unsavedIndexes) {
        for (UnsavedValueIndex& index : indexes) {
            index.objects.clear();
        }
    }
}

// Returns the unsaved objects sharing the one equality every match of the predicate requires;
// callers still evaluate the full predicate. nullopt means the index cannot help and the caller
// must scan every unsaved object.
std::optional<std::vector<ManagedObject*>> ManagedObjectContext::unsavedCandidates(
    int entityIndex, const Predicate& predicate) {
    const std::optional<std::pair<QString, Value>> equality = predicate.requiredEquality();
    if (!equality) {
        return std::nullopt;
    }
    const EntityDescription& entity = model().entities()[static_cast<size_t>(entityIndex)];
    const int attributeIndex = entity.indexOfAttribute(equality->first);
    if (attributeIndex < 0) {
        return std::nullopt;
    }
    const Value& wanted = equality->second;
    // A non-null value of another type than the attribute's cannot be looked up in an index that
    // holds only the attribute's type, so it goes to the full scan. A null wanted value finds
    // objects whose value is null.
    if (!wanted.isNull() &&
        wanted.type() != entity.attributes()[static_cast<size_t>(attributeIndex)].type) {
        return std::nullopt;
    }
    UnsavedValueIndex* index = unsavedValueIndex(entityIndex, attributeIndex);
    if (!index) {
        return std::nullopt;
    }
    std::vector<ManagedObject*> candidates;
    if (auto found = index->objects.find(wanted); found != index->objects.end()) {
        candidates.assign(found->second.begin(), found->second.end());
    }
    // Changed objects by row, then inserted ones in insertion order.
    std::sort(candidates.begin(), candidates.end(),
              [](const ManagedObject* left, const ManagedObject* right) {
                  // Stored objects come before new ones: when only the right one is new, the left
                  // sorts first.
                  if (left->m_inserted != right->m_inserted) {
                      return right->m_inserted;
                  }
                  return left->m_inserted ? left->m_temporaryNumber < right->m_temporaryNumber
                                          : left->m_rowId < right->m_rowId;
              });
    return candidates;
}

// Linear over both unsaved sets; deleted objects, and changed ones whose values were set back,
// still count as pending.
bool ManagedObjectContext::hasPendingChanges(int entityIndex) const {
    for (const ManagedObjectPtr& object : m_inserted) {
        if (object->m_entityIndex == entityIndex) {
            return true;
        }
    }
    for (const auto& [raw, object] : m_changed) {
        if (object->m_entityIndex == entityIndex) {
            return true;
        }
    }
    return false;
}

// Cached per entity; an empty string means not yet built, and a built list is never empty because
// it always holds the row id. The layout is row id at column 0, attributes at 1 to n, version at n
// + 1, which objectForRow relies on.
const QString& ManagedObjectContext::objectColumns(int entityIndex) {
    QString& columns = m_objectColumns[static_cast<size_t>(entityIndex)];
    if (columns.isEmpty()) {
        QStringList names{rowIdColumn()};
        for (const AttributeDescription& attribute :
             model().entities()[static_cast<size_t>(entityIndex)].attributes()) {
            names << quoted(attribute.name);
        }
        names << rowVersionColumn();
        columns = names.join(QStringLiteral(", "));
    }
    return columns;
}

Status ManagedObjectContext::ready() const {
    return m_database ? Status::success() : Status::failure(m_openError);
}

// Checks a request before any SQL is built and returns its entity index. A fetch limit of 0 means
// no limit everywhere here; only a negative one is rejected.
Result<int> ManagedObjectContext::resolve(const FetchRequest& request) const {
    if (Status status = ready(); !status) {
        return status;
    }
    const int entityIndex = model().indexOfEntity(request.entityName);
    if (entityIndex < 0) {
        return Result<int>::failure(QStringLiteral("Unknown entity: ") + request.entityName);
    }
    const EntityDescription& entity = model().entities()[static_cast<size_t>(entityIndex)];
    if (Status status = request.predicate.validate(entity); !status) {
        return status;
    }
    for (const SortDescriptor& sort : request.sortDescriptors) {
        if (!entity.attribute(sort.key)) {
            return Result<int>::failure(QStringLiteral("Unknown sort key ") + sort.key +
                                        QStringLiteral(" of entity ") + entity.name());
        }
    }
    for (const QString& property : request.propertiesToFetch) {
        if (!entity.attribute(property)) {
            return Result<int>::failure(QStringLiteral("Unknown property ") + property +
                                        QStringLiteral(" of entity ") + entity.name());
        }
    }
    if (request.fetchLimit < 0) {
        return Result<int>::failure(QStringLiteral("Negative fetch limit"));
    }
    return entityIndex;
}

// Appends WHERE with its bindings; when ordered, each sort key in turn, decimals under their
// collation, then the row id as the last tie-break so equal keys always come out in the same
// order. For one ascending sort on name and limit 10 this gives WHERE ..., ORDER BY "name" ASC,
// the row id, LIMIT ?, with 10 bound last.
QString ManagedObjectContext::selectTail(const EntityDescription& entity,
                                         const FetchRequest& request, bool withLimit,
                                         std::vector<Value>& bindings, bool ordered) const {
    QString sql;
    sql.reserve(160);
    if (!request.predicate.isTrue()) {
        sql += QStringLiteral(" WHERE ");
        request.predicate.appendSql(entity, sql, bindings);
    }
    // Without ORDER BY there is no LIMIT either, since which rows a limit keeps would depend on
    // the store's scan order.
    if (!ordered) {
        return sql;
    }
    sql += QStringLiteral(" ORDER BY ");
    for (const SortDescriptor& sort : request.sortDescriptors) {
        sql += quoted(sort.key);
        if (entity.attribute(sort.key)->type == AttributeType::decimal) {
            sql += QStringLiteral(" COLLATE ") + QLatin1String(decimalCollationName);
        }
        sql += sort.ascending ? QStringLiteral(" ASC, ") : QStringLiteral(" DESC, ");
    }
    sql += rowIdColumn();
    if (withLimit && request.fetchLimit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        bindings.push_back(Value(request.fetchLimit));
    }
    return sql;
}

// A full SELECT of the given columns from the entity's table with the tail built by selectTail.
QString ManagedObjectContext::selectSql(const EntityDescription& entity, const QString& columns,
                                        const FetchRequest& request, bool withLimit,
                                        std::vector<Value>& bindings) const {
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoted(entity.name()) +
           selectTail(entity, request, withLimit, bindings);
}

// Statements are cached per entity by their tail text alone, since the column list and table are
// fixed for an entity; a cached statement is bound again with the new values on each use.
Result<std::shared_ptr<SqliteStatement>> ManagedObjectContext::prepareObjectSelect(
    int entityIndex, const QString& tail, const std::vector<Value>& bindings) {
    Utf16Map<std::shared_ptr<SqliteStatement>>& statements =
        m_objectSelects[static_cast<size_t>(entityIndex)];
    std::shared_ptr<SqliteStatement> statement;
    if (auto found = statements.find(utf16View(tail)); found != statements.end()) {
        statement = found->second;
    } else {
        Result<std::shared_ptr<SqliteStatement>> prepared = m_database->prepare(
            QStringLiteral("SELECT ") + objectColumns(entityIndex) + QStringLiteral(" FROM ") +
            quoted(model().entities()[static_cast<size_t>(entityIndex)].name()) + tail);
        if (!prepared) {
            return prepared;
        }
        statement = prepared.value();
        // At the cap the entity's whole cache is dropped rather than one entry chosen; statements
        // still held elsewhere stay alive through their shared pointers.
        if (statements.size() >= maxObjectSelectsPerEntity) {
            statements.clear();
        }
        statements.emplace(std::u16string(utf16View(tail)), statement);
    }
    if (Status status = bindAll(*statement, bindings); !status) {
        return status;
    }
    return statement;
}

// Prepares anew on every call, unlike prepareObjectSelect.
Result<std::shared_ptr<SqliteStatement>> ManagedObjectContext::prepareBound(
    const QString& sql, const std::vector<Value>& bindings) {
    Result<std::shared_ptr<SqliteStatement>> prepared = m_database->prepare(sql);
    if (!prepared) {
        return prepared;
    }
    if (Status status = bindAll(**prepared, bindings); !status) {
        return status;
    }
    return prepared;
}

// SQLite parameters count from 1, so binding i goes to parameter i + 1. On a failed bind the
// statement is reset before the failure is returned.
Status ManagedObjectContext::bindAll(SqliteStatement& statement,
                                     const std::vector<Value>& bindings) {
    for (size_t index = 0; index < bindings.size(); ++index) {
        if (Status status = statement.bind(static_cast<int>(index) + 1, bindings[index]); !status) {
            statement.reset();
            return status;
        }
    }
    return Status::success();
}

// Expired weak entries are purged only when the map reaches its threshold, which then becomes
// twice the survivors but at least 1024: 1024 entries with 300 alive leave 300 and a threshold of
// 1024, with 800 alive a threshold of 1600.
void ManagedObjectContext::registerObject(const ManagedObjectPtr& object) {
    RegisteredObjects& registered = m_registered[static_cast<size_t>(object->m_entityIndex)];
    if (registered.byRow.size() >= registered.purgeThreshold) {
        std::erase_if(registered.byRow, [](const auto& entry) { return entry.second.expired(); });
        registered.purgeThreshold = std::max<size_t>(1024, registered.byRow.size() * 2);
    }
    // Replaces any entry already held for the row.
    registered.byRow[object->m_rowId] = object;
}

// Returns the one object of this context for a row in objectColumns layout, creating it or merging
// the row into the object already held. wasDirty reports whether the object has unsaved changes.
ManagedObjectPtr ManagedObjectContext::objectForRow(int entityIndex, SqliteStatement& row,
                                                    bool& wasDirty) {
    const EntityDescription& entity = model().entities()[static_cast<size_t>(entityIndex)];
    // The row id is column 0, so the attributes start at column 1 and the version follows the last
    // attribute.
    const std::int64_t rowId = row.int64(0);
    RegisteredObjects& registered = m_registered[static_cast<size_t>(entityIndex)];
    ManagedObjectPtr object;
    if (auto found = registered.byRow.find(rowId); found != registered.byRow.end()) {
        object = found->second.lock();
    }
    const auto& attributes = entity.attributes();
    if (!object) {
        object = entity.makeObject();
        object->m_entity = &entity;
        object->m_entityIndex = entityIndex;
        object->m_context = this;
        object->m_rowId = rowId;
        object->m_values.reserve(attributes.size());
        // By iterator: indexing a deque costs a division per attribute.
        int column = 1;
        for (const AttributeDescription& attribute : attributes) {
            object->m_values.push_back(row.value(column++, attribute.type));
        }
        object->m_version = row.int64(static_cast<int>(attributes.size()) + 1);
        registerObject(object);
        wasDirty = false;
        return object;
    }
    // A registered object takes the stored values, except those this context
    // changed and has not saved: its changes now build on the row read here,
    // unless another writer changed one of the same attributes to something
    // else (then the save meets the conflict). A deletion stays tied to the
    // row it was decided on.
    wasDirty = m_changed.count(object.get()) > 0;
    if (wasDirty) {
        unindexUnsaved(*object);  // its values may change here
    }
    // A deleted object keeps its old version, so the save's DELETE matches no row if the row moved
    // on and reports a conflict.
    bool overlaps = object->m_deleted;
    if (object->m_committed.empty()) {
        // No value changed: every one takes the stored value.
        for (size_t index = 0; index < attributes.size(); ++index) {
            object->m_values[index] =
                row.value(static_cast<int>(index) + 1, attributes[index].type);
        }
    }
    // m_committed holds the values as last read. With committed 5 and local 7: stored 5 or 7 is no
    // overlap and becomes the new committed value; stored 6 means another writer changed the same
    // attribute, an overlap. An attribute not changed here takes the stored value.
    for (size_t index = 0; index < object->m_committed.size(); ++index) {
        Value stored = row.value(static_cast<int>(index) + 1, attributes[index].type);
        if (object->m_values[index] == object->m_committed[index]) {
            object->m_values[index] = stored;
        } else if (!(stored == object->m_committed[index]) &&
                   !(stored == object->m_values[index])) {
            overlaps = true;
        }
        object->m_committed[index] = std::move(stored);
    }
    // With an overlap the old version is kept, so the save's version guard matches no row and
    // reports the conflict instead of overwriting the other writer's value.
    if (!overlaps) {
        object->m_version = row.int64(static_cast<int>(attributes.size()) + 1);
    }
    if (wasDirty) {
        indexUnsaved(*object);
    }
    return object;
}

Result<std::vector<ManagedObjectPtr>> ManagedObjectContext::fetch(const FetchRequest& request) {
    return fetchObjects(request, true);
}

Result<std::vector<ManagedObjectPtr>> ManagedObjectContext::fetchUnsaved(
    const FetchRequest& request) {
    return fetchObjects(request, false);
}

// readStore false skips the store and returns only unsaved matches; every other step is shared
// with fetch.
Result<std::vector<ManagedObjectPtr>> ManagedObjectContext::fetchObjects(
    const FetchRequest& request, bool readStore) {
    Result<int> resolved = resolve(request);
    if (!resolved) {
        return resolved.status();
    }
    const int entityIndex = *resolved;
    const EntityDescription& entity = model().entities()[static_cast<size_t>(entityIndex)];
    const bool pending = hasPendingChanges(entityIndex);

    // Rows in the store's order with no sort and no limit in the SQL are
    // put in that order here: an ORDER BY of the row alone would make SQLite
    // scan the whole table in row order rather than search an index of the
    // filter's columns.
    const bool withLimit = !pending;
    // rowOrderHere is set only when no sort was asked for and the SQL carries no limit; with a
    // limit in the SQL the ORDER BY must stay so the rows cut off are always the same ones.
    const bool rowOrderHere =
        request.sortDescriptors.empty() && !(withLimit && request.fetchLimit > 0);
    std::vector<ManagedObjectPtr> objects;
    // Changed objects the store returned, whether or not they still match, so the unsaved pass
    // neither repeats them nor brings back those that no longer match.
    std::unordered_set<const ManagedObject*> seen;
    if (readStore) {
        std::vector<Value> bindings;
        const QString tail = selectTail(entity, request, withLimit, bindings, !rowOrderHere);
        Result<std::shared_ptr<SqliteStatement>> prepared =
            prepareObjectSelect(entityIndex, tail, bindings);
        if (!prepared) {
            return prepared.status();
        }
        SqliteStatement& statement = **prepared;
        StatementScope scope(statement);
        for (;;) {
            const SqliteStatement::Step step = statement.step();
            if (step == SqliteStatement::Step::done) {
                break;
            }
            if (step == SqliteStatement::Step::error) {
                return Result<std::vector<ManagedObjectPtr>>::failure(m_database->errorMessage());
            }
            bool dirty = false;
            ManagedObjectPtr object = objectForRow(entityIndex, statement, dirty);
            // The SQL matched the stored values; an object with unsaved changes is tested again on
            // its own values, and a deleted one is dropped.
            if (dirty) {
                seen.insert(object.get());
                if (object->m_deleted || !request.predicate.evaluate(*object)) {
                    continue;
                }
            }
            objects.push_back(std::move(object));
        }
    }
    const auto storedBefore = [](const ManagedObjectPtr& left, const ManagedObjectPtr& right) {
        return left->m_rowId < right->m_rowId;
    };
    // The sort is skipped when rows already arrived in row id order.
    if (rowOrderHere && !std::is_sorted(objects.begin(), objects.end(), storedBefore)) {
        std::sort(objects.begin(), objects.end(), storedBefore);
    }
    // With nothing pending the SQL has already sorted and limited the rows.
    if (!pending) {
        return objects;
    }
    // Candidates from the value index: new objects always qualify, changed ones only if not
    // deleted and not already taken from the store.
    if (const std::optional<std::vector<ManagedObject*>> candidates =
            unsavedCandidates(entityIndex, request.predicate)) {
        for (ManagedObject* object : *candidates) {
            if ((object->m_inserted || (!object->m_deleted && !seen.count(object))) &&
                request.predicate.evaluate(*object)) {
                objects.push_back(object->shared_from_this());
            }
        }
    } else {
        // Full scan of the unsaved objects when no value index applies, changed ones first, then
        // new ones in insertion order.
        for (const auto& [raw, object] : m_changed) {
            if (object->m_entityIndex == entityIndex && !object->m_deleted && !seen.count(raw) &&
                request.predicate.evaluate(*object)) {
                objects.push_back(object);
            }
        }
        for (const ManagedObjectPtr& object : m_inserted) {
            if (object->m_entityIndex == entityIndex && request.predicate.evaluate(*object)) {
                objects.push_back(object);
            }
        }
    }
    // Mirrors the SQL order in memory over the merged list: sort keys in turn, then stored objects
    // by row id, then unsaved new ones by temporary number, where a row id of 0 marks an object
    // never stored.
    if (!request.sortDescriptors.empty()) {
        std::vector<std::pair<int, bool>> sorts;
        for (const SortDescriptor& sort : request.sortDescriptors) {
            sorts.emplace_back(entity.indexOfAttribute(sort.key), sort.ascending);
        }
        // The order of the SQL: the sort descriptors, then the row, with
        // objects not yet stored last in insertion order.
        auto less = [&](const ManagedObjectPtr& left, const ManagedObjectPtr& right) {
            for (const auto& [index, ascending] : sorts) {
                const int order = compareValues(left->value(index), right->value(index));
                if (order != 0) {
                    return ascending ? order < 0 : order > 0;
                }
            }
            const bool leftStored = left->m_rowId != 0;
            const bool rightStored = right->m_rowId != 0;
            if (leftStored != rightStored) {
                return leftStored;
            }
            return leftStored ? left->m_rowId < right->m_rowId
                              : left->m_temporaryNumber < right->m_temporaryNumber;
        };
        std::stable_sort(objects.begin(), objects.end(), less);
    }
    // The limit cuts the merged, sorted list, for example 12 store rows plus 3 new matches with
    // limit 10 keep the first 10.
    if (request.fetchLimit > 0 && objects.size() > static_cast<size_t>(request.fetchLimit)) {
        objects.resize(static_cast<size_t>(request.fetchLimit));
    }
    return objects;
}

// With pending changes the count is the size of a fetch without sort keys, since the order cannot
// change how many match and fetch applies the limit; otherwise SQL counts the rows.
Result<std::int64_t> ManagedObjectContext::count(const FetchRequest& request) {
    Result<int> resolved = resolve(request);
    if (!resolved) {
        return resolved.status();
    }
    const int entityIndex = *resolved;
    if (hasPendingChanges(entityIndex)) {
        FetchRequest unsorted = request;
        unsorted.sortDescriptors.clear();
        Result<std::vector<ManagedObjectPtr>> objects = fetch(unsorted);
        if (!objects) {
            return objects.status();
        }
        return static_cast<std::int64_t>(objects->size());
    }
    const EntityDescription& entity = model().entities()[static_cast<size_t>(entityIndex)];
    std::vector<Value> bindings;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + quoted(entity.name());
    if (!request.predicate.isTrue()) {
        sql += QStringLiteral(" WHERE ");
        request.predicate.appendSql(entity, sql, bindings);
    }
    Result<std::shared_ptr<SqliteStatement>> prepared = prepareBound(sql, bindings);
    if (!prepared) {
        return prepared.status();
    }
    SqliteStatement& statement = **prepared;
    StatementScope scope(statement);
    // COUNT(*) always yields one row, so any other step result is an error.
    if (statement.step() != SqliteStatement::Step::row) {
        return Result<std::int64_t>::failure(m_database->errorMessage());
    }
    std::int64_t total = statement.int64(0);
    // A limit caps the count as it would cap a fetch: 250 matching rows with limit 100 count as
    // 100.
    if (request.fetchLimit > 0) {
        total = std::min<std::int64_t>(total, request.fetchLimit);
    }
    return total;
}

Result<std::vector<Dictionary>> ManagedObjectContext::fetchDictionaries(
    const FetchRequest& request) {
    Result<int> resolved = resolve(request);
    if (!resolved) {
        return resolved.status();
    }
    const int entityIndex = *resolved;
    const EntityDescription& entity = model().entities()[static_cast<size_t>(entityIndex)];
    // Attribute positions to read: the requested properties, or every attribute when none were
    // named.
    std::vector<int> indexes;
    QStringList columns;
    for (const QString& property : request.propertiesToFetch) {
        indexes.push_back(entity.indexOfAttribute(property));
    }
    if (indexes.empty()) {
        for (size_t index = 0; index < entity.attributes().size(); ++index) {
            indexes.push_back(static_cast<int>(index));
        }
    }
    for (const int index : indexes) {
        columns << quoted(entity.attributes()[static_cast<size_t>(index)].name);
    }

    std::vector<Dictionary> dictionaries;
    // Builds one dictionary from a function giving the value at each position; null values are
    // left out, so a row of nulls gives an empty dictionary.
    auto add = [&](auto&& valueAt) {
        Dictionary dictionary;
        for (size_t position = 0; position < indexes.size(); ++position) {
            Value value = valueAt(position);
            if (!value.isNull()) {
                dictionary.emplace(entity.attributes()[static_cast<size_t>(indexes[position])].name,
                                   std::move(value));
            }
        }
        dictionaries.push_back(std::move(dictionary));
    };

    // With pending changes the values come from full fetched objects; the limit is dropped so it
    // can apply after de-duplication.
    if (hasPendingChanges(entityIndex)) {
        FetchRequest unlimited = request;
        unlimited.fetchLimit = 0;
        Result<std::vector<ManagedObjectPtr>> objects = fetch(unlimited);
        if (!objects) {
            return objects.status();
        }
        for (const ManagedObjectPtr& object : *objects) {
            add([&](size_t position) { return object->value(indexes[position]); });
        }
    } else {
        std::vector<Value> bindings;
        const QString sql = selectSql(entity, columns.join(QStringLiteral(", ")), request,
                                      !request.returnsDistinctResults, bindings);
        Result<std::shared_ptr<SqliteStatement>> prepared = prepareBound(sql, bindings);
        if (!prepared) {
            return prepared.status();
        }
        SqliteStatement& statement = **prepared;
        StatementScope scope(statement);
        for (;;) {
            const SqliteStatement::Step step = statement.step();
            if (step == SqliteStatement::Step::done) {
                break;
            }
            if (step == SqliteStatement::Step::error) {
                return Result<std::vector<Dictionary>>::failure(m_database->errorMessage());
            }
            add([&](size_t position) {
                const auto type = entity.attributes()[static_cast<size_t>(indexes[position])].type;
                // These rows hold only the chosen columns, so positions count from 0 with no row
                // id column.
                return statement.value(static_cast<int>(position), type);
            });
        }
    }
    // Runs after sorting and keeps the first of equal dictionaries, so the sort order survives.
    if (request.returnsDistinctResults) {
        removeDuplicates(dictionaries);
    }
    if (request.fetchLimit > 0 && dictionaries.size() > static_cast<size_t>(request.fetchLimit)) {
        dictionaries.resize(static_cast<size_t>(request.fetchLimit));
    }
    return dictionaries;
}

// Returns each distinct non-null value of key among matching objects, ascending; an empty
// dictionary from a null value has no key and is skipped.
Result<std::vector<Value>> ManagedObjectContext::distinctValues(const QString& entityName,
                                                                const QString& key,
                                                                const Predicate& predicate) {
    FetchRequest request(entityName, predicate);
    request.propertiesToFetch = {key};
    request.returnsDistinctResults = true;
    request.sortDescriptors = {{key, true}};
    Result<std::vector<Dictionary>> dictionaries = fetchDictionaries(request);
    if (!dictionaries) {
        return dictionaries.status();
    }
    std::vector<Value> values;
    for (const Dictionary& dictionary : *dictionaries) {
        if (auto found = dictionary.find(key); found != dictionary.end()) {
            values.push_back(found->second);
        }
    }
    return values;
}

Result<ManagedObjectPtr> ManagedObjectContext::existingObject(const ManagedObjectID& objectID) {
    if (Status status = ready(); !status) {
        return status;
    }
    const QString missing = QStringLiteral("No object for ") + objectID.uriRepresentation();
    const int entityIndex = model().indexOfEntity(objectID.entityName());
    if (entityIndex < 0) {
        return Result<ManagedObjectPtr>::failure(missing);
    }
    // Temporary IDs can only name unsaved new objects, found by a linear search of m_inserted.
    if (objectID.isTemporaryID()) {
        for (const ManagedObjectPtr& object : m_inserted) {
            if (object->objectID() == objectID) {
                return object;
            }
        }
        return Result<ManagedObjectPtr>::failure(missing);
    }
    // The tail is the cache key in prepareObjectSelect, so every lookup by row id reuses one
    // statement per entity.
    static const QString byRow = QStringLiteral(" WHERE ") + rowIdColumn() + QStringLiteral(" = ?");
    Result<std::shared_ptr<SqliteStatement>> prepared =
        prepareObjectSelect(entityIndex, byRow, {Value(static_cast<long long>(objectID.rowId()))});
    if (!prepared) {
        return prepared.status();
    }
    SqliteStatement& statement = **prepared;
    StatementScope scope(statement);
    switch (statement.step()) {
        case SqliteStatement::Step::row: {
            bool dirty = false;
            // objectForRow merges the stored row into any object already held; its dirty flag is
            // not needed here.
            return objectForRow(entityIndex, statement, dirty);
        }
        case SqliteStatement::Step::done: {
            // Deleted in the store; an object this context still holds stays.
            const auto& byRow = m_registered[static_cast<size_t>(entityIndex)].byRow;
            if (auto found = byRow.find(objectID.rowId()); found != byRow.end()) {
                if (ManagedObjectPtr object = found->second.lock();
                    object && m_changed.count(object.get())) {
                    return object;
                }
            }
            return Result<ManagedObjectPtr>::failure(missing);
        }
        case SqliteStatement::Step::error:
            break;
    }
    return Result<ManagedObjectPtr>::failure(m_database->errorMessage());
}

// SQLite's data_version changes when another connection commits to the database, so comparing two
// readings shows whether the store changed. nullopt when the store is not open or the value cannot
// be read as an integer.
std::optional<std::int64_t> ManagedObjectContext::storeDataVersion() {
    if (!m_database) {
        return std::nullopt;
    }
    const Result<Value> version =
        m_database->queryValue(QStringLiteral("PRAGMA data_version"), AttributeType::integer64);
    if (!version || !version->integer()) {
        return std::nullopt;
    }
    return *version->integer();
}

// Objects noted as changed count only when deleted or isUpdated holds, since their values may have
// been set back.
bool ManagedObjectContext::hasChanges() const {
    if (!m_inserted.empty()) {
        return true;
    }
    for (const auto& [raw, object] : m_changed) {
        if (object->m_deleted || object->isUpdated()) {
            return true;
        }
    }
    return false;
}

std::vector<ManagedObjectPtr> ManagedObjectContext::insertedObjects() const { return m_inserted; }

std::vector<ManagedObjectPtr> ManagedObjectContext::updatedObjects() const {
    std::vector<ManagedObjectPtr> objects;
    for (const auto& [raw, object] : m_changed) {
        if (object->isUpdated()) {
            objects.push_back(object);
        }
    }
    return objects;
}

std::vector<ManagedObjectPtr> ManagedObjectContext::deletedObjects() const {
    std::vector<ManagedObjectPtr> objects;
    for (const auto& [raw, object] : m_changed) {
        if (object->m_deleted) {
            objects.push_back(object);
        }
    }
    return objects;
}

// Writes deletes, then inserts, then updates inside the caller's transaction, stopping at the
// first failure. Each inserted row's id is appended to newRowIds in the order of inserts, and a
// version mismatch sets conflicted and returns a conflict status.
Status ManagedObjectContext::writeChanges(const std::vector<ManagedObjectPtr>& deletes,
                                          const std::vector<ManagedObjectPtr>& inserts,
                                          const std::vector<ManagedObjectPtr>& updates,
                                          std::vector<std::int64_t>& newRowIds,
                                          ManagedObjectPtr& conflicted) {
    // A write hook may veto any single write by returning a message, which fails the whole save.
    const WriteHook hook = m_coordinator->writeHook();
    auto hookFailure = [&](const ManagedObject& object, WriteOperation operation) -> Status {
        if (hook) {
            if (std::optional<QString> message = hook(object, operation)) {
                return Status::failure(*message);
            }
        }
        return Status::success();
    };
    auto run = [&](const QString& sql, const std::vector<Value>& bindings) -> Status {
        Result<std::shared_ptr<SqliteStatement>> prepared = prepareBound(sql, bindings);
        if (!prepared) {
            return prepared.status();
        }
        SqliteStatement& statement = **prepared;
        StatementScope scope(statement);
        if (statement.step() != SqliteStatement::Step::done) {
            return Status::failure(m_database->errorMessage());
        }
        return Status::success();
    };
    // Updates and deletes name the row and the version it had when it was
    // read; a row that another writer changed or deleted since matches none.
    const QString rowCondition = QStringLiteral(" WHERE ") + rowIdColumn() +
                                 QStringLiteral(" = ? AND ") + rowVersionColumn() +
                                 QStringLiteral(" = ?");
    // Tells a changed row from a deleted one by counting rows with the object's id; if that query
    // cannot be prepared, the row is reported as deleted.
    auto conflict = [&](const ManagedObjectPtr& object) -> Status {
        conflicted = object;
        Result<std::shared_ptr<SqliteStatement>> prepared =
            prepareBound(QStringLiteral("SELECT COUNT(*) FROM ") + quoted(object->entity().name()) +
                             QStringLiteral(" WHERE ") + rowIdColumn() + QStringLiteral(" = ?"),
                         {Value(static_cast<long long>(object->m_rowId))});
        bool exists = false;
        if (prepared) {
            StatementScope scope(**prepared);
            exists = (*prepared)->step() == SqliteStatement::Step::row && (*prepared)->int64(0) > 0;
        }
        return Status::conflict(QStringLiteral("The object ") +
                                object->objectID().uriRepresentation() +
                                (exists ? QStringLiteral(" was changed in the store by another "
                                                         "context since it was read")
                                        : QStringLiteral(" was deleted from the store by another "
                                                         "context")));
    };

    for (const ManagedObjectPtr& object : deletes) {
        if (Status status = hookFailure(*object, WriteOperation::remove); !status) {
            return status;
        }
        const QString sql =
            QStringLiteral("DELETE FROM ") + quoted(object->entity().name()) + rowCondition;
        if (Status status = run(sql, {Value(static_cast<long long>(object->m_rowId)),
                                      Value(static_cast<long long>(object->m_version))});
            !status) {
            return status;
        }
        // The row condition matched nothing when the row is gone or its version moved on.
        if (m_database->changes() != 1) {
            return conflict(object);
        }
    }

    // One prepared INSERT per entity, bound again for each object.
    std::vector<std::shared_ptr<SqliteStatement>> insertStatements(model().entities().size());
    // newRowIds gets one entry per insert, in order, which save uses to give each new object its
    // id.
    for (const ManagedObjectPtr& object : inserts) {
        if (Status status = hookFailure(*object, WriteOperation::insert); !status) {
            return status;
        }
        std::shared_ptr<SqliteStatement>& statement =
            insertStatements[static_cast<size_t>(object->m_entityIndex)];
        if (!statement) {
            QStringList columns;
            QStringList parameters;
            for (const AttributeDescription& attribute : object->entity().attributes()) {
                columns << quoted(attribute.name);
                parameters << QStringLiteral("?");
            }
            Result<std::shared_ptr<SqliteStatement>> prepared = m_database->prepare(
                QStringLiteral("INSERT INTO ") + quoted(object->entity().name()) +
                QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                QStringLiteral(") VALUES (") + parameters.join(QStringLiteral(", ")) +
                QLatin1Char(')'));
            if (!prepared) {
                return prepared.status();
            }
            statement = prepared.value();
        }
        // The statement is reused for every object of its entity, bound with all attributes each
        // time.
        StatementScope scope(*statement);
        for (size_t index = 0; index < object->m_values.size(); ++index) {
            if (Status status =
                    statement->bind(static_cast<int>(index) + 1, object->m_values[index]);
                !status) {
                return status;
            }
        }
        if (statement->step() != SqliteStatement::Step::done) {
            return Status::failure(m_database->errorMessage());
        }
        newRowIds.push_back(m_database->lastInsertRowId());
    }

    for (const ManagedObjectPtr& object : updates) {
        if (Status status = hookFailure(*object, WriteOperation::update); !status) {
            return status;
        }
        QStringList assignments;
        std::vector<Value> bindings;
        const auto& attributes = object->entity().attributes();
        for (size_t index = 0; index < attributes.size(); ++index) {
            // Only attributes differing from their last read values are written, so this UPDATE
            // does not overwrite attributes another writer may have changed.
            if (object->differsFromCommitted(index)) {
                assignments << quoted(attributes[index].name) + QStringLiteral(" = ?");
                bindings.push_back(object->m_values[index]);
            }
        }
        // The stored version goes up by one on each update; save mirrors it with ++m_version.
        assignments << rowVersionColumn() + QStringLiteral(" = ") + rowVersionColumn() +
                           QStringLiteral(" + 1");
        bindings.push_back(Value(static_cast<long long>(object->m_rowId)));
        bindings.push_back(Value(static_cast<long long>(object->m_version)));
        const QString sql = QStringLiteral("UPDATE ") + quoted(object->entity().name()) +
                            QStringLiteral(" SET ") + assignments.join(QStringLiteral(", ")) +
                            rowCondition;
        if (Status status = run(sql, bindings); !status) {
            return status;
        }
        if (m_database->changes() != 1) {
            return conflict(object);
        }
    }
    return Status::success();
}

Status ManagedObjectContext::save() { return save(std::function<bool()>()); }

// readyToCommit, when given, is asked after all writes and before COMMIT; returning false rolls
// the transaction back and fails the save.
Status ManagedObjectContext::save(const std::function<bool()>& readyToCommit) {
    std::vector<ManagedObjectPtr> deletes;
    std::vector<ManagedObjectPtr> updates;
    // Changed objects split into deletes and real updates; those whose values were set back write
    // nothing.
    for (const auto& [raw, object] : m_changed) {
        if (object->m_deleted) {
            deletes.push_back(object);
        } else if (object->isUpdated()) {
            updates.push_back(object);
        }
    }
    // Nothing to write: the set-back objects are forgotten and success is returned, even if the
    // store never opened.
    if (deletes.empty() && updates.empty() && m_inserted.empty()) {
        m_changed.clear();
        clearUnsavedIndexes();
        return Status::success();
    }
    if (Status status = ready(); !status) {
        return status;
    }
    // Required attributes must hold values.
    for (const auto* group : {&m_inserted, &updates}) {
        for (const ManagedObjectPtr& object : *group) {
            const auto& attributes = object->entity().attributes();
            for (size_t index = 0; index < attributes.size(); ++index) {
                if (!attributes[index].optional && object->m_values[index].isNull()) {
                    return Status::failure(
                        QStringLiteral("Missing value for the required attribute ") +
                        object->entity().name() + QLatin1Char('.') + attributes[index].name);
                }
            }
        }
    }
    // Deterministic write order.
    auto byRow = [](const ManagedObjectPtr& left, const ManagedObjectPtr& right) {
        return std::pair(left->m_entityIndex, left->m_rowId) <
               std::pair(right->m_entityIndex, right->m_rowId);
    };
    std::sort(deletes.begin(), deletes.end(), byRow);
    std::sort(updates.begin(), updates.end(), byRow);

    // IMMEDIATE takes the write lock at once (waiting up to the busy timeout
    // for another writer) so that no transaction fails half-way for a lock.
    if (Status status = m_database->execute(QStringLiteral("BEGIN IMMEDIATE")); !status) {
        return Status::failure(QStringLiteral("Unable to start a write transaction: ") +
                               status.error());
    }
    std::vector<std::int64_t> newRowIds;
    ManagedObjectPtr conflicted;
    Status written = writeChanges(deletes, m_inserted, updates, newRowIds, conflicted);
    if (written && readyToCommit && !readyToCommit()) {
        written = Status::failure(QStringLiteral("Not ready to commit"));
    }
    if (written) {
        written = m_database->execute(QStringLiteral("COMMIT"));
    }
    // On failure the transaction is rolled back; apart from a conflict, the context keeps its
    // unsaved changes untouched, so the save can be tried again.
    if (!written) {
        m_database->execute(QStringLiteral("ROLLBACK"));
        const QString message = QStringLiteral("The save failed: ") + written.error();
        if (!written.isConflict()) {
            return Status::failure(message);
        }
        // The changes were made on rows that no longer hold what they were
        // made on: writing any part of them would mix two writers' work, and
        // keeping them would fail every later save. They are discarded and
        // the object in conflict shows the stored row again.
        rollback();
        refreshFromStore(conflicted);
        return Status::conflict(message);
    }
    // Counts saves that wrote to the store; the early return for nothing to write does not count.
    ++m_writingSaves;

    // Deleted objects leave the registry and the context; their deletion mark is cleared.
    for (const ManagedObjectPtr& object : deletes) {
        m_registered[static_cast<size_t>(object->m_entityIndex)].byRow.erase(object->m_rowId);
        object->m_deleted = false;
        object->m_context = nullptr;
    }
    // newRowIds lines up with m_inserted because writeChanges appended one id per insert in this
    // order; a new row starts at version 1.
    for (size_t index = 0; index < m_inserted.size(); ++index) {
        const ManagedObjectPtr& object = m_inserted[index];
        object->m_rowId = newRowIds[index];
        object->m_version = 1;
        object->m_inserted = false;
        registerObject(object);
    }
    for (const ManagedObjectPtr& object : updates) {
        // ++m_version matches the SQL's version + 1.
        object->m_committed.clear();  // the values are the stored ones now
        ++object->m_version;
    }
    m_inserted.clear();
    m_changed.clear();
    clearUnsavedIndexes();
    return Status::success();
}

// Objects never stored have row id 0 and nothing to read.
void ManagedObjectContext::refreshFromStore(const ManagedObjectPtr& object) {
    if (!object || object->m_rowId == 0) {
        return;
    }
    // Success means existingObject has already merged the stored row; after rollback the object is
    // not in m_changed, so every value and the version take the stored ones.
    if (existingObject(object->objectID())) {
        return;  // read again with the stored values
    }
    // Gone from the store: it leaves the context.
    m_registered[static_cast<size_t>(object->m_entityIndex)].byRow.erase(object->m_rowId);
    object->m_context = nullptr;
}

// New objects are detached and forgotten; changed ones get back their last read values and lose
// any deletion mark, while stored objects stay registered.
void ManagedObjectContext::rollback() {
    for (const ManagedObjectPtr& object : m_inserted) {
        object->m_inserted = false;
        object->m_context = nullptr;
    }
    for (auto& [raw, object] : m_changed) {
        if (!object->m_committed.empty()) {
            object->m_values = std::move(object->m_committed);
            object->m_committed.clear();
        }
        object->m_deleted = false;
    }
    m_inserted.clear();
    m_changed.clear();
    clearUnsavedIndexes();
}

}  // namespace objectstore
