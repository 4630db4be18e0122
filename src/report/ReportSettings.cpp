/*
 * Reads, writes and interprets the report's option record. The template forEachOption names each
 * option once, in a fixed order; the key list, the property-list encoder and the decoder all walk
 * that same order, so adding an option there is enough for it to be stored and read. The selection
 * helpers turn the stored "deselected" lists into positive lists by removing entries from a full
 * list, which keeps that list's order. Launch normalisation fills the period fields that are still
 * absent and writes the record back. The title and accepts functions map the enumerations to menu
 * text and to an event filter.
 */
#include "report/ReportSettings.h"

#include "core/CustodyEvent.h"
#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/PersistentUserSettings.h"
#include "core/SettingsKeys.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListCoding.h"

#include <algorithm>
#include <cmath>

using foundation::Date;
using foundation::DateInterval;
using foundation::PlistCoding;
using foundation::PlistDictionary;
using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

namespace {

// Calls visit(name, option) for every option in coding order.
template <class Settings, class Visitor>
void forEachOption(Settings& s, Visitor&& visit) {
    // Works on both const and mutable records because Settings is deduced. The visitor sees each
    // option as a std::optional, so callers can read its value_type.
    visit("userApproved", s.userApproved);
    visit("deselectedCaregivers", s.deselectedCaregivers);
    visit("deselectedBeneficiaries", s.deselectedBeneficiaries);
    visit("autofillCaregiver", s.autofillCaregiver);
    visit("periodType", s.periodType);
    visit("customDateInterval", s.customDateInterval);
    visit("customYearNumber", s.customYearNumber);
    visit("customMonthNumber", s.customMonthNumber);
    visit("plannedOff", s.plannedOff);
    visit("headerPortraitStyle", s.headerPortraitStyle);
    visit("otherEventsCalendarIdentifiers", s.otherEventsCalendarIdentifiers);
    visit("calendarOff", s.calendarOff);
    visit("calendarLayout", s.calendarLayout);
    visit("deselectedCalendarEventTypes", s.deselectedCalendarEventTypes);
    visit("calendarHolidaysOff", s.calendarHolidaysOff);
    visit("calendarSplitTypes", s.calendarSplitTypes);
    visit("statementOff", s.statementOff);
    visit("statementLayout", s.statementLayout);
    visit("deselectedStatementEventTypes", s.deselectedStatementEventTypes);
    visit("statementNotesOff", s.statementNotesOff);
    visit("expenseSummaryLayout", s.expenseSummaryLayout);
    visit("expenseSummaryByTitleOff", s.expenseSummaryByTitleOff);
    visit("expenseSummaryReimbursementsOff", s.expenseSummaryReimbursementsOff);
    visit("timelineOff", s.timelineOff);
    visit("timelineLayout", s.timelineLayout);
    visit("timelineDisagreementsFilter", s.timelineDisagreementsFilter);
    visit("deselectedBestInterestsTags", s.deselectedBestInterestsTags);
    visit("deselectedTimelineEventTypes", s.deselectedTimelineEventTypes);
    visit("timelineLocationsOff", s.timelineLocationsOff);
    visit("timelineNotesOff", s.timelineNotesOff);
    visit("timelineURLTextOff", s.timelineURLTextOff);
    visit("timelinePhotosOff", s.timelinePhotosOff);
    visit("timelineDocumentsOff", s.timelineDocumentsOff);
    visit("timelineLastModifiedDateOff", s.timelineLastModifiedDateOff);
}

// An absent list contains nothing, so an absent deselection list deselects nothing.
template <class T>
bool contains(const std::optional<std::vector<T>>& list, T value) {
    return list && std::find(list->begin(), list->end(), value) != list->end();
}

// Takes `all` by value and removes the deselected entries, so the result keeps the order of `all`.
// For example, [care, call, memo] with [call] deselected gives [care, memo].
template <class T>
std::vector<T> without(std::vector<T> all, const std::optional<std::vector<T>>& deselected) {
    std::erase_if(all, [&](T value) { return contains(deselected, value); });
    return all;
}

}  // namespace

QString ReportSettings::userDefaultsKey() { return settingskeys::reportSettings.key; }

QString ReportSettings::changeNotificationName() {
    return settingskeys::reportSettings.changeNotification;
}

const QStringList& ReportSettings::codingKeys() {
    // Built once, on first use, by visiting a default record and collecting only the names.
    static const QStringList keys = [] {
        QStringList names;
        ReportSettings settings;
        forEachOption(settings,
                      [&](const char* name, auto&) { names.append(QLatin1String(name)); });
        return names;
    }();
    return keys;
}

std::optional<PlistValue> ReportSettings::toPropertyList() const {
    PlistDictionary entries;
    bool encoded = true;
    // Absent options are left out of the dictionary, not written as nulls, so reading the
    // dictionary back leaves them absent again.
    forEachOption(*this, [&](const char* name, const auto& option) {
        using T = typename std::decay_t<decltype(option)>::value_type;
        if (!option) {
            return;
        }
        if (std::optional<PlistValue> item = PlistCoding<T>::encode(*option)) {
            entries.insert_or_assign(QLatin1String(name), std::move(*item));
        } else {
            // A single option that cannot be encoded makes the whole result absent, so no partial
            // record is ever returned.
            encoded = false;
        }
    });
    // This check comes after the whole visit because the visitor lambda cannot return early from
    // forEachOption.
    if (!encoded) {
        return std::nullopt;
    }
    return PlistValue(std::move(entries));
}

std::optional<ReportSettings> ReportSettings::fromPropertyList(const PlistValue& value) {
    const PlistDictionary* entries = value.dictionary();
    if (!entries) {
        return std::nullopt;
    }
    // Starts from a record with every option absent, so a missing key leaves its option at
    // "absent". Keys that are not option names are never looked up, which is why they are ignored.
    ReportSettings settings;
    forEachOption(settings, [&](const char* name, auto& option) {
        using T = typename std::decay_t<decltype(option)>::value_type;
        const auto found = entries->find(QLatin1String(name));
        if (found == entries->end()) {
            return;
        }
        // Assigning the decode result directly means a failed decode stores nullopt. Only that
        // option falls back to its default; the others are still read.
        option = PlistCoding<T>::decode(found->second);
        if (!option) {
            LOG_ERROR(QStringLiteral("Unreadable stored value of \"%1\", using its default")
                          .arg(QLatin1String(name)),
                      QStringLiteral("init(from:)"));
        }
    });
    return settings;
}

std::vector<CustodyEventType> ReportSettings::selectedCalendarEventTypes() const {
    // The calendar chapter starts from an explicit list rather than allCases, so expense can never
    // be selected here, whatever the deselection list holds.
    return without<CustodyEventType>(
        {CustodyEventType::care, CustodyEventType::call, CustodyEventType::memo},
        deselectedCalendarEventTypes);
}

std::vector<CustodyEventType> ReportSettings::selectedStatementEventTypes() const {
    return without(allCases<CustodyEventType>(), deselectedStatementEventTypes);
}

std::vector<CustodyEventType> ReportSettings::selectedTimelineEventTypes() const {
    return without(allCases<CustodyEventType>(), deselectedTimelineEventTypes);
}

std::vector<BestInterestTag> ReportSettings::selectedBestInterestsTags() const {
    return without(allCases<BestInterestTag>(), deselectedBestInterestsTags);
}

// The order of these checks is the order the chapters appear in the report. An absent off switch
// counts as on.
std::vector<ChapterType> ReportSettings::enabledChapterTypes() const {
    std::vector<ChapterType> chapters;
    if (!calendarOff.value_or(false)) {
        chapters.push_back(ChapterType::calendar);
    }
    if (!statementOff.value_or(false)) {
        chapters.push_back(ChapterType::statement);
    }
    // The expense summary chapter is controlled by expenseSummaryByTitleOff.
    // expenseSummaryReimbursementsOff plays no part in this choice.
    if (!expenseSummaryByTitleOff.value_or(false)) {
        chapters.push_back(ChapterType::expenseSummary);
    }
    if (!timelineOff.value_or(false)) {
        chapters.push_back(ChapterType::timeline);
    }
    return chapters;
}

bool ReportSettings::isSelectedCaregiver(const CustodyPerson& person) const {
    // A person who is not a caregiver is never selected, even if the deselection list is absent.
    if (person.type != CustodyPersonType::caregiver) {
        return false;
    }
    // An absent list selects every caregiver. Otherwise the person is selected only if no
    // identifier is shared with the list.
    return !deselectedCaregivers || !person.hasCommonIdentifiers(*deselectedCaregivers);
}

// For a date in year Y, the interval runs from the start of Y−1 to the start of Y+2, which is
// three whole years.
DateInterval ReportSettings::defaultCustomDateInterval(Date date) {
    const foundation::Calendar calendar = foundation::Calendar::current();
    const std::optional<Date> start = startOfPreviousYear(date, calendar);
    const std::optional<Date> end = startOfYearAddingYears(date, calendar, 2);
    // If either bound cannot be formed, the result is an empty interval at the date itself.
    if (!start || !end) {
        return DateInterval(date, date);
    }
    return DateInterval(*start, *end);
}

ReportSettings ReportSettings::normalizedForLaunch(Date now) const {
    ReportSettings settings = *this;
    // Only absent fields are filled, so a period the user chose earlier survives every launch.
    if (!settings.customDateInterval) {
        settings.customDateInterval = defaultCustomDateInterval(now);
    }
    if (!settings.customMonthNumber) {
        // If month or year cannot be read from `now`, the field stays absent.
        if (const std::optional<int> number = month(now)) {
            settings.customMonthNumber = *number;
        }
    }
    if (!settings.customYearNumber) {
        if (const std::optional<int> number = year(now)) {
            settings.customYearNumber = *number;
        }
    }
    // Set unconditionally, so every record that has passed through launch normalisation reads as
    // approved.
    settings.userApproved = true;
    return settings;
}

void ReportSettings::normalizeStored(const SettingsStore& store) {
    // loadUserSettings provides the defaults when nothing is stored, so the store always ends up
    // holding a normalised record.
    const ReportSettings settings = loadUserSettings<ReportSettings>(store);
    store.setCodableValue(settings.normalizedForLaunch(foundation::now()), userDefaultsKey());
}

QString title(ReportSettings::PortraitStyle style) {
    using S = ReportSettings::PortraitStyle;
    switch (style) {
        case S::initials:
            return localized(QStringLiteral("INITIALS"));
        case S::photos:
            return localized(QStringLiteral("PHOTOS"));
        case S::turnedOff:
            return localized(QStringLiteral("NONE"));
    }
    // Reached only for a value outside the listed enumerators, which gets an empty title. The
    // other title overloads follow the same pattern.
    return {};
}

QString title(ReportSettings::PeriodType type) {
    using P = ReportSettings::PeriodType;
    switch (type) {
        case P::custom:
            return localized(QStringLiteral("CUSTOM PERIOD"));
        case P::currentMonth:
            return localized(QStringLiteral("CURRENT MONTH"));
        case P::previousMonth:
            return localized(QStringLiteral("PREVIOUS MONTH"));
        case P::nextMonth:
            return localized(QStringLiteral("NEXT MONTH"));
        case P::customMonth:
            return localized(QStringLiteral("CUSTOM MONTH"));
        case P::currentYear:
            return localized(QStringLiteral("CURRENT YEAR"));
        case P::previousYear:
            return localized(QStringLiteral("PREVIOUS YEAR"));
        case P::nextYear:
            return localized(QStringLiteral("NEXT YEAR"));
        case P::customYear:
            return localized(QStringLiteral("CUSTOM YEAR"));
        case P::yearToDate:
            return localized(QStringLiteral("YEAR TO DATE"));
    }
    return {};
}

QString title(ReportSettings::DisagreementsFilter filter) {
    using F = ReportSettings::DisagreementsFilter;
    switch (filter) {
        case F::noFilter:
            return localized(QStringLiteral("NO FILTER / DISAGREEMENTS FILTER"));
        case F::require:
            return localized(QStringLiteral("REQUIRE / DISAGREEMENTS FILTER"));
        case F::exclude:
            return localized(QStringLiteral("EXCLUDE / DISAGREEMENTS FILTER"));
    }
    return {};
}

bool accepts(ReportSettings::DisagreementsFilter filter, const CustodyEvent& event) {
    // Only the disagreement deviation reason counts. Any other reason, and events with no
    // deviation, are treated as "not a disagreement".
    const bool disagreement = event.deviationReason == CustodyDeviationReason::disagreement;
    switch (filter) {
        case ReportSettings::DisagreementsFilter::noFilter:
            return true;
        case ReportSettings::DisagreementsFilter::require:
            return disagreement;
        case ReportSettings::DisagreementsFilter::exclude:
            return !disagreement;
    }
    // A filter value outside the enumerators lets every event through.
    return true;
}
