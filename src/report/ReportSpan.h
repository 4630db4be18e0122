#pragma once

// The slice of the journal that one page header and one run of chapter
// content describe: a half-open date interval, the caregivers and the
// beneficiaries it covers and optionally one best-interest topic. A span
// selects and describes; it fetches nothing.
//
// The person lists are implicitly shared, so the many copies that splitting
// makes share the lists they do not cut.

#include "core/BestInterestTag.h"
#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"
#include "report/ReportEnumerations.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DateInterval.h"

#include <QList>
#include <QString>

#include <optional>

// The topic of a span: events tagged with one best-interest topic, or no
// topic restriction.
struct CustodyTopic {
    std::optional<BestInterestTag> bestInterestTag;

    static CustodyTopic unspecified() { return {}; }
    static CustodyTopic tagged(BestInterestTag tag) { return {tag}; }
    bool isUnspecified() const { return !bestInterestTag; }

    bool operator==(const CustodyTopic&) const = default;
};

struct ReportSpan {
    enum class IntervalTextStyle { longStyle, shortStyle };

    // The most sub-spans one split gives; a split that would give more stops
    // there with a line, so a report over thousands of persons stays bounded.
    static constexpr qsizetype maximumSubspanCount = 10000;

    foundation::Calendar calendar;
    foundation::DateInterval dateInterval;
    QList<CustodyPerson> caregivers;
    QList<CustodyPerson> beneficiaries;
    CustodyTopic topic;

    // Whether the event belongs to the span, judged by its planned dates (and
    // then only with a scheduled status) or by its actual dates.
    bool includes(const CustodyEvent& event, bool planned) const;

    // The span cut by each split type in turn; [the span] for no types.
    // Prints "Error in ReportSpan.split: Too many sub-spans" when it stops at
    // maximumSubspanCount.
    QList<ReportSpan> split(const std::vector<SplitType>& splitTypes) const;

    // "<first day> - <last day>" in the span's calendar, dates only, in the
    // long or short date style; the last day is the day before the end.
    QString intervalText(IntervalTextStyle style) const;
    // The same with the formatter `intervalFormatter` made for the span's
    // calendar and the style (made once for many spans).
    QString intervalText(const foundation::DateFormatter& formatter) const;
    static foundation::DateFormatter intervalFormatter(const foundation::Calendar& calendar,
                                                       IntervalTextStyle style);

    // True when no caregiver of the span has the person's identifier.
    bool isOutsideCaregivers(const CustodyPerson& person) const;
};
