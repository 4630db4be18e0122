#pragma once

// The sidebar's choices that filter and style the month calendar: which
// event types, persons and device calendars are left out, whose colours the
// bars take and what text they carry.
//
// Stored form: "tovquel.mainSourceListSettings", a dictionary holding the
// present fields under their own names, enumerations as their codes. A code
// that names no case makes the whole record unreadable, so the empty record
// is used. The sidebar is the only writer; each save posts
// "tovquel.mainSourceListSettingsDidChangeNotification".

#include "calendar/CalendarEntry.h"
#include "core/CustodyEventType.h"
#include "core/CustodyPerson.h"
#include "core/PersistentUserSettings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct MainSourceListSettings {
    std::optional<std::vector<CustodyEventType>> deselectedCustodyEventTypes;
    std::optional<CustodyPersonRole> barColorsRole;
    std::optional<BarLabelStyle> barLabelStyle;
    std::optional<QStringList> deselectedCustodyPersonIdentifiers;
    std::optional<QStringList> deselectedCalendarIdentifiers;

    static constexpr CustodyPersonRole defaultBarColorsRole = CustodyPersonRole::beneficiary;
    static constexpr BarLabelStyle defaultBarLabelStyle = BarLabelStyle::titleAndPrimaryValue;
    // The label styles the sidebar offers, in its order.
    static const std::vector<BarLabelStyle>& offeredBarLabelStyles();

    bool operator==(const MainSourceListSettings&) const = default;

    static QString userDefaultsKey();
    static QString changeNotificationName();
    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<MainSourceListSettings> fromPropertyList(
        const foundation::PlistValue& value);

    CustodyPersonRole barColorsRoleOrDefault() const {
        return barColorsRole.value_or(defaultBarColorsRole);
    }
    BarLabelStyle barLabelStyleOrDefault() const {
        return barLabelStyle.value_or(defaultBarLabelStyle);
    }

    // The four event types in their order, without the deselected ones.
    std::vector<CustodyEventType> selectedCustodyEventTypes() const;
    // The persons of the type, in list order, without the deselected ones;
    // when that leaves none, the first person of the type alone.
    std::vector<CustodyPerson> selectedCustodyPersons(const std::vector<CustodyPerson>& persons,
                                                      CustodyPersonType type) const;
};
