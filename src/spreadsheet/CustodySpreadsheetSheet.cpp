/*
 * Builds one worksheet of the custody workbook for a single event type. columnTypes fixes the
 * type's column kinds; the constructor expands each kind through headerCells into one or more
 * headings, records the kind's width for each resulting column, then writes one row per event of
 * that type, sorted by start date, expanding the same kinds through cells. Header and rows stay
 * aligned only because headerCells and cells return the same number of cells for each kind: both
 * use children(persons) for per-child kinds, the full person list for per-person kinds and
 * allBestInterestTags for tags.
 */
#include "spreadsheet/CustodySpreadsheetSheet.h"

#include "core/BestInterestTag.h"
#include "core/CustodyLocation.h"
#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"

#include <algorithm>

using foundation::Date;
using foundation::DateInterval;
using foundation::Decimal;
using Kind = CustodySpreadsheetColumnType;
using Style = SpreadsheetCellStyle;
using Value = SpreadsheetCellValue;

namespace {

// Appends the localised SCHEDULE text in parentheses: a heading H becomes "H (S)", where S is that
// text.
QString scheduled(const QString& text) {
    return text + QStringLiteral(" (") + localized(QStringLiteral("SCHEDULE")) + u')';
}

// Headings carry the header style; plain data text uses generalString.
SpreadsheetCell header(const QString& text) { return {Value::text(text), Style::header}; }

SpreadsheetCell cell(Value value, Style style) { return {std::move(value), style}; }

SpreadsheetCell numberCell(const Decimal& number, Style style = Style::generalNumber) {
    return {Value::number(number), style};
}

SpreadsheetCell textCell(const QString& text) { return {Value::text(text), Style::generalString}; }

// Whole minutes turned into decimal hours, so a 90-minute interval gives 1.5.
Decimal hours(const DateInterval& interval) { return Decimal(minutes(interval)) / Decimal(60); }

// Maps the four location kinds to the date whose location they show; every other kind gives none,
// and callers dereference the result only inside those four cases.
std::optional<CustodyDateType> locationDateType(Kind kind) {
    switch (kind) {
        case Kind::locationFrom:
            return CustodyDateType::dateFrom;
        case Kind::plannedLocationFrom:
            return CustodyDateType::plannedDateFrom;
        case Kind::locationTo:
            return CustodyDateType::dateTo;
        case Kind::plannedLocationTo:
            return CustodyDateType::plannedDateTo;
        default:
            return std::nullopt;
    }
}

// Empty text when the event has no location for that date or the location has no title and
// address.
QString locationText(const CustodyEvent& event, CustodyDateType dateType) {
    const std::optional<CustodyDateLocation> dateLocation = event.dateLocation(dateType);
    if (!dateLocation) {
        return {};
    }
    return dateLocation->location.titleAndAddress().value_or(QString());
}

}  // namespace

// Built once and returned by reference; the order in each list is the left-to-right column order.
// Care uses from/to pairs with hours and nights, call single dates with minutes, expense amounts
// with a single location, memo a per-person event marker.
const std::vector<Kind>& CustodySpreadsheetSheet::columnTypes(CustodyEventType type) {
    static const std::vector<Kind> care = {Kind::caregiver,
                                           Kind::title,
                                           Kind::status,
                                           Kind::hours,
                                           Kind::nights,
                                           Kind::dateFrom,
                                           Kind::weekdayFrom,
                                           Kind::dateTo,
                                           Kind::weekdayTo,
                                           Kind::plannedHours,
                                           Kind::plannedNights,
                                           Kind::plannedDateFrom,
                                           Kind::plannedWeekdayFrom,
                                           Kind::plannedDateTo,
                                           Kind::plannedWeekdayTo,
                                           Kind::hoursPerChild,
                                           Kind::plannedHoursPerChild,
                                           Kind::deviationText,
                                           Kind::locationFrom,
                                           Kind::plannedLocationFrom,
                                           Kind::locationTo,
                                           Kind::plannedLocationTo,
                                           Kind::notes,
                                           Kind::urlText,
                                           Kind::disagreement,
                                           Kind::bestInterestTag};
    static const std::vector<Kind> call = {Kind::caregiver,
                                           Kind::title,
                                           Kind::status,
                                           Kind::minutes,
                                           Kind::date,
                                           Kind::weekday,
                                           Kind::plannedMinutes,
                                           Kind::plannedDate,
                                           Kind::plannedWeekday,
                                           Kind::minutesPerChild,
                                           Kind::plannedMinutesPerChild,
                                           Kind::deviationText,
                                           Kind::notes,
                                           Kind::urlText,
                                           Kind::disagreement,
                                           Kind::bestInterestTag};
    static const std::vector<Kind> expense = {Kind::caregiver,
                                              Kind::title,
                                              Kind::status,
                                              Kind::date,
                                              Kind::weekday,
                                              Kind::plannedDate,
                                              Kind::plannedWeekday,
                                              Kind::amount,
                                              Kind::plannedAmount,
                                              Kind::amountPerPerson,
                                              Kind::plannedAmountPerPerson,
                                              Kind::deviationText,
                                              Kind::locationFrom,
                                              Kind::plannedLocationFrom,
                                              Kind::notes,
                                              Kind::urlText,
                                              Kind::disagreement,
                                              Kind::bestInterestTag};
    static const std::vector<Kind> memo = {Kind::caregiver,
                                           Kind::title,
                                           Kind::status,
                                           Kind::date,
                                           Kind::weekday,
                                           Kind::plannedDate,
                                           Kind::plannedWeekday,
                                           Kind::eventPerPerson,
                                           Kind::deviationText,
                                           Kind::locationFrom,
                                           Kind::plannedLocationFrom,
                                           Kind::notes,
                                           Kind::urlText,
                                           Kind::disagreement,
                                           Kind::bestInterestTag};
    switch (type) {
        case CustodyEventType::care:
            return care;
        case CustodyEventType::call:
            return call;
        case CustodyEventType::expense:
            return expense;
        case CustodyEventType::memo:
            return memo;
    }
    // Reached only for a value outside the four types, which then gets the care columns.
    return care;
}

std::vector<SpreadsheetCell> CustodySpreadsheetSheet::headerCells(
    Kind kind, CustodyEventType eventType, const std::vector<CustodyPerson>& persons) {
    const auto key = [](const char* text) { return localized(QString::fromLatin1(text)); };
    // One heading per listed person, with the schedule suffix for planned kinds; the list order
    // sets the column order.
    const auto perPerson = [](const std::vector<CustodyPerson>& list, bool schedule) {
        std::vector<SpreadsheetCell> cells;
        cells.reserve(list.size());
        for (const CustodyPerson& person : list) {
            cells.push_back(header(schedule ? scheduled(person.name) : person.name));
        }
        return cells;
    };
    switch (kind) {
        case Kind::caregiver:
            return {header(key("CAREGIVER"))};
        case Kind::title:
            return {header(key("TITLE"))};
        case Kind::status:
            return {header(key("STATUS"))};
        case Kind::hours:
            return {header(key("HOURS"))};
        case Kind::nights:
            return {header(key("NIGHTS"))};
        case Kind::minutes:
            return {header(key("MINUTES"))};
        case Kind::plannedHours:
            return {header(scheduled(key("HOURS")))};
        case Kind::plannedNights:
            return {header(scheduled(key("NIGHTS")))};
        case Kind::plannedMinutes:
            return {header(scheduled(key("MINUTES")))};
        case Kind::date:
            return {header(key("DATE"))};
        case Kind::dateFrom:
            return {header(key("FROM"))};
        case Kind::dateTo:
            return {header(key("TO"))};
        case Kind::plannedDate:
            return {header(scheduled(key("DATE")))};
        case Kind::plannedDateFrom:
            return {header(scheduled(key("FROM")))};
        case Kind::plannedDateTo:
            return {header(scheduled(key("TO")))};
        // The three actual weekday kinds share one heading, as do the three planned ones;
        // columnTypes places each beside its date column.
        case Kind::weekday:
        case Kind::weekdayFrom:
        case Kind::weekdayTo:
            return {header(key("WEEKDAY"))};
        case Kind::plannedWeekday:
        case Kind::plannedWeekdayFrom:
        case Kind::plannedWeekdayTo:
            return {header(scheduled(key("WEEKDAY")))};
        case Kind::amount:
            return {header(key("AMOUNT"))};
        case Kind::plannedAmount:
            return {header(scheduled(key("AMOUNT")))};
        // Per-child kinds take their columns from children(persons), per-person kinds from every
        // person; cells must use the same lists.
        case Kind::hoursPerChild:
        case Kind::minutesPerChild:
            return perPerson(children(persons), false);
        case Kind::plannedHoursPerChild:
        case Kind::plannedMinutesPerChild:
            return perPerson(children(persons), true);
        case Kind::amountPerPerson:
        case Kind::eventPerPerson:
            return perPerson(persons, false);
        case Kind::plannedAmountPerPerson:
            return perPerson(persons, true);
        case Kind::deviationText:
            return {header(key("DEVIATION"))};
        case Kind::disagreement:
            return {header(key("DISAGREEMENT"))};
        // One heading per tag title in allBestInterestTags order; the row cells follow the same
        // order.
        case Kind::bestInterestTag: {
            std::vector<SpreadsheetCell> cells;
            for (const BestInterestTag tag : allBestInterestTags()) {
                cells.push_back(header(title(tag)));
            }
            return cells;
        }
        case Kind::notes:
            return {header(key("NOTES"))};
        case Kind::urlText:
            return {header(key("URL"))};
        case Kind::locationFrom:
        case Kind::plannedLocationFrom:
        case Kind::locationTo:
        case Kind::plannedLocationTo:
            // Location headings come from CustodyLocation::label for this event type and the
            // mapped date.
            return {header(CustodyLocation::label(eventType, false, *locationDateType(kind)))};
    }
    // Reached only for a value outside the enumerators; it adds no heading, and cells also returns
    // no cell at its end, so the columns stay aligned.
    return {};
}

std::vector<SpreadsheetCell> CustodySpreadsheetSheet::cells(
    Kind kind, const CustodyEvent& event, const std::vector<CustodyPerson>& persons) {
    // Actual values show for every status but canceled, planned values only when isScheduled holds
    // for the status; a canceled event therefore shows zeros and empty dates in its actual
    // columns.
    const bool notCanceled = event.status != CustodyEventStatus::canceled;
    const bool isScheduledEvent = isScheduled(event.status);
    const auto zero = [] { return numberCell(Decimal(0)); };
    // A hidden date is an empty value that still carries the date style.
    const auto dateCell = [](bool shown, Date date) {
        return cell(shown ? Value::date(date) : Value::empty(), Style::date);
    };
    // A shown date becomes its weekdaySymbol text; a hidden one is an empty text-styled cell.
    const auto weekdayCell = [](bool shown, Date date) {
        return cell(shown ? Value::text(weekdaySymbol(date)) : Value::empty(),
                    Style::generalString);
    };
    // One number per listed person: the value for a beneficiary that passes
    // the test, 0 for everybody else.
    const auto perBeneficiary = [&event](const std::vector<CustodyPerson>& list, bool shown,
                                         const Decimal& value, Style style) {
        std::vector<SpreadsheetCell> cells;
        cells.reserve(list.size());
        for (const CustodyPerson& person : list) {
            // A person counts when the value is shown and they share an identifier with the
            // event's beneficiaries; shown false zeroes the whole list but still gives one cell
            // per person.
            const bool counts = shown && person.hasCommonIdentifiers(event.beneficiaries);
            cells.push_back(numberCell(counts ? value : Decimal(0), style));
        }
        return cells;
    };
    // Each beneficiary's share of an amount: 90 among 3 distinct beneficiaries gives 30 each; with
    // none counted the share is 0 rather than a division by zero.
    const auto share = [&event, &persons](const Decimal& amount) {
        const long long count = event.distinctBeneficiariesCount(persons);
        return count > 0 ? amount / Decimal(count) : Decimal(0);
    };

    switch (kind) {
        case Kind::caregiver: {
            // The caregiver is the first person whose identifiers include the event's caregiver;
            // no match gives an empty name.
            const QStringList caregiver{event.caregiver};
            const auto found =
                std::find_if(persons.cbegin(), persons.cend(), [&](const CustodyPerson& person) {
                    return person.hasCommonIdentifiers(caregiver);
                });
            return {textCell(found != persons.cend() ? found->name : QString())};
        }
        case Kind::title:
            return {textCell(event.title)};
        case Kind::status:
            return {textCell(title(event.status))};
        case Kind::hours:
            // Counts of canceled events are 0 rather than empty, unlike the dates.
            return {notCanceled ? numberCell(hours(event.dateInterval())) : zero()};
        case Kind::plannedHours:
            return {isScheduledEvent ? numberCell(hours(event.plannedDateInterval())) : zero()};
        case Kind::nights:
            return {notCanceled ? numberCell(Decimal(nights(event.dateInterval()))) : zero()};
        case Kind::plannedNights:
            return {isScheduledEvent ? numberCell(Decimal(nights(event.plannedDateInterval())))
                                     : zero()};
        case Kind::minutes:
            return {notCanceled ? numberCell(Decimal(minutes(event.dateInterval()))) : zero()};
        case Kind::plannedMinutes:
            return {isScheduledEvent ? numberCell(Decimal(minutes(event.plannedDateInterval())))
                                     : zero()};
        case Kind::date:
        case Kind::dateFrom:
            return {dateCell(notCanceled, event.dateFrom)};
        case Kind::dateTo:
            return {dateCell(notCanceled, event.dateTo)};
        case Kind::plannedDate:
        case Kind::plannedDateFrom:
            // Planned dates come from the start and end of plannedDateInterval.
            return {dateCell(isScheduledEvent, event.plannedDateInterval().start())};
        case Kind::plannedDateTo:
            return {dateCell(isScheduledEvent, event.plannedDateInterval().end())};
        case Kind::weekday:
        case Kind::weekdayFrom:
            return {weekdayCell(notCanceled, event.dateFrom)};
        case Kind::weekdayTo:
            return {weekdayCell(notCanceled, event.dateTo)};
        case Kind::plannedWeekday:
        case Kind::plannedWeekdayFrom:
            return {weekdayCell(isScheduledEvent, event.plannedDateInterval().start())};
        case Kind::plannedWeekdayTo:
            return {weekdayCell(isScheduledEvent, event.plannedDateInterval().end())};
        case Kind::amount:
            // Amounts keep the amount style even when zeroed.
            return {numberCell(notCanceled ? event.amount : Decimal(0), Style::amount)};
        case Kind::plannedAmount:
            return {numberCell(isScheduledEvent ? event.plannedAmount : Decimal(0), Style::amount)};
        case Kind::hoursPerChild:
            // A 2-hour care whose beneficiaries match child A, of children A and B, gives 2 and 0;
            // if canceled, it gives 0 and 0.
            return perBeneficiary(children(persons), notCanceled, hours(event.dateInterval()),
                                  Style::generalNumber);
        case Kind::plannedHoursPerChild:
            return perBeneficiary(children(persons), isScheduledEvent,
                                  hours(event.plannedDateInterval()), Style::generalNumber);
        case Kind::minutesPerChild:
            return perBeneficiary(children(persons), notCanceled,
                                  Decimal(minutes(event.dateInterval())), Style::generalNumber);
        case Kind::plannedMinutesPerChild:
            return perBeneficiary(children(persons), isScheduledEvent,
                                  Decimal(minutes(event.plannedDateInterval())),
                                  Style::generalNumber);
        case Kind::amountPerPerson:
            return perBeneficiary(persons, notCanceled, share(event.amount), Style::amount);
        case Kind::plannedAmountPerPerson:
            return perBeneficiary(persons, isScheduledEvent, share(event.plannedAmount),
                                  Style::amount);
        case Kind::eventPerPerson:
            // Marks 1 for each matching beneficiary whatever the status, so canceled events still
            // count here.
            return perBeneficiary(persons, true, Decimal(1), Style::generalNumber);
        case Kind::deviationText:
            return {textCell(
                event.deviationText(false, false, false, false, Decimal(1)).value_or(QString()))};
        case Kind::disagreement:
            // 1 when the deviation reason is disagreement, otherwise 0.
            return {numberCell(
                Decimal(event.deviationReason == CustodyDeviationReason::disagreement ? 1 : 0))};
        case Kind::bestInterestTag: {
            std::vector<SpreadsheetCell> cells;
            for (const BestInterestTag tag : allBestInterestTags()) {
                // One 0 or 1 cell per tag, in the same order as the headings.
                const bool tagged =
                    std::find(event.bestInterestTags.cbegin(), event.bestInterestTags.cend(),
                              tag) != event.bestInterestTags.cend();
                cells.push_back(numberCell(Decimal(tagged ? 1 : 0)));
            }
            return cells;
        }
        case Kind::notes:
            return {textCell(event.notes)};
        case Kind::urlText:
            // The cell always holds the URL text; only the style changes, to url when Value::url
            // yields a value.
            return {cell(Value::urlText(event.urlString),
                         Value::url(event.urlString) ? Style::url : Style::generalString)};
        case Kind::locationFrom:
        case Kind::plannedLocationFrom:
        case Kind::locationTo:
        case Kind::plannedLocationTo:
            return {textCell(locationText(event, *locationDateType(kind)))};
    }
    return {};
}

CustodySpreadsheetSheet::CustodySpreadsheetSheet(CustodyEventType type,
                                                 const std::vector<CustodyEvent>& events,
                                                 const std::vector<CustodyPerson>& persons)
    : SpreadsheetSheet(genreTitle(type), {}), custodyEventType(type) {
    const std::vector<Kind>& kinds = columnTypes(type);
    Row headerRow;
    for (const Kind kind : kinds) {
        for (SpreadsheetCell& cell : headerCells(kind, type, persons)) {
            // Keyed by the index the cell is about to take, so every column a kind expands to gets
            // the kind's width: with children A and B, hoursPerChild fills two adjacent indices,
            // both of width 10.
            colWidthByIndex[static_cast<int>(headerRow.size())] = width(kind);
            headerRow.push_back(std::move(cell));
        }
    }
    rows.push_back(std::move(headerRow));

    // Pointers into the caller's events, used only while this constructor runs.
    std::vector<const CustodyEvent*> listed;
    for (const CustodyEvent& event : events) {
        // Events are matched by comparing the stored codes of the two types.
        if (codeOf(event.type) == codeOf(type)) {
            listed.push_back(&event);
        }
    }
    // Stable, so events with the same start keep the order of the input list.
    std::stable_sort(
        listed.begin(), listed.end(),
        [](const CustodyEvent* a, const CustodyEvent* b) { return a->dateFrom < b->dateFrom; });
    // Room for the header plus one row per event.
    rows.reserve(listed.size() + 1);
    for (const CustodyEvent* event : listed) {
        Row row;
        // Each row is expected to be as wide as the header, which holds as long as cells and
        // headerCells agree for every kind.
        row.reserve(rows.front().size());
        for (const Kind kind : kinds) {
            for (SpreadsheetCell& cell : cells(kind, *event, persons)) {
                row.push_back(std::move(cell));
            }
        }
        rows.push_back(std::move(row));
    }
}
