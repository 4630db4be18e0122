#pragma once

// The 27 best-interest topics an event can be tagged with. Stored and encoded
// as their codes ("BIT-CCH" …). Listing all tags follows the declaration
// order; tags compare, sort and hash by their code texts, so sorting puts
// childNeglect ("BIT-ACH") first.

#include "core/StoredCode.h"

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

enum class BestInterestTag {
    childCondition,
    childDisability,
    relationship,
    homeEnvironment,
    careArrangements,
    educationalOpportunities,
    culturalHeritageOpportunities,
    financialSupport,
    childPreference,
    caregiverCondition,
    cooperation,
    interference,
    counterParenting,
    childNeglect,
    childAbandonment,
    emotionalAbuse,
    physicalAbuse,
    legalAbuse,
    financialAbuse,
    sexualAbuse,
    coerciveControl,
    domesticAbuseByProxy,
    domesticViolence,
    harassmentStalking,
    verbalAssault,
    physicalAssault,
    civilCriminalProceedings
};

template <>
struct StoredCodes<BestInterestTag> {
    using T = BestInterestTag;
    static constexpr std::string_view typeName = "BestInterestTag";
    // Indexed by the case: entries[int(tag)] is the tag's entry.
    static constexpr CodeEntry<BestInterestTag> entries[] = {
        {T::childCondition, "BIT-CCH", "childCondition"},
        {T::childDisability, "BIT-DIS", "childDisability"},
        {T::relationship, "BIT-RCH", "relationship"},
        {T::homeEnvironment, "BIT-HEN", "homeEnvironment"},
        {T::careArrangements, "BIT-CAR", "careArrangements"},
        {T::educationalOpportunities, "BIT-EOP", "educationalOpportunities"},
        {T::culturalHeritageOpportunities, "BIT-CHO", "culturalHeritageOpportunities"},
        {T::financialSupport, "BIT-FSU", "financialSupport"},
        {T::childPreference, "BIT-PCH", "childPreference"},
        {T::caregiverCondition, "BIT-CCA", "caregiverCondition"},
        {T::cooperation, "BIT-COP", "cooperation"},
        {T::interference, "BIT-INT", "interference"},
        {T::counterParenting, "BIT-CPA", "counterParenting"},
        {T::childNeglect, "BIT-ACH", "childNeglect"},
        {T::childAbandonment, "BIT-CAB", "childAbandonment"},
        {T::emotionalAbuse, "BIT-EMA", "emotionalAbuse"},
        {T::physicalAbuse, "BIT-PHA", "physicalAbuse"},
        {T::legalAbuse, "BIT-LEA", "legalAbuse"},
        {T::financialAbuse, "BIT-FIA", "financialAbuse"},
        {T::sexualAbuse, "BIT-SEA", "sexualAbuse"},
        {T::coerciveControl, "BIT-COC", "coerciveControl"},
        {T::domesticAbuseByProxy, "BIT-DAP", "domesticAbuseByProxy"},
        {T::domesticViolence, "BIT-DVI", "domesticViolence"},
        {T::harassmentStalking, "BIT-HAS", "harassmentStalking"},
        {T::verbalAssault, "BIT-VEA", "verbalAssault"},
        {T::physicalAssault, "BIT-PHS", "physicalAssault"},
        {T::civilCriminalProceedings, "BIT-CCP", "civilCriminalProceedings"},
    };
};

// codeOf(tag) gives the code; fromCode<BestInterestTag>(text) the tag of
// exactly that code (case-sensitive, no trimming) or none.

// The localised text of the key "<code> TITLE", such as "BIT-CCH TITLE".
QString title(BestInterestTag tag);

// The 27 tags in declaration order, made once per process.
const std::vector<BestInterestTag>& allBestInterestTags();

// Ordering by code text, not by declaration.
bool operator<(BestInterestTag a, BestInterestTag b);
bool operator>(BestInterestTag a, BestInterestTag b);
bool operator<=(BestInterestTag a, BestInterestTag b);
bool operator>=(BestInterestTag a, BestInterestTag b);

// Hashes as the code text.
size_t qHash(BestInterestTag tag, size_t seed = 0) noexcept;

template <>
struct std::hash<BestInterestTag> {
    size_t operator()(BestInterestTag tag) const noexcept { return qHash(tag); }
};
