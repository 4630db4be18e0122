/*
 * Unit tests for CalendarEntry cover building entries from custody and device events, entry-type
 * and bar-label-style codes, sort order, tooltips, bar label titles and the bar checks of
 * CalendarEntryOccurence. Entries come either from the two init factories or from the shared
 * entry() helper. The helper carries no custody event, so the tooltip and label tests compare both
 * paths. Each test runs with the fixture's ScopedEnvironment, and TearDown resets Localization so
 * language changes cannot leak into later tests. Time texts are checked against a short-style
 * DateFormatter whose output has a narrow no-break space before AM or PM.
 */
#include "calendar/CalendarEntry.h"

#include "CalendarTestSupport.h"
#include "core/CustodyEventFixture.h"
#include "support/LogCapture.h"

#include "core/Localization.h"
#include "devicecalendars/DeviceEvent.h"
#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace {

using namespace calendartest;
using eventfixture::validEvent;
using foundation::DateFormatter;
using foundation::ScopedEnvironment;
using Type = CalendarEntry::EntryType;
using Selection = CalendarEntry::SelectionStyle;

// The no-break space that barLabelTitle puts in place of ordinary spaces inside a deviation text,
// as the deviation test rebuilds its expected label with it.
constexpr QChar nbsp(0x00A0);

DateFormatter shortTimeFormatter() {
    DateFormatter formatter;
    formatter.setTimeStyle(DateFormatter::Style::shortStyle);
    return formatter;
}

// A two-hour device event from 9:00 to 11:00 Berlin time, titled Dentist and coloured blue; the
// tooltip test relies on that 2h span.
DeviceEvent deviceEvent() {
    DeviceEvent event;
    event.calendarItemExternalIdentifier = "EXT-1";
    event.color = QColor(Qt::blue);
    event.dateInterval = DateInterval(berlin(2026, 3, 2, 9), berlin(2026, 3, 2, 11));
    event.title = "Dentist";
    return event;
}

class CalendarEntryTest : public ::testing::Test {
protected:
    // Resets Localization after every test so a changed language never reaches the next one.
    void TearDown() override { Localization::reset(); }
    ScopedEnvironment environment;
};

TEST_F(CalendarEntryTest, CustodyEventEntryTakesTypeStatusAndActualInterval) {
    // The planned expense keeps its type and status and its notes become the comment. Right after
    // creation, none of bar interval, bar index or tooltip is set.
    CustodyEvent event = validEvent(CustodyEventType::expense, CustodyEventStatus::planned);
    event.notes = "Receipt";
    const auto entry = CalendarEntry::initFromCustodyEvent(
        event, {QColor(Qt::green)}, Selection::selected, BarLabelStyle::title, 1);
    EXPECT_EQ(entry->entryType, Type::expense);
    EXPECT_EQ(entry->status, CustodyEventStatus::planned);
    EXPECT_EQ(entry->comment, "Receipt");
    EXPECT_FALSE(entry->isAllDay);
    EXPECT_FALSE(entry->barInterval || entry->barIndex || entry->tooltip());

    // Inverted actual dates give a zero-length interval at the start.
    CustodyEvent inverted = validEvent(CustodyEventType::care);
    // dateTo lies one hour before dateFrom. The entry interval is clamped to zero length at
    // dateFrom rather than inverted. LogCapture collects whatever this call logs.
    inverted.dateTo = inverted.dateFrom - 3600;
    LogCapture log;
    const auto care =
        CalendarEntry::initFromCustodyEvent(inverted, {}, Selection::none, BarLabelStyle::none, 0);
    EXPECT_EQ(care->entryType, Type::care);
    EXPECT_EQ(care->dateInterval, DateInterval(inverted.dateFrom, inverted.dateFrom));
}

TEST_F(CalendarEntryTest, DeviceEventEntryKindTitleAndComment) {
    DeviceEvent event = deviceEvent();
    // Both flags are set and isBirthday wins. With isBirthday cleared, isHoliday gives
    // deviceHoliday, and with both cleared the kind is deviceEvent.
    event.isBirthday = true;
    event.isHoliday = true;
    // The title's newline becomes a space. The notes lose the leading tab and the trailing blank
    // lines but keep their inner line break.
    event.title = "Anna's\nbirthday";
    event.notes = "\tLine one\nLine two\n\n";
    const auto entry =
        CalendarEntry::initFromDeviceEvent(event, Selection::none, BarLabelStyle::none, 0);
    EXPECT_EQ(entry->entryType, Type::birthday);
    EXPECT_EQ(entry->title, "Anna's birthday");
    EXPECT_EQ(entry->comment, "Line one\nLine two");
    // The device event's single colour becomes the entry's only content colour.
    EXPECT_EQ(entry->contentColors, QList<QColor>{QColor(Qt::blue)});

    event.isBirthday = false;
    EXPECT_EQ(CalendarEntry::initFromDeviceEvent(event, Selection::none, BarLabelStyle::none, 0)
                  ->entryType,
              Type::deviceHoliday);
    event.isHoliday = false;
    EXPECT_EQ(CalendarEntry::initFromDeviceEvent(event, Selection::none, BarLabelStyle::none, 0)
                  ->entryType,
              Type::deviceEvent);
}

TEST_F(CalendarEntryTest, EntryTypeCodesAndLabelStyleCodes) {
    // Codes 0 and 9 are the ends of the valid range; 10 and -1 yield no type at all rather than a
    // clamped one.
    EXPECT_EQ(CalendarEntry::entryTypeFromCode(0), Type::fixedPublicHoliday);
    EXPECT_EQ(CalendarEntry::entryTypeFromCode(9), Type::deviceEvent);
    EXPECT_FALSE(CalendarEntry::entryTypeFromCode(10));
    EXPECT_FALSE(CalendarEntry::entryTypeFromCode(-1));
    // Bar label styles decode from short string codes, and an unrecognised code such as "tit"
    // yields nothing.
    EXPECT_EQ(fromCode<BarLabelStyle>(u"TPV"), BarLabelStyle::titleAndPrimaryValue);
    EXPECT_EQ(fromCode<BarLabelStyle>(u""), BarLabelStyle::none);
    EXPECT_FALSE(fromCode<BarLabelStyle>(u"tit"));
    EXPECT_EQ(title(BarLabelStyle::titleAndDeviation), "Title and Deviation");
    using Coding = foundation::PlistCoding<BarLabelStyle>;
    // Round trip through the plist coder; a plist string that matches no code decodes to nothing.
    EXPECT_EQ(Coding::decode(*Coding::encode(BarLabelStyle::title)), BarLabelStyle::title);
    EXPECT_FALSE(Coding::decode(foundation::PlistValue("XYZ")));
}

TEST_F(CalendarEntryTest, OrderingBySortIndexTypeStartAndTitle) {
    const Date nine = berlin(2026, 3, 2, 9);
    const Date ten = berlin(2026, 3, 2, 10);
    // Each row states whether a sorts before b. In row two, a device event at 9:00 still follows a
    // care entry at 10:00, so type outranks start time. Rows four and five share the 9:00 start
    // and differ in both end and title, and the title alone decides: A before B.
    const struct {
        CalendarEntryPtr a;
        CalendarEntryPtr b;
        bool aFirst;
    } cases[] = {
        // A scheduled entry (0) stays before an actual one (1) whatever the times.
        {entry(Type::care, ten, ten, "B", BarLabelStyle::none, 0),
         entry(Type::care, nine, nine, "A", BarLabelStyle::none, 1), true},
        {entry(Type::deviceEvent, nine, nine), entry(Type::care, ten, ten), false},
        {entry(Type::care, ten, ten, "A"), entry(Type::care, nine, nine, "B"), false},
        {entry(Type::care, nine, ten, "A"), entry(Type::care, nine, nine, "B"), true},
        {entry(Type::care, nine, ten, "B"), entry(Type::care, nine, nine, "A"), false},
    };
    for (const auto& c : cases) {
        // Only a < b is checked, so each row tests one direction of the ordering.
        EXPECT_EQ(*c.a < *c.b, c.aFirst);
    }
}

TEST_F(CalendarEntryTest, HolidayAndDeviceTooltips) {
    const DateFormatter formatter = shortTimeFormatter();
    auto holiday =
        entry(Type::fixedPublicHoliday, berlin(2026, 5, 1), berlin(2026, 5, 2), "Labour Day");
    // An all-day holiday without a comment is called a public holiday in its tooltip; once a
    // comment is set, the comment takes that place.
    holiday->isAllDay = true;
    EXPECT_EQ(holiday->tooltip(formatter), "Labour Day (public holiday)");
    holiday->comment = "Nationwide";
    EXPECT_EQ(holiday->tooltip(formatter), "Labour Day (Nationwide)");

    const auto device =
        CalendarEntry::initFromDeviceEvent(deviceEvent(), Selection::none, BarLabelStyle::title, 0);
    // Start time, title, then the duration: 9:00 to 11:00 gives 2h.
    EXPECT_EQ(device->tooltip(formatter), "9:00\u202FAM - Dentist (2h)");
}

TEST_F(CalendarEntryTest, CustodyTooltipHasTimeValueDeviationAndNotes) {
    CustodyEvent event = validEvent(CustodyEventType::call);
    event.title = "Call";
    event.notes = "Short";
    const auto asPlanned =
        CalendarEntry::initFromCustodyEvent(event, {}, Selection::none, BarLabelStyle::title, 0);
    // Start time and title with primary value, then the notes after a full stop.
    EXPECT_EQ(asPlanned->tooltip(shortTimeFormatter()),
              "10:00\u202FAM - " + event.titleWithPrimaryValue() + ". Short");

    // A canceled event puts "Canceled." between the value and the notes.
    event.status = CustodyEventStatus::canceled;
    const auto canceled =
        CalendarEntry::initFromCustodyEvent(event, {}, Selection::none, BarLabelStyle::title, 0);
    EXPECT_EQ(canceled->tooltip(shortTimeFormatter()),
              "10:00\u202FAM - " + event.titleWithPrimaryValue() + ". Canceled. Short");
}

TEST_F(CalendarEntryTest, CustodyTooltipWithoutEventFallsBackToTitle) {
    LogCapture log;
    // entry() builds a care entry without a custody event. Its tooltip falls back to the plain
    // title and logs an error naming the function and the reason.
    const auto care = entry(Type::care, berlin(2026, 3, 2, 9), berlin(2026, 3, 2, 11), "Visit");
    EXPECT_EQ(care->tooltip(shortTimeFormatter()), "Visit");
    EXPECT_TRUE(log.contains("Error in <CalendarEntryTexts.cpp> tooltip(timeFormatter:)"));
    EXPECT_TRUE(log.contains("No custodyEvent"));
}

TEST_F(CalendarEntryTest, BarLabelTitleDropsDayPeriodAndTimeWhereNoneBelongs) {
    // ICU writes "9:00\u202FAM": the narrow no-break space counts as the blank.
    const DateFormatter formatter = shortTimeFormatter();
    const Date nine = berlin(2026, 3, 2, 9);
    // eleven holds 23:00. Both labels show the hour with its AM or PM marker removed: 9:00 for
    // care and 11:00 for late.
    const Date eleven = berlin(2026, 3, 2, 23);
    auto care = entry(Type::care, nine, eleven, "Weekend");
    EXPECT_EQ(care->barLabelTitle(formatter), "9:00 Weekend");
    auto late = entry(Type::care, eleven, eleven + 3600, "Night");
    EXPECT_EQ(late->barLabelTitle(formatter), "11:00 Night");

    // A bar that begins before the shown content range drops its start time.
    care->beginsBeforeContentDateInterval = true;
    EXPECT_EQ(care->barLabelTitle(formatter), "Weekend");
    // The expense label shows no time, while the memo below, with the same zero-length interval,
    // keeps 9:00.
    EXPECT_EQ(entry(Type::expense, nine, nine, "Books")->barLabelTitle(formatter), "Books");
    auto allDay = entry(Type::deviceEvent, nine, eleven, "Trip");
    allDay->isAllDay = true;
    EXPECT_EQ(allDay->barLabelTitle(formatter), "Trip");
    // An empty title is shown as Untitled, and label style none gives an empty label whatever the
    // title.
    EXPECT_EQ(entry(Type::memo, nine, nine, "", BarLabelStyle::title)->barLabelTitle(formatter),
              "9:00 Untitled");
    EXPECT_EQ(entry(Type::memo, nine, nine, "Note", BarLabelStyle::none)->barLabelTitle(formatter),
              "");
    // Without its custody event a custody entry keeps its plain title.
    EXPECT_EQ(entry(Type::expense, nine, eleven, "Books", BarLabelStyle::titleAndPrimaryValue)
                  ->barLabelTitle(formatter),
              "Books");
    // The device event runs from 9:00 to 23:00, so titleAndPrimaryValue appends the 14h duration.
    EXPECT_EQ(entry(Type::deviceEvent, nine, eleven, "Trip", BarLabelStyle::titleAndPrimaryValue)
                  ->barLabelTitle(formatter),
              "9:00 Trip (14h)");
}

TEST_F(CalendarEntryTest, BarLabelTitleWithPrimaryValueAndDeviation) {
    const DateFormatter formatter = shortTimeFormatter();
    CustodyEvent event = validEvent(CustodyEventType::expense);
    event.title = "Books";
    event.amount = eventfixture::decimal("12.5");
    event.plannedAmount = eventfixture::decimal("10");
    const auto value = CalendarEntry::initFromCustodyEvent(event, {}, Selection::none,
                                                           BarLabelStyle::titleAndPrimaryValue, 0);
    // The primary-value style uses the custody event's own titleWithPrimaryValue text.
    EXPECT_EQ(value->barLabelTitle(formatter), event.titleWithPrimaryValue());
    const auto deviation = CalendarEntry::initFromCustodyEvent(event, {}, Selection::none,
                                                               BarLabelStyle::titleAndDeviation, 0);
    // The deviation text has its spaces turned into no-break spaces, then goes in parentheses
    // after the title.
    QString expected = *event.deviationText(false, false, false, false, foundation::Decimal(1));
    expected.replace(' ', nbsp);
    EXPECT_EQ(deviation->barLabelTitle(formatter), "Books (" + expected + ")");
}

TEST_F(CalendarEntryTest, OccurrenceTestsNeedABar) {
    const auto care = entry(Type::care, berlin(2026, 3, 2, 9), berlin(2026, 3, 3, 9));
    // The occurrence starts with the entry and ends at midnight, before the entry's end at 9:00
    // the next day.
    const CalendarEntryOccurence occurrence{
        care, DateInterval(berlin(2026, 3, 2, 9), berlin(2026, 3, 3))};
    {
        // Without a barInterval both checks answer false, and each logs its own error line.
        LogCapture log;
        EXPECT_FALSE(occurrence.isLast());
        EXPECT_FALSE(occurrence.isBarStart());
        EXPECT_TRUE(
            log.contains("Error in CalendarEntryOccurence.isLast: Entry has no barInterval\n"));
        EXPECT_TRUE(
            log.contains("Error in CalendarEntryOccurence.isBarStart: Entry has no barInterval\n"));
    }
    // The bar now equals the entry interval. The occurrence begins where the bar begins but ends
    // before the bar ends, so it is not the last one.
    care->barInterval = care->dateInterval;
    EXPECT_TRUE(occurrence.isBarStart());
    EXPECT_FALSE(occurrence.isLast());
}

}  // namespace
