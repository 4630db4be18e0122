/*
 * Converts contact items and their contact persons to and from variant maps, and hashes them so
 * they can serve as hash keys. Each optional text maps to one key, which is present only when the
 * text is set. Decoding is strict: a value of the wrong type, an unknown item type code or an
 * undecodable nested person fails the whole record. The hash mixes in each optional's presence
 * before its value.
 */
#include "core/ContactItem.h"

#include <QHash>

namespace {

void encodeText(QVariantMap& record, const char* key, const std::optional<QString>& value) {
    // An absent value adds no key, so decoding restores it as absent.
    if (value) {
        record.insert(QLatin1String(key), *value);
    }
}

// Reads an optional text field; false when the key holds anything but a text.
bool decodeText(const QVariantMap& record, const char* key, std::optional<QString>& value) {
    const auto found = record.constFind(QLatin1String(key));
    if (found == record.cend()) {
        // A missing key means absent, not the empty text.
        value.reset();
        return true;
    }
    // A number or a list under a text key fails the record instead of being converted.
    if (found->typeId() != QMetaType::QString) {
        return false;
    }
    value = found->toString();
    return true;
}

template <typename T>
size_t combine(size_t seed, const std::optional<T>& value) {
    // Presence is mixed in first, so absent and the empty text hash apart: absent mixes only
    // false, while empty mixes true and then the empty string.
    seed = qHashMulti(seed, value.has_value());
    return value ? qHashMulti(seed, *value) : seed;
}

}  // namespace

QVariantMap ContactPerson::encoded() const {
    QVariantMap record;
    encodeText(record, "givenName", givenName);
    encodeText(record, "familyName", familyName);
    encodeText(record, "organizationName", organizationName);
    encodeText(record, "departmentName", departmentName);
    return record;
}

std::optional<ContactPerson> ContactPerson::decode(const QVariantMap& record) {
    ContactPerson person;
    if (!decodeText(record, "givenName", person.givenName) ||
        !decodeText(record, "familyName", person.familyName) ||
        !decodeText(record, "organizationName", person.organizationName) ||
        !decodeText(record, "departmentName", person.departmentName)) {
        return std::nullopt;
    }
    return person;
}

QVariantMap ContactItem::encoded() const {
    QVariantMap record;
    if (type) {
        // The type goes out as its stored code rather than its enum value.
        record.insert(QStringLiteral("type"), codeOf(*type));
    }
    encodeText(record, "label", label);
    encodeText(record, "phoneNumber", phoneNumber);
    encodeText(record, "service", service);
    encodeText(record, "username", username);
    encodeText(record, "emailAddress", emailAddress);
    if (contactPerson) {
        record.insert(QStringLiteral("contactPerson"), contactPerson->encoded());
    }
    return record;
}

std::optional<ContactItem> ContactItem::decode(const QVariantMap& record) {
    ContactItem item;
    std::optional<QString> typeCode;
    // The type is first read as a text and only then mapped to the enum, so a non-text type fails
    // together with the other fields.
    if (!decodeText(record, "type", typeCode) || !decodeText(record, "label", item.label) ||
        !decodeText(record, "phoneNumber", item.phoneNumber) ||
        !decodeText(record, "service", item.service) ||
        !decodeText(record, "username", item.username) ||
        !decodeText(record, "emailAddress", item.emailAddress)) {
        return std::nullopt;
    }
    if (typeCode) {
        // An unknown code fails the decode rather than dropping the type.
        item.type = fromCode<ContactItemType>(*typeCode);
        if (!item.type) {
            return std::nullopt;
        }
    }
    const auto person = record.constFind(QStringLiteral("contactPerson"));
    if (person != record.cend()) {
        // A nested person that is not a map fails the record, as does one whose own fields fail.
        if (person->typeId() != QMetaType::QVariantMap) {
            return std::nullopt;
        }
        item.contactPerson = ContactPerson::decode(person->toMap());
        if (!item.contactPerson) {
            return std::nullopt;
        }
    }
    return item;
}

size_t qHash(const ContactPerson& person, size_t seed) noexcept {
    seed = combine(seed, person.givenName);
    seed = combine(seed, person.familyName);
    seed = combine(seed, person.organizationName);
    return combine(seed, person.departmentName);
}

size_t qHash(const ContactItem& item, size_t seed) noexcept {
    // The type is hashed through its stored code, so the hash follows the same form that encoding
    // writes.
    std::optional<QString> typeCode;
    if (item.type) {
        typeCode = codeOf(*item.type);
    }
    seed = combine(seed, typeCode);
    seed = combine(seed, item.label);
    seed = combine(seed, item.phoneNumber);
    seed = combine(seed, item.service);
    seed = combine(seed, item.username);
    seed = combine(seed, item.emailAddress);
    // The nested person goes through combine, which uses the person hash above.
    return combine(seed, item.contactPerson);
}
