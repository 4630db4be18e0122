#pragma once

// Enumerations kept as short stored codes ("care", "PLA", "BEFORE-HOURS-1").
//
// Each enumeration specialises StoredCodes<E> with its type name and a table
// of {case, code, case name} in declaration order:
//
//   template <> struct StoredCodes<CustodyEventType> {
//       static constexpr std::string_view typeName = "CustodyEventType";
//       static constexpr CodeEntry<CustodyEventType> entries[] = {
//           {CustodyEventType::care, "care", "care"}, ...};
//   };
//
// Reading a code is exact and case-sensitive. A stored code that is missing
// or unknown falls back to a fixed case and prints the plain line
// "Wrong rawValue for <Type>, defaulting to .<case>"; decoding an encoded
// record instead fails on an unknown code (use `fromCode`); in property lists
// a coded enumeration travels as its code, and an unknown code fails the
// record's decoding.

#include "platform/foundation/Log.h"

#include "platform/foundation/PropertyListCoding.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

template <typename E>
struct CodeEntry {
    E value;
    std::string_view code;
    std::string_view caseName;
};

template <typename E>
struct StoredCodes;

namespace storedcode_detail {

template <typename E>
const CodeEntry<E>* entryFor(E value) {
    for (const auto& entry : StoredCodes<E>::entries) {
        if (entry.value == value) {
            return &entry;
        }
    }
    return nullptr;
}

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace storedcode_detail

// The stored code of a case.
template <typename E>
QString codeOf(E value) {
    const auto* entry = storedcode_detail::entryFor(value);
    return entry ? storedcode_detail::toQString(entry->code) : QString();
}

// The case's name as the fallback lines print it ("permanentlyDeleted").
template <typename E>
QString caseNameOf(E value) {
    const auto* entry = storedcode_detail::entryFor(value);
    return entry ? storedcode_detail::toQString(entry->caseName) : QString();
}

// The case whose code is exactly `code`, or none.
template <typename E>
std::optional<E> fromCode(QStringView code) {
    const QByteArray utf8 = code.toUtf8();
    const std::string_view text(utf8.constData(), static_cast<size_t>(utf8.size()));
    for (const auto& entry : StoredCodes<E>::entries) {
        if (entry.code == text) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// All cases in declaration order.
template <typename E>
std::vector<E> allCases() {
    std::vector<E> cases;
    for (const auto& entry : StoredCodes<E>::entries) {
        cases.push_back(entry.value);
    }
    return cases;
}

// The reading of a stored object's code: never fails, falls back with a line.
template <typename E>
E fromStoredCode(const std::optional<QString>& code, E fallback) {
    if (code) {
        if (auto value = fromCode<E>(*code)) {
            return *value;
        }
    }
    printLine(QStringLiteral("Wrong rawValue for ") +
              storedcode_detail::toQString(StoredCodes<E>::typeName) +
              QStringLiteral(", defaulting to .") + caseNameOf(fallback));
    return fallback;
}

template <typename E>
concept HasStoredCodes = requires { StoredCodes<E>::entries; };

// Lets record coders write coded enumerations (and lists of them) as fields:
// `fields.encode("type", type)`, `fields.decode<std::vector<AlertRule>>("alertRules")`.
template <HasStoredCodes E>
struct foundation::PlistCoding<E> {
    static std::optional<foundation::PlistValue> encode(E field) {
        return foundation::PlistValue(codeOf(field));
    }
    static std::optional<E> decode(const foundation::PlistValue& value) {
        const std::optional<QString> code = value.toText();
        return code ? fromCode<E>(*code) : std::nullopt;
    }
};
