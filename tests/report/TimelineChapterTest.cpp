/*
 * Tests TimelineChapter, which lists journal events in sections grouped by month. The fixture
 * comes from ReportJournalFixture, which supplies the stored journal, the object context and the
 * settings. chapter() builds a span over two caregivers and two children, and tests change
 * settings before calling it. The tests check month headings and row titles, settings filters,
 * where the details of a multi-month event go, the best-interests layout, an event missing from
 * the store, which texts become links, and the page count for a very long memo.
 */
#include "report/TimelineChapter.h"

#include "report/ReportFixture.h"
#include "report/ReportJournalFixture.h"
#include "report/ReportText.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using berlintime::berlin;
using foundation::DateInterval;

namespace {

// The texts of a row's "main" cell (the last cell).
QStringList mainTexts(const ReportRow& row) {
    QStringList texts;
    for (const auto& item : row.cells.last().content) {
        if (const auto* text = dynamic_cast<const RenderableText*>(item.get())) {
            texts.append(text->text().string());
        }
    }
    return texts;
}

// Gives an empty string if the heading row has no text.
QString heading(const ReportSection& section) { return mainTexts(section.rows.first()).value(0); }

// Starts at index 1 to skip the heading row, then takes the first main text of each event row.
QStringList titles(const ReportSection& section) {
    QStringList result;
    for (qsizetype index = 1; index < section.rows.size(); ++index) {
        result.append(mainTexts(section.rows[index]).value(0));
    }
    return result;
}

class TimelineChapterTest : public ReportJournalFixture {
protected:
    // Builds the chapter with the fixture's current settings, so a test changes settings before
    // calling this.
    std::unique_ptr<TimelineChapter> chapter(
        DateInterval interval = DateInterval(berlin(2026, 1, 1), berlin(2027, 1, 1))) {
        ReportSpan span{foundation::Calendar::current(),
                        interval,
                        {reportfixture::caregiver("MUM"), reportfixture::caregiver("DAD")},
                        {reportfixture::child("ANNA"), reportfixture::child("BEN")},
                        CustodyTopic::unspecified()};
        return std::make_unique<TimelineChapter>(ReportRenderContext{nullptr, context, settings},
                                                 span);
    }
    QStringList headings(const QList<ReportSection>& sections) {
        QStringList result;
        for (const auto& section : sections) {
            result.append(heading(section));
        }
        return result;
    }
    // Aligns the event's related properties before writing. The test aborts unless the store
    // reports the event as written.
    void insert(CustodyEvent event) {
        event.alignRelatedProperties();
        ASSERT_EQ(EventManagedObject::insertEvent(event, *context),
                  EventManagedObject::WriteOutcome::written);
    }

    LogCapture log;
};

TEST_F(TimelineChapterTest, ListsTheEventsMonthByMonthInDateOrder) {
    auto timeline = chapter();
    ASSERT_EQ(timeline->subspans().size(), 1);
    const auto subspan = timeline->subspans().first();
    EXPECT_EQ(timeline->chapterTitle(subspan), QStringLiteral("Custody Journal"));
    const auto sections = timeline->sections(subspan);
    // Only months that hold events get a section, in date order. Each row title joins the event
    // title with its duration, night count or amount.
    EXPECT_EQ(headings(sections),
              (QStringList{u"March 2026"_qs, u"May 2026"_qs, u"December 2026"_qs}));
    ASSERT_FALSE(sections.isEmpty());
    EXPECT_EQ(titles(sections.first()),
              (QStringList{u"Teacher's letter"_qs, u"Weekend \u2219 49h (2 night(s))"_qs,
                           u"Good-night call \u2219 45'"_qs, u"School books \u2219 10.00"_qs,
                           u"Visit \u2219 4h"_qs}));
    // The "main" column has a fixed width of 400.
    EXPECT_EQ(sections.first().fixedCellWidthByColumnID.value(u"main"_qs), 400);
}

TEST_F(TimelineChapterTest, Filters) {
    struct Case {
        const char* name;
        std::function<void(ReportSettings&)> set;
        QStringList marchTitles;
    };
    // Each case resets settings and narrows the span to one month. Deselecting all four types
    // leaves no section at all, so the titles come out empty.
    const Case cases[] = {
        {"every type deselected",
         [](ReportSettings& s) {
             s.deselectedTimelineEventTypes = {CustodyEventType::care, CustodyEventType::call,
                                               CustodyEventType::expense, CustodyEventType::memo};
         },
         {}},
        {"disagreements only",
         [](ReportSettings& s) {
             s.timelineDisagreementsFilter = ReportSettings::DisagreementsFilter::require;
         },
         {u"Visit \u2219 4h"_qs}},
        {"calls only",
         [](ReportSettings& s) {
             s.deselectedTimelineEventTypes = {CustodyEventType::care, CustodyEventType::expense,
                                               CustodyEventType::memo};
         },
         {u"Good-night call \u2219 45'"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings = ReportSettings();
        c.set(settings);
        auto timeline = chapter(DateInterval(berlin(2026, 3, 1), berlin(2026, 4, 1)));
        const auto sections = timeline->sections(timeline->subspans().first());
        EXPECT_EQ(sections.isEmpty() ? QStringList() : titles(sections.first()), c.marchTitles);
    }
}

TEST_F(TimelineChapterTest, DetailsOnlyInTheMonthTheEventEnds) {
    // The event runs from late January into February, so the chapter lists it in both months.
    auto event = CustodyEvent::initNew(CustodyEventType::care, u"LONG"_qs);
    event.title = u"Long weekend"_qs;
    event.caregiver = u"MUM"_qs;
    event.beneficiaries = {u"ANNA"_qs};
    event.dateFrom = event.plannedDateFrom = berlin(2026, 1, 30, 18);
    event.dateTo = event.plannedDateTo = berlin(2026, 2, 2, 10);
    event.notes = u"Bring the bike"_qs;
    event.urlString = u"https://example.org/plan"_qs;
    insert(event);
    // Turns the last-modified line on, so that the last text of the February row can be checked.
    settings.timelineLastModifiedDateOff = false;
    auto timeline = chapter(DateInterval(berlin(2026, 1, 15), berlin(2026, 3, 1)));
    const auto sections = timeline->sections(timeline->subspans().first());
    ASSERT_EQ(headings(sections), (QStringList{u"January 2026"_qs, u"February 2026"_qs}));
    const auto january = mainTexts(sections[0].rows[1]);
    const auto february = mainTexts(sections[1].rows[1]);
    // The notes and the link appear only in the month the event ends, with the title marked as
    // continued.
    EXPECT_FALSE(january.contains(u"Bring the bike"_qs));
    EXPECT_TRUE(february.contains(u"Bring the bike"_qs));
    EXPECT_TRUE(february.contains(u"https://example.org/plan"_qs));
    EXPECT_TRUE(february.first().startsWith(u"Long weekend (continued)"_qs));
    EXPECT_TRUE(february.last().startsWith(u"LAST MODIFIED: "_qs));
}

// With default settings no row's text starts with the last-modified label.
TEST_F(TimelineChapterTest, LastModifiedLineIsOffByDefault) {
    auto timeline = chapter();
    for (const auto& section : timeline->sections(timeline->subspans().first())) {
        for (const auto& row : section.rows) {
            for (const auto& text : mainTexts(row)) {
                EXPECT_FALSE(text.startsWith(u"LAST MODIFIED"_qs));
            }
        }
    }
}

TEST_F(TimelineChapterTest, BestInterestsLayoutRepeatsTheJournalPerFactor) {
    settings.timelineLayout = TimelineChapterLayout::bestInterests;
    auto timeline = chapter();
    const auto subspans = timeline->subspans();
    // The layout makes one subspan per selected best-interests tag, each titled after its tag.
    EXPECT_EQ(subspans.size(), qsizetype(settings.selectedBestInterestsTags().size()));
    ASSERT_FALSE(subspans.isEmpty());
    EXPECT_EQ(timeline->chapterTitle(subspans.first()),
              title(*subspans.first().topic.bestInterestTag));
    // No journal event is tagged.
    EXPECT_TRUE(timeline->sections(subspans.first()).isEmpty());
}

TEST_F(TimelineChapterTest, AnEventGoneFromTheStoreHasNoRow) {
    auto timeline = chapter();
    auto gone = CustodyEvent::initNew(CustodyEventType::memo, u"GONE"_qs);
    // The event was never inserted, so eventRow finds nothing, returns an empty result and logs
    // it.
    EXPECT_FALSE(timeline->eventRow(gone, timeline->subspans().first()));
    EXPECT_TRUE(log.contains("No custodyEvent"));
}

TEST(TimelineChapterLinkTest, OnlyWebAndMailAddressesBecomeLinks) {
    struct Case {
        const char* text;
        bool isLink;
    };
    // Only http, https and mailto become links, and the scheme is matched without regard to case.
    // Other schemes, an http address without a host, plain text and an empty string give no link.
    const Case cases[] = {
        {"https://example.org/a?b=c", true},
        {"http://example.org", true},
        {"mailto:someone@example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"corvinta2://show?ceid=1", false},
        {"ftp://example.org/file", false},
        {"http://", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimelineChapter::linkURL(QString::fromUtf8(c.text)).has_value(), c.isLink);
    }
}

}  // namespace

namespace {

// A memo of 100000 characters, with the calendar and statement chapters off so that only the
// timeline renders. The page count must be more than one and below 100.
TEST_F(TimelineChapterTest, AVeryLongMemoRendersOnBoundedPages) {
    auto memo = CustodyEvent::initNew(CustodyEventType::memo, u"LONGMEMO"_qs);
    memo.title = u"Long memo"_qs;
    memo.caregiver = u"MUM"_qs;
    memo.beneficiaries = {u"ANNA"_qs};
    memo.dateFrom = memo.plannedDateFrom = memo.dateTo = memo.plannedDateTo = berlin(2026, 7, 1);
    memo.notes = QString(100000, u'x');
    insert(memo);
    settings.calendarOff = true;
    settings.statementOff = true;
    const QString path = output.filePath(u"report.pdf"_qs);
    const auto result =
        ReportRenderer(context, foundation::Calendar::current(), settings).renderReport(path);
    ASSERT_EQ(result.error, std::nullopt);
    EXPECT_GT(result.pageCount, 1);
    EXPECT_LT(result.pageCount, 100);
}

}  // namespace
