/*
 * Checks CustodyEvent's date intervals, its validity rules, and the alignment that copies and
 * clamps properties by status and type. Also checks single-date updates and the sanitizers for
 * titles, notes and URLs. Each test builds an event with validEvent from the fixture, changes one
 * thing and compares the result. Most tests hold a LogCapture, so an unexpected log line fails
 * them. StringTableFixture lets a test switch between English texts and raw keys.
 */
#include "core/CustodyEventFixture.h"

#include "core/StringTableFixture.h"
#include "support/LogCapture.h"

#include <functional>

namespace {

using namespace eventfixture;
using foundation::DateInterval;
using foundation::ScopedEnvironment;
using Status = CustodyEventStatus;
using Type = CustodyEventType;
using DateType = CustodyDateType;
using Unit = CustodyRecurrenceRule::RuleUnit;

// The line alignRelatedProperties logs when the event is still invalid after aligning. It names
// E1, the identifier carried by events from validEvent in these tests.
const std::string kInvalidWarning =
    "Warning in CustodyEvent.alignRelatedProperties: Detected invalid properties for event: E1\n";

class CustodyEventDatesTest : public StringTableFixture {
protected:
    ScopedEnvironment environment;
};

// When dateTo precedes dateFrom, dateInterval logs and returns a zero-length interval at dateFrom.
// Equal planned dates are accepted silently.
TEST_F(CustodyEventDatesTest, InvertedDatesGiveAZeroLengthIntervalAndALine) {
    CustodyEvent event = validEvent(Type::care);
    event.dateTo = event.dateFrom - 1.0;
    event.plannedDateTo = event.plannedDateFrom;
    LogCapture log;
    EXPECT_EQ(event.dateInterval(), DateInterval(event.dateFrom, event.dateFrom));
    EXPECT_EQ(log.text(), "Error in CustodyEvent.dateInterval: Invalid dates\n");
    // Cleared so the planned checks see only their own output.
    log.clear();
    EXPECT_EQ(event.plannedDateInterval().duration(), 0.0);
    EXPECT_EQ(log.text(), "");

    std::swap(event.plannedDateFrom, event.plannedDateTo);
    // After the swap both planned dates are still equal, so subtracting 5 s puts the planned end 5
    // s before its start.
    event.plannedDateTo = event.plannedDateTo - 5.0;
    event.plannedDateInterval();
    EXPECT_EQ(log.text(), "Error in CustodyEvent.plannedDateInterval: Invalid dates\n");
}

// Four distinct dates make any mix-up between the date types visible. date() without an argument
// gives dateFrom.
TEST_F(CustodyEventDatesTest, DateByType) {
    CustodyEvent event = validEvent(Type::care);
    event.dateFrom = Date(1);
    event.plannedDateFrom = Date(2);
    event.dateTo = Date(3);
    event.plannedDateTo = Date(4);
    EXPECT_EQ(event.date(), Date(1));
    EXPECT_EQ(event.date(DateType::dateFrom), Date(1));
    EXPECT_EQ(event.date(DateType::plannedDateFrom), Date(2));
    EXPECT_EQ(event.date(DateType::dateTo), Date(3));
    EXPECT_EQ(event.date(DateType::plannedDateTo), Date(4));
}

TEST_F(CustodyEventDatesTest, ValidityRules) {
    struct Case {
        const char* name;
        Type type;
        Status status;
        std::function<void(CustodyEvent&)> change;
        bool valid;
    };
    // Lengths are seconds from each start, so lengths(300, 299) gives a 300 s plan and a 299 s
    // actual span.
    const auto lengths = [](double planned, double actual) {
        return [=](CustodyEvent& e) {
            e.plannedDateTo = e.plannedDateFrom + planned;
            e.dateTo = e.dateFrom + actual;
        };
    };
    // Amounts go through decimal from text, so the two-place limit is tested on exact values such
    // as 0.009.
    const auto amounts = [](const char* planned, const char* actual) {
        return [=](CustodyEvent& e) {
            e.plannedAmount = decimal(planned);
            e.amount = decimal(actual);
        };
    };
    const auto rule = [](Unit unit, Date until) {
        return [=](CustodyEvent& e) {
            e.recurrenceRule.unit = unit;
            e.recurrenceRule.step = 1;
            e.recurrenceRule.repeatUntilDate = until;
        };
    };
    const auto attachments = [](qsizetype size) {
        return [=](CustodyEvent& e) {
            // Adds one item of the given byte size. The 5,242,880 and 5,242,881 byte cases place
            // the limit at exactly 5 MiB. The item goes into the blobContainer that validEvent
            // supplies.
            e.blobContainer->items.push_back(BlobItem{"I", QByteArray(size, 'x'), "public.data",
                                                      BlobItem::Purpose::document, "t"});
        };
    };
    const auto none = [](CustodyEvent&) {};
    // Bounds the cases show: care needs at least 300 s in both the plan and the actual. A call
    // allows at most 28800 s (8 hours), no negative length, and a nonzero planned length unless it
    // is unscheduled. A memo with 1 s of length fails. Expenses run from 0.01 to 9,999,999.99 with
    // two decimals in both amounts, except when removed. Title, caregiver and children are
    // required, children not when removed. Disagreement passes on an actual event but not a
    // planned one.
    const Case cases[] = {
        {"care 2 hours", Type::care, Status::actual, none, true},
        {"care 300 s", Type::care, Status::actual, lengths(300, 300), true},
        {"care planned 299 s", Type::care, Status::actual, lengths(299, 300), false},
        {"care actual 299 s", Type::care, Status::actual, lengths(300, 299), false},
        {"call 8 hours", Type::call, Status::actual, lengths(28800, 28800), true},
        {"call 8 hours 1 s", Type::call, Status::actual, lengths(28800, 28801), false},
        {"call negative", Type::call, Status::actual, lengths(60, -1), false},
        {"planned call of zero length", Type::call, Status::planned, lengths(0, 0), false},
        {"actual call of zero planned length", Type::call, Status::actual, lengths(0, 60), false},
        {"unscheduled call of zero length", Type::call, Status::unscheduled, lengths(0, 0), true},
        {"memo with a length", Type::memo, Status::actual, lengths(0, 1), false},
        {"expense 0.01", Type::expense, Status::actual, amounts("0.01", "0.01"), true},
        {"expense 9,999,999.99", Type::expense, Status::actual, amounts("9999999.99", "9999999.99"),
         true},
        {"expense 0.00", Type::expense, Status::actual, amounts("1", "0.00"), false},
        {"planned expense 0.00", Type::expense, Status::actual, amounts("0.00", "1"), false},
        {"expense 0.009", Type::expense, Status::actual, amounts("0.009", "1"), false},
        {"expense 10,000,000.00", Type::expense, Status::actual, amounts("1", "10000000.00"),
         false},
        {"removed expense of 0", Type::expense, Status::removedSpot, amounts("0", "0"), true},
        {"empty title", Type::care, Status::actual, [](CustodyEvent& e) { e.title.clear(); },
         false},
        {"no caregiver", Type::care, Status::actual, [](CustodyEvent& e) { e.caregiver.clear(); },
         false},
        {"no children", Type::care, Status::actual,
         [](CustodyEvent& e) { e.beneficiaries.clear(); }, false},
        {"removed without children", Type::care, Status::removedSpot,
         [](CustodyEvent& e) { e.beneficiaries.clear(); }, true},
        {"actual disagreement", Type::care, Status::actual,
         [](CustodyEvent& e) { e.deviationReason = CustodyDeviationReason::disagreement; }, true},
        {"planned disagreement", Type::care, Status::planned,
         [](CustodyEvent& e) { e.deviationReason = CustodyDeviationReason::disagreement; }, false},
        {"unscheduled occurrence", Type::care, Status::unscheduled,
         [](CustodyEvent& e) {
             e.recurrenceIdentifier = "S";
             e.recurrenceSpot = "1";
             e.identifier = "S1";
         },
         false},
        {"occurrence", Type::care, Status::planned,
         [](CustodyEvent& e) {
             // The accepted form is the series identifier followed directly by the spot. The next
             // case, which adds a separator, fails, as does a spot without a series identifier.
             e.recurrenceIdentifier = "S";
             e.recurrenceSpot = "1772406000";
             e.identifier = "S1772406000";
         },
         true},
        {"occurrence with separator", Type::care, Status::planned,
         [](CustodyEvent& e) {
             e.recurrenceIdentifier = "S";
             e.recurrenceSpot = "1772406000";
             e.identifier = "S-1772406000";
         },
         false},
        {"spot without series", Type::care, Status::planned,
         [](CustodyEvent& e) { e.recurrenceSpot = "1772406000"; }, false},
        {"repeating occurrence", Type::care, Status::planned,
         [&](CustodyEvent& e) {
             e.recurrenceIdentifier = "S";
             e.recurrenceSpot = "1";
             e.identifier = "S1";
             // The lambda captures by reference only to reach the rule helper, whose returned
             // change is applied to this same event.
             rule(Unit::weeks, berlin(2026, 5, 1))(e);
         },
         false},
        {"daily for a month", Type::care, Status::actual, rule(Unit::days, berlin(2026, 4, 2)),
         true},
        {"daily, longer than a day", Type::care, Status::actual,
         [&](CustodyEvent& e) {
             // A 90000 s (25 hour) event with a daily rule fails, while the same rule on the
             // default event passes. Both dateTo and plannedDateTo are set from the planned start.
             rule(Unit::days, berlin(2026, 4, 2))(e);
             e.dateTo = e.plannedDateTo = e.plannedDateFrom + 90000.0;
         },
         false},
        {"daily for two years", Type::care, Status::actual, rule(Unit::days, berlin(2028, 3, 2)),
         false},
        {"daily on an event of two years", Type::care, Status::actual,
         [&](CustodyEvent& e) {
             rule(Unit::days, berlin(2028, 3, 2))(e);
             // 730 × 86400 s is 730 days, so the event spans the two years up to the rule's end.
             // The daily rule still fails.
             e.dateTo = e.plannedDateTo = e.plannedDateFrom + 730 * 86400.0;
         },
         false},
        {"attachments of 5 MiB", Type::care, Status::actual, attachments(5242880), true},
        {"attachments of 5 MiB and 1 byte", Type::care, Status::actual, attachments(5242881),
         false},
    };
    LogCapture log;
    for (const Case& c : cases) {
        CustodyEvent event = validEvent(c.type, c.status);
        c.change(event);
        // Each case starts from a fresh event of its own type and status, so only its change and
        // that base decide the result.
        EXPECT_EQ(event.isValid(), c.valid) << c.name;
    }
    // The test names no failing rule, also not for a series that is too long.
    EXPECT_EQ(log.text(), "");
}

// canBeUnscheduled is true for actual and unscheduled only, checked over every status. On an
// actual event, setting a rule unit alone (here weeks) makes it false.
TEST_F(CustodyEventDatesTest, UnscheduledOnlyWithoutRecurrenceFromActualOrUnscheduled) {
    for (Status status : allCases<Status>()) {
        CustodyEvent event = validEvent(Type::care, status);
        const bool expected = status == Status::actual || status == Status::unscheduled;
        EXPECT_EQ(event.canBeUnscheduled(), expected) << caseNameOf(status).toStdString();
    }
    CustodyEvent repeating = validEvent(Type::care);
    repeating.recurrenceRule.unit = Unit::weeks;
    EXPECT_FALSE(repeating.canBeUnscheduled());
}

// Planned, canceled, virtual and removed events copy the plan onto the actual. Unscheduled copies
// the actual onto the plan. Actual and permanentlyDeleted copy nothing. Dates and amounts always
// travel together.
TEST_F(CustodyEventDatesTest, AlignmentCopiesByStatus) {
    enum class Copy { planToActual, actualToPlan, nothing };
    const std::pair<Status, Copy> cases[] = {
        {Status::planned, Copy::planToActual},       {Status::canceled, Copy::planToActual},
        {Status::virtualSpot, Copy::planToActual},   {Status::removedSpot, Copy::planToActual},
        {Status::unscheduled, Copy::actualToPlan},   {Status::actual, Copy::nothing},
        {Status::permanentlyDeleted, Copy::nothing},
    };
    // The starts are an hour apart and the amounts differ, so a copy in either direction shows.
    // Expense is used because alignment keeps its ends equal to its starts.
    const Date plannedFrom = berlin(2026, 3, 2, 10);
    const Date actualFrom = berlin(2026, 3, 2, 11);
    LogCapture log;
    for (const auto& [status, copy] : cases) {
        CustodyEvent event = validEvent(Type::expense, status);
        event.plannedDateFrom = event.plannedDateTo = plannedFrom;
        event.dateFrom = event.dateTo = actualFrom;
        event.plannedAmount = decimal("5");
        event.amount = decimal("7");
        event.alignRelatedProperties();

        SCOPED_TRACE(caseNameOf(status).toStdString());
        // Worked example: for canceled, 10:00 lands on both actual dates and amount becomes 5. For
        // unscheduled, 11:00 and 7 go the other way.
        const Date expectedPlanned = copy == Copy::actualToPlan ? actualFrom : plannedFrom;
        const Date expectedActual = copy == Copy::planToActual ? plannedFrom : actualFrom;
        EXPECT_EQ(event.plannedDateFrom, expectedPlanned);
        EXPECT_EQ(event.plannedDateTo, expectedPlanned);
        EXPECT_EQ(event.dateFrom, expectedActual);
        EXPECT_EQ(event.dateTo, expectedActual);
        EXPECT_EQ(event.plannedAmount, decimal(copy == Copy::actualToPlan ? "7" : "5"));
        EXPECT_EQ(event.amount, decimal(copy == Copy::planToActual ? "5" : "7"));
    }
}

TEST_F(CustodyEventDatesTest, AlignmentEnforcesLengthsReasonsAndPlaces) {
    const CustodyLocation school =
        place(CustodyLocation::LocationType::userSpecified, "School", 52, 13, Date(0));
    LogCapture log;

    // A 36000 s planned call is cut to the 28800 s maximum. Because it is planned, the clamped
    // plan is then copied onto the actual dates.
    CustodyEvent call = validEvent(Type::call, Status::planned);
    call.plannedDateTo = call.plannedDateFrom + 36000.0;
    call.alignRelatedProperties();
    EXPECT_EQ(call.plannedDateTo, call.plannedDateFrom + 28800.0);
    EXPECT_EQ(call.dateFrom, call.plannedDateFrom);
    EXPECT_EQ(call.dateTo, call.plannedDateTo);

    // An end an hour before the start is moved to dateFrom + 300, the care minimum, rather than
    // reported.
    CustodyEvent care = validEvent(Type::care);
    care.dateTo = care.dateFrom - 3600.0;
    care.alignRelatedProperties();
    EXPECT_EQ(care.dateTo, care.dateFrom + 300.0);

    // An expense's ends are set equal to its starts, whether they were after (+60 s) or before
    // (−60 s).
    CustodyEvent expense = validEvent(Type::expense);
    expense.dateTo = expense.dateFrom + 60.0;
    expense.plannedDateTo = expense.plannedDateFrom - 60.0;
    expense.alignRelatedProperties();
    EXPECT_EQ(expense.dateTo, expense.dateFrom);
    EXPECT_EQ(expense.plannedDateTo, expense.plannedDateFrom);

    // For an unscheduled event, both planned locations reset to unknown, while the actual location
    // and the disagreement reason stay.
    CustodyEvent unscheduled = validEvent(Type::care, Status::unscheduled);
    unscheduled.deviationReason = CustodyDeviationReason::disagreement;
    unscheduled.plannedLocationFrom = unscheduled.plannedLocationTo = school;
    unscheduled.locationFrom = school;
    unscheduled.alignRelatedProperties();
    EXPECT_EQ(unscheduled.deviationReason, CustodyDeviationReason::disagreement);
    EXPECT_EQ(unscheduled.plannedLocationFrom.type, CustodyLocation::LocationType::unknown);
    EXPECT_EQ(unscheduled.plannedLocationTo.type, CustodyLocation::LocationType::unknown);
    EXPECT_EQ(unscheduled.locationFrom, school);

    // For a planned event, the reason resets to none while the planned location stays.
    CustodyEvent planned = validEvent(Type::care, Status::planned);
    planned.deviationReason = CustodyDeviationReason::disagreement;
    planned.plannedLocationFrom = school;
    planned.alignRelatedProperties();
    EXPECT_EQ(planned.deviationReason, CustodyDeviationReason::none);
    EXPECT_EQ(planned.plannedLocationFrom, school);
    // All these events end up valid, so no warning is logged.
    EXPECT_EQ(log.text(), "");
}

// Alignment still runs on an event that stays invalid for lack of a caregiver. It logs the
// warning, yet still moves dateTo from dateFrom to dateFrom + 300.
TEST_F(CustodyEventDatesTest, AligningAnInvalidEventWarnsAndKeepsTheResult) {
    CustodyEvent event = validEvent(Type::care);
    event.caregiver.clear();
    event.dateTo = event.dateFrom;
    LogCapture log;
    event.alignRelatedProperties();
    EXPECT_EQ(log.text(), kInvalidWarning);
    EXPECT_EQ(event.dateTo, event.dateFrom + 300.0);
}

TEST_F(CustodyEventDatesTest, ChangingOneDate) {
    struct Case {
        const char* name;
        Type type;
        Status status;
        double plannedLength;  // the event starts at 10:00 in both forms
        DateType dateType;
        Date newDate;
        Date expectedStart;  // of the changed pair
        Date expectedEnd;
    };
    const auto at = [](int hour, int minute = 0) { return berlin(2026, 3, 2, hour, minute); };
    // Worked cases for a care event from 10:00 to 18:00: a start moved to 12:00 keeps 18:00, a
    // start at 18:00 pushes the end to 18:05, and an end at 10:02 pulls the start back to 9:57. A
    // 30-minute call keeps its length when its start moves. An end before its start collapses it
    // to 9:00, and an end at 19:00 pulls the start to 11:00, keeping 8 hours. Expense and memo
    // collapse to the new date.
    const Case cases[] = {
        {"care start later keeps the end", Type::care, Status::actual, 8 * 3600.0,
         DateType::dateFrom, at(12), at(12), at(18)},
        {"care start onto the end", Type::care, Status::actual, 8 * 3600.0, DateType::dateFrom,
         at(18), at(18), at(18, 5)},
        {"care end near the start", Type::care, Status::actual, 8 * 3600.0, DateType::dateTo,
         at(10, 2), at(9, 57), at(10, 2)},
        {"call start moves the call", Type::call, Status::actual, 1800.0, DateType::dateFrom,
         at(11), at(11), at(11, 30)},
        {"call end before the start", Type::call, Status::actual, 1800.0, DateType::dateTo, at(9),
         at(9), at(9)},
        {"call end 9 hours later", Type::call, Status::actual, 1800.0, DateType::dateTo, at(19),
         at(11), at(19)},
        {"expense start", Type::expense, Status::actual, 0.0, DateType::dateFrom, at(15), at(15),
         at(15)},
        {"memo end", Type::memo, Status::actual, 0.0, DateType::dateTo, at(8), at(8), at(8)},
        {"planned call's planned start", Type::call, Status::planned, 1800.0,
         DateType::plannedDateFrom, at(13), at(13), at(13, 30)},
    };
    LogCapture log;
    for (const Case& c : cases) {
        CustodyEvent event = validEvent(c.type, c.status);
        event.plannedDateFrom = event.dateFrom = at(10);
        event.plannedDateTo = event.dateTo = at(10) + c.plannedLength;
        // updatingDate returns a changed copy; the event it is called on must still equal the
        // saved value.
        const CustodyEvent before = event;
        const CustodyEvent changed = event.updatingDate(c.dateType, c.newDate);

        SCOPED_TRACE(c.name);
        EXPECT_EQ(event, before);
        // Only the pair that holds the changed date type is checked.
        const bool planned =
            c.dateType == DateType::plannedDateFrom || c.dateType == DateType::plannedDateTo;
        EXPECT_EQ(planned ? changed.plannedDateFrom : changed.dateFrom, c.expectedStart);
        EXPECT_EQ(planned ? changed.plannedDateTo : changed.dateTo, c.expectedEnd);
    }
}

// For a planned event, a new planned start also moves the actual dates onto the new plan. For an
// actual event, only the planned start changes.
TEST_F(CustodyEventDatesTest, ChangingAPlannedDateMovesTheActualOnesOnlyOfPlannedEvents) {
    const Date newStart = berlin(2026, 3, 3, 10);
    const CustodyEvent planned =
        validEvent(Type::care, Status::planned).updatingDate(DateType::plannedDateFrom, newStart);
    EXPECT_EQ(planned.dateFrom, newStart);
    EXPECT_EQ(planned.dateTo, planned.plannedDateTo);

    const CustodyEvent original = validEvent(Type::care, Status::actual);
    const CustodyEvent actual = original.updatingDate(DateType::plannedDateFrom, newStart);
    EXPECT_EQ(actual.plannedDateFrom, newStart);
    EXPECT_EQ(actual.dateFrom, original.dateFrom);
    EXPECT_EQ(actual.dateTo, original.dateTo);
}

TEST_F(CustodyEventDatesTest, TitlesAreOneLineOfAtMost144Characters) {
    // English makes the placeholder read Untitled. With keys at the end it reads UNTITLED, so the
    // placeholder comes from the string table.
    useEnglish();
    // One user-perceived character of five code points (seven UTF-16 units).
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // e plus a combining acute accent: two code points that count as one character.
    const QString withAccent = QStringLiteral("e\u0301");
    struct Case {
        QString text;
        QString sanitized;
        bool valid;
    };
    // Runs of whitespace, including line breaks and tabs, become single spaces, and the ends are
    // trimmed. An empty result gets the placeholder and is invalid. Length counts perceived
    // characters, so 144 family emoji or accented e's pass. Longer texts are cut to 144 and are
    // invalid, although trimming alone does not make a title invalid.
    const Case cases[] = {
        {" \n\t \r\n", "Untitled", false},
        {"", "Untitled", false},
        {"  Pick-up\nat school\t", "Pick-up at school", true},
        {QString(144, 'a'), QString(144, 'a'), true},
        {QString(145, 'a'), QString(144, 'a'), false},
        {QString(200, 'b'), QString(144, 'b'), false},
        {family.repeated(144), family.repeated(144), true},
        {family.repeated(145), family.repeated(144), false},
        {withAccent.repeated(145), withAccent.repeated(144), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CustodyEvent::sanitizedTitle(c.text), c.sanitized) << c.text.toStdString();
        EXPECT_EQ(CustodyEvent::isValidTitle(c.text), c.valid) << c.text.toStdString();
    }
    useKeys();
    EXPECT_EQ(CustodyEvent::sanitizedTitle(" "), "UNTITLED");
}

TEST_F(CustodyEventDatesTest, NotesKeepInnerLineBreaks) {
    // Blank lines and spaces around the text are trimmed, a tab inside a line becomes a space, and
    // inner line breaks stay. U+FFFF and a lone U+D800 surrogate are dropped.
    const std::pair<QString, QString> cases[] = {
        {"\n\n  first\tline\nsecond line  \n\n", "first line\nsecond line"},
        {QStringLiteral("a\uFFFFb") + QChar(0xD800) + "c", "abc"},
        {" \t\n", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(CustodyEvent::sanitizedNotes(text), expected) << text.toStdString();
    }
    // Imported notes are cut to 18000 characters, so 18001 come back as 18000.
    EXPECT_EQ(CustodyEvent::sanitizedImportedNotes(QString(18001, 'n')).size(), 18000);
}

TEST_F(CustodyEventDatesTest, UrlTextsKeepUrlCharactersAndGetAScheme) {
    const std::pair<QString, QString> cases[] = {
        {"example.com/a b", "https://example.com/ab"},
        {"ftp://files.example.com", "ftp://files.example.com"},
        {"see mailto://x", "seemailto://x"},
        {"javascript:alert(1)", "https://javascript:alert(1)"},
        {"", ""},
        {"   \n", ""},
        {QStringLiteral("ex\u00E4mple.com/\"<x>\"{|}^`\\"), "https://exmple.com/x"},
        {"example.com/#top?q=%20", "https://example.com/#top?q=%20"},
        {QString(3000, 'a'), "https://" + QString(2040, 'a')},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(CustodyEvent::sanitizedURLString(text), expected) << text.toStdString();
    }
}

// Collects the allowed code points below 0x300. Besides letters and digits, only the listed
// punctuation passes. Space, the quotes, <, >, \, ^, `, {, |, }, control characters and everything
// from 0x80 up are excluded.
TEST_F(CustodyEventDatesTest, UrlCharacterSet) {
    QString allowed;
    for (char32_t c = 0; c < 0x300; ++c) {
        if (isURLAllowedCharacter(c)) {
            // The narrowing cast loses nothing because c stays below 0x300, inside one UTF-16
            // unit.
            allowed.append(QChar(char16_t(c)));
        }
    }
    EXPECT_EQ(allowed,
              "!#$%&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_"
              "abcdefghijklmnopqrstuvwxyz~");
}

}  // namespace
