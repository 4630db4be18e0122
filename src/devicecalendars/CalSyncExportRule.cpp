#include "devicecalendars/CalSyncExportRule.h"

#include "core/Localization.h"

#include "platform/foundation/PropertyListCoding.h"

#include <cmath>

using foundation::Date;
using foundation::DateInterval;
using foundation::PlistArray;
using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

namespace {

PlistValue encodeInterval(const DateInterval& interval) {
    PlistKeyedEncoder fields;
    fields.encode("start", interval.start());
    fields.encode("duration", interval.duration());
    return fields.value().value_or(PlistValue());
}

std::optional<DateInterval> decodeInterval(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    const Date start = fields.decode<Date>("start");
    const double duration = fields.decode<double>("duration");
    if (!fields.ok() || !start.isFinite() || !std::isfinite(duration) || duration < 0.0) {
        return std::nullopt;
    }
    return DateInterval::checked(start, start + duration);
}

}  // namespace

std::optional<PlistValue> CalSyncExportRule::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encode("identifier", identifier);
    fields.encode("dateInterval", encodeInterval(dateInterval));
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

std::optional<CalSyncExportRule> CalSyncExportRule::fromPropertyList(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    CalSyncExportRule rule;
    rule.identifier = fields.decode<QString>("identifier");
    const std::optional<DateInterval> interval =
        decodeInterval(fields.decode<PlistValue>("dateInterval"));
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
    if (!interval || !fields.ok()) {
        return std::nullopt;
    }
    rule.dateInterval = *interval;
    return rule;
}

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
    return {};
}

bool CalSyncExportRule::titleComponentLess(TitleComponent left, TitleComponent right) {
    return codeOf(left) < codeOf(right);
}
