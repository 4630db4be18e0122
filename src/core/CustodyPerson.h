#pragma once

// A caregiver (a parent) or a child, as every window, report and service sees
// it: a plain value record.
//
// When the journal is shared, each database keeps its own copy of the same
// real person under its own identifier, and events name persons by
// identifier. Persons are therefore matched through their counterpart
// identifiers: the identifiers of every listed person of the same type and
// nick, the person's own included. A record that is not read from the store
// (a new person or a clone) has none and matches nothing. Empty identifiers
// never match anything, so a person without an identifier is never taken for
// the caregiver of an event that has none.
//
// Stored forms: the type as "caregiver" or "child", the role as "RCA" or
// "RBE", the access level as its case name. The property-list form is a
// dictionary keyed by the field names (the store identity is local to one
// database and is not part of it); an unknown code fails its decoding.

#include "core/BlobContainer.h"
#include "core/ColorEncoded.h"
#include "core/RecordAccessLevel.h"
#include "core/StoredCode.h"
#include "platform/foundation/PropertyListCoding.h"
#include "platform/objectstore/ManagedObjectID.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct CustodyEvent;

enum class CustodyPersonType { caregiver, child };

template <>
struct StoredCodes<CustodyPersonType> {
    static constexpr std::string_view typeName = "CustodyPersonType";
    static constexpr CodeEntry<CustodyPersonType> entries[] = {
        {CustodyPersonType::caregiver, "caregiver", "caregiver"},
        {CustodyPersonType::child, "child", "child"},
    };
};

// The type of a stored Person object: a missing or unknown code reads as
// caregiver with the line "Wrong rawValue for CustodyPersonType, defaulting
// to .caregiver".
CustodyPersonType custodyPersonTypeFromStoredRawValue(const std::optional<QString>& rawValue);

// "Caregivers" / "Children": the name of the type as a group.
QString pluralTitle(CustodyPersonType type);
// The title of the button that adds a person of the type.
QString addButtonTitle(CustodyPersonType type);

// The role a person plays in an event.
enum class CustodyPersonRole { caregiver, beneficiary };

template <>
struct StoredCodes<CustodyPersonRole> {
    static constexpr std::string_view typeName = "CustodyPersonRole";
    static constexpr CodeEntry<CustodyPersonRole> entries[] = {
        {CustodyPersonRole::caregiver, "RCA", "caregiver"},
        {CustodyPersonRole::beneficiary, "RBE", "beneficiary"},
    };
};

class CustodyPerson {
public:
    // The stored Person object the record was read from; none when the record
    // is not stored.
    std::optional<objectstore::ManagedObjectID> managedObjectID;
    // Sorted ascending, the person's own identifier included; none when the
    // record is not stored.
    std::optional<QStringList> counterpartIdentifiers;
    // The user name of the share the stored object came from; empty for the
    // user's own persons.
    QString sharingUserName;
    QString identifier;
    CustodyPersonType type = CustodyPersonType::caregiver;
    RecordAccessLevel accessLevel = RecordAccessLevel::owned;
    // The short name shown in calendars, lists and menus.
    QString nick;
    // The full name.
    QString name;
    ColorEncoded colorEncoded;
    // The person's attachments (the portrait photo); its parent identifier is
    // the person's identifier.
    BlobContainer blobContainer;

    bool operator==(const CustodyPerson&) const = default;

    // A new person of the type that the user owns: a new identifier, empty
    // nick and name, the default colour and no attachments.
    static CustodyPerson initNew(CustodyPersonType type);

    // A new owned person with a new identifier and the same type, nick, name
    // and colour; of the attachments only the first portrait photo comes
    // along (unchanged). Not stored, so without counterpart identifiers.
    CustodyPerson cloned() const;

    // True when a non-empty identifier is both among the given ones and
    // among the person's counterpart identifiers. A person without
    // counterpart identifiers answers false with the line
    // "CustodyPerson.hasCommonIdentifiers: No counterpartIdentifiers".
    bool hasCommonIdentifiers(const QStringList& identifiers) const;

    // Whether the person is the event's caregiver / one of its beneficiaries,
    // by hasCommonIdentifiers (so never without counterpart identifiers).
    bool isEventCaregiver(const CustodyEvent& event) const;
    bool isEventBeneficiary(const CustodyEvent& event) const;

    // Whether nick, type, name, colour and attachment items are all equal
    // (the containers' parent identifiers are not compared).
    bool hasEqualEditableProperties(const CustodyPerson& other) const;

    // The persons that have (or do not have) common identifiers with the
    // given ones, in list order.
    static std::vector<CustodyPerson> filterHavingCommonIdentifiers(
        const std::vector<CustodyPerson>& persons, const QStringList& identifiers);
    static std::vector<CustodyPerson> filterNotHavingCommonIdentifiers(
        const std::vector<CustodyPerson>& persons, const QStringList& identifiers);

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CustodyPerson> fromPropertyList(const foundation::PlistValue& value);
};

// The counterpart identifiers of every person, in list order, duplicates
// kept. Empty, with the line "Error in [CustodyPerson].counterpartIdentifiers:
// No counterpartIdentifiers", when any person has none.
QStringList counterpartIdentifiers(const std::vector<CustodyPerson>& persons);

// Whether the person shares a non-empty counterpart identifier with the
// persons of the list. A person without counterpart identifiers is contained
// nowhere (with the line "Error in [CustodyPerson].contains: No
// counterpartIdentifiers"); a list with such an element contains nobody.
bool containsPerson(const std::vector<CustodyPerson>& persons, const CustodyPerson& person);

// The children of the list, in list order.
std::vector<CustodyPerson> children(const std::vector<CustodyPerson>& persons);

// The codes as property-list texts; an unknown code does not decode.
template <>
struct foundation::PlistCoding<CustodyPersonType> {
    static std::optional<PlistValue> encode(CustodyPersonType field) {
        return PlistValue(codeOf(field));
    }
    static std::optional<CustodyPersonType> decode(const PlistValue& value) {
        const std::optional<QString> code = value.toText();
        return code ? fromCode<CustodyPersonType>(*code) : std::nullopt;
    }
};

template <>
struct foundation::PlistCoding<CustodyPersonRole> {
    static std::optional<PlistValue> encode(CustodyPersonRole field) {
        return PlistValue(codeOf(field));
    }
    static std::optional<CustodyPersonRole> decode(const PlistValue& value) {
        const std::optional<QString> code = value.toText();
        return code ? fromCode<CustodyPersonRole>(*code) : std::nullopt;
    }
};
