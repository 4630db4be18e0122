/*
 * Tests how a custody sheet is built from events and persons: which sheets exist, their column
 * counts and widths, the header texts, and what each row's cells hold depending on the event
 * status. The fixture looks up strings by key, so header cells hold the keys themselves. under()
 * finds a column by matching the header row's text and returns one cell for each matching column.
 * Three stored persons, one caregiver and two children, produce the per-person columns. Anna has
 * two identifiers, and both of them resolve to her.
 */
#include "spreadsheet/CustodySpreadsheetContainer.h"

#include "core/BerlinTime.h"
#include "core/CustodyEventFixture.h"
#include "core/CustodyPersonFixture.h"
#include "core/StringTableFixture.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable cells in failure messages.
void PrintTo(const SpreadsheetCell& cell, std::ostream* out) {
    // Prints every accessor whatever the kind, so a failing comparison shows which part of the
    // cell differs.
    const SpreadsheetCellValue& value = cell.value;
    *out << "{kind " << int(value.kind()) << ", \"" << value.string().toStdString() << "\", "
         << value.decimal().toString() << ", " << value.dateValue().timeIntervalSinceReferenceDate()
         << ", style " << int(cell.style) << "}";
}

namespace {

using berlintime::berlin;
using eventfixture::decimal;
using eventfixture::validEvent;
using foundation::Date;
using foundation::Decimal;
using personfixture::stored;
using Status = CustodyEventStatus;
using Style = SpreadsheetCellStyle;
using Type = CustodyEventType;
using Value = SpreadsheetCellValue;

// Shorthands for expected cells: each pairs a value with the style the sheet gives that kind;
// emptyDate and emptyText stand for blank cells in date and text columns.
SpreadsheetCell number(const Decimal& value, Style style = Style::generalNumber) {
    return {Value::number(value), style};
}
SpreadsheetCell text(const QString& value) { return {Value::text(value), Style::generalString}; }
SpreadsheetCell date(Date value) { return {Value::date(value), Style::date}; }
const SpreadsheetCell emptyDate{Value::empty(), Style::date};
const SpreadsheetCell emptyText{Value::empty(), Style::generalString};

// Header texts are the string keys, so a column is found by its key.
class CustodySpreadsheetSheetTest : public StringTableFixture {
protected:
    void SetUp() override { useKeys(); }

    CustodyEvent event(Type type, Status status = Status::actual,
                       QStringList beneficiaries = {u"ANNA"_s}) const {
        // Every row built from this has MUM as caregiver and, unless others are given, ANNA as the
        // only beneficiary.
        CustodyEvent event = validEvent(type, status);
        event.caregiver = u"MUM"_s;
        event.beneficiaries = std::move(beneficiaries);
        return event;
    }

    // The cells of the header's columns in one row; the header may stand
    // several times (per child, per person).
    static std::vector<SpreadsheetCell> under(const SpreadsheetSheet& sheet, size_t row,
                                              const QString& header) {
        std::vector<SpreadsheetCell> cells;
        // at() throws on a missing header row or an out-of-range row, which fails the test instead
        // of reading past the end.
        const auto& headers = sheet.rows.at(0);
        // Each column whose header equals the text adds its cell, in column order; a header that
        // is absent gives an empty vector.
        for (size_t column = 0; column < headers.size(); ++column) {
            if (headers[column].value.string() == header) {
                cells.push_back(sheet.rows.at(row).at(column));
            }
        }
        return cells;
    }

    foundation::ScopedEnvironment environment;  // en_US, Europe/Berlin
    CustodyPerson mum = stored(u"MUM"_s, u"Mum"_s, u"Mary Bell"_s, {u"MUM"_s},
                               RecordAccessLevel::owned, CustodyPersonType::caregiver);
    // Anna is kept in both databases: her records answer for both identifiers.
    CustodyPerson anna = stored(u"ANNA"_s, u"Anna"_s, u"Anna Bell"_s, {u"ANNA"_s, u"ANNA-S"_s});
    CustodyPerson ben = stored(u"BEN"_s, u"Ben"_s, u"Ben Bell"_s, {u"BEN"_s});
    // The order of the per-person columns follows this list, as the header test shows: Anna before
    // Ben, and Mary first on the expense sheet.
    std::vector<CustodyPerson> persons{mum, anna, ben};
};

TEST_F(CustodySpreadsheetSheetTest, MakesFourSheetsWhoseColumnsFollowThePersons) {
    struct Case {
        std::vector<CustodyPerson> persons;
        int care, call, expense, memo;
    };
    // With no persons only the fixed columns remain; the three persons add 4 columns to care (54
    // against 50), 4 to calls, 6 to expenses and 3 to memos.
    const Case cases[] = {
        {{}, 50, 40, 42, 40},
        {{mum, anna, ben}, 54, 44, 48, 43},
    };
    for (const Case& c : cases) {
        const auto sheets = CustodySpreadsheetContainer::makeSheets(
            {Type::care, Type::call, Type::expense, Type::memo}, {event(Type::memo)}, c.persons);
        ASSERT_EQ(sheets.size(), 4u);
        const int expected[] = {c.care, c.call, c.expense, c.memo};
        const char* names[] = {"PARENTING TIME / GENRE", "CALLS", "EXPENSES", "MEMOS"};
        for (size_t index = 0; index < 4; ++index) {
            const SpreadsheetSheet& sheet = *sheets[index];
            EXPECT_EQ(sheet.name, QString::fromLatin1(names[index]));
            EXPECT_EQ(sheet.colsCount(), expected[index]) << names[index];
            EXPECT_EQ(sheet.colWidthByIndex.size(), size_t(expected[index]));
            // The single event is a memo, so only the memo sheet has a second row; the other three
            // hold just the header.
            EXPECT_EQ(sheet.rows.size(), index == 3 ? 2u : 1u);
            for (const auto& row : sheet.rows) {
                // Every row is as wide as the column count, the header included, so no row is
                // ragged.
                EXPECT_EQ(row.size(), size_t(expected[index]));
            }
        }
    }
}

TEST_F(CustodySpreadsheetSheetTest, HeadsColumnsWithKeysNamesTagsAndPlaces) {
    const CustodySpreadsheetSheet care(Type::care, {}, persons);
    QStringList headers;
    for (const SpreadsheetCell& cell : care.rows.at(0)) {
        EXPECT_EQ(cell.style, Style::header);
        headers.append(cell.value.string());
    }
    // The fixed event columns come first, and WEEKDAY appears twice, after FROM and after TO. Then
    // come one actual and one scheduled column for each child, and only after them the deviation
    // and pickup and drop-off columns. Mary, a caregiver, has no column here.
    EXPECT_EQ(headers.mid(0, 24), (QStringList{u"CAREGIVER"_s,
                                               u"TITLE"_s,
                                               u"STATUS"_s,
                                               u"HOURS"_s,
                                               u"NIGHTS"_s,
                                               u"FROM"_s,
                                               u"WEEKDAY"_s,
                                               u"TO"_s,
                                               u"WEEKDAY"_s,
                                               u"HOURS (SCHEDULE)"_s,
                                               u"NIGHTS (SCHEDULE)"_s,
                                               u"FROM (SCHEDULE)"_s,
                                               u"WEEKDAY (SCHEDULE)"_s,
                                               u"TO (SCHEDULE)"_s,
                                               u"WEEKDAY (SCHEDULE)"_s,
                                               u"Anna Bell"_s,
                                               u"Ben Bell"_s,
                                               u"Anna Bell (SCHEDULE)"_s,
                                               u"Ben Bell (SCHEDULE)"_s,
                                               u"DEVIATION"_s,
                                               u"ACTUAL PICKUP"_s,
                                               u"SCHEDULED PICKUP"_s,
                                               u"ACTUAL DROP OFF"_s,
                                               u"SCHEDULED DROP OFF"_s}));
    EXPECT_EQ(headers.mid(24, 4),
              (QStringList{u"NOTES"_s, u"URL"_s, u"DISAGREEMENT"_s, u"BIT-CCH TITLE"_s}));
    EXPECT_EQ(headers.last(), u"BIT-CCP TITLE"_s);
    // Widths are kept per column index: caregiver 12, title 20, the first date column (FROM, index
    // 5) 18, notes (24) 80 and URL (25) 40.
    EXPECT_EQ(care.colWidthByIndex.at(0), 12.0f);
    EXPECT_EQ(care.colWidthByIndex.at(1), 20.0f);
    EXPECT_EQ(care.colWidthByIndex.at(5), 18.0f);
    EXPECT_EQ(care.colWidthByIndex.at(24), 80.0f);
    EXPECT_EQ(care.colWidthByIndex.at(25), 40.0f);

    const CustodySpreadsheetSheet expense(Type::expense, {}, persons);
    // On the expense sheet all three persons get columns: the actual ones at 9 to 11 and the
    // scheduled ones at 12 to 14 in person order, so Mary's pair is 9 and 12; the location column
    // follows at 16.
    EXPECT_EQ(expense.rows[0][9].value.string(), u"Mary Bell"_s);
    EXPECT_EQ(expense.rows[0][12].value.string(), u"Mary Bell (SCHEDULE)"_s);
    EXPECT_EQ(expense.rows[0][16].value.string(), u"ACTUAL LOCATION"_s);
}

TEST_F(CustodySpreadsheetSheetTest, FillsActualAndPlannedColumnsByStatus) {
    CustodyEvent canceled = event(Type::care, Status::canceled);
    canceled.plannedDateFrom = berlin(2026, 3, 6, 17);
    // Planned span is 49h 40', and 40 minutes is 2/3 of an hour, so the expected scheduled hours
    // are 49 + 2/3.
    canceled.plannedDateTo = berlin(2026, 3, 8, 18, 40);  // 2 nights, 49h 40'
    CustodyEvent unscheduled = event(Type::care, Status::unscheduled);
    unscheduled.dateTo = berlin(2026, 3, 2, 11, 40);  // 100 minutes
    CustodyEvent planned = event(Type::care, Status::planned);
    // Plan and actual are the same, 9:00 to 10:30, so both sides expect 1.5 hours and no nights.
    planned.dateFrom = planned.plannedDateFrom = berlin(2026, 3, 3, 9);
    planned.dateTo = planned.plannedDateTo = berlin(2026, 3, 3, 10, 30);
    // Listed by actual start: the canceled event starts first (2 March 10:00).
    canceled.dateFrom = berlin(2026, 3, 1, 8);
    // Given out of order; the sheet sorts by actual start, so rows 1 to 3 are canceled (1 March
    // 8:00), unscheduled (2 March 10:00) and planned (3 March 9:00).
    canceled.dateTo = berlin(2026, 3, 1, 9);
    const CustodySpreadsheetSheet sheet(Type::care, {planned, unscheduled, canceled}, persons);
    // The header plus one row per event.
    ASSERT_EQ(sheet.rows.size(), 4u);

    struct Expectation {
        const char* header;
        std::vector<SpreadsheetCell> canceled, unscheduled, planned;
    };
    // A canceled event shows zero and empty actual columns even though its actual dates are set,
    // and fills its schedule columns from the plan. Unscheduled is the reverse: actual from its
    // dates, schedule empty. Planned fills both sides from the same times. Only the beneficiary
    // Anna gets hours, and Ben stays at 0. Each WEEKDAY header matches two columns, so its
    // expectations hold two cells.
    const Expectation expectations[] = {
        {"STATUS", {text(u"CANCELED"_s)}, {text(u"ACTUAL"_s)}, {text(u"PLANNED"_s)}},
        {"HOURS", {number(0)}, {number(Decimal(100) / Decimal(60))}, {number(decimal("1.5"))}},
        {"NIGHTS", {number(0)}, {number(0)}, {number(0)}},
        {"FROM", {emptyDate}, {date(berlin(2026, 3, 2, 10))}, {date(berlin(2026, 3, 3, 9))}},
        {"WEEKDAY",
         {emptyText, emptyText},
         {text(u"Monday"_s), text(u"Monday"_s)},
         {text(u"Tuesday"_s), text(u"Tuesday"_s)}},
        {"HOURS (SCHEDULE)",
         {number(*Decimal::parse("49") + Decimal(2) / Decimal(3))},
         {number(0)},
         {number(decimal("1.5"))}},
        {"NIGHTS (SCHEDULE)", {number(2)}, {number(0)}, {number(0)}},
        {"FROM (SCHEDULE)",
         {date(berlin(2026, 3, 6, 17))},
         {emptyDate},
         {date(berlin(2026, 3, 3, 9))}},
        {"TO (SCHEDULE)",
         {date(berlin(2026, 3, 8, 18, 40))},
         {emptyDate},
         {date(berlin(2026, 3, 3, 10, 30))}},
        {"WEEKDAY (SCHEDULE)",
         {text(u"Friday"_s), text(u"Sunday"_s)},
         {emptyText, emptyText},
         {text(u"Tuesday"_s), text(u"Tuesday"_s)}},
        {"Anna Bell", {number(0)}, {number(Decimal(100) / Decimal(60))}, {number(decimal("1.5"))}},
        {"Ben Bell", {number(0)}, {number(0)}, {number(0)}},
        {"Anna Bell (SCHEDULE)",
         {number(*Decimal::parse("49") + Decimal(2) / Decimal(3))},
         {number(0)},
         {number(decimal("1.5"))}},
        {"DEVIATION", {text(u""_s)}, {text(u""_s)}, {text(u""_s)}},
        {"CAREGIVER", {text(u"Mary Bell"_s)}, {text(u"Mary Bell"_s)}, {text(u"Mary Bell"_s)}},
    };
    for (const Expectation& e : expectations) {
        const QString header = QString::fromLatin1(e.header);
        // Row 1 is the canceled event, row 2 the unscheduled one and row 3 the planned one,
        // following the sorted order.
        EXPECT_EQ(under(sheet, 1, header), e.canceled) << e.header;
        EXPECT_EQ(under(sheet, 2, header), e.unscheduled) << e.header;
        EXPECT_EQ(under(sheet, 3, header), e.planned) << e.header;
    }
}

TEST_F(CustodySpreadsheetSheetTest, CountsCallMinutesAndKeepsTheStoresOrderForEqualStarts) {
    CustodyEvent first = event(Type::call);
    first.title = u"first"_s;
    // 6000 seconds is 100 minutes, which the expected MINUTES cell and Anna's column both show.
    first.dateTo = first.dateFrom + 6000.0;  // 100 minutes
    CustodyEvent second = event(Type::call);
    second.title = u"second"_s;
    CustodyEvent earliest = event(Type::call);
    earliest.title = u"earliest"_s;
    // One minute before the start the other two share, so it takes row 1.
    earliest.dateFrom = earliest.dateFrom - 60.0;
    earliest.plannedDateFrom = earliest.plannedDateFrom + 86400.0;  // its plan does not matter
    earliest.plannedDateTo = earliest.plannedDateTo + 86400.0;
    const CustodySpreadsheetSheet sheet(Type::call, {first, second, earliest}, persons);
    ASSERT_EQ(sheet.rows.size(), 4u);
    // first and second start at the same moment, so they keep the order they were passed in: first
    // in row 2, second in row 3.
    EXPECT_EQ(under(sheet, 1, u"TITLE"_s), std::vector{text(u"earliest"_s)});
    EXPECT_EQ(under(sheet, 2, u"TITLE"_s), std::vector{text(u"first"_s)});
    EXPECT_EQ(under(sheet, 3, u"TITLE"_s), std::vector{text(u"second"_s)});
    EXPECT_EQ(under(sheet, 2, u"MINUTES"_s), std::vector{number(100)});
    EXPECT_EQ(under(sheet, 2, u"Anna Bell"_s), std::vector{number(100)});
    EXPECT_EQ(under(sheet, 2, u"DEVIATION"_s), std::vector{text(u"20' SHORTER"_s)});
}

TEST_F(CustodySpreadsheetSheetTest, SharesAmountsAmongDistinctBeneficiaries) {
    struct Case {
        const char* name;
        QStringList beneficiaries;
        Status status;
        std::vector<SpreadsheetCell> actual, planned;
    };
    // Amount cells use the amount style rather than the general number style.
    const auto amount = [](const char* value) { return number(decimal(value), Style::amount); };
    // Amounts are split equally among distinct beneficiaries. With two children, 10 gives 5 each
    // and the plan of 4 gives 2 each, while caregiver Mary gets 0. ANNA and ANNA-S count as one
    // child, so the split is still by two, not three. A canceled event shares only the planned 4,
    // and an unscheduled one shares only the actual 10.
    const Case cases[] = {
        {"two children",
         {u"ANNA"_s, u"BEN"_s},
         Status::actual,
         {amount("0"), amount("5"), amount("5")},
         {amount("0"), amount("2"), amount("2")}},
        // Anna named by both of her identifiers is one beneficiary.
        {"one child named twice",
         {u"ANNA"_s, u"ANNA-S"_s, u"BEN"_s},
         Status::actual,
         {amount("0"), amount("5"), amount("5")},
         {amount("0"), amount("2"), amount("2")}},
        {"nobody",
         {},
         Status::actual,
         {amount("0"), amount("0"), amount("0")},
         {amount("0"), amount("0"), amount("0")}},
        {"canceled",
         {u"ANNA"_s},
         Status::canceled,
         {amount("0"), amount("0"), amount("0")},
         {amount("0"), amount("4"), amount("0")}},
        {"unscheduled",
         {u"BEN"_s},
         Status::unscheduled,
         {amount("0"), amount("0"), amount("10")},
         {amount("0"), amount("0"), amount("0")}},
    };
    for (const Case& c : cases) {
        CustodyEvent expense = event(Type::expense, c.status, c.beneficiaries);
        expense.amount = Decimal(10);
        expense.plannedAmount = Decimal(4);
        const CustodySpreadsheetSheet sheet(Type::expense, {expense}, persons);
        // Whatever the beneficiaries, the caregiver has exactly one actual column on the expense
        // sheet.
        EXPECT_EQ(under(sheet, 1, u"Mary Bell"_s).size(), 1u);
        std::vector<SpreadsheetCell> actual, planned;
        // Collected in person order (Mary, Anna, Ben), so each expectation lists its three cells
        // in that order.
        for (const CustodyPerson& person : persons) {
            const auto a = under(sheet, 1, person.name);
            const auto p = under(sheet, 1, person.name + u" (SCHEDULE)"_s);
            actual.insert(actual.end(), a.begin(), a.end());
            planned.insert(planned.end(), p.begin(), p.end());
        }
        EXPECT_EQ(actual, c.actual) << c.name;
        EXPECT_EQ(planned, c.planned) << c.name;
    }
}

TEST_F(CustodySpreadsheetSheetTest, MarksBeneficiariesDisagreementsTagsAndLinks) {
    CustodyEvent memo = event(Type::memo);
    memo.deviationReason = CustodyDeviationReason::disagreement;
    // Each tag column holds 1 when the event has that tag and 0 otherwise; two tags here mark two
    // of the columns.
    memo.bestInterestTags = {BestInterestTag::civilCriminalProceedings,
                             BestInterestTag::childCondition};
    memo.urlString = u"https://example.com/a?b=1&c=2"_s;
    // The actual location reads "title, street"; the planned location is left unset, so its column
    // holds empty text.
    memo.locationFrom.type = CustodyLocation::LocationType::userSpecified;
    memo.locationFrom.title = u"School"_s;
    memo.locationFrom.street = u"Main Street 1"_s;
    // Planned, with no beneficiaries, a caregiver identifier that no person has, and a blank link:
    // the expected caregiver is empty, Anna gets 0, and the link text stays as written.
    CustodyEvent spaces = event(Type::memo, Status::planned, {});
    spaces.caregiver = u"NOBODY"_s;
    spaces.urlString = u"   "_s;
    const CustodySpreadsheetSheet sheet(Type::memo, {memo, spaces}, persons);

    EXPECT_EQ(under(sheet, 1, u"DISAGREEMENT"_s), std::vector{number(1)});
    EXPECT_EQ(under(sheet, 2, u"DISAGREEMENT"_s), std::vector{number(0)});
    EXPECT_EQ(under(sheet, 1, u"BIT-CCH TITLE"_s), std::vector{number(1)});
    EXPECT_EQ(under(sheet, 1, u"BIT-DIS TITLE"_s), std::vector{number(0)});
    EXPECT_EQ(under(sheet, 1, u"BIT-CCP TITLE"_s), std::vector{number(1)});
    // Anna, the beneficiary, gets 1; Mary, the caregiver but no beneficiary, gets 0.
    EXPECT_EQ(under(sheet, 1, u"Anna Bell"_s), std::vector{number(1)});
    EXPECT_EQ(under(sheet, 1, u"Mary Bell"_s), std::vector{number(0)});
    // A well-formed link keeps its text and takes the url style.
    EXPECT_EQ(under(sheet, 1, u"URL"_s),
              (std::vector<SpreadsheetCell>{
                  {Value::urlText(u"https://example.com/a?b=1&c=2"_s), Style::url}}));
    EXPECT_EQ(under(sheet, 1, u"ACTUAL LOCATION"_s), std::vector{text(u"School, Main Street 1"_s)});
    EXPECT_EQ(under(sheet, 1, u"SCHEDULED LOCATION"_s), std::vector{text(u""_s)});
    // A text that makes no link stays as written, in the plain style.
    EXPECT_EQ(under(sheet, 2, u"URL"_s),
              (std::vector<SpreadsheetCell>{{Value::urlText(u"   "_s), Style::generalString}}));
    EXPECT_EQ(under(sheet, 2, u"CAREGIVER"_s), std::vector{text(u""_s)});
    EXPECT_EQ(under(sheet, 2, u"Anna Bell"_s), std::vector{number(0)});
}

}  // namespace
