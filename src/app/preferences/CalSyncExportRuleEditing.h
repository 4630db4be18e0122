#pragma once

// The export rule editor's working copy and its edits, without widgets: the
// rule as opened (never changed) and the copy every row edits, the persons
// and writable calendars the rows offer, the two date clamps (a period of
// one day to two years), the beneficiary toggle decided by list membership,
// the sorted type and title-component lists, the inverted status boxes, and
// whether the copy may be saved.

#include "app/preferences/PreferencesServices.h"
#include "core/CustodyPerson.h"
#include "devicecalendars/CalSyncExportRule.h"

#include <QList>

#include <optional>
#include <vector>

class CalSyncExportRuleEditing {
public:
    // The longest period, in years.
    static constexpr int maximumYears = 2;

    enum class ExcludedStatus { planned, concluded, canceled };

    explicit CalSyncExportRuleEditing(CalSyncExportRule rule)
        : unmodifiedExportRule(rule), exportRule(std::move(rule)) {}

    const CalSyncExportRule unmodifiedExportRule;
    CalSyncExportRule exportRule;
    std::vector<CustodyPerson> designatedPersons;
    std::vector<DeviceCalendarPointer> writableCalendars;

    // Complete for the calendars and persons, and changed.
    bool canSaveChanges() const;

    // The committed FROM or TO day; the other end moves so that the period
    // stays between one day and two years.
    void commitDateFrom(foundation::Date date);
    void commitDateTo(foundation::Date date);
    // The day TO shows: the day before the exclusive end, not before FROM.
    foundation::Date displayedEndDate() const;
    // What the two combo boxes propose around now.
    static QList<foundation::Date> proposedFromDates(foundation::Date now);
    static QList<foundation::Date> proposedToDates(foundation::Date now);
    // "MAXIMUM DATE RANGE FOR EXPORT IS [YEARS]" with "2 years" kept on one
    // line (no-break spaces).
    static QString periodFootnote();

    // A click on a person's box: a person matched by the list (also through
    // a shared copy) leaves it with every listed identifier among its
    // counterparts; anyone else's own identifier is added. False, with
    // "No counterpartIdentifiers", for a person without counterparts.
    bool toggleBeneficiary(const CustodyPerson& person);
    bool isBeneficiary(const CustodyPerson& person) const;
    void setEventType(CustodyEventType type, bool on);
    // A ticked box exports the status: the stored flag is its negation.
    void setStatusExported(ExcludedStatus status, bool exported);
    bool isStatusExported(ExcludedStatus status) const;
    void setTitleComponent(CalSyncExportRule::TitleComponent component, bool on);
    // False when it is the calendar chosen already.
    bool chooseCalendar(const devicecalendar::Calendar& calendar);
    void chooseCaregiver(const std::optional<CustodyPerson>& caregiver);

    // The chosen calendar among the writable ones; null without.
    DeviceCalendarPointer targetCalendar() const;

    // The calendars a rule may target: writable, with a title, in order.
    static std::vector<DeviceCalendarPointer> writableCalendarsOf(
        const std::vector<DeviceCalendarPointer>& calendars);
};
