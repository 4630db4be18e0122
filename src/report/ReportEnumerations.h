#pragma once

// The small enumerations of the report: how a span is cut into sub-spans,
// which dates a chapter shows, the chapters themselves, the grouping of the
// timeline chapter and the kind of a rendered document.
//
// Stored enumerations keep their codes in StoredCodes tables (the case names
// for SplitType and StatusBasedLayout); titles are string-table keys looked
// up at each call.

#include "core/StoredCode.h"

#include <QString>

#include <compare>

// How a report span is divided into sub-spans; ordered by declaration.
enum class SplitType { none, caregiver, beneficiary, child, month };

template <>
struct StoredCodes<SplitType> {
    static constexpr std::string_view typeName = "SplitType";
    static constexpr CodeEntry<SplitType> entries[] = {
        {SplitType::none, "none", "none"},
        {SplitType::caregiver, "caregiver", "caregiver"},
        {SplitType::beneficiary, "beneficiary", "beneficiary"},
        {SplitType::child, "child", "child"},
        {SplitType::month, "month", "month"},
    };
};

// "NONE", "CAREGIVER", "BENEFICIARY", "CHILD", "MONTH".
QString title(SplitType type);

// Which dates a chapter shows of each event.
enum class StatusBasedLayout { comparison, actual, schedule };

template <>
struct StoredCodes<StatusBasedLayout> {
    static constexpr std::string_view typeName = "StatusBasedLayout";
    static constexpr CodeEntry<StatusBasedLayout> entries[] = {
        {StatusBasedLayout::comparison, "comparison", "comparison"},
        {StatusBasedLayout::actual, "actual", "actual"},
        {StatusBasedLayout::schedule, "schedule", "schedule"},
    };
};

// "ACTUAL VS. SCHEDULE", "ACTUAL", "SCHEDULE".
QString title(StatusBasedLayout layout);

// The grouping of the timeline chapter: "TIM" or "BIT".
enum class TimelineChapterLayout { timeline, bestInterests };

template <>
struct StoredCodes<TimelineChapterLayout> {
    static constexpr std::string_view typeName = "TimelineChapterLayout";
    static constexpr CodeEntry<TimelineChapterLayout> entries[] = {
        {TimelineChapterLayout::timeline, "TIM", "timeline"},
        {TimelineChapterLayout::bestInterests, "BIT", "bestInterests"},
    };
};

// "CUSTODY JOURNAL", "BEST INTERESTS OF THE CHILD".
QString title(TimelineChapterLayout layout);

// The kinds of report chapter, in the order the report shows them.
enum class ChapterType { calendar, statement, expenseSummary, timeline };

// The document an upload or file operation concerns; never stored.
enum class RenderedDocumentType { spreadsheet, report };

// The defaults of the chapters' options, each set once.
namespace chapterdefaults {
inline constexpr SplitType calendarSplitType = SplitType::child;
inline constexpr StatusBasedLayout calendarLayout = StatusBasedLayout::actual;
inline constexpr StatusBasedLayout statementLayout = StatusBasedLayout::comparison;
inline constexpr StatusBasedLayout expenseSummaryLayout = StatusBasedLayout::actual;
inline constexpr TimelineChapterLayout timelineLayout = TimelineChapterLayout::timeline;
}  // namespace chapterdefaults
