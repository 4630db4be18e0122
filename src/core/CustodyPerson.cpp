/*
 * Creates, clones, matches and property-list-codes person records, and provides free helpers over
 * lists of persons. Matching always goes through counterpart identifiers: hasCommonIdentifiers,
 * the two filters and containsPerson all end in intersects, which ignores empty identifiers. A
 * missing identifier list counts as no match and prints a line. New and cloned persons get a fresh
 * identifier, and their blob container's parent is set to it, so the container stays tied to its
 * owner.
 */
#include "core/CustodyPerson.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Produces an upper-case UUID without braces, so that every identifier has one textual form and
// compares equal as a string.
QString newIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The identifiers that can match: every non-empty one.
QSet<QString> matchableIdentifiers(const QStringList& identifiers) {
    QSet<QString> set;
    for (const QString& identifier : identifiers) {
        if (!identifier.isEmpty()) {
            set.insert(identifier);
        }
    }
    return set;
}

// Gives false when either list is empty. When the product of the two sizes is at most 64, it scans
// directly: 3 identifiers against 4 make 12 comparisons. Larger lists, such as 10 against 10
// (100), are turned into two sets first.
bool intersects(const QStringList& some, const QStringList& others) {
    if (some.isEmpty() || others.isEmpty()) {
        return false;
    }
    // A person's identifiers and an event's persons are a handful each, and
    // a search asks this for every event: compared directly, sets only for
    // long lists.
    if (some.size() * others.size() <= 64) {
        return std::any_of(some.cbegin(), some.cend(), [&others](const QString& identifier) {
            return !identifier.isEmpty() && others.contains(identifier);
        });
    }
    return matchableIdentifiers(some).intersects(matchableIdentifiers(others));
}

}  // namespace

CustodyPersonType custodyPersonTypeFromStoredRawValue(const std::optional<QString>& rawValue) {
    return fromStoredCode(rawValue, CustodyPersonType::caregiver);
}

// Each case returns. The empty text at the end is reached only for a value outside the
// enumeration.
QString pluralTitle(CustodyPersonType type) {
    switch (type) {
        case CustodyPersonType::caregiver:
            return localized(u"CAREGIVERS"_s);
        case CustodyPersonType::child:
            return localized(u"CHILDREN"_s);
    }
    return {};
}

QString addButtonTitle(CustodyPersonType type) {
    switch (type) {
        case CustodyPersonType::caregiver:
            return localized(u"ADD CAREGIVER"_s);
        case CustodyPersonType::child:
            return localized(u"ADD CHILD"_s);
    }
    return {};
}

// The container's parent is set after the identifier, so both hold the same new value.
CustodyPerson CustodyPerson::initNew(CustodyPersonType type) {
    CustodyPerson person;
    person.identifier = newIdentifier();
    person.type = type;
    person.accessLevel = RecordAccessLevel::owned;
    person.blobContainer.parentIdentifier = person.identifier;
    return person;
}

// Built field by field rather than copied. managedObjectID, counterpartIdentifiers and
// sharingUserName stay empty, so the clone is unstored, matches nobody and belongs to the user.
// find_if takes only the first portrait photo.
CustodyPerson CustodyPerson::cloned() const {
    CustodyPerson clone;
    clone.identifier = newIdentifier();
    clone.accessLevel = RecordAccessLevel::owned;
    clone.type = type;
    clone.nick = nick;
    clone.name = name;
    clone.colorEncoded = colorEncoded;
    clone.blobContainer.parentIdentifier = clone.identifier;
    const auto photo = std::find_if(
        blobContainer.items.begin(), blobContainer.items.end(),
        [](const auto& item) { return item.purpose == BlobItem::Purpose::portraitPhoto; });
    if (photo != blobContainer.items.end()) {
        clone.blobContainer.items.push_back(*photo);
    }
    return clone;
}

// Both lists go into intersects; swapping them would not change the answer.
bool CustodyPerson::hasCommonIdentifiers(const QStringList& identifiers) const {
    if (!counterpartIdentifiers) {
        printLine(u"CustodyPerson.hasCommonIdentifiers: No counterpartIdentifiers"_s);
        return false;
    }
    return intersects(identifiers, *counterpartIdentifiers);
}

// Type and colour are compared through their stored codes. Identifiers, access level, sharing user
// and the container's parent identifier are left out, so a clone with equal fields compares as
// equal.
bool CustodyPerson::hasEqualEditableProperties(const CustodyPerson& other) const {
    return nick == other.nick && codeOf(type) == codeOf(other.type) && name == other.name &&
           colorEncoded.rawValue() == other.colorEncoded.rawValue() &&
           blobContainer.items == other.blobContainer.items;
}

// Each person answers hasCommonIdentifiers. A person without counterpart identifiers prints a line
// and is left out of this result but kept by the other filter.
std::vector<CustodyPerson> CustodyPerson::filterHavingCommonIdentifiers(
    const std::vector<CustodyPerson>& persons, const QStringList& identifiers) {
    std::vector<CustodyPerson> kept;
    for (const CustodyPerson& person : persons) {
        if (person.hasCommonIdentifiers(identifiers)) {
            kept.push_back(person);
        }
    }
    return kept;
}

std::vector<CustodyPerson> CustodyPerson::filterNotHavingCommonIdentifiers(
    const std::vector<CustodyPerson>& persons, const QStringList& identifiers) {
    std::vector<CustodyPerson> kept;
    for (const CustodyPerson& person : persons) {
        if (!person.hasCommonIdentifiers(identifiers)) {
            kept.push_back(person);
        }
    }
    return kept;
}

// counterpartIdentifiers is written only when present, and managedObjectID is never written. If
// the blob container cannot be encoded, the whole record gives none.
std::optional<foundation::PlistValue> CustodyPerson::toPropertyList() const {
    foundation::PlistKeyedEncoder fields;
    fields.encodeIfPresent("counterpartIdentifiers", counterpartIdentifiers);
    fields.encode("sharingUserName", sharingUserName);
    fields.encode("identifier", identifier);
    fields.encode("type", type);
    fields.encode("accessLevel", codeOf(accessLevel));
    fields.encode("nick", nick);
    fields.encode("name", name);
    fields.encode("colorEncoded", colorEncoded.rawValue());
    const std::optional<foundation::PlistValue> container = blobContainer.toPropertyList();
    if (!container) {
        return std::nullopt;
    }
    fields.encode("blobContainer", *container);
    return fields.value();
}

// Every field is decoded first, and fields.ok() then reports any failure among them. An unknown
// access level or an undecodable container also gives none. A missing counterpartIdentifiers entry
// is allowed, and the colour text is converted only after the checks pass.
std::optional<CustodyPerson> CustodyPerson::fromPropertyList(const foundation::PlistValue& value) {
    foundation::PlistKeyedDecoder fields(value);
    CustodyPerson person;
    person.counterpartIdentifiers = fields.decodeIfPresent<QStringList>("counterpartIdentifiers");
    person.sharingUserName = fields.decode<QString>("sharingUserName");
    person.identifier = fields.decode<QString>("identifier");
    person.type = fields.decode<CustodyPersonType>("type");
    const std::optional<RecordAccessLevel> accessLevel =
        fromCode<RecordAccessLevel>(fields.decode<QString>("accessLevel"));
    person.nick = fields.decode<QString>("nick");
    person.name = fields.decode<QString>("name");
    const QString color = fields.decode<QString>("colorEncoded");
    const std::optional<BlobContainer> container =
        BlobContainer::fromPropertyList(fields.decode<foundation::PlistValue>("blobContainer"));
    if (!fields.ok() || !accessLevel || !container) {
        return std::nullopt;
    }
    person.accessLevel = *accessLevel;
    person.colorEncoded = ColorEncoded::fromRawValue(color);
    person.blobContainer = *container;
    return person;
}

// One person without counterpart identifiers empties the whole result, not just that person's
// share. For [A, B] where B has none, the result is empty, not A's identifiers.
QStringList counterpartIdentifiers(const std::vector<CustodyPerson>& persons) {
    QStringList identifiers;
    for (const CustodyPerson& person : persons) {
        if (!person.counterpartIdentifiers) {
            printLine(
                u"Error in [CustodyPerson].counterpartIdentifiers: No counterpartIdentifiers"_s);
            return {};
        }
        identifiers += *person.counterpartIdentifiers;
    }
    return identifiers;
}

// The person's counterpart identifiers are checked against all of the list's. An empty list gives
// an empty collection, and intersects answers false for it.
bool containsPerson(const std::vector<CustodyPerson>& persons, const CustodyPerson& person) {
    if (!person.counterpartIdentifiers) {
        printLine(u"Error in [CustodyPerson].contains: No counterpartIdentifiers"_s);
        return false;
    }
    return intersects(*person.counterpartIdentifiers, counterpartIdentifiers(persons));
}

// Copies the children only, keeping their order.
std::vector<CustodyPerson> children(const std::vector<CustodyPerson>& persons) {
    std::vector<CustodyPerson> kept;
    std::copy_if(
        persons.begin(), persons.end(), std::back_inserter(kept),
        [](const CustodyPerson& person) { return person.type == CustodyPersonType::child; });
    return kept;
}
