/*
 * Keeps the remembered editor defaults in step with saved events and turns them back into defaults
 * for new events. update compares a saved event with its unedited copy and rewrites only the parts
 * that changed, storing person nicks and alert rule codes. caregiverIdentifier,
 * beneficiaryIdentifiers and custodyLocations map these back against the current persons and
 * places. applyingLastUsedValues combines them with first-person fallbacks. The property-list
 * functions translate the record to and from the stored dictionary, where the rule map becomes a
 * flat array of code pairs.
 */
#include "core/LastUsedValues.h"

#include "platform/maps/LocationCoordinate.h"
#include "core/SettingsKeys.h"

#include <algorithm>

using foundation::PlistArray;
using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

namespace {

// Absent rules give no value, so encodeIfPresent leaves the key out. Present rules become
// type-code and rule-code pairs in the map's order of event types.
std::optional<PlistValue> encodeAlertRulesByType(
    const std::optional<std::map<CustodyEventType, QString>>& rules) {
    if (!rules) {
        return std::nullopt;
    }
    PlistArray items;
    for (const auto& [type, code] : *rules) {
        items.emplace_back(codeOf(type));
        items.emplace_back(code);
    }
    return PlistValue(std::move(items));
}

// Absent when the array is damaged: odd length, a non-text or an unknown type.
std::optional<std::map<CustodyEventType, QString>> decodeAlertRulesByType(const PlistValue& value) {
    const PlistArray* items = value.array();
    // A missing array or an odd length rejects the whole map; otherwise pairs are read two at a
    // time from index 0.
    if (!items || items->size() % 2 != 0) {
        return std::nullopt;
    }
    std::map<CustodyEventType, QString> rules;
    for (std::size_t index = 0; index < items->size(); index += 2) {
        const std::optional<QString> typeCode = (*items)[index].toText();
        const std::optional<QString> ruleCode = (*items)[index + 1].toText();
        if (!typeCode || !ruleCode) {
            return std::nullopt;
        }
        const std::optional<CustodyEventType> type = fromCode<CustodyEventType>(*typeCode);
        if (!type) {
            return std::nullopt;
        }
        // A type listed twice keeps its later rule.
        rules.insert_or_assign(*type, *ruleCode);
    }
    return rules;
}

// A value outside the listed enumerators reaches the final return and is unsuitable.
bool isSuitableBeneficiary(CustodyEventType eventType, CustodyPersonType personType) {
    switch (eventType) {
        case CustodyEventType::care:
        case CustodyEventType::call:
            return personType == CustodyPersonType::child;
        case CustodyEventType::expense:
        case CustodyEventType::memo:
            return true;
    }
    return false;
}

bool isNearDuplicate(const CustodyLocation& later, const CustodyLocation& earlier) {
    if (later.title != earlier.title || later.street != earlier.street ||
        later.locality != earlier.locality || later.postalCode != earlier.postalCode) {
        return false;
    }
    // A place without a valid coordinate is never a duplicate, even when its four texts match.
    if (!later.coordinate.isValid() || !earlier.coordinate.isValid()) {
        return false;
    }
    // The limit is inclusive: two places exactly nearDuplicateDistance apart still count as one.
    return geodesicDistance(later.coordinate, earlier.coordinate) <=
           LastUsedValues::nearDuplicateDistance;
}

QStringList sortedKnownLocationTexts(const CustodyEvent& event) {
    QStringList texts;
    for (const CustodyLocation& location : event.knownLocations()) {
        texts.append(location.rawValue());
    }
    // Sorting makes a reordering of the same places compare equal in update, so it does not
    // rewrite the remembered places.
    texts.sort();
    return texts;
}

}  // namespace

QString LastUsedValues::userDefaultsKey() {
    return settingskeys::custodyEventViewControllerLastUsedValues.key;
}

std::optional<PlistValue> LastUsedValues::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encodeIfPresent("lastCaregiverNick", lastCaregiverNick);
    fields.encodeIfPresent("lastBeneficiariesNicks", lastBeneficiariesNicks);
    fields.encodeIfPresent("rawAlertRulesByType", encodeAlertRulesByType(rawAlertRulesByType));
    fields.encodeIfPresent("rawCustodyLocations", rawCustodyLocations);
    return fields.value();
}

std::optional<LastUsedValues> LastUsedValues::fromPropertyList(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    LastUsedValues values;
    values.lastCaregiverNick = fields.decodeIfPresent<QString>("lastCaregiverNick");
    values.lastBeneficiariesNicks = fields.decodeIfPresent<QStringList>("lastBeneficiariesNicks");
    // Only a rules array that is present but damaged fails the whole record; an absent one leaves
    // the field absent.
    if (const std::optional<PlistValue> rules =
            fields.decodeIfPresent<PlistValue>("rawAlertRulesByType")) {
        values.rawAlertRulesByType = decodeAlertRulesByType(*rules);
        if (!values.rawAlertRulesByType) {
            return std::nullopt;
        }
    }
    values.rawCustodyLocations = fields.decodeIfPresent<QStringList>("rawCustodyLocations");
    return fields.finish(std::move(values));
}

LastUsedValues LastUsedValues::load(const SettingsStore& store) {
    return loadUserSettings<LastUsedValues>(store);
}

std::vector<CustodyLocation> LastUsedValues::custodyLocations() const {
    std::vector<CustodyLocation> locations;
    for (const QString& text : rawCustodyLocations.value_or(QStringList{})) {
        CustodyLocation location = CustodyLocation::fromRawValue(text);
        // Texts that parse to the unknown type are skipped, and the rest keep their order.
        if (location.type != CustodyLocation::LocationType::unknown) {
            locations.push_back(std::move(location));
        }
    }
    return locations;
}

std::optional<QString> LastUsedValues::caregiverIdentifier(
    const std::vector<CustodyPerson>& persons) const {
    // An empty nick counts as no nick, so it never matches a person whose nick is empty.
    if (!lastCaregiverNick || lastCaregiverNick->isEmpty()) {
        return std::nullopt;
    }
    for (const CustodyPerson& person : persons) {
        // Only caregivers count, and when nicks repeat the first in list order wins.
        if (person.type == CustodyPersonType::caregiver && person.nick == *lastCaregiverNick) {
            return person.identifier;
        }
    }
    return std::nullopt;
}

QStringList LastUsedValues::beneficiaryIdentifiers(
    CustodyEventType type, const std::vector<CustodyPerson>& persons) const {
    QStringList identifiers;
    if (!lastBeneficiariesNicks) {
        return identifiers;
    }
    for (const CustodyPerson& person : persons) {
        // The result follows the persons' order, not the remembered order. Every person with a
        // matching nick is taken, so a repeated nick gives several identifiers.
        if (lastBeneficiariesNicks->contains(person.nick) &&
            isSuitableBeneficiary(type, person.type)) {
            identifiers.append(person.identifier);
        }
    }
    return identifiers;
}

void LastUsedValues::update(const CustodyEvent& saved, const CustodyEvent& unedited,
                            const std::vector<CustodyPerson>& persons) {
    // Each of the four parts is checked against the unedited event on its own, so a part the user
    // did not touch keeps its remembered value.
    if (saved.caregiver != unedited.caregiver) {
        // Reset first, so a caregiver that no person matches leaves no nick rather than the
        // previous one.
        lastCaregiverNick.reset();
        for (const CustodyPerson& person : persons) {
            if (person.hasCommonIdentifiers({saved.caregiver})) {
                lastCaregiverNick = person.nick;
                break;
            }
        }
    }
    if (saved.beneficiaries != unedited.beneficiaries) {
        QStringList nicks;
        for (const CustodyPerson& person : persons) {
            if (person.hasCommonIdentifiers(saved.beneficiaries)) {
                nicks.append(person.nick);
            }
        }
        // Stored even when no person matched, so the previous nicks are replaced by an empty list.
        lastBeneficiariesNicks = nicks;
    }
    if (saved.alertRules != unedited.alertRules) {
        std::map<CustodyEventType, QString> rules =
            rawAlertRulesByType.value_or(std::map<CustodyEventType, QString>{});
        // Only the first rule is remembered. Clearing every rule forgets this type's entry, while
        // other types keep theirs.
        if (saved.alertRules.empty()) {
            rules.erase(saved.type);
        } else {
            rules.insert_or_assign(saved.type, codeOf(saved.alertRules.front()));
        }
        rawAlertRulesByType = rules;
    }
    if (sortedKnownLocationTexts(saved) != sortedKnownLocationTexts(unedited)) {
        std::vector<CustodyLocation> locations;
        for (const CustodyLocation& location : saved.knownLocations()) {
            // The saved event's places go first, so after deduplication they win over older
            // near-duplicates; the remembered places follow in their stored order.
            locations.push_back(location.asUserSpecified());
        }
        const std::vector<CustodyLocation> remembered = custodyLocations();
        locations.insert(locations.end(), remembered.begin(), remembered.end());
        locations = removingNearDuplicates(locations);
        QStringList texts;
        for (const CustodyLocation& location : locations) {
            // The cap applies after deduplication: 3 saved and 11 remembered places with one
            // near-duplicate leave 13, and the first 12 are stored.
            if (texts.size() == maximumCustodyLocations) {
                break;
            }
            texts.append(location.rawValue());
        }
        rawCustodyLocations = texts;
    }
}

std::vector<CustodyLocation> LastUsedValues::removingNearDuplicates(
    const std::vector<CustodyLocation>& locations) {
    // Each place is compared with every kept one, which is quadratic in the list length; the
    // earliest place of a near-duplicate group survives.
    std::vector<CustodyLocation> kept;
    for (const CustodyLocation& location : locations) {
        const bool duplicate =
            std::any_of(kept.begin(), kept.end(), [&location](const CustodyLocation& earlier) {
                return isNearDuplicate(location, earlier);
            });
        if (!duplicate) {
            kept.push_back(location);
        }
    }
    return kept;
}

CustodyEvent applyingLastUsedValues(const CustodyEvent& event, const LastUsedValues& values,
                                    const std::vector<CustodyPerson>& persons) {
    CustodyEvent result = event;
    // Remembered values are tried before the first-person fallbacks below, and an event that
    // already has a caregiver or beneficiaries keeps them.
    if (result.caregiver.isEmpty()) {
        if (const std::optional<QString> identifier = values.caregiverIdentifier(persons)) {
            result.caregiver = *identifier;
        }
    }
    if (result.beneficiaries.isEmpty()) {
        result.beneficiaries = values.beneficiaryIdentifiers(result.type, persons);
    }
    if (result.caregiver.isEmpty()) {
        const auto caregiver = std::find_if(persons.begin(), persons.end(), [](const auto& person) {
            return person.type == CustodyPersonType::caregiver;
        });
        if (caregiver != persons.end()) {
            result.caregiver = caregiver->identifier;
        }
    }
    if (result.beneficiaries.isEmpty()) {
        const auto child = std::find_if(persons.begin(), persons.end(), [](const auto& person) {
            return person.type == CustodyPersonType::child;
        });
        if (child != persons.end()) {
            result.beneficiaries = QStringList{child->identifier};
        }
    }
    // The event's own first rule is kept unless it is none; an empty list or a leading none looks
    // up the type's remembered rule.
    if (!result.alertRules.empty() && result.alertRules.front() != AlertRule::none) {
        return result;
    }
    if (values.rawAlertRulesByType) {
        const auto found = values.rawAlertRulesByType->find(result.type);
        if (found != values.rawAlertRulesByType->end()) {
            // An unknown stored code leaves the event's rules as they were, which may be empty or
            // none.
            if (const std::optional<AlertRule> rule = fromCode<AlertRule>(found->second)) {
                result.alertRules = {*rule};
            }
        }
    }
    return result;
}
