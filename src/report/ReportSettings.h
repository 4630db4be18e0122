#pragma once

// The one record of options from which the PDF report is rendered: which
// persons, which period, which chapters and what each chapter shows. Kept
// whole under "tovquel.masterReportSettings"; every option is optional and
// absent by default, and its default is supplied when it is read
// (`<option>OrDefault`), never when it is stored.
//
// The property-list form is a dictionary holding each present option under
// its field name; enumerations travel as their codes, the custom interval as
// {"start", "duration"}. Reading is done option by option: a stored option
// that cannot be read (wrong kind, unknown code, an interval that ends
// before it starts) is left absent with a logged line, and every other
// option is kept. Keys that are no option name are ignored.

#include "core/BestInterestTag.h"
#include "core/CustodyEventStatus.h"
#include "core/CustodyEventType.h"
#include "core/CustodyPerson.h"
#include "core/MenuModel.h"
#include "core/SettingsStore.h"
#include "core/StoredCode.h"
#include "report/ReportEnumerations.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateInterval.h"
#include "platform/foundation/PlistValue.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct CustodyEvent;

struct ReportSettings {
    // Portraits in the page header.
    enum class PortraitStyle { initials, photos, turnedOff };
    // How the report period is chosen.
    enum class PeriodType {
        custom,
        currentMonth,
        previousMonth,
        nextMonth,
        customMonth,
        currentYear,
        previousYear,
        nextYear,
        customYear,
        yearToDate
    };
    // Which events the timeline chapter keeps with respect to disagreements.
    enum class DisagreementsFilter { noFilter, require, exclude };

    // --- Options, in coding order

    std::optional<bool> userApproved;
    std::optional<QStringList> deselectedCaregivers;
    std::optional<QStringList> deselectedBeneficiaries;
    std::optional<QString> autofillCaregiver;
    std::optional<PeriodType> periodType;
    std::optional<foundation::DateInterval> customDateInterval;
    std::optional<std::int64_t> customYearNumber;
    std::optional<std::int64_t> customMonthNumber;
    std::optional<bool> plannedOff;
    std::optional<PortraitStyle> headerPortraitStyle;
    std::optional<QStringList> otherEventsCalendarIdentifiers;
    std::optional<bool> calendarOff;
    std::optional<StatusBasedLayout> calendarLayout;
    std::optional<std::vector<CustodyEventType>> deselectedCalendarEventTypes;
    std::optional<bool> calendarHolidaysOff;
    std::optional<std::vector<SplitType>> calendarSplitTypes;
    std::optional<bool> statementOff;
    std::optional<StatusBasedLayout> statementLayout;
    std::optional<std::vector<CustodyEventType>> deselectedStatementEventTypes;
    std::optional<bool> statementNotesOff;
    std::optional<StatusBasedLayout> expenseSummaryLayout;
    // The expense summary chapter's off switch.
    std::optional<bool> expenseSummaryByTitleOff;
    std::optional<bool> expenseSummaryReimbursementsOff;
    std::optional<bool> timelineOff;
    std::optional<TimelineChapterLayout> timelineLayout;
    std::optional<DisagreementsFilter> timelineDisagreementsFilter;
    std::optional<std::vector<BestInterestTag>> deselectedBestInterestsTags;
    std::optional<std::vector<CustodyEventType>> deselectedTimelineEventTypes;
    std::optional<bool> timelineLocationsOff;
    std::optional<bool> timelineNotesOff;
    std::optional<bool> timelineURLTextOff;
    std::optional<bool> timelinePhotosOff;
    std::optional<bool> timelineDocumentsOff;
    std::optional<bool> timelineLastModifiedDateOff;

    // An absent option equals only an absent option.
    bool operator==(const ReportSettings&) const = default;

    // "tovquel.masterReportSettings" and
    // "tovquel.reportSettingsDidChangeNotification".
    static QString userDefaultsKey();
    static QString changeNotificationName();

    // The 34 option names in coding order.
    static const QStringList& codingKeys();

    std::optional<foundation::PlistValue> toPropertyList() const;
    // Absent only when the value is no dictionary.
    static std::optional<ReportSettings> fromPropertyList(const foundation::PlistValue& value);

    // --- Readings with defaults

    PeriodType periodTypeOrDefault() const { return periodType.value_or(PeriodType::custom); }
    bool plannedOffOrDefault() const { return plannedOff.value_or(false); }
    PortraitStyle headerPortraitStyleOrDefault() const {
        return headerPortraitStyle.value_or(PortraitStyle::photos);
    }
    QStringList otherEventsCalendarIdentifiersOrDefault() const {
        return otherEventsCalendarIdentifiers.value_or(QStringList());
    }
    bool calendarOffOrDefault() const { return calendarOff.value_or(false); }
    StatusBasedLayout calendarLayoutOrDefault() const {
        return calendarLayout.value_or(chapterdefaults::calendarLayout);
    }
    bool calendarHolidaysOffOrDefault() const { return calendarHolidaysOff.value_or(false); }
    std::vector<SplitType> calendarSplitTypesOrDefault() const {
        return calendarSplitTypes.value_or(
            std::vector<SplitType>{chapterdefaults::calendarSplitType});
    }
    bool statementOffOrDefault() const { return statementOff.value_or(false); }
    StatusBasedLayout statementLayoutOrDefault() const {
        return statementLayout.value_or(chapterdefaults::statementLayout);
    }
    bool statementNotesOffOrDefault() const { return statementNotesOff.value_or(false); }
    StatusBasedLayout expenseSummaryLayoutOrDefault() const {
        return expenseSummaryLayout.value_or(chapterdefaults::expenseSummaryLayout);
    }
    bool expenseSummaryByTitleOffOrDefault() const {
        return expenseSummaryByTitleOff.value_or(false);
    }
    bool expenseSummaryReimbursementsOffOrDefault() const {
        return expenseSummaryReimbursementsOff.value_or(true);
    }
    bool timelineOffOrDefault() const { return timelineOff.value_or(false); }
    TimelineChapterLayout timelineLayoutOrDefault() const {
        return timelineLayout.value_or(chapterdefaults::timelineLayout);
    }
    DisagreementsFilter timelineDisagreementsFilterOrDefault() const {
        return timelineDisagreementsFilter.value_or(DisagreementsFilter::noFilter);
    }
    bool timelineLocationsOffOrDefault() const { return timelineLocationsOff.value_or(false); }
    bool timelineNotesOffOrDefault() const { return timelineNotesOff.value_or(false); }
    bool timelineURLTextOffOrDefault() const { return timelineURLTextOff.value_or(false); }
    bool timelinePhotosOffOrDefault() const { return timelinePhotosOff.value_or(false); }
    bool timelineDocumentsOffOrDefault() const { return timelineDocumentsOff.value_or(false); }
    bool timelineLastModifiedDateOffOrDefault() const {
        return timelineLastModifiedDateOff.value_or(true);
    }

    // [care, call, memo] without the deselected types (expense is never
    // offered to the calendar chapter).
    std::vector<CustodyEventType> selectedCalendarEventTypes() const;
    // [care, call, expense, memo] without the deselected types.
    std::vector<CustodyEventType> selectedStatementEventTypes() const;
    std::vector<CustodyEventType> selectedTimelineEventTypes() const;
    // Every tag in declaration order without the deselected ones.
    std::vector<BestInterestTag> selectedBestInterestsTags() const;

    // calendar, statement, expenseSummary, timeline, each unless its off
    // switch reads true.
    std::vector<ChapterType> enabledChapterTypes() const;

    // A caregiver that shares no identifier with `deselectedCaregivers`.
    bool isSelectedCaregiver(const CustodyPerson& person) const;

    // From the start of the year before the date's year to the start of the
    // year after the next one, in the current calendar.
    static foundation::DateInterval defaultCustomDateInterval(foundation::Date date);

    // --- Period (ReportSettingsPeriod.cpp)

    // The report period for the reference date, half-open.
    foundation::DateInterval periodDateInterval(foundation::Date date,
                                                const foundation::Calendar& calendar) const;

    // 41 items for the years 2000 ... 2040, each representing its year.
    static MenuModel customYearMenu(const MenuItem::Handler& handler = {},
                                    const QString& action = {});
    // 12 items titled with the current calendar's stand-alone month names,
    // representing 1 ... 12.
    static MenuModel customMonthMenu(const MenuItem::Handler& handler = {},
                                     const QString& action = {});
    // The index of the first item representing `customYearNumber` (or, when
    // that is absent, the first item representing no integer).
    std::optional<qsizetype> customYearMenuItem(const MenuModel& menu) const;
    std::optional<qsizetype> customMonthMenuItem(const MenuModel& menu) const;

    // --- Launch

    // The record as the launch leaves it: a missing custom interval, month
    // and year filled from `now` (current calendar), userApproved true.
    ReportSettings normalizedForLaunch(foundation::Date now) const;
    // Loads the stored record (or the defaults), normalises it and stores it
    // again under the same key, without a change notification.
    static void normalizeStored(const SettingsStore& store = SettingsStore::standard());
};

template <>
struct StoredCodes<ReportSettings::PortraitStyle> {
    using T = ReportSettings::PortraitStyle;
    static constexpr std::string_view typeName = "ReportSettings.PortraitStyle";
    static constexpr CodeEntry<T> entries[] = {
        {T::initials, "INI", "initials"},
        {T::photos, "PHO", "photos"},
        {T::turnedOff, "OFF", "turnedOff"},
    };
};

template <>
struct StoredCodes<ReportSettings::PeriodType> {
    using T = ReportSettings::PeriodType;
    static constexpr std::string_view typeName = "ReportSettings.PeriodType";
    static constexpr CodeEntry<T> entries[] = {
        {T::custom, "CUS", "custom"},
        {T::currentMonth, "MCU", "currentMonth"},
        {T::previousMonth, "MPR", "previousMonth"},
        {T::nextMonth, "MNE", "nextMonth"},
        {T::customMonth, "MCS", "customMonth"},
        {T::currentYear, "YCU", "currentYear"},
        {T::previousYear, "YPR", "previousYear"},
        {T::nextYear, "YNE", "nextYear"},
        {T::customYear, "YCS", "customYear"},
        {T::yearToDate, "YTD", "yearToDate"},
    };
};

template <>
struct StoredCodes<ReportSettings::DisagreementsFilter> {
    using T = ReportSettings::DisagreementsFilter;
    static constexpr std::string_view typeName = "ReportSettings.DisagreementsFilter";
    static constexpr CodeEntry<T> entries[] = {
        {T::noFilter, "OFF", "noFilter"},
        {T::require, "REQ", "require"},
        {T::exclude, "EXC", "exclude"},
    };
};

QString title(ReportSettings::PortraitStyle style);
QString title(ReportSettings::PeriodType type);
QString title(ReportSettings::DisagreementsFilter filter);

// noFilter keeps every event; require only those whose deviation reason is
// disagreement; exclude all others.
bool accepts(ReportSettings::DisagreementsFilter filter, const CustodyEvent& event);
