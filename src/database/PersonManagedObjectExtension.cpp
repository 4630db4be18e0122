// The person operations of PersonManagedObject: listing Person objects as
// CustodyPerson records, inserting, editing and deleting them.

#include "database/PendingAttachmentFiles.h"
#include "database/PersonManagedObject.h"

#include "platform/foundation/Log.h"

#include "platform/foundation/Environment.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace {

using PersonPtr = std::shared_ptr<PersonManagedObject>;

// Texts in order of their Unicode scalar values after canonical composition:
// case-sensitive and independent of the locale.
bool textLess(const QString& a, const QString& b) {
    // Equal strings return early without being normalised. Texts that differ only in composition,
    // such as U+00E9 and "e" followed by U+0301, both compose to U+00E9, so neither one is less
    // than the other.
    if (a == b) {
        return false;
    }
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    // Comparing code points rather than UTF-16 units matters above U+FFFF: U+FF00 sorts before
    // U+10000 here, whereas the surrogate D800 would put U+10000 first.
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// The stable sort keeps texts that compare equal, meaning equal after composition, in their
// incoming order.
void sortTexts(QStringList& texts) { std::stable_sort(texts.begin(), texts.end(), textLess); }

QString identifierOf(const PersonManagedObject& object) {
    // An absent identifier reads as the empty string, which every caller in this file treats as
    // having no identifier.
    return object.rawPersonIdentifier().value_or(QString());
}

// The identifiers of the objects that can match, sorted: an object without
// an identifier is matched by nothing.
QStringList counterpartIdentifiersOf(const std::vector<PersonPtr>& objects) {
    QStringList identifiers;
    for (const PersonPtr& object : objects) {
        const QString identifier = identifierOf(*object);
        if (!identifier.isEmpty()) {
            identifiers.append(identifier);
        }
    }
    // Sorting makes the list independent of the order in which the store returns the objects.
    sortTexts(identifiers);
    return identifiers;
}

std::vector<PersonPtr> readableObjects(const std::vector<PersonPtr>& objects) {
    std::vector<PersonPtr> readable;
    for (const PersonPtr& object : objects) {
        // Null pointers are dropped along with objects that isReadable rejects.
        if (object && object->isReadable()) {
            readable.push_back(object);
        }
    }
    return readable;
}

// One person per nick among readable objects, by nick.
std::vector<CustodyPerson> personsOfType(const std::vector<PersonPtr>& readable,
                                         CustodyPersonType type, bool loadingAttachments = true) {
    std::vector<PersonPtr> kept;
    for (const PersonPtr& object : readable) {
        if (object->personType() == type) {
            kept.push_back(object);
        }
    }

    // The map orders its keys by QString's own operator<, not by textLess, so it is used only for
    // grouping and the nicks list is sorted separately.
    std::map<QString, std::vector<PersonPtr>> groups;  // by exact nick
    QStringList nicks;
    for (const PersonPtr& object : kept) {
        // operator[] creates an empty group the first time a nick appears, which is how each nick
        // is appended to nicks exactly once.
        auto& group = groups[object->nick()];
        if (group.empty()) {
            nicks.append(object->nick());
        }
        group.push_back(object);
    }
    sortTexts(nicks);

    std::vector<CustodyPerson> persons;
    for (const QString& nick : nicks) {
        const std::vector<PersonPtr>& group = groups[nick];
        std::vector<PersonPtr> candidates;
        // Owned objects take precedence: shared read-only objects become candidates only when the
        // group has no owned object.
        for (const RecordAccessLevel level :
             {RecordAccessLevel::owned, RecordAccessLevel::sharedReadOnly}) {
            std::copy_if(
                group.begin(), group.end(), std::back_inserter(candidates),
                [level](const PersonPtr& object) { return object->accessLevel() == level; });
            if (!candidates.empty()) {
                break;
            }
        }
        // A group with neither access level yields no person at all.
        if (candidates.empty()) {
            continue;
        }
        // min_element picks the object that primaryOrdering places first. For example, owned
        // copies modified at times 5 and 7 give the copy from time 7.
        const auto primary = std::min_element(
            candidates.begin(), candidates.end(), [](const PersonPtr& a, const PersonPtr& b) {
                return PersonManagedObject::primaryOrdering(*a, *b);
            });
        // Counterpart identifiers come from the whole nick group, across both access levels, so
        // the identifiers of shared copies are listed on the owned primary.
        persons.push_back(
            (*primary)->custodyPerson(counterpartIdentifiersOf(group), loadingAttachments));
    }
    return persons;
}

// The persons of readable objects: caregivers, then children.
std::vector<CustodyPerson> primaryPersons(const std::vector<PersonPtr>& readable,
                                          bool loadingAttachments = true) {
    // Caregivers come first, then children. Objects of any other type produce no primary person.
    std::vector<CustodyPerson> persons =
        personsOfType(readable, CustodyPersonType::caregiver, loadingAttachments);
    std::vector<CustodyPerson> childPersons =
        personsOfType(readable, CustodyPersonType::child, loadingAttachments);
    persons.insert(persons.end(), std::make_move_iterator(childPersons.begin()),
                   std::make_move_iterator(childPersons.end()));
    return persons;
}

// The owned readable objects of the person, or none (with the line) when
// none of them has the person's identifier.
std::optional<std::vector<PersonPtr>> ownedObjectsOf(const CustodyPerson& person,
                                                     objectstore::ManagedObjectContext& context) {
    std::vector<PersonPtr> targets;
    bool hasIdentifier = false;
    // Owned objects with the same nick and type are all collected, including those whose
    // identifier differs from the person's.
    for (const PersonPtr& object : readableObjects(PersonManagedObject::fetchAllObjects(context))) {
        if (object->accessLevel() != RecordAccessLevel::owned || !object->isSamePerson(person)) {
            continue;
        }
        // At least one collected object must carry exactly the person's identifier; otherwise the
        // call returns nothing and no object is changed.
        hasIdentifier = hasIdentifier || identifierOf(*object) == person.identifier;
        targets.push_back(object);
    }
    if (!hasIdentifier) {
        printLine(u"Unable to fetch unmodifiedPerson"_s);
        return std::nullopt;
    }
    return targets;
}

}  // namespace

std::vector<PersonPtr> PersonManagedObject::fetchAllObjects(
    objectstore::ManagedObjectContext& context) {
    // A failed fetch is logged and returns an empty list, so callers see it the same way as a
    // store with no persons.
    const auto objects = context.fetch(fetchRequest());
    if (!objects) {
        printLine(objects.error());
        return {};
    }
    std::vector<PersonPtr> persons;
    persons.reserve(objects->size());
    for (const auto& object : *objects) {
        // Fetched objects of any other class are dropped by the cast.
        if (auto person = std::dynamic_pointer_cast<PersonManagedObject>(object)) {
            persons.push_back(std::move(person));
        }
    }
    return persons;
}

CustodyPersonType PersonManagedObject::personType() const {
    return custodyPersonTypeFromStoredRawValue(rawType());
}

bool PersonManagedObject::isReadable() const {
    // Deleted objects, detached objects and tombstoned objects are unreadable, and
    // sharedIdentifierOnly objects are unreadable at any time.
    if (isDeleted() || !managedObjectContext() || rawPermanentlyDeleted().value_or(false)) {
        return false;
    }
    const RecordAccessLevel level = accessLevel();
    return level == RecordAccessLevel::owned || level == RecordAccessLevel::sharedReadOnly;
}

bool PersonManagedObject::isSamePerson(const CustodyPerson& person) const {
    return nick() == person.nick && personType() == person.type;
}

bool PersonManagedObject::primaryOrdering(const PersonManagedObject& a,
                                          const PersonManagedObject& b) {
    const foundation::Date aDate = a.lastModificationDate();
    const foundation::Date bDate = b.lastModificationDate();
    if (aDate != bDate) {
        // The more recently modified object sorts first.
        return aDate > bDate;
    }
    const QString aUser = a.rawSharingUserName().value_or(QString());
    const QString bUser = b.rawSharingUserName().value_or(QString());
    // On a date tie, the sharing user name that is greater in textLess order comes first, and
    // after that the greater identifier. Two objects tie only when all three values are equal.
    if (aUser != bUser) {
        return textLess(bUser, aUser);
    }
    return textLess(identifierOf(b), identifierOf(a));
}

CustodyPerson PersonManagedObject::custodyPerson(const QStringList& counterpartIdentifiers,
                                                 bool loadingAttachments) const {
    // Absent optional raw strings become empty strings in the record.
    CustodyPerson person;
    person.managedObjectID = objectID();
    person.counterpartIdentifiers = counterpartIdentifiers;
    person.sharingUserName = rawSharingUserName().value_or(QString());
    person.identifier = identifierOf(*this);
    person.nick = nick();
    person.name = rawName().value_or(QString());
    person.type = personType();
    person.accessLevel = accessLevel();
    person.colorEncoded = ColorEncoded::fromRawValue(rawColorEncoded());
    // An object without an identifier has no file to read.
    person.blobContainer = person.identifier.isEmpty() || !loadingAttachments
                               ? BlobContainer{person.identifier, {}}
                               : blobContainer();
    return person;
}

std::vector<CustodyPerson> PersonManagedObject::custodyPersonsOfType(
    const std::vector<PersonPtr>& objects, CustodyPersonType type) {
    // Grouping and counterpart identifiers use only the objects passed in, never a fresh fetch
    // from the store.
    return personsOfType(readableObjects(objects), type);
}

std::vector<CustodyPerson> PersonManagedObject::custodyPersons(
    PersonScope scope, objectstore::ManagedObjectContext& context) {
    const std::vector<PersonPtr> objects = readableObjects(fetchAllObjects(context));
    if (scope == PersonScope::primary) {
        return primaryPersons(objects);
    }
    // Each object's type is read once.
    std::map<std::pair<QString, CustodyPersonType>, std::vector<PersonPtr>> groups;
    // Each object's key is kept by position, so the second loop finds the group without reading
    // nick and type again. The result holds one person per readable object, in fetch order.
    std::vector<std::pair<QString, CustodyPersonType>> keys;
    keys.reserve(objects.size());
    for (const PersonPtr& object : objects) {
        keys.emplace_back(object->nick(), object->personType());
        groups[keys.back()].push_back(object);
    }
    std::vector<CustodyPerson> persons;
    persons.reserve(objects.size());
    for (size_t index = 0; index < objects.size(); ++index) {
        persons.push_back(
            objects[index]->custodyPerson(counterpartIdentifiersOf(groups[keys[index]])));
    }
    return persons;
}

std::vector<CustodyPerson> PersonManagedObject::primaryCustodyPersonsWithoutAttachments(
    objectstore::ManagedObjectContext& context) {
    // This is the primary scope, except that the blob containers carry no items.
    return primaryPersons(readableObjects(fetchAllObjects(context)), false);
}

std::map<QString, std::vector<CustodyPerson>> PersonManagedObject::primaryPersonsBySharingUserName(
    objectstore::ManagedObjectContext& context) {
    // Objects without a sharing user name collect under the empty key. Primary persons are chosen
    // within each user's group, so one nick can yield one person per user.
    std::map<QString, std::vector<PersonPtr>> groups;
    for (const PersonPtr& object : readableObjects(fetchAllObjects(context))) {
        groups[object->rawSharingUserName().value_or(QString())].push_back(object);
    }
    std::map<QString, std::vector<CustodyPerson>> persons;
    for (const auto& [userName, objects] : groups) {
        persons.emplace(userName, primaryPersons(objects));
    }
    return persons;
}

std::shared_ptr<PersonManagedObject> PersonManagedObject::insertPerson(
    const CustodyPerson& person, objectstore::ManagedObjectContext& context) {
    // An empty identifier is rejected before any lookup.
    if (person.identifier.isEmpty()) {
        printLine(u"Error in PersonManagedObject.insertPerson: Empty identifier"_s);
        return nullptr;
    }
    // One identifier names one object: a record whose object is already here
    // edits that object rather than storing the person twice.
    if (PersonPtr existing = fetchObjectWithIdentifier(person.identifier, context)) {
        // An object that exists under this identifier but is shared is left untouched, and no new
        // object is inserted.
        if (existing->accessLevel() != RecordAccessLevel::owned) {
            printLine(
                u"Error in PersonManagedObject.insertPerson: "
                u"Identifier of a person that is not owned: "_s +
                person.identifier);
            return nullptr;
        }
        existing->setEditableProperties(person);
        return existing;
    }
    auto object =
        std::dynamic_pointer_cast<PersonManagedObject>(context.insertNewObject(entityName()));
    if (!object) {
        printLine(u"Error in PersonManagedObject.insertPerson: Unable to insert object"_s);
        return nullptr;
    }
    // The sharing user, identifier, type and access level are set only here, because
    // setEditableProperties never writes them; an edit therefore cannot change a person's type.
    object->setRawSharingUserName(person.sharingUserName);
    object->setRawPersonIdentifier(person.identifier);
    object->setRawType(codeOf(person.type));
    object->setRawAccessLevel(codeOf(person.accessLevel));
    object->setEditableProperties(person);
    // This is set after setEditableProperties, so a new object waits for a create whatever
    // markForUpload left behind.
    object->setUploadNeed(RecordNeed::create);
    return object;
}

void PersonManagedObject::setEditableProperties(const CustodyPerson& person) {
    // Editing a tombstoned object only logs a warning; the flag is then cleared below, which
    // brings the object back.
    if (rawPermanentlyDeleted().value_or(false)) {
        LOG_WARNING_IN("PersonManagedObject+Extension",
                       u"WARNING: Editing record that has been marked as deleted"_s,
                       u"setEditableProperties(from:)"_s);
    }
    setRawNick(person.nick);
    setRawName(person.name);
    setRawColorEncoded(person.colorEncoded.rawValue());
    setRawPermanentlyDeleted(false);
    // The new modification date is written first because stageWrite reads it back to key the
    // staged photo write.
    setRawLastModificationDate(foundation::now());
    // The photo file follows the save that stores this state.
    PendingAttachmentFiles::stageWrite(
        *this, rawLastModificationDate(),
        BlobContainer{blobParentIdentifier(), person.blobContainer.items});
    markForUpload();
}

bool PersonManagedObject::updatePerson(const CustodyPerson& unmodifiedPerson,
                                       const CustodyPerson& editedPerson,
                                       objectstore::ManagedObjectContext& context) {
    // Both records must have the same identifier, so an edit cannot move a record to another
    // identity.
    if (unmodifiedPerson.identifier != editedPerson.identifier) {
        printLine(u"Nonmatching person identifiers"_s);
        return false;
    }
    const auto targets = ownedObjectsOf(unmodifiedPerson, context);
    if (!targets) {
        return false;
    }
    // Every owned object with the same nick and type is edited, not only the one carrying the
    // identifier.
    for (const PersonPtr& object : *targets) {
        object->setEditableProperties(editedPerson);
    }
    return true;
}

bool PersonManagedObject::deletePerson(const CustodyPerson& person,
                                       objectstore::ManagedObjectContext& context) {
    const auto targets = ownedObjectsOf(person, context);
    if (!targets) {
        return false;
    }
    for (const PersonPtr& object : *targets) {
        // An object still waiting for its first upload is removed from the context outright. Any
        // other object becomes a tombstone: its nick, name and color are cleared, the deleted flag
        // is set, and it is marked for upload.
        if (object->uploadNeed() == RecordNeed::create) {
            PendingAttachmentFiles::stageRemoval(*object, object->rawLastModificationDate(),
                                                 object->blobParentIdentifier());
            context.deleteObject(object);
            continue;
        }
        object->setRawNick(QString());
        object->setRawName(QString());
        object->setRawColorEncoded(QString());
        object->setRawPermanentlyDeleted(true);
        object->setRawLastModificationDate(foundation::now());
        PendingAttachmentFiles::stageRemoval(*object, object->rawLastModificationDate(),
                                             object->blobParentIdentifier());
        object->markForUpload();
    }
    return true;
}
