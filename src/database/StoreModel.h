#pragma once

// The model of the local store "CoreData.Version1": the entities "Event"
// (objects of EventManagedObject) and "Person" (PersonManagedObject), each
// attribute a flat `raw` value. Attributes that travel in the cloud payload
// carry the user-info mark "payloadElement" and are non-optional with a
// default; the sync fields `rawAccessLevel`, `rawSharingUserName`,
// `rawUploadNeed` and `rawChangeTag` carry no mark and may be absent.
//
// Indexed: the identifier attributes, the series identifier and the four
// dates that the period queries compare.

#include "platform/objectstore/ManagedObjectModel.h"

#include <QString>

#include <memory>
#include <vector>

class CloudSyncableClass;

class StoreModel {
public:
    // "CoreData.Version1".
    static QString containerName();
    static QString eventEntityName();   // "Event"
    static QString personEntityName();  // "Person"

    // The model, built once and shared read-only by every thread.
    static std::shared_ptr<const objectstore::ManagedObjectModel> shared();

    // The synced classes of the model's entities, in the model's entity order.
    static std::vector<const CloudSyncableClass*> cloudSyncableClasses(
        const objectstore::ManagedObjectModel& model);

    // Adds an attribute at the position its class reads it from; the model
    // refuses to build when a position does not match.
    static void addAttribute(objectstore::EntityDescription& entity, int expectedIndex,
                             const QString& name, objectstore::AttributeType type,
                             const objectstore::Value& defaultValue, bool payloadElement,
                             bool indexed);
};
