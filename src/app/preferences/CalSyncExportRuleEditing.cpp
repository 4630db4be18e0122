#include "app/preferences/CalSyncExportRuleEditing.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "core/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Environment.h"

#include <algorithm>

using foundation::Date;
using Component = foundation::CalendarComponent;

namespace {

Date startOfDay(Date date) {
    return foundation::Environment::calendar().startOfDay(date).value_or(date);
}

Date nextDay(Date date) {
    return startOfNextDay(date, foundation::Environment::calendar()).value_or(date + 86400);
}

Date addingYears(Date date, int years) {
    return foundation::Environment::calendar()
        .dateByAdding(Component::year, years, date)
        .value_or(date + years * 365.2425 * 86400);
}

template <class T, class Less>
std::vector<T> toggled(std::vector<T> list, T element, bool on, Less less) {
    list.erase(std::remove(list.begin(), list.end(), element), list.end());
    if (on) {
        list.push_back(element);
    }
    std::sort(list.begin(), list.end(), less);
    return list;
}

}  // namespace

bool CalSyncExportRuleEditing::canSaveChanges() const {
    return exportRule.isComplete(writableCalendars, designatedPersons) &&
           exportRule != unmodifiedExportRule;
}

void CalSyncExportRuleEditing::commitDateFrom(Date date) {
    const Date start = startOfDay(date);
    const Date latest = addingYears(start, maximumYears);
    const Date end =
        std::max(nextDay(start), std::min(startOfDay(exportRule.dateInterval.end()), latest));
    exportRule.dateInterval = foundation::DateInterval(start, end);
}

void CalSyncExportRuleEditing::commitDateTo(Date date) {
    const Date end = nextDay(date);
    const Date earliest = addingYears(end, -maximumYears);
    const Date start =
        std::min(startOfDay(date), std::max(startOfDay(exportRule.dateInterval.start()), earliest));
    exportRule.dateInterval = foundation::DateInterval(start, end);
}

Date CalSyncExportRuleEditing::displayedEndDate() const {
    const foundation::Calendar calendar = foundation::Environment::calendar();
    const Date dayBefore = startOfPreviousDay(exportRule.dateInterval.end(), calendar)
                               .value_or(exportRule.dateInterval.end());
    return std::max(dayBefore, startOfDay(exportRule.dateInterval.start()));
}

QList<Date> CalSyncExportRuleEditing::proposedFromDates(Date now) {
    const foundation::Calendar calendar = foundation::Environment::calendar();
    QList<Date> dates{startOfDay(now), startOfMonth(now, calendar).value_or(now),
                      startOfYear(now, calendar).value_or(now)};
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    return dates;
}

QList<Date> CalSyncExportRuleEditing::proposedToDates(Date now) {
    const foundation::Calendar calendar = foundation::Environment::calendar();
    const auto lastDay = [&calendar](std::optional<Date> next) {
        return next ? startOfPreviousDay(*next, calendar).value_or(*next) : Date();
    };
    QList<Date> dates{lastDay(startOfNextMonth(now, calendar)),
                      lastDay(startOfNextYear(now, calendar))};
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    return dates;
}

QString CalSyncExportRuleEditing::periodFootnote() {
    QString years =
        localizedStringWithFormat(localized(QStringLiteral("%d YEAR(S)")), {maximumYears});
    years.replace(QLatin1Char(' '), QChar(0x00A0));
    return localized(QStringLiteral("MAXIMUM DATE RANGE FOR EXPORT IS [YEARS]"),
                     {{QStringLiteral("[YEARS]"), years}});
}

bool CalSyncExportRuleEditing::isBeneficiary(const CustodyPerson& person) const {
    return person.hasCommonIdentifiers(exportRule.beneficiaries.value_or(QStringList()));
}

bool CalSyncExportRuleEditing::toggleBeneficiary(const CustodyPerson& person) {
    if (!person.counterpartIdentifiers) {
        LOG_ERROR(QStringLiteral("No counterpartIdentifiers"),
                  QStringLiteral("buttonTableViewCell(_:commitStateChange:)"));
        return false;
    }
    QStringList beneficiaries = exportRule.beneficiaries.value_or(QStringList());
    if (!person.hasCommonIdentifiers(beneficiaries)) {
        beneficiaries.append(person.identifier);
    } else {
        beneficiaries.removeIf([&person](const QString& identifier) {
            return person.counterpartIdentifiers->contains(identifier);
        });
    }
    std::sort(beneficiaries.begin(), beneficiaries.end());
    exportRule.beneficiaries = beneficiaries;
    return true;
}

void CalSyncExportRuleEditing::setEventType(CustodyEventType type, bool on) {
    exportRule.custodyEventTypes = toggled(
        exportRule.custodyEventTypes.value_or(std::vector<CustodyEventType>()), type, on,
        [](CustodyEventType left, CustodyEventType right) { return codeOf(left) < codeOf(right); });
}

void CalSyncExportRuleEditing::setStatusExported(ExcludedStatus status, bool exported) {
    switch (status) {
        case ExcludedStatus::planned:
            exportRule.excludePlanned = !exported;
            break;
        case ExcludedStatus::concluded:
            exportRule.excludeConcluded = !exported;
            break;
        case ExcludedStatus::canceled:
            exportRule.excludeCanceled = !exported;
            break;
    }
}

bool CalSyncExportRuleEditing::isStatusExported(ExcludedStatus status) const {
    switch (status) {
        case ExcludedStatus::planned:
            return exportRule.excludePlanned != true;
        case ExcludedStatus::concluded:
            return exportRule.excludeConcluded != true;
        case ExcludedStatus::canceled:
            return exportRule.excludeCanceled != true;
    }
    return true;
}

void CalSyncExportRuleEditing::setTitleComponent(CalSyncExportRule::TitleComponent component,
                                                 bool on) {
    exportRule.titleComponents = toggled(
        exportRule.titleComponents.value_or(std::vector<CalSyncExportRule::TitleComponent>()),
        component, on, &CalSyncExportRule::titleComponentLess);
}

bool CalSyncExportRuleEditing::chooseCalendar(const devicecalendar::Calendar& calendar) {
    if (exportRule.calendarIdentifier == calendar.calendarIdentifier) {
        return false;
    }
    exportRule.calendarIdentifier = calendar.calendarIdentifier;
    return true;
}

void CalSyncExportRuleEditing::chooseCaregiver(const std::optional<CustodyPerson>& caregiver) {
    exportRule.caregiver = caregiver ? std::optional<QString>(caregiver->identifier) : std::nullopt;
}

DeviceCalendarPointer CalSyncExportRuleEditing::targetCalendar() const {
    if (!exportRule.calendarIdentifier) {
        return nullptr;
    }
    for (const DeviceCalendarPointer& calendar : writableCalendars) {
        if (calendar->calendarIdentifier == *exportRule.calendarIdentifier) {
            return calendar;
        }
    }
    return nullptr;
}

std::vector<DeviceCalendarPointer> CalSyncExportRuleEditing::writableCalendarsOf(
    const std::vector<DeviceCalendarPointer>& calendars) {
    std::vector<DeviceCalendarPointer> result;
    for (const DeviceCalendarPointer& calendar : calendars) {
        if (calendar && calendar->allowsContentModifications && !calendar->title.isEmpty()) {
            result.push_back(calendar);
        }
    }
    return result;
}
