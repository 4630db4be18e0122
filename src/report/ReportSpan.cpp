/*
 * Filters events into a report span and divides a span into smaller ones. includes applies the
 * span's topic tag, the planned-or-actual choice, the date overlap, the caregivers and the
 * beneficiaries, in that order, and the event must pass every test. split applies the split types
 * one after another, each stage refining every piece from the stage before. intervalText formats
 * the half-open interval as an inclusive range of days.
 */
#include "report/ReportSpan.h"

#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/DateFormatter.h"

#include <algorithm>

using foundation::DateFormatter;
using foundation::DateInterval;

namespace {

bool sharesIdentifier(const QList<CustodyPerson>& persons, const QStringList& identifiers) {
    return std::any_of(persons.begin(), persons.end(), [&](const CustodyPerson& person) {
        return person.hasCommonIdentifiers(identifiers);
    });
}

}  // namespace

bool ReportSpan::includes(const CustodyEvent& event, bool planned) const {
    if (topic.bestInterestTag) {
        const auto& tags = event.bestInterestTags;
        if (std::find(tags.begin(), tags.end(), *topic.bestInterestTag) == tags.end()) {
            return false;
        }
    }
    // For planned reports only scheduled events qualify, and their planned interval is then tested
    // instead of the actual one.
    if (planned && !isScheduled(event.status)) {
        return false;
    }
    const DateInterval interval = planned ? event.plannedDateInterval() : event.dateInterval();
    if (!isOverlapping(dateInterval, interval)) {
        return false;
    }
    // An empty caregiver or beneficiary list excludes every event, so a span that has been split
    // down to nobody shows nothing.
    if (caregivers.isEmpty() || !sharesIdentifier(caregivers, QStringList{event.caregiver})) {
        return false;
    }
    return !beneficiaries.isEmpty() && sharesIdentifier(beneficiaries, event.beneficiaries);
}

QList<ReportSpan> ReportSpan::split(const std::vector<SplitType>& splitTypes) const {
    // Starts from the whole span, so an empty splitTypes list returns just this span.
    QList<ReportSpan> spans{*this};
    bool truncated = false;
    const auto add = [&](QList<ReportSpan>& pieces, ReportSpan piece) {
        // Once a stage holds maximumSubspanCount pieces, further pieces are dropped and the flag
        // stays set, which also stops the outer loop from expanding more spans.
        if (pieces.size() >= maximumSubspanCount) {
            truncated = true;
            return;
        }
        pieces.append(std::move(piece));
    };
    // Stages multiply. Splitting by caregiver and then by month turns 2 caregivers over 3 months
    // into 6 spans, ordered caregiver first, then month.
    for (SplitType type : splitTypes) {
        QList<ReportSpan> pieces;
        for (const ReportSpan& span : spans) {
            switch (type) {
                case SplitType::none:
                    add(pieces, span);
                    break;
                case SplitType::caregiver:
                    // A span with no caregivers yields no pieces at this stage, so it disappears
                    // from the result.
                    for (const CustodyPerson& person : span.caregivers) {
                        ReportSpan piece = span;
                        piece.caregivers = {person};
                        add(pieces, std::move(piece));
                    }
                    break;
                case SplitType::beneficiary:
                case SplitType::child:
                    for (const CustodyPerson& person : span.beneficiaries) {
                        // The child split is the beneficiary split restricted to children. A span
                        // whose beneficiaries include no child disappears.
                        if (type == SplitType::child && person.type != CustodyPersonType::child) {
                            continue;
                        }
                        ReportSpan piece = span;
                        piece.beneficiaries = {person};
                        add(pieces, std::move(piece));
                    }
                    break;
                case SplitType::month:
                    for (const DateInterval& month :
                         monthlyIntervals(span.dateInterval, true, span.calendar)) {
                        ReportSpan piece = span;
                        piece.dateInterval = month;
                        add(pieces, std::move(piece));
                    }
                    break;
            }
            if (truncated) {
                break;
            }
        }
        spans = std::move(pieces);
    }
    if (truncated) {
        printLine(QStringLiteral("Error in ReportSpan.split: Too many sub-spans"));
    }
    return spans;
}

DateFormatter ReportSpan::intervalFormatter(const foundation::Calendar& calendar,
                                            IntervalTextStyle style) {
    DateFormatter formatter;
    formatter.setCalendar(calendar);
    formatter.setTimeZone(calendar.timeZone());
    formatter.setDateStyle(style == IntervalTextStyle::longStyle
                               ? DateFormatter::Style::longStyle
                               : DateFormatter::Style::shortStyle);
    formatter.setTimeStyle(DateFormatter::Style::noStyle);
    return formatter;
}

QString ReportSpan::intervalText(IntervalTextStyle style) const {
    return intervalText(intervalFormatter(calendar, style));
}

QString ReportSpan::intervalText(const DateFormatter& formatter) const {
    // The end of the interval is exclusive, so the previous day is shown instead. A span that ends
    // at the start of February reads as ending on January 31.
    const foundation::Date lastDay =
        startOfPreviousDay(dateInterval.end(), calendar).value_or(dateInterval.end());
    return formatter.string(dateInterval.start()) + QStringLiteral(" - ") +
           formatter.string(lastDay);
}

bool ReportSpan::isOutsideCaregivers(const CustodyPerson& person) const {
    // Compares only the primary identifier, unlike includes, which accepts any shared identifier.
    return std::none_of(caregivers.begin(), caregivers.end(), [&](const CustodyPerson& caregiver) {
        return caregiver.identifier == person.identifier;
    });
}
