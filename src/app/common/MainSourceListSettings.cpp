#include "app/common/MainSourceListSettings.h"

#include "core/SettingsKeys.h"

#include <algorithm>

using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

const std::vector<BarLabelStyle>& MainSourceListSettings::offeredBarLabelStyles() {
    static const std::vector<BarLabelStyle> styles{BarLabelStyle::titleAndPrimaryValue,
                                                   BarLabelStyle::titleAndDeviation};
    return styles;
}

QString MainSourceListSettings::userDefaultsKey() {
    return settingskeys::mainSourceListSettings.key;
}

QString MainSourceListSettings::changeNotificationName() {
    return settingskeys::mainSourceListSettings.changeNotification;
}

std::optional<PlistValue> MainSourceListSettings::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encodeIfPresent("deselectedCustodyEventTypes", deselectedCustodyEventTypes);
    fields.encodeIfPresent("barColorsRole", barColorsRole);
    fields.encodeIfPresent("barLabelStyle", barLabelStyle);
    fields.encodeIfPresent("deselectedCustodyPersonIdentifiers",
                           deselectedCustodyPersonIdentifiers);
    fields.encodeIfPresent("deselectedCalendarIdentifiers", deselectedCalendarIdentifiers);
    return fields.value();
}

std::optional<MainSourceListSettings> MainSourceListSettings::fromPropertyList(
    const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    MainSourceListSettings settings;
    settings.deselectedCustodyEventTypes =
        fields.decodeIfPresent<std::vector<CustodyEventType>>("deselectedCustodyEventTypes");
    settings.barColorsRole = fields.decodeIfPresent<CustodyPersonRole>("barColorsRole");
    settings.barLabelStyle = fields.decodeIfPresent<BarLabelStyle>("barLabelStyle");
    settings.deselectedCustodyPersonIdentifiers =
        fields.decodeIfPresent<QStringList>("deselectedCustodyPersonIdentifiers");
    settings.deselectedCalendarIdentifiers =
        fields.decodeIfPresent<QStringList>("deselectedCalendarIdentifiers");
    if (!fields.ok()) {
        return std::nullopt;
    }
    return settings;
}

std::vector<CustodyEventType> MainSourceListSettings::selectedCustodyEventTypes() const {
    std::vector<CustodyEventType> types;
    for (const CustodyEventType type : {CustodyEventType::care, CustodyEventType::call,
                                        CustodyEventType::expense, CustodyEventType::memo}) {
        if (!deselectedCustodyEventTypes ||
            std::find(deselectedCustodyEventTypes->begin(), deselectedCustodyEventTypes->end(),
                      type) == deselectedCustodyEventTypes->end()) {
            types.push_back(type);
        }
    }
    return types;
}

std::vector<CustodyPerson> MainSourceListSettings::selectedCustodyPersons(
    const std::vector<CustodyPerson>& persons, CustodyPersonType type) const {
    std::vector<CustodyPerson> ofType;
    std::copy_if(persons.begin(), persons.end(), std::back_inserter(ofType),
                 [type](const CustodyPerson& person) { return person.type == type; });
    std::vector<CustodyPerson> selected = CustodyPerson::filterNotHavingCommonIdentifiers(
        ofType, deselectedCustodyPersonIdentifiers.value_or(QStringList{}));
    if (selected.empty() && !ofType.empty()) {
        selected.push_back(ofType.front());
    }
    return selected;
}
