#pragma once

// One way of reaching somebody: a phone number, an instant-message account or
// an e-mail address, with its label and the contact it belongs to. Plain
// values with equality, hashing and a keyed encoded form.
//
// The keyed form is a QVariantMap whose keys are the field names; a field
// without a value is left out, a missing key decodes as no value and other
// keys are ignored. The type is written as its code ("PHN", "IMA", "EMA") and
// the contact person as a nested map. Decoding fails (answers none) when the
// type is none of the three codes or a field holds a value of the wrong kind.

#include "core/StoredCode.h"

#include <QHashFunctions>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <optional>

enum class ContactItemType { phoneNumber, instantMessageAddress, emailAddress };

template <>
struct StoredCodes<ContactItemType> {
    static constexpr std::string_view typeName = "ContactItemType";
    static constexpr CodeEntry<ContactItemType> entries[] = {
        {ContactItemType::phoneNumber, "PHN", "phoneNumber"},
        {ContactItemType::instantMessageAddress, "IMA", "instantMessageAddress"},
        {ContactItemType::emailAddress, "EMA", "emailAddress"},
    };
};

struct ContactPerson {
    std::optional<QString> givenName;
    std::optional<QString> familyName;
    std::optional<QString> organizationName;
    std::optional<QString> departmentName;

    QVariantMap encoded() const;
    static std::optional<ContactPerson> decode(const QVariantMap& record);

    bool operator==(const ContactPerson&) const = default;
};

struct ContactItem {
    std::optional<ContactItemType> type;
    std::optional<QString> label;
    std::optional<QString> phoneNumber;
    std::optional<QString> service;
    std::optional<QString> username;
    std::optional<QString> emailAddress;
    std::optional<ContactPerson> contactPerson;

    QVariantMap encoded() const;
    static std::optional<ContactItem> decode(const QVariantMap& record);

    bool operator==(const ContactItem&) const = default;
};

// Each optional field contributes whether it is present, then its value.
size_t qHash(const ContactPerson& person, size_t seed = 0) noexcept;
size_t qHash(const ContactItem& item, size_t seed = 0) noexcept;
