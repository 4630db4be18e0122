/*
 * Tests StatementChapter, which turns fetched custody events into report sections made of rows and
 * cells. The fixture builds a chapter over a span with one caregiver "A" and one child "X", passes
 * the same event list for both arguments of setFetchedEvents, and hands back the chapter's first
 * subspan. The tests read section titles, column IDs and cell texts back through small helpers.
 * They cover which tables each StatusBasedLayout yields, the texts of event rows and figures, the
 * schedule-versus-actual table, and the rule that a subspan needs exactly one caregiver and one
 * child. A last test checks reportevents::asScheduled.
 */
#include "report/StatementChapter.h"

#include "report/ReportEvents.h"
#include "report/ReportFixture.h"
#include "report/ReportText.h"

#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using foundation::DateInterval;
using reportfixture::berlin;
using reportfixture::caregiver;
using reportfixture::child;
using reportfixture::event;
using reportfixture::EventSpec;

namespace {

// Suffix that the chapter appends to overnight counts; expectations add it so they match the
// rendered text exactly.
const QString night = QStringLiteral(" \u263E");

// Each cell's texts, joined by " | ".
QStringList cellTexts(const ReportRow& row) {
    QStringList texts;
    for (const ReportCell& cell : row.cells) {
        QStringList parts;
        for (const auto& item : cell.content) {
            parts.append(static_cast<const RenderableText&>(*item).text().string());
        }
        texts.append(parts.join(QStringLiteral(" | ")));
    }
    return texts;
}

// A cell without a column ID yields an empty string, so the list stays index-aligned with
// cellTexts for the same row.
QStringList columns(const ReportRow& row) {
    QStringList ids;
    for (const ReportCell& cell : row.cells) {
        ids.append(cell.columnID.value_or(QString()));
    }
    return ids;
}

// The first cell's text of every section's first row.
QStringList sectionTitles(const QList<ReportSection>& sections) {
    QStringList titles;
    for (const ReportSection& section : sections) {
        titles.append(cellTexts(section.rows.first()).first());
    }
    return titles;
}

class StatementChapterTest : public ::testing::Test {
protected:
    // The default interval spans one calendar year. Tests pass their own interval when a row
    // date's year display depends on where the span starts and ends.
    std::unique_ptr<StatementChapter> chapter(
        const ReportSettings& settings, const std::vector<CustodyEvent>& events,
        DateInterval interval = DateInterval(berlin(2026, 1, 1), berlin(2027, 1, 1))) {
        ReportSpan span{foundation::Calendar::current(),
                        interval,
                        {caregiver("A")},
                        {child("X")},
                        CustodyTopic::unspecified()};
        auto result = std::make_unique<StatementChapter>(
            ReportRenderContext{nullptr, nullptr, settings}, span);
        result->setFetchedEvents(events, events);
        return result;
    }
    // QList::value returns a default-constructed ReportSpan when the chapter has no subspans, so a
    // missing subspan shows up as a failed expectation rather than a crash.
    ReportSpan subspan(const StatementChapter& chapter) const {
        return chapter.subspans().value(0);
    }

    foundation::ScopedEnvironment m_env;
    // Collects log output so that the subspan test can check which message was logged.
    LogCapture m_log;
};

// One canceled care event and one unscheduled call. Each layout case expects a different set of
// tables from this same input.
TEST_F(StatementChapterTest, TablesByLayout) {
    const std::vector<CustodyEvent> events = {
        event({.type = CustodyEventType::care,
               .from = berlin(2026, 3, 2, 10),
               .to = berlin(2026, 3, 2, 16, 30),
               .status = CustodyEventStatus::canceled}),
        event({.type = CustodyEventType::call,
               .from = berlin(2026, 3, 3, 10),
               .to = berlin(2026, 3, 3, 10, 45),
               .status = CustodyEventStatus::unscheduled}),
    };
    struct Case {
        std::optional<StatusBasedLayout> layout;
        QStringList titles;
    };
    // With no layout all four tables appear. Under "actual" the canceled care yields no Parenting
    // Time table, so only Calls remains. Under "schedule" the unscheduled call is dropped, so only
    // the custody schedule remains.
    const QList<Case> cases = {
        {std::nullopt, {"Actual vs. Schedule", "Custody Schedule", "Parenting Time", "Calls"}},
        {StatusBasedLayout::actual, {"Calls"}},
        {StatusBasedLayout::schedule, {"Custody Schedule"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.join(",").toStdString());
        ReportSettings settings;
        settings.statementLayout = c.layout;
        auto statement = chapter(settings, events);
        EXPECT_EQ(sectionTitles(statement->sections(subspan(*statement))), c.titles);
    }
    // The canceled event is planned in the schedule and canceled in the record.
    auto comparison = chapter({}, events);
    // Of the two events only the canceled care stays in the schedule, because asScheduled drops
    // unscheduled events.
    ASSERT_EQ(comparison->custodyEventsAsScheduled().size(), 1u);
    EXPECT_EQ(comparison->custodyEventsAsScheduled()[0].status, CustodyEventStatus::planned);
    const auto sections = comparison->sections(subspan(*comparison));
    // Section 2 is Parenting Time, following the title order above. Row 0 is the title row, row 1
    // holds the column headers, and row 2 is the first event.
    const QStringList canceledRow = cellTexts(sections[2].rows[2]);
    EXPECT_EQ(canceledRow[1], QStringLiteral("\u2713"));
    EXPECT_TRUE(canceledRow[0].endsWith("Canceled.")) << canceledRow[0].toStdString();
    // The unscheduled call is listed as not scheduled.
    EXPECT_EQ(cellTexts(sections[3].rows[2])[1], "-");
}

// With the actual layout there is no call event, so three sections are expected: care, expense and
// memo.
TEST_F(StatementChapterTest, EventRows) {
    ReportSettings settings;
    settings.statementLayout = StatusBasedLayout::actual;
    const std::vector<CustodyEvent> events = {
        event({.type = CustodyEventType::care,
               .from = berlin(2026, 3, 2, 10),
               .to = berlin(2026, 3, 2, 16, 30)}),
        event({.type = CustodyEventType::care,
               .from = berlin(2026, 12, 31, 18),
               .to = berlin(2027, 1, 2, 10)}),
        event({.type = CustodyEventType::expense,
               .from = berlin(2026, 3, 4, 9),
               .to = berlin(2026, 3, 4, 9),
               .beneficiaries = {"X", "Y", "Z"},
               .amount = "100"}),
        event({.type = CustodyEventType::memo,
               .from = berlin(2026, 3, 5, 9),
               .to = berlin(2026, 3, 5, 9)}),
    };
    auto statement = chapter(settings, events);
    const auto sections = statement->sections(subspan(*statement));
    ASSERT_EQ(sections.size(), 3);
    const auto& care = sections[0].rows;
    EXPECT_EQ(columns(care[1]),
              (QStringList{"title", "duration", "overnights", "dateFrom", "dateTo"}));
    // Skips the title cell. The first care event runs from 10:00 to 16:30, which gives 6h 30' and
    // no overnight.
    EXPECT_EQ(cellTexts(care[2]).mid(1, 3),
              (QStringList{"6h 30'", "0" + night, "Mon, Mar 2, 10:00\u202FAM"}));
    // Only the part inside the span counts; the end outside its year shows
    // the year.
    EXPECT_EQ(cellTexts(care[3]).mid(1),
              (QStringList{"6h", "1" + night, "Thu, Dec 31, 6:00\u202FPM",
                           "Sat, Jan 2, 2027, 10:00\u202FAM"}));
    // The amount of 100 is shared by three beneficiaries and only "X" is in the span, so 100 / 3 =
    // 33.33.
    EXPECT_EQ(cellTexts(sections[1].rows[2])[1], "33.33");
    // A memo row has only a title and a start date. Row 0 of each section is a single header cell.
    EXPECT_EQ(columns(sections[2].rows[1]), (QStringList{"title", "dateFrom"}));
    EXPECT_EQ(columns(sections[2].rows[0]), (QStringList{"headerRowTitle"}));
}

TEST_F(StatementChapterTest, RowDatesShowTheYearWhenTheSpanCrossesOne) {
    const CustodyEvent memo = event({.type = CustodyEventType::memo,
                                     .from = berlin(2026, 1, 2, 9),
                                     .to = berlin(2026, 1, 2, 9)});
    struct Case {
        DateInterval interval;
        QString text;
    };
    // The first span lies within one year, so no year is printed. The second crosses a new year.
    // The third ends where the memo's year begins, so the memo lies past the span's end and its
    // year is still printed.
    const QList<Case> cases = {
        {DateInterval(berlin(2026, 1, 1), berlin(2027, 1, 1)), "Fri, Jan 2, 9:00\u202FAM"},
        {DateInterval(berlin(2025, 12, 1), berlin(2026, 2, 1)), "Fri, Jan 2, 2026, 9:00\u202FAM"},
        // A December span still names the year of a date in January.
        {DateInterval(berlin(2025, 12, 1), berlin(2026, 1, 1)), "Fri, Jan 2, 2026, 9:00\u202FAM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chapter({}, {memo}, c.interval)->rowDateTimeText(memo.dateFrom), c.text);
    }
}

// The chapter has no events, because only the formatting of single figures is under test.
TEST_F(StatementChapterTest, StatValueTexts) {
    auto statement = chapter({}, {});
    const auto dec = [](const char* text) { return *foundation::Decimal::parse(text); };
    struct Case {
        CustodyStatType type;
        const char* value;
        bool isSigned;
        QString text;
    };
    // 90 minutes gives 1h 30'. A signed 0.4 rounds to 0h 0' yet keeps the plus sign. Time share
    // uses two decimals and night share uses one. Amounts are grouped with two decimals. 2.5 hours
    // rounds to 3h.
    const QList<Case> cases = {
        {CustodyStatType::totalDurationMinutes, "90", false, "1h 30'"},
        {CustodyStatType::totalDurationMinutes, "-90", true, "-\u20091h 30'"},
        {CustodyStatType::totalDurationMinutes, "0.4", true, "+\u20090h 0'"},
        {CustodyStatType::timesharePercentage, "-1.04", true, "-\u20091.04%"},
        {CustodyStatType::nightsharePercentage, "50", false, "50.0%"},
        {CustodyStatType::overnightsCount, "3", false, "3" + night},
        {CustodyStatType::totalAmount, "1234.5", true, "+\u20091,234.50"},
        {CustodyStatType::totalDurationHours, "2.5", false, "3h"},
        {CustodyStatType::eventCount, "4", false, "4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statement->statValueText({c.type, dec(c.value)}, c.isSigned), c.text) << c.value;
    }
}

// 4320 minutes is 72h 0' and 4230 is 70h 30', so the deviation is -90 minutes, shown as -1h 30'.
// 50% against 48.96% gives -1.04%. Equal night counts show a marker instead of a deviation.
TEST_F(StatementChapterTest, ComparisonTable) {
    auto statement = chapter({}, {});
    const auto dec = [](const char* text) { return *foundation::Decimal::parse(text); };
    const StatementChapter::StatsByType scheduled = {
        {CustodyEventType::care,
         {{CustodyStatType::totalDurationMinutes, dec("4320")},
          {CustodyStatType::timesharePercentage, dec("50")},
          {CustodyStatType::overnightsCount, dec("3")}}},
        {CustodyEventType::memo, {{CustodyStatType::eventCount, dec("2")}}}};
    const StatementChapter::StatsByType actual = {
        {CustodyEventType::care,
         {{CustodyStatType::totalDurationMinutes, dec("4230")},
          {CustodyStatType::timesharePercentage, dec("48.96")},
          {CustodyStatType::overnightsCount, dec("3")}}},
        {CustodyEventType::memo, {{CustodyStatType::eventCount, dec("2")}}}};
    // The memo event counts appear in both inputs yet add no row. Only the Parenting Time group is
    // listed below the column header row.
    const auto section = statement->comparisonSection(scheduled, actual);
    ASSERT_TRUE(section);
    QList<QStringList> rows;
    for (const ReportRow& row : section->rows) {
        rows.append(cellTexts(row));
    }
    const QList<QStringList> expected = {
        {"Actual vs. Schedule"},
        {"Measure", "Schedule", "Actual", "Deviation"},
        {"Parenting Time"},
        {"Duration", "72h 0'", "70h 30'", "-\u20091h 30'"},
        {"Time %", "50.00%", "48.96%", "-\u20091.04%"},
        {"Nights", "3" + night, "3" + night, "\u2713"},
    };
    EXPECT_EQ(rows, expected);
    // Memos alone, or no figures at all, give no table.
    EXPECT_FALSE(statement->comparisonSection({{CustodyEventType::memo, {}}},
                                              {{CustodyEventType::memo, {}}}));
    EXPECT_FALSE(statement->comparisonSection({}, {}));
}

// Two caregivers, or no child at all, make sections() return nothing and log a message naming the
// count it expected.
TEST_F(StatementChapterTest, SubspansNeedOneCaregiverAndOneChild) {
    auto statement = chapter({}, {});
    ReportSpan span = subspan(*statement);
    span.caregivers.append(caregiver("B"));
    EXPECT_TRUE(statement->sections(span).isEmpty());
    EXPECT_TRUE(m_log.contains("Expected exactly one caregiver"));
    span = subspan(*statement);
    span.beneficiaries.clear();
    EXPECT_TRUE(statement->sections(span).isEmpty());
    EXPECT_TRUE(m_log.contains("Expected exactly one beneficiaries"));
}

// Of seven statuses, planned, canceled and actual all become planned, virtualSpot is kept as it
// is, and the other three are dropped. The output keeps the input order.
TEST(ReportEvents, ScheduledForm) {
    using S = CustodyEventStatus;
    std::vector<CustodyEvent> events;
    for (S status : {S::planned, S::canceled, S::actual, S::unscheduled, S::virtualSpot,
                     S::removedSpot, S::permanentlyDeleted}) {
        events.push_back(
            event({.from = berlin(2026, 1, 1), .to = berlin(2026, 1, 2), .status = status}));
    }
    std::vector<S> statuses;
    for (const CustodyEvent& scheduled : reportevents::asScheduled(events)) {
        statuses.push_back(scheduled.status);
    }
    EXPECT_EQ(statuses, (std::vector<S>{S::planned, S::planned, S::planned, S::virtualSpot}));
}

}  // namespace
