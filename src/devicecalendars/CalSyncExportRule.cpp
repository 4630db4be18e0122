/*
 * Turns a rule into a keyed property-list dictionary and back, and supplies the helpers other code
 * uses around a rule: component titles and ordering, result names, a completeness check, a default
 * period and a log text. The encode and decode sides list the same keys with the same split:
 * identifier and dateInterval are always written and read, every other field only when present, so
 * a rule written by toPropertyList reads back equal through fromPropertyList. isComplete checks a
 * rule against the calendars and persons it would run with; description renders every field in an
 * Optional(…)/nil style for log lines.
 */
#include "devicecalendars/CalSyncExportRule.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"

#include "platform/foundation/Environment.h"

#include "platform/foundation/PropertyListCoding.h"

#include <cmath>

using foundation::Date;
using foundation::DateInterval;
using foundation::PlistArray;
using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

// encode writes the key unconditionally, while encodeIfPresent leaves the key out for an absent
// optional, which is what makes a missing key read back as absent.
std::optional<PlistValue> CalSyncExportRule::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encode("identifier", identifier);
    fields.encode("dateInterval", dateInterval);
    fields.encodeIfPresent("calendarIdentifier", calendarIdentifier);
    fields.encodeIfPresent("caregiver", caregiver);
    fields.encodeIfPresent("beneficiaries", beneficiaries);
    fields.encodeIfPresent("custodyEventTypes", custodyEventTypes);
    fields.encodeIfPresent("excludePlanned", excludePlanned);
    fields.encodeIfPresent("excludeConcluded", excludeConcluded);
    fields.encodeIfPresent("excludeCanceled", excludeCanceled);
    fields.encodeIfPresent("titleComponents", titleComponents);
    fields.encodeIfPresent("includeLocation", includeLocation);
    return fields.value();
}

// Every field is decoded in turn and the collected outcome is handed to fields.finish, which
// answers the rule or nothing; only identifier and dateInterval use decode, the rest
// decodeIfPresent.
std::optional<CalSyncExportRule> CalSyncExportRule::fromPropertyList(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    CalSyncExportRule rule;
    rule.identifier = fields.decode<QString>("identifier");
    rule.dateInterval = fields.decode<DateInterval>("dateInterval");
    rule.calendarIdentifier = fields.decodeIfPresent<QString>("calendarIdentifier");
    rule.caregiver = fields.decodeIfPresent<QString>("caregiver");
    rule.beneficiaries = fields.decodeIfPresent<QStringList>("beneficiaries");
    rule.custodyEventTypes =
        fields.decodeIfPresent<std::vector<CustodyEventType>>("custodyEventTypes");
    rule.excludePlanned = fields.decodeIfPresent<bool>("excludePlanned");
    rule.excludeConcluded = fields.decodeIfPresent<bool>("excludeConcluded");
    rule.excludeCanceled = fields.decodeIfPresent<bool>("excludeCanceled");
    rule.titleComponents = fields.decodeIfPresent<std::vector<TitleComponent>>("titleComponents");
    rule.includeLocation = fields.decodeIfPresent<bool>("includeLocation");
    return fields.finish(std::move(rule));
}

// The returned texts are localisation keys passed through localized, not final wording.
QString CalSyncExportRule::title(TitleComponent component) {
    switch (component) {
        case TitleComponent::caregiver:
            return localized(QStringLiteral("CAREGIVER"));
        case TitleComponent::beneficiaries:
            return localized(QStringLiteral("BENEFICIARIES"));
        case TitleComponent::title:
            return localized(QStringLiteral("TITLE"));
        case TitleComponent::status:
            return localized(QStringLiteral("STATUS"));
    }
    // Reached only for a value outside the four listed components, giving an empty title.
    return {};
}

// Compares the stored three-letter codes as text, e.g. "BEN" < "CAR", so beneficiaries sorts
// before caregiver.
bool CalSyncExportRule::titleComponentLess(TitleComponent left, TitleComponent right) {
    return codeOf(left) < codeOf(right);
}

// The returned texts spell the enum cases exactly, for logs.
QString CalSyncExportRule::caseName(ExportResult result) {
    switch (result) {
        case ExportResult::incompleteRule:
            return QStringLiteral("incompleteRule");
        case ExportResult::success:
            return QStringLiteral("success");
        case ExportResult::failed:
            return QStringLiteral("failed");
    }
    return {};
}

// Returns false at the first failing check, in the order calendar, caregiver, children, event
// types, exclusions, title components.
bool CalSyncExportRule::isComplete(
    const std::vector<std::shared_ptr<const devicecalendar::Calendar>>& calendars,
    const std::vector<CustodyPerson>& persons) const {
    // An absent calendar identifier, an empty calendar list or only null entries all make the rule
    // incomplete.
    if (!calendarIdentifier ||
        std::none_of(calendars.begin(), calendars.end(), [this](const auto& calendar) {
            return calendar && calendar->calendarIdentifier == *calendarIdentifier;
        })) {
        return false;
    }
    // The caregiver is wrapped in a one-element list so the same identifier match as for children
    // is used.
    if (!caregiver || std::none_of(persons.begin(), persons.end(), [this](const auto& person) {
            return person.hasCommonIdentifiers({*caregiver});
        })) {
        return false;
    }
    // One person sharing any identifier with the children list is enough.
    if (!beneficiaries || std::none_of(persons.begin(), persons.end(), [this](const auto& person) {
            return person.hasCommonIdentifiers(*beneficiaries);
        })) {
        return false;
    }
    // A present but empty list of event types counts as missing.
    if (!custodyEventTypes || custodyEventTypes->empty()) {
        return false;
    }
    // Absent exclusions count as off, so the rule is refused only when all three are explicitly
    // true.
    if (excludePlanned.value_or(false) && excludeConcluded.value_or(false) &&
        excludeCanceled.value_or(false)) {
        return false;
    }
    return titleComponents && !titleComponents->empty();
}

// A date in year Y gives the start of Y to the start of Y+2 in the environment's calendar.
DateInterval CalSyncExportRule::defaultDateInterval(Date date) {
    const foundation::Calendar calendar = foundation::Environment::calendar();
    const std::optional<Date> start = startOfYear(date, calendar);
    // If the year start cannot be computed, the answer is a zero-length interval at the date
    // itself.
    if (!start) {
        return DateInterval(date, date);
    }
    const std::optional<Date> next = startOfNextYear(*start, calendar);
    // If either following year start cannot be computed, end falls back to start, giving a
    // zero-length interval at the year start.
    const std::optional<Date> end = next ? startOfNextYear(*next, calendar) : std::nullopt;
    return DateInterval(*start, end.value_or(*start));
}

namespace {

QString describe(const std::optional<QString>& value) {
    return value ? QStringLiteral("Optional(\"") + *value + QStringLiteral("\")")
                 : QStringLiteral("nil");
}

QString describe(const std::optional<bool>& value) {
    return value ? QStringLiteral("Optional(") + (*value ? "true" : "false") + QStringLiteral(")")
                 : QStringLiteral("nil");
}

// Each element is shown by its case name with a leading dot, e.g. Optional([.caregiver, .title]).
template <class T>
QString describeList(const std::optional<std::vector<T>>& values) {
    if (!values) {
        return QStringLiteral("nil");
    }
    QStringList parts;
    for (const T& value : *values) {
        parts.append(QStringLiteral(".") + caseNameOf(value));
    }
    return QStringLiteral("Optional([") + parts.join(QStringLiteral(", ")) + QStringLiteral("])");
}

}  // namespace

// Children are quoted one by one and joined with ", "; an absent list prints nil rather than an
// empty list.
QString CalSyncExportRule::description() const {
    QStringList children;
    if (beneficiaries) {
        for (const QString& child : *beneficiaries) {
            children.append(QStringLiteral("\"") + child + QStringLiteral("\""));
        }
    }
    // Dates print as seconds since the reference date with three decimals, e.g. 12.5 becomes
    // "12.500".
    const auto date = [](Date value) {
        return QString::number(value.timeIntervalSinceReferenceDate(), 'f', 3);
    };
    return QStringLiteral("CalSyncExportRule(identifier: \"") + identifier +
           QStringLiteral("\", dateInterval: ") + date(dateInterval.start()) +
           QStringLiteral(" to ") + date(dateInterval.end()) +
           QStringLiteral(", calendarIdentifier: ") + describe(calendarIdentifier) +
           QStringLiteral(", caregiver: ") + describe(caregiver) +
           QStringLiteral(", beneficiaries: ") +
           (beneficiaries ? QStringLiteral("Optional([") + children.join(QStringLiteral(", ")) +
                                QStringLiteral("])")
                          : QStringLiteral("nil")) +
           QStringLiteral(", custodyEventTypes: ") + describeList(custodyEventTypes) +
           QStringLiteral(", excludePlanned: ") + describe(excludePlanned) +
           QStringLiteral(", excludeConcluded: ") + describe(excludeConcluded) +
           QStringLiteral(", excludeCanceled: ") + describe(excludeCanceled) +
           QStringLiteral(", titleComponents: ") + describeList(titleComponents) +
           QStringLiteral(", includeLocation: ") + describe(includeLocation) + QStringLiteral(")");
}
