#include "report/ExpenseSummaryChapter.h"

#include "report/ReportFixture.h"
#include "report/ReportText.h"

#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using reportfixture::berlin;
using reportfixture::caregiver;
using reportfixture::child;
using reportfixture::EventSpec;

namespace {

CustodyEvent expense(const QString& title, const char* amount, QStringList beneficiaries,
                     CustodyEventStatus status = CustodyEventStatus::actual,
                     const QString& payer = QStringLiteral("A"),
                     const QString& currency = QStringLiteral("EUR")) {
    CustodyEvent event = reportfixture::event({.type = CustodyEventType::expense,
                                               .from = berlin(2026, 3, 1, 9),
                                               .to = berlin(2026, 3, 1, 9),
                                               .caregiver = payer,
                                               .beneficiaries = std::move(beneficiaries),
                                               .status = status,
                                               .amount = amount});
    event.title = title;
    event.currencyCode = currency;
    return event;
}

// Each row's cell texts joined by "|".
QStringList table(const ReportSection& section) {
    QStringList rows;
    for (const ReportRow& row : section.rows) {
        QStringList cells;
        for (const ReportCell& cell : row.cells) {
            cells.append(static_cast<const RenderableText&>(*cell.content.first()).text().string());
        }
        rows.append(cells.join('|'));
    }
    return rows;
}

class ExpenseSummaryChapterTest : public ::testing::Test {
protected:
    QList<ReportSection> sections(const std::vector<CustodyEvent>& events,
                                  ReportSettings settings = {},
                                  QList<CustodyPerson> beneficiaries = {child("X"), child("Y")}) {
        ReportSpan span{foundation::Calendar::current(),
                        foundation::DateInterval(berlin(2026, 1, 1), berlin(2027, 1, 1)),
                        {caregiver("A"), caregiver("B")},
                        std::move(beneficiaries),
                        CustodyTopic::unspecified()};
        ExpenseSummaryChapter chapter(ReportRenderContext{nullptr, nullptr, settings}, span);
        chapter.setFetchedEvents(events, events);
        return chapter.sections(chapter.subspans().value(0));
    }

    foundation::ScopedEnvironment m_env;
    LogCapture m_log;
};

TEST_F(ExpenseSummaryChapterTest, TitlesSharesAndTotals) {
    const auto result = sections({expense("School", "90", {"X", "Y", "Z"}),
                                  expense("books", "10", {"X"}), expense("Books", "4", {"Y"})});
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(table(result[0]), (QStringList{
                                    "Expenses Incurred by A Parent",
                                    "Title|Status|X|Y|Total",
                                    "Books|Actual|0.00|4.00|4.00",
                                    "School|Actual|30.00|30.00|60.00",
                                    "books|Actual|10.00|0.00|10.00",
                                    "Grand Total|Actual|40.00|34.00|74.00",
                                }));
    // One title and one person column: no grand total and no total column.
    const auto single = sections({expense("School", "90", {"X"})}, {}, {child("X")});
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(table(single[0]).mid(1), (QStringList{"Title|Status|X", "School|Actual|90.00"}));
    EXPECT_TRUE(sections({}).isEmpty());
}

TEST_F(ExpenseSummaryChapterTest, ComparisonRows) {
    ReportSettings settings;
    settings.expenseSummaryLayout = StatusBasedLayout::comparison;
    CustodyEvent changed = expense("Club", "65", {"X"});
    changed.plannedAmount = *foundation::Decimal::parse("50");
    const auto result =
        sections({changed, expense("Trip", "20", {"Y"}, CustodyEventStatus::canceled)}, settings);
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(table(result[0]).mid(2, 6), (QStringList{
                                              "Club|Planned|50.00|0.00|50.00",
                                              "|Actual|65.00|0.00|65.00",
                                              "|Deviation|+\u200915.00|0.00|+\u200915.00",
                                              "Trip|Planned|0.00|20.00|20.00",
                                              "|Actual|0.00|0.00|0.00",
                                              "|Deviation|0.00|-\u200920.00|-\u200920.00",
                                          }));
    EXPECT_TRUE(result[0].rows[2].keepWithNext);
    EXPECT_FALSE(result[0].rows[4].keepWithNext);
}

TEST_F(ExpenseSummaryChapterTest, Reimbursements) {
    const std::vector<CustodyEvent> events = {expense("Rent", "40", {"B"})};
    EXPECT_TRUE(sections(events).isEmpty());
    ReportSettings settings;
    settings.expenseSummaryReimbursementsOff = false;
    const auto result = sections(events, settings);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(table(result[0]).mid(1),
              (QStringList{"Title|Status|B|X|Y|Total", "Rent|Actual|40.00|0.00|0.00|40.00"}));
    EXPECT_EQ(table(result[1]).mid(1),
              (QStringList{"Title|Status|A|X|Y|Total", "Rent|Actual|-40.00|0.00|0.00|-40.00"}));
}

TEST_F(ExpenseSummaryChapterTest, CurrenciesAreNeverAddedTogether) {
    const auto result = sections({expense("School", "10", {"X"}),
                                  expense("School", "20", {"X"}, CustodyEventStatus::actual,
                                          QStringLiteral("A"), QStringLiteral("USD")),
                                  expense("Club", "5", {"X"})});
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(table(result[0]), (QStringList{
                                    "Expenses Incurred by A Parent (EUR)",
                                    "Title|Status|X|Y|Total",
                                    "Club|Actual|5.00|0.00|5.00",
                                    "School|Actual|10.00|0.00|10.00",
                                    "Grand Total|Actual|15.00|0.00|15.00",
                                }));
    EXPECT_EQ(table(result[1]), (QStringList{
                                    "Expenses Incurred by A Parent (USD)",
                                    "Title|Status|X|Y|Total",
                                    "School|Actual|20.00|0.00|20.00",
                                }));
}

TEST_F(ExpenseSummaryChapterTest, PersonsWithoutCounterpartIdentifiers) {
    CustodyPerson unnamed = child("X");
    unnamed.counterpartIdentifiers.reset();
    EXPECT_TRUE(sections({expense("School", "10", {"X"})}, {}, {unnamed}).isEmpty());
    EXPECT_TRUE(
        m_log.contains("Error in [CustodyPerson].identifierByCounterpartIdentifier: "
                       "No counterpartIdentifiers"));
}

}  // namespace
