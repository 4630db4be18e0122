/*
 * Builds the object-store model that holds the Event and Person entities, and maps a model's
 * entities to their cloud-sync classes. Each entity class describes its own attributes through
 * addAttribute, which checks that every attribute lands at the position its typed accessors read
 * it from. shared() builds the model once and hands the same read-only instance to every caller.
 */
#include "database/StoreModel.h"

#include "platform/foundation/Log.h"
#include "database/EventManagedObject.h"
#include "database/ObjectPayload.h"
#include "database/PersonManagedObject.h"

QString StoreModel::containerName() { return QStringLiteral("CoreData.Version1"); }

QString StoreModel::eventEntityName() { return QStringLiteral("Event"); }

QString StoreModel::personEntityName() { return QStringLiteral("Person"); }

void StoreModel::addAttribute(objectstore::EntityDescription& entity, int expectedIndex,
                              const QString& name, objectstore::AttributeType type,
                              const objectstore::Value& defaultValue, bool payloadElement,
                              bool indexed) {
    // The typed accessors read by position; the tests check every position.
    if (static_cast<int>(entity.attributes().size()) != expectedIndex) {
        // A mismatch is only logged: the attribute is still added below, at whatever position
        // comes next.
        LOG_ERROR(QStringLiteral("Attribute out of place: ") + name,
                  QStringLiteral("addAttribute(_:expectedIndex:)"));
    }
    // The optional flag is the inverse of payloadElement, so payload attributes are non-optional
    // and the sync fields may be absent.
    auto& attribute = entity.addAttribute(name, type, !payloadElement);
    attribute.defaultValue = defaultValue;
    attribute.indexed = indexed;
    if (payloadElement) {
        attribute.userInfo[QString::fromLatin1(payload::elementKey)] = QStringLiteral("YES");
    }
}

std::shared_ptr<const objectstore::ManagedObjectModel> StoreModel::shared() {
    // A function-local static is initialised once, and C++ makes that thread-safe; every later
    // call returns this same pointer.
    static const std::shared_ptr<const objectstore::ManagedObjectModel> model = [] {
        auto built = std::make_shared<objectstore::ManagedObjectModel>();
        EventManagedObject::describeEntity(built->addEntity(eventEntityName()));
        PersonManagedObject::describeEntity(built->addEntity(personEntityName()));
        return std::shared_ptr<const objectstore::ManagedObjectModel>(std::move(built));
    }();
    return model;
}

std::vector<const CloudSyncableClass*> StoreModel::cloudSyncableClasses(
    const objectstore::ManagedObjectModel& model) {
    std::vector<const CloudSyncableClass*> classes;
    // Entities named neither "Event" nor "Person" contribute no class, so the result can be
    // shorter than the entity list.
    for (const auto& entity : model.entities()) {
        if (entity.name() == eventEntityName()) {
            classes.push_back(&EventManagedObject::syncableClassInstance());
        } else if (entity.name() == personEntityName()) {
            classes.push_back(&PersonManagedObject::syncableClassInstance());
        }
    }
    return classes;
}
