// Putting an event and a list of persons together: the person tests,
// toggling a beneficiary, the share of chosen persons, resolving and cloning
// person references, and bar colours.

#include "core/CustodyEvent.h"

#include "core/BeneficiariesNamedOnce.h"

#include "platform/foundation/Log.h"

#include <QSet>

#include <algorithm>
#include <numeric>

using foundation::Decimal;
using namespace Qt::Literals::StringLiterals;

bool CustodyPerson::isEventCaregiver(const CustodyEvent& event) const {
    // With counterpart identifiers, the caregiver must be one of them. An empty caregiver never
    // matches.
    if (!counterpartIdentifiers) {
        return hasCommonIdentifiers({});  // says that they are missing
    }
    // Asked of every event on each search keystroke: no list made for it.
    return !event.caregiver.isEmpty() && counterpartIdentifiers->contains(event.caregiver);
}

bool CustodyPerson::isEventBeneficiary(const CustodyEvent& event) const {
    // A person is a beneficiary when any of their identifiers is among the event's beneficiaries.
    return hasCommonIdentifiers(event.beneficiaries);
}

bool CustodyEvent::toggleBeneficiary(const CustodyPerson& person) {
    if (!person.counterpartIdentifiers) {
        printLine(u"CustodyEvent.isBeneficiary: No counterpartIdentifiers"_s);
        return false;
    }
    // Removal drops every beneficiary identifier among the person's counterparts, not just
    // person.identifier. Adding inserts only person.identifier.
    if (person.isEventBeneficiary(*this)) {
        const QStringList& counterparts = *person.counterpartIdentifiers;
        beneficiaries.removeIf(
            [&](const QString& identifier) { return counterparts.contains(identifier); });
        return true;
    }
    if (person.identifier.isEmpty()) {
        // An empty identifier names nobody and must not enter the list.
        return false;
    }
    beneficiaries.append(person.identifier);
    // Sorting keeps the list independent of the order of toggles.
    beneficiaries.sort();
    return true;
}

bool CustodyEvent::hasBeneficiaryAmong(const std::vector<CustodyPerson>& persons) const {
    // All non-empty counterpart identifiers are pooled, so one set lookup per beneficiary decides.
    QSet<QString> identifiers;
    for (const CustodyPerson& person : persons) {
        if (person.counterpartIdentifiers) {
            for (const QString& identifier : *person.counterpartIdentifiers) {
                if (!identifier.isEmpty()) {
                    identifiers.insert(identifier);
                }
            }
        }
    }
    return std::any_of(beneficiaries.cbegin(), beneficiaries.cend(),
                       [&](const QString& identifier) { return identifiers.contains(identifier); });
}

namespace {

struct BeneficiaryCounts {
    long long distinct = 0;
    long long matched = 0;
};

// The distinct beneficiaries of the event: identifiers named more than once
// count once, and identifiers that one listed person answers for (counterparts
// of the same real person) are grouped into one beneficiary. `matched` counts
// the groups a listed person answers for.
BeneficiaryCounts countBeneficiaries(const CustodyEvent& event,
                                     const std::vector<CustodyPerson>& persons) {
    // Duplicates and empty identifiers are dropped in first-seen order, so each index stands for
    // one identifier.
    QStringList identifiers;
    for (const QString& identifier : event.beneficiaries) {
        if (!identifier.isEmpty() && !identifiers.contains(identifier)) {
            identifiers.append(identifier);
        }
    }
    // Each index starts as its own group. root follows parent links up to an index that points to
    // itself.
    std::vector<qsizetype> group(static_cast<size_t>(identifiers.size()));
    std::iota(group.begin(), group.end(), 0);
    auto root = [&group](qsizetype index) {
        while (group[static_cast<size_t>(index)] != index) {
            index = group[static_cast<size_t>(index)];
        }
        return index;
    };
    std::vector<bool> matched(group.size(), false);
    for (const CustodyPerson& person : persons) {
        if (!person.isEventBeneficiary(event)) {
            continue;
        }
        // All identifiers one person answers for are merged under the root of the first one found.
        std::optional<qsizetype> first;
        for (qsizetype index = 0; index < identifiers.size(); ++index) {
            if (!person.counterpartIdentifiers->contains(identifiers.at(index))) {
                continue;
            }
            matched[static_cast<size_t>(index)] = true;
            if (!first) {
                first = root(index);
            } else {
                group[static_cast<size_t>(root(index))] = *first;
            }
        }
    }
    BeneficiaryCounts counts;
    QSet<qsizetype> matchedGroups;
    // Each remaining root is one distinct beneficiary. Matched indices are counted by root, so a
    // merged group counts once.
    for (qsizetype index = 0; index < identifiers.size(); ++index) {
        if (root(index) == index) {
            ++counts.distinct;
        }
        if (matched[static_cast<size_t>(index)]) {
            matchedGroups.insert(root(index));
        }
    }
    counts.matched = static_cast<long long>(matchedGroups.size());
    return counts;
}

}  // namespace

std::optional<Decimal> CustodyEvent::beneficiariesCountFactor(
    const std::vector<CustodyPerson>& persons) const {
    const BeneficiaryCounts counts = countBeneficiaries(*this, persons);
    // For example, beneficiaries [a, b, c, a] with one person answering for a and b give the
    // groups {a, b} and {c}. That is 2 distinct and 1 matched, so the factor is 1/2.
    if (counts.distinct == 0) {
        printLine(u"Error in CustodyEvent.beneficiariesCountFactor: No beneficiaries"_s);
        return std::nullopt;
    }
    return Decimal(counts.matched) / Decimal(counts.distinct);
}

long long CustodyEvent::distinctBeneficiariesCount(
    const std::vector<CustodyPerson>& persons) const {
    return countBeneficiaries(*this, persons).distinct;
}

// Persons are taken in list order. A later person who shares any matched beneficiary identifier
// with an earlier one is skipped, so each beneficiary is named by at most one person.
std::vector<CustodyPerson> beneficiaryPersonsNamedOnce(const CustodyEvent& event,
                                                       const std::vector<CustodyPerson>& persons) {
    std::vector<CustodyPerson> named;
    QSet<QString> answered;
    for (const CustodyPerson& person : persons) {
        if (!person.isEventBeneficiary(event)) {
            continue;
        }
        QStringList matched;
        for (const QString& identifier : event.beneficiaries) {
            if (!identifier.isEmpty() && person.counterpartIdentifiers->contains(identifier)) {
                matched.append(identifier);
            }
        }
        if (std::any_of(matched.cbegin(), matched.cend(), [&answered](const QString& identifier) {
                return answered.contains(identifier);
            })) {
            continue;
        }
        for (const QString& identifier : matched) {
            answered.insert(identifier);
        }
        named.push_back(person);
    }
    return named;
}

CustodyEvent CustodyEvent::resolvingPersons(const std::vector<CustodyPerson>& persons) const {
    CustodyEvent resolved = *this;
    // The caregiver is cleared unless some listed person matches it.
    const bool caregiverListed =
        std::any_of(persons.cbegin(), persons.cend(),
                    [this](const CustodyPerson& person) { return person.isEventCaregiver(*this); });
    if (!caregiverListed) {
        resolved.caregiver.clear();
    }
    // Beneficiaries are rewritten as the listed persons' own identifiers, sorted without
    // duplicates. Identifiers no listed person answers for are dropped.
    QStringList identifiers;
    for (const CustodyPerson& person : persons) {
        if (person.isEventBeneficiary(*this)) {
            identifiers.append(person.identifier);
        }
    }
    identifiers.sort();
    identifiers.removeDuplicates();
    resolved.beneficiaries = identifiers;
    return resolved;
}

QMap<QString, CustodyPerson> CustodyEvent::clonedSharedPersons(
    const std::vector<CustodyPerson>& persons) const {
    QMap<QString, CustodyPerson> clones;
    // Only the first caregiver match in list order is considered.
    const auto caregiver = std::find_if(
        persons.cbegin(), persons.cend(),
        [this](const CustodyPerson& person) { return person.isEventCaregiver(*this); });
    if (caregiver != persons.cend() &&
        caregiver->accessLevel == RecordAccessLevel::sharedReadOnly) {
        clones.insert(caregiver->identifier, caregiver->cloned());
    }
    for (const CustodyPerson& person : persons) {
        if (person.isEventBeneficiary(*this) &&
            person.accessLevel == RecordAccessLevel::sharedReadOnly) {
            // A person who is both caregiver and beneficiary is inserted twice under one key, and
            // QMap keeps the later clone.
            clones.insert(person.identifier, person.cloned());
        }
    }
    return clones;
}

QList<QColor> CustodyEvent::barColors(CustodyPersonRole role,
                                      const std::vector<CustodyPerson>& persons) const {
    QList<QColor> colors;
    // Colours follow the order of `persons`, one per person playing the role.
    for (const CustodyPerson& person : persons) {
        const bool plays = role == CustodyPersonRole::caregiver ? person.isEventCaregiver(*this)
                                                                : person.isEventBeneficiary(*this);
        if (plays) {
            colors.append(person.colorEncoded.color());
        }
    }
    return colors;
}
