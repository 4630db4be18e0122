/*
 * Tests the texts derived from custody events: the deviation text that compares actual with
 * planned dates, lengths and amounts, the title with its primary value, amount formatting, the due
 * text counted from today, and date row titles. The helpers deviation, moved, call and expense
 * build events shifted from validEvent by seconds, minutes or amounts, so each case states only
 * how it differs. useKeys makes results appear as upper-case table keys, and useEnglish checks the
 * English forms.
 */
#include "core/AmountText.h"
#include "core/CustodyEvent.h"

#include "CustodyEventFixture.h"
#include "StringTableFixture.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using eventfixture::berlin;
using eventfixture::decimal;
using eventfixture::validEvent;
using foundation::Date;
using foundation::Decimal;
using Type = CustodyEventType;
using Status = CustodyEventStatus;

// The no-break space joins a number to its unit inside an interval, as in "1h 30'".
const QString nbsp = QString(QChar(0x00A0));
// The thin space stands between the sign and the number in a signed amount.
const QString thin = QString(QChar(0x2009));

// Stands for the four booleans of deviationText, so cases can set only the flags they need by
// name.
struct Flags {
    bool unscheduled = false;
    bool asScheduled = false;
    bool canceled = false;
    bool sentence = false;
};

std::optional<QString> deviation(const CustodyEvent& event, Flags flags = {},
                                 const Decimal& factor = Decimal(1)) {
    // The factor defaults to 1; only expense deviations use it.
    return event.deviationText(flags.unscheduled, flags.asScheduled, flags.canceled, flags.sentence,
                               factor);
}

// An actual event whose actual start and end are moved by the given seconds
// (expenses and memos move both by the start's shift).
CustodyEvent moved(Type type, double startShift, double endShift) {
    CustodyEvent event = validEvent(type);
    event.dateFrom = event.dateFrom + startShift;
    event.dateTo =
        event.dateTo + (type == Type::expense || type == Type::memo ? startShift : endShift);
    return event;
}

// Both lengths are counted from starts that stay equal, so only the length can differ; an actual
// length of 0 is a call with no conversation.
CustodyEvent call(int plannedMinutes, int actualMinutes) {
    CustodyEvent event = validEvent(Type::call);
    event.plannedDateTo = event.plannedDateFrom + plannedMinutes * 60.0;
    event.dateTo = event.dateFrom + actualMinutes * 60.0;
    return event;
}

// Both dates move by the same shift, so the start deviation comes only from startShift and the
// amount part only from the two amounts.
CustodyEvent expense(const char* planned, const char* actual, double startShift = 0) {
    CustodyEvent event = moved(Type::expense, startShift, startShift);
    event.plannedAmount = decimal(planned);
    event.amount = decimal(actual);
    return event;
}

class CustodyEventTextsTest : public StringTableFixture {
protected:
    foundation::ScopedEnvironment environment;
};

// With every flag on, planned and virtualSpot give no text, canceled and unscheduled give their
// own sentence, and each other status gives the as-scheduled sentence because validEvent's dates
// are unchanged.
TEST_F(CustodyEventTextsTest, DeviationTextOfEachTypeAndStatusWithEveryTextShown) {
    useKeys();
    const Flags all{true, true, true, true};
    for (Type type : {Type::care, Type::call, Type::expense, Type::memo}) {
        for (Status status :
             {Status::planned, Status::canceled, Status::actual, Status::unscheduled,
              Status::virtualSpot, Status::removedSpot, Status::permanentlyDeleted}) {
            SCOPED_TRACE(codeOf(type).toStdString() + " " + codeOf(status).toStdString());
            std::optional<QString> expected;
            switch (status) {
                case Status::planned:
                case Status::virtualSpot:
                    expected = std::nullopt;
                    break;
                case Status::canceled:
                    expected = u"CANCELED."_s;
                    break;
                case Status::unscheduled:
                    expected = u"UNSCHEDULED."_s;
                    break;
                default:
                    expected = u"AS SCHEDULED."_s;
                    break;
            }
            EXPECT_EQ(deviation(validEvent(type, status), all), expected);
        }
    }
}

TEST_F(CustodyEventTextsTest, DeviationTextFlagsAndStatusOrder) {
    useKeys();
    CustodyEvent silentCall = call(45, 0);
    CustodyEvent silentUnscheduledCall = validEvent(Type::call, Status::unscheduled);
    // Both ends equal their starts, so the call has no length at all.
    silentUnscheduledCall.dateTo = silentUnscheduledCall.dateFrom;
    silentUnscheduledCall.plannedDateTo = silentUnscheduledCall.plannedDateFrom;
    CustodyEvent plannedButMoved = moved(Type::care, 3600, 3600);
    plannedButMoved.status = Status::planned;

    // The sentence flag adds a period. A planned event gets no text whatever its dates, a call of
    // 0 minutes gives NO CONVERSATION even with the unscheduled flag off, and a real deviation
    // part replaces the as-scheduled text.
    const struct {
        const char* name;
        CustodyEvent event;
        Flags flags;
        std::optional<QString> expected;
    } cases[] = {
        {"planned whatever its dates", plannedButMoved, {true, true, true, true}, std::nullopt},
        {"canceled hidden", validEvent(Type::care, Status::canceled), {}, std::nullopt},
        {"canceled shown",
         validEvent(Type::care, Status::canceled),
         {.canceled = true},
         u"CANCELED"_s},
        {"silent call before its length", silentCall, {}, u"NO CONVERSATION"_s},
        {"silent unscheduled call, unscheduled hidden",
         silentUnscheduledCall,
         {},
         u"NO CONVERSATION"_s},
        {"silent unscheduled call, sentence",
         silentUnscheduledCall,
         {.sentence = true},
         u"NO CONVERSATION."_s},
        {"unscheduled hidden", validEvent(Type::care, Status::unscheduled), {}, std::nullopt},
        {"unscheduled shown",
         validEvent(Type::care, Status::unscheduled),
         {.unscheduled = true},
         u"UNSCHEDULED"_s},
        {"as planned, hidden", validEvent(Type::care), {}, std::nullopt},
        {"as planned, shown", validEvent(Type::care), {.asScheduled = true}, u"AS SCHEDULED"_s},
        {"as-scheduled text gives way to a part",
         moved(Type::memo, 3600, 0),
         {.asScheduled = true},
         u"1h LATER"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deviation(c.event, c.flags), c.expected);
    }
}

TEST_F(CustodyEventTextsTest, DeviationPartsOfLengthAmountAndStart) {
    useKeys();
    // Seconds in an hour and in a day, used to build the shifts.
    const double hour = 3600;
    const double day = 86400;
    // Worked cases: 1.5 h gives "1h 30'" and a whole hour no minutes; a night or more drops the
    // minutes; calls stay in minutes (120 − 30 = 90'). Less than a minute or an amount difference
    // below 1.00 gives nothing. 1300 − 65.5 = 1,234.50 with grouping, and amounts round half to
    // even (2.125 to 2.12, 2.135 to 2.14). The factor scales the difference: (4 − 1) × 0.5 = 1.50,
    // while (2.5 − 1) × 0.5 = 0.75 is dropped. A start moved back 11 h crosses midnight, giving
    // one night and one day.
    const struct {
        const char* name;
        CustodyEvent event;
        Flags flags;
        Decimal factor;
        std::optional<QString> expected;
    } cases[] = {
        {"care ended 90' later",
         moved(Type::care, 0, 1.5 * hour),
         {},
         1,
         u"1h"_s + nbsp + u"30' LONGER"_s},
        {"care ended a whole hour later", moved(Type::care, 0, hour), {}, 1, u"1h LONGER"_s},
        {"care ended 30' early", moved(Type::care, 0, -0.5 * hour), {}, 1, u"30' SHORTER"_s},
        {"care one night longer, minutes ignored",
         moved(Type::care, 0, day + 0.5 * hour),
         {},
         1,
         u"1 NIGHT(S) LONGER"_s},
        {"call 20' of 45'", call(45, 20), {}, 1, u"25' SHORTER"_s},
        {"call lengths in minutes only", call(30, 120), {}, 1, u"90' LONGER"_s},
        {"call 30 seconds longer", moved(Type::call, 0, 30), {}, 1, std::nullopt},
        {"expense 0.50 more", expense("10", "10.50"), {}, 1, std::nullopt},
        {"expense 1.00 more", expense("10", "11"), {}, 1, u"1.00 MORE"_s},
        {"expense less, grouped", expense("1300", "65.5"), {}, 1, u"1,234.50 LESS"_s},
        {"expense rounded half to even (down)", expense("0", "2.125"), {}, 1, u"2.12 MORE"_s},
        {"expense rounded half to even (up)", expense("0", "2.135"), {}, 1, u"2.14 MORE"_s},
        {"expense difference shared by half",
         expense("1", "4"),
         {},
         decimal("0.5"),
         u"1.50 MORE"_s},
        {"expense shared difference below 1",
         expense("1", "2.5"),
         {},
         decimal("0.5"),
         std::nullopt},
        {"start two calendar days later",
         moved(Type::care, 2 * day, 2 * day),
         {},
         1,
         u"2"_s + nbsp + u"DAY(S) LATER"_s},
        {"memo 2h 30' later",
         moved(Type::memo, 2.5 * hour, 0),
         {},
         1,
         u"2h"_s + nbsp + u"30' LATER"_s},
        {"start 30 seconds early", moved(Type::care, -30, -30), {}, 1, std::nullopt},
        {"start across midnight counts a day",
         moved(Type::care, -11 * hour, 0),
         {},
         1,
         u"1 NIGHT(S) LONGER, 1"_s + nbsp + u"DAY(S) EARLIER"_s},
        {"length before start", moved(Type::care, -hour, 0), {}, 1, u"1h LONGER, 1h EARLIER"_s},
        {"length before start, sentences",
         moved(Type::care, -hour, 0),
         {.sentence = true},
         1,
         u"1h LONGER. 1h EARLIER."_s},
        {"amount before start", expense("5", "10", hour), {}, 1, u"5.00 MORE, 1h LATER"_s},
    };
    // When several parts are present, length or amount comes before start, joined by ", " or, as
    // sentences, ". ".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deviation(c.event, c.flags, c.factor), c.expected);
    }
}

TEST_F(CustodyEventTextsTest, ExpenseRefusesAFactorOutsideZeroToOne) {
    useKeys();
    // The amounts are equal, so only the one-hour later start would give text.
    const CustodyEvent lateExpense = expense("1", "1", 3600);
    // Zero, negative, above one and NaN are all refused: the result is nullopt and one log line is
    // written, even though a valid factor would give a start part.
    for (const Decimal& factor : {Decimal(0), decimal("-0.5"), decimal("1.5"), Decimal::nan()}) {
        LogCapture log;
        EXPECT_EQ(deviation(lateExpense, {}, factor), std::nullopt);
        EXPECT_EQ(log.text(), "Invalid beneficiariesCountFactor\n");
    }
    LogCapture log;
    EXPECT_EQ(deviation(lateExpense, {}, Decimal(1)), u"1h LATER"_s);
    // Other types never look at the factor.
    EXPECT_EQ(deviation(moved(Type::care, 3600, 3600), {}, Decimal(0)), u"1h LATER"_s);
    EXPECT_EQ(log.text(), "");
}

// English texts start with a capital letter only on the first part, and the sentence flag still
// adds the period.
TEST_F(CustodyEventTextsTest, DeviationTextsInEnglish) {
    useEnglish();
    EXPECT_EQ(deviation(moved(Type::care, 0, 5400)), u"1h"_s + nbsp + u"30' longer"_s);
    EXPECT_EQ(deviation(moved(Type::care, 0, 86400), {.sentence = true}), u"1 night(s) longer."_s);
    EXPECT_EQ(deviation(expense("3", "15", 2 * 86400)),
              u"12.00 more, 2"_s + nbsp + u"day(s) later"_s);
    EXPECT_EQ(deviation(call(45, 0)), u"No conversation"_s);
    EXPECT_EQ(deviation(validEvent(Type::memo, Status::canceled), {.canceled = true}),
              u"Canceled"_s);
    EXPECT_EQ(deviation(validEvent(Type::memo), {.asScheduled = true, .sentence = true}),
              u"As scheduled."_s);
}

TEST_F(CustodyEventTextsTest, TitleWithPrimaryValue) {
    useKeys();
    auto titled = [](CustodyEvent event, const QString& title) {
        event.title = title;
        return event;
    };
    CustodyEvent books = titled(validEvent(Type::expense), u"Books"_s);
    books.amount = books.plannedAmount = decimal("12.5");
    CustodyEvent rent = titled(books, u"Rent"_s);
    rent.amount = decimal("1234.5");
    CustodyEvent nothing = titled(books, u"Nothing"_s);
    // NaN gives no amount text, so only the title is expected.
    nothing.amount = Decimal::nan();

    const struct {
        const char* name;
        CustodyEvent event;
        QString expected;
    } cases[] = {
        {"care in hours", titled(validEvent(Type::care), u"Visit"_s), u"Visit (2h)"_s},
        {"care with minutes", titled(moved(Type::care, 0, 1800), u"Visit"_s),
         u"Visit (2h"_s + nbsp + u"30')"_s},
        {"care over night", titled(moved(Type::care, 0, 86400), u"Weekend"_s),
         u"Weekend (1"_s + nbsp + u"NIGHT"_s + nbsp + u"SYMBOL)"_s},
        {"untitled call", titled(validEvent(Type::call), QString()), u"UNTITLED (2h)"_s},
        {"silent call", titled(call(30, 0), u"Call"_s), u"Call (0')"_s},
        {"expense", books, u"Books: 12.50"_s},
        {"expense of 100 and more in whole units, half to even", rent, u"Rent: 1,234"_s},
        {"expense without amount text", nothing, u"Nothing"_s},
        {"memo", titled(validEvent(Type::memo), u"Note"_s), u"Note"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.titleWithPrimaryValue(), c.expected);
    }
    useEnglish();
    // In English the night symbol key becomes ☾.
    EXPECT_EQ(titled(moved(Type::care, 0, 86400), u"Weekend"_s).titleWithPrimaryValue(),
              u"Weekend (1"_s + nbsp + u"☾)"_s);
}

// Compact amounts of 100 and more are whole units rounded half to even (1234.5 to 1,234, 1235.5 to
// 1,236); smaller ones and all non-compact ones keep two decimals, also half to even (0.125 to
// 0.12). Signed amounts put the sign and a thin space in front, and zero gets no sign. An unsigned
// negative keeps a plain minus, and the 20-digit case must stay exact.
TEST_F(CustodyEventTextsTest, AmountText) {
    const struct {
        const char* number;
        bool compact;
        bool isSigned;
        QString expected;
    } cases[] = {
        {"1234.6", true, false, u"1,235"_s},
        {"1234.5", true, false, u"1,234"_s},
        {"1235.5", true, false, u"1,236"_s},
        {"100", true, false, u"100"_s},
        {"99.5", true, false, u"99.50"_s},
        {"-150.5", true, false, u"-150"_s},
        {"1234.567", false, false, u"1,234.57"_s},
        {"0.125", false, false, u"0.12"_s},
        {"-3", false, false, u"-3.00"_s},
        {"-3", false, true, u"-"_s + thin + u"3.00"_s},
        {"2.5", false, true, u"+"_s + thin + u"2.50"_s},
        {"-1234.5", true, true, u"-"_s + thin + u"1,234"_s},
        {"0", false, true, u"0.00"_s},
        {"12345678901234567890.125", false, false, u"12,345,678,901,234,567,890.12"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(amountText(decimal(c.number), c.compact, c.isSigned), c.expected);
    }
    // NaN has no text at all, even when signed.
    EXPECT_EQ(amountText(Decimal::nan(), false, true), std::nullopt);
    environment.setLocale(foundation::Locale(u"de_DE"_s));
    // The locale sets the separators, and called without flags the amount is not compact, so two
    // decimals are kept.
    EXPECT_EQ(amountText(decimal("1234.5")), u"1.234,50"_s);
}

TEST_F(CustodyEventTextsTest, DueTextFromTodayToThePlannedDay) {
    useKeys();
    // Now is Sunday 13 December 2026, 12:00 in Berlin.
    const struct {
        Date plannedStart;
        QString expected;
    } cases[] = {
        {berlin(2026, 12, 13, 23, 30), u"TODAY"_s},
        {berlin(2026, 12, 13, 0, 0), u"TODAY"_s},
        {berlin(2026, 12, 14, 0, 30), u"TOMORROW"_s},
        {berlin(2026, 12, 12, 23, 59), u"YESTERDAY"_s},
        {berlin(2026, 12, 20, 8), u"IN 7 DAY(S)"_s},
        {berlin(2026, 12, 10, 8), u"3 DAY(S) AGO"_s},
        {berlin(2027, 2, 14, 8), u"IN 2 MONTH(S)"_s},
        {berlin(2026, 11, 1, 8), u"1 MONTH(S) AGO"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        CustodyEvent event = validEvent(Type::care, Status::planned);
        // Planned and actual dates are set alike, so the result does not depend on which of the
        // two dueText reads.
        event.plannedDateFrom = event.dateFrom = c.plannedStart;
        event.plannedDateTo = event.dateTo = c.plannedStart + 7200;
        EXPECT_EQ(event.dueText(), c.expected);
    }
    useEnglish();
    // Only the planned start is set here, and three days ahead gives the English text "In 3
    // day(s)".
    CustodyEvent event = validEvent(Type::call, Status::planned);
    event.plannedDateFrom = berlin(2026, 12, 16, 9);
    EXPECT_EQ(event.dueText(), u"In 3 day(s)"_s);
}

TEST_F(CustodyEventTextsTest, DateRowTitles) {
    useEnglish();
    const CustodyEvent care = validEvent(Type::care);
    // For care and calls the actual end row is "Ended" and the planned end row "To".
    EXPECT_EQ(care.dateRowTitle(CustodyDateType::dateTo), u"Ended"_s);
    EXPECT_EQ(care.dateRowTitle(CustodyDateType::plannedDateTo), u"To"_s);
    EXPECT_EQ(validEvent(Type::call).dateRowTitle(CustodyDateType::dateTo), u"Ended"_s);
    for (Type type : {Type::care, Type::call, Type::expense, Type::memo}) {
        const CustodyEvent event = validEvent(type);
        EXPECT_EQ(event.dateRowTitle(CustodyDateType::dateFrom), startDateRowTitle(type, false));
        EXPECT_EQ(event.dateRowTitle(CustodyDateType::plannedDateFrom),
                  startDateRowTitle(type, true));
    }
    // Expenses and memos have no separate end, so their end rows reuse the start titles.
    for (Type type : {Type::expense, Type::memo}) {
        const CustodyEvent event = validEvent(type);
        EXPECT_EQ(event.dateRowTitle(CustodyDateType::dateTo), startDateRowTitle(type, false));
        EXPECT_EQ(event.dateRowTitle(CustodyDateType::plannedDateTo),
                  startDateRowTitle(type, true));
    }
}

TEST_F(CustodyEventTextsTest, EnglishTableHoldsEveryKey) {
    // missingEnglishEntries returns the keys that have no English entry, so an empty list means
    // that every key used by these texts has one.
    EXPECT_EQ(missingEnglishEntries(
                  {u"UNTITLED"_s, u"CANCELED"_s, u"NO CONVERSATION"_s, u"UNSCHEDULED"_s,
                   u"AS SCHEDULED"_s, u"[AMOUNT] MORE"_s, u"[AMOUNT] LESS"_s,
                   u"[INTERVAL] SHORTER"_s, u"[INTERVAL] LONGER"_s, u"[INTERVAL] EARLIER"_s,
                   u"[INTERVAL] LATER"_s, u"%d NIGHT(S)"_s, u"%d DAY(S)"_s, u"ENDED"_s, u"TO"_s,
                   u"DISAGREEMENT"_s, u"[WEEKDAY], [DATE] AT [TIME]"_s}),
              QStringList());
}

}  // namespace
