#pragma once

// Person records as the store reads them, for the tests that match events
// and persons.

#include "core/CustodyPerson.h"

namespace personfixture {

// A stored person: it answers for the given counterpart identifiers (its own
// included by the caller, as the store does).
inline CustodyPerson stored(const QString& identifier, const QString& nick, const QString& name,
                            QStringList counterparts,
                            RecordAccessLevel accessLevel = RecordAccessLevel::owned,
                            CustodyPersonType type = CustodyPersonType::child) {
    CustodyPerson person;
    person.managedObjectID = objectstore::ManagedObjectID(QStringLiteral("Person"), 1, false);
    person.identifier = identifier;
    person.type = type;
    person.accessLevel = accessLevel;
    person.nick = nick;
    person.name = name;
    counterparts.sort();
    person.counterpartIdentifiers = std::move(counterparts);
    person.blobContainer.parentIdentifier = identifier;
    return person;
}

}  // namespace personfixture
