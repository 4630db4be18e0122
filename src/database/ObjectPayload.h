#pragma once

// The payload of a synced object: its marked attributes as a property-list
// dictionary, which the sync engine stores in the object's cloud record and
// applies again, on another device, to a new or an existing object of the
// same entity.
//
// An attribute travels when its model user info holds "payloadElement" with a
// non-empty text. Values take their property-list kinds: texts, integers,
// Booleans, dates and data as themselves; exact decimals as their plain
// decimal text ("12.5"), so no amount passes through a binary float.
//
// A payload comes from outside (another user's record). Applying it sets a
// key only when the key names a marked attribute and the value fits the
// attribute's type; every other pair is refused and logged. The sync fields
// and the access level carry no mark and can never be set from a payload.

#include "platform/foundation/PlistValue.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/Result.h"
#include "platform/objectstore/Value.h"

#include <QString>

#include <optional>

namespace objectstore {
class ManagedObject;
class ManagedObjectContext;
}  // namespace objectstore

namespace payload {

// The user-info key that marks an attribute of the payload.
inline constexpr char elementKey[] = "payloadElement";
// The payload key of an object's serialized attachment container.
inline constexpr char blobContainerDataKey[] = "blobContainerData";

bool isPayloadElement(const objectstore::AttributeDescription& attribute);

// The attribute value as a payload value; none for an absent value.
std::optional<foundation::PlistValue> plistValue(const objectstore::Value& value);
// The payload value as a value of the attribute's type; none when it does not
// fit (a text for a date, a fraction for an integer, a text that is no
// decimal number...). Decimals also read from integers and reals.
std::optional<objectstore::Value> attributeValue(const foundation::PlistValue& value,
                                                 objectstore::AttributeType type);

// A short readable form of a payload value for log entries.
QString description(const foundation::PlistValue& value);

}  // namespace payload

// The payload of the object: every marked attribute that holds a value, and
// for an object that owns an attachment file its serialized container under
// "blobContainerData".
foundation::PlistDictionary payloadAttributesByName(const objectstore::ManagedObject& object);

// Applies a received payload to the object (see above); attributes the
// payload lacks keep their values. Answers the number of keys refused. The
// attachment file the payload carries is staged with the object
// (PendingAttachmentFiles) and written by the save that stores it.
int safelySetValuesForKeys(objectstore::ManagedObject& object,
                           const foundation::PlistDictionary& payload);

// Saves the context; a failure is logged with its description and answered,
// and the context keeps its unsaved changes, except after a conflict with
// another writer, which discards them (ManagedObjectContext::save). The
// attachment files staged with the saved objects (PendingAttachmentFiles)
// are written before the save under prepared names, and the save does not
// run when one cannot be written; they take their places (or files are
// removed) once the save has succeeded.
objectstore::Status saveHandlingError(objectstore::ManagedObjectContext& context);
