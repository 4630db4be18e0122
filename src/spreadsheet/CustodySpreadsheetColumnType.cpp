/*
 * Gives each custody column kind its width, in groups of kinds that share one; the sheet gives
 * that width to every column a per-child, per-person or per-tag kind expands to.
 */
#include "spreadsheet/CustodySpreadsheetColumnType.h"

float width(CustodySpreadsheetColumnType kind) {
    using Kind = CustodySpreadsheetColumnType;
    switch (kind) {
        case Kind::title:
        case Kind::deviationText:
            return 20;
        case Kind::date:
        case Kind::dateFrom:
        case Kind::dateTo:
        case Kind::plannedDate:
        case Kind::plannedDateFrom:
        case Kind::plannedDateTo:
            return 18;
        case Kind::caregiver:
        case Kind::weekday:
        case Kind::weekdayFrom:
        case Kind::weekdayTo:
        case Kind::plannedWeekday:
        case Kind::plannedWeekdayFrom:
        case Kind::plannedWeekdayTo:
        case Kind::disagreement:
        case Kind::bestInterestTag:
            return 12;
        // Notes get the widest column, 80, four times the title's 20.
        case Kind::notes:
            return 80;
        case Kind::urlText:
        case Kind::locationFrom:
        case Kind::locationTo:
        case Kind::plannedLocationFrom:
        case Kind::plannedLocationTo:
            return 40;
        case Kind::status:
        case Kind::hours:
        case Kind::plannedHours:
        case Kind::nights:
        case Kind::plannedNights:
        case Kind::minutes:
        case Kind::plannedMinutes:
        case Kind::amount:
        case Kind::plannedAmount:
        case Kind::hoursPerChild:
        case Kind::plannedHoursPerChild:
        case Kind::minutesPerChild:
        case Kind::plannedMinutesPerChild:
        case Kind::amountPerPerson:
        case Kind::plannedAmountPerPerson:
        case Kind::eventPerPerson:
            // Status, the counts, the amounts and every per-child and per-person kind fall through
            // to the width 10 below, as does any value outside the listed enumerators.
            break;
    }
    return 10;
}
