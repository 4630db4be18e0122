/*
 * Builds the caregivers-and-beneficiaries line, choosing nick or full name for each component from
 * a bit mask indexed by the enumeration's values. Two lists count as the same persons when their
 * sorted identifiers are equal, so order does not matter but duplicates do.
 */
#include "core/UserInterfaceComponent.h"

#include "platform/foundation/Log.h"

#include <QStringList>

namespace {

// Bits 0, 2, 3, 4 and 6: the components that show nicks.
constexpr unsigned nickComponentsMask = 93;

// Keeps the given order; only the identifiers are sorted, and only for comparison.
QStringList names(UserInterfaceComponent component, const std::vector<CustodyPerson>& persons) {
    const bool nick = showsNick(component);
    QStringList texts;
    for (const CustodyPerson& person : persons) {
        texts.append(nick ? person.nick : person.name);
    }
    return texts;
}

QStringList sortedIdentifiers(const std::vector<CustodyPerson>& persons) {
    QStringList identifiers;
    for (const CustodyPerson& person : persons) {
        identifiers.append(person.identifier);
    }
    identifiers.sort();
    return identifiers;
}

}  // namespace

bool showsNick(UserInterfaceComponent component) {
    // The enumerator's value selects a bit. For reportHeaderNames (1), 93 >> 1 is 46 and its low
    // bit is 0, so it shows full names. For calendar (3), 93 >> 3 is 11 and its low bit is 1, so
    // it shows nicks.
    return ((nickComponentsMask >> static_cast<unsigned>(component)) & 1U) != 0;
}

std::optional<QString> caregiversBeneficiariesText(
    UserInterfaceComponent component, const std::vector<CustodyPerson>& caregivers,
    const std::vector<CustodyPerson>& beneficiaries) {
    if (caregivers.empty() || beneficiaries.empty()) {
        printLine(QStringLiteral(
            "Error in UserInterfaceComponent.caregiversBeneficiariesText: Not enough persons"));
        return std::nullopt;
    }
    const QString separator = QStringLiteral(", ");
    const QString beneficiaryNames = names(component, beneficiaries).join(separator);
    // Sorting makes the comparison ignore order, but a repeated identifier still counts: [a, a]
    // differs from [a].
    if (sortedIdentifiers(caregivers) == sortedIdentifiers(beneficiaries)) {
        return beneficiaryNames;
    }
    return names(component, caregivers).join(separator) + QStringLiteral(": ") + beneficiaryNames;
}
