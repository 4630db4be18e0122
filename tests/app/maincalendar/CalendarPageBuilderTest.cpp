#include "app/maincalendar/CalendarPageBuilder.h"

#include "app/maincalendar/CalendarView.h"

#include "core/BerlinTime.h"
#include "core/NamedColors.h"
#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using berlintime::berlin;
using foundation::Date;
using foundation::ScopedEnvironment;
using Unit = CustodyRecurrenceRule::RuleUnit;

CustodyPerson person(const QString& identifier, CustodyPersonType type, qint64 colorIndex) {
    CustodyPerson result;
    result.identifier = identifier;
    result.counterpartIdentifiers = QStringList{identifier};
    result.type = type;
    result.nick = identifier;
    result.colorEncoded.index = colorIndex;
    return result;
}

QColor palette(qint64 index) {
    ColorEncoded color;
    color.index = index;
    return color.color();
}

// Two caregivers (ANN, BOB), two children (CID, DEE) and a dozen events of
// the September 2024 page, one of them a weekly series.
class CalendarPageBuilderTest : public ::testing::Test {
protected:
    ScopedEnvironment environment;
    CalendarPageInput input{
        .span =
            CalendarSpan(foundation::Environment::calendar(), CalendarSpanMode::fixed6Weeks,
                         foundation::DateInterval(berlin(2024, 9, 1), berlin(2024, 10, 1)), true)};

    static CustodyEvent event(const QString& identifier, CustodyEventType type,
                              const QString& caregiver, const QStringList& beneficiaries, int day,
                              int fromHour = 10, int toHour = 12) {
        CustodyEvent result = CustodyEvent::initNew(type, identifier);
        result.managedObjectID = objectstore::ManagedObjectID("Event", day * 100 + fromHour, false);
        result.status = CustodyEventStatus::planned;
        result.title = identifier;
        result.caregiver = caregiver;
        result.beneficiaries = beneficiaries;
        result.dateFrom = result.plannedDateFrom = berlin(2024, 9, day, fromHour);
        result.dateTo = result.plannedDateTo = berlin(2024, 9, day, toHour);
        return result;
    }

    // A planned weekly care series from Monday 2 September, 18:00 to 20:00,
    // up to 30 September.
    static CustodyEvent series() {
        CustodyEvent result = event("SERIES", CustodyEventType::care, "ANN", {"CID"}, 2, 18, 20);
        result.recurrenceRule.unit = Unit::weeks;
        result.recurrenceRule.step = 1;
        result.recurrenceRule.repeatUntilDate = berlin(2024, 9, 30);
        return result;
    }

    void SetUp() override {
        input.persons = {person("ANN", CustodyPersonType::caregiver, 0),
                         person("BOB", CustodyPersonType::caregiver, 99),
                         person("CID", CustodyPersonType::child, 2),
                         person("DEE", CustodyPersonType::child, 3)};
        input.storedEvents = {
            event("A-CARE", CustodyEventType::care, "ANN", {"CID"}, 3),
            event("A-CALL", CustodyEventType::call, "ANN", {"CID", "DEE"}, 4),
            event("A-EXPENSE", CustodyEventType::expense, "ANN", {"DEE"}, 5, 10, 10),
            event("A-MEMO", CustodyEventType::memo, "ANN", {"CID"}, 6, 9, 9),
            event("B-CARE", CustodyEventType::care, "BOB", {"CID"}, 10),
            event("B-CALL", CustodyEventType::call, "BOB", {"DEE"}, 11),
            event("B-EXPENSE", CustodyEventType::expense, "BOB", {"CID", "DEE"}, 12, 8, 8),
            event("B-MEMO", CustodyEventType::memo, "BOB", {"DEE"}, 13, 7, 7),
            event("NO-CHILD", CustodyEventType::care, "ANN", {}, 17),
            event("STRANGER", CustodyEventType::care, "ZED", {"CID"}, 18),
            event("OTHER-CHILD", CustodyEventType::call, "ANN", {"ZOE"}, 19),
            series(),
        };
    }

    std::vector<CustodyEvent> pageEvents() const { return calendarPageEvents(input); }

    QStringList pageIdentifiers() const {
        QStringList identifiers;
        for (const CustodyEvent& event : pageEvents()) {
            identifiers.append(event.identifier);
        }
        return identifiers;
    }

    std::vector<CalendarEntryPtr> custodyEntries() const {
        std::vector<CalendarEntryPtr> entries;
        const std::shared_ptr<CalendarContainer> page = buildCalendarPage(input);
        for (const CalendarEntryPtr& entry : page->calendarEntries) {
            if (std::any_cast<CustodyEvent>(&entry->context)) {
                entries.push_back(entry);
            }
        }
        return entries;
    }

    CalendarEntryPtr entryOf(const QString& identifier) const {
        for (const CalendarEntryPtr& entry : custodyEntries()) {
            if (std::any_cast<CustodyEvent>(entry->context).identifier == identifier) {
                return entry;
            }
        }
        return nullptr;
    }
};

TEST_F(CalendarPageBuilderTest, FiltersByTypeCaregiverAndBeneficiary) {
    struct Case {
        const char* name;
        MainSourceListSettings settings;
        QStringList expected;
    };
    const QStringList everyone{"A-CARE", "A-CALL",    "A-EXPENSE", "A-MEMO", "B-CARE",
                               "B-CALL", "B-EXPENSE", "B-MEMO",    "SERIES"};
    const Case cases[] = {
        {"no record", {}, everyone},
        {"calls and memos left out",
         {.deselectedCustodyEventTypes =
              std::vector{CustodyEventType::call, CustodyEventType::memo}},
         {"A-CARE", "A-EXPENSE", "B-CARE", "B-EXPENSE", "SERIES"}},
        {"every type left out",
         {.deselectedCustodyEventTypes =
              std::vector{CustodyEventType::care, CustodyEventType::call, CustodyEventType::expense,
                          CustodyEventType::memo}},
         {}},
        {"one caregiver left out",
         {.deselectedCustodyPersonIdentifiers = QStringList{"BOB"}},
         {"A-CARE", "A-CALL", "A-EXPENSE", "A-MEMO", "SERIES"}},
        {"every caregiver left out: the first one still shows",
         {.deselectedCustodyPersonIdentifiers = QStringList{"ANN", "BOB"}},
         {"A-CARE", "A-CALL", "A-EXPENSE", "A-MEMO", "SERIES"}},
        {"one child left out: events of the other child stay",
         {.deselectedCustodyPersonIdentifiers = QStringList{"CID"}},
         {"A-CALL", "A-EXPENSE", "B-CALL", "B-EXPENSE", "B-MEMO"}},
        {"an empty list deselects nobody",
         {.deselectedCustodyEventTypes = std::vector<CustodyEventType>{},
          .deselectedCustodyPersonIdentifiers = QStringList{}},
         everyone},
    };
    for (const Case& c : cases) {
        input.settings = c.settings;
        EXPECT_EQ(pageIdentifiers(), c.expected) << c.name;
    }
}

TEST_F(CalendarPageBuilderTest, ColoursComeFromAllPersonsByRole) {
    struct Case {
        const char* name;
        MainSourceListSettings settings;
        const char* identifier;
        QList<QColor> expected;
    };
    const QColor red = *NamedColors::color(NamedColors::redColorName());
    const Case cases[] = {
        {"beneficiaries by default", {}, "A-CALL", {palette(2), palette(3)}},
        {"a deselected child still colours",
         {.deselectedCustodyPersonIdentifiers = QStringList{"DEE"}},
         "A-CALL",
         {palette(2), palette(3)}},
        {"caregiver role", {.barColorsRole = CustodyPersonRole::caregiver}, "A-CALL", {palette(0)}},
        {"palette index 99 is red",
         {.barColorsRole = CustodyPersonRole::caregiver},
         "B-CALL",
         {red}},
    };
    for (const Case& c : cases) {
        input.settings = c.settings;
        const CalendarEntryPtr entry = entryOf(c.identifier);
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->contentColors, c.expected) << c.name;
    }
}

TEST_F(CalendarPageBuilderTest, AnEditedSeriesAddsItsUnstoredOccurrencesInGrey) {
    CustodyEvent edited = series();
    edited.title = "Edited";
    const CustodyRecurrenceRule& rule = edited.recurrenceRule;
    const QList<Date> dates = rule.repetitionDates(edited.plannedDateFrom);
    ASSERT_EQ(dates.size(), 3);  // 9, 16 and 23 September
    const QString storedSpot = *rule.spot(dates[0]);
    const QString replacedSpot = *rule.spot(dates[1]);
    // The store holds an edited occurrence of the first date and a virtual
    // one of the second, under the occurrence's own identifier.
    CustodyEvent moved = event("MOVED", CustodyEventType::care, "ANN", {"CID"}, 9, 8, 9);
    moved.recurrenceIdentifier = "SERIES";
    moved.recurrenceSpot = storedSpot;
    CustodyEvent stale = *CustodyEvent::initWithRecurringEvent(series(), dates[1], replacedSpot);
    stale.managedObjectID = objectstore::ManagedObjectID("Event", 9999, false);
    input.storedEvents.push_back(moved);
    input.storedEvents.push_back(stale);
    input.modifiedEventsByIdentifier.insert(edited.identifier, edited);
    int storedSpotsCalls = 0;
    input.storedSpots = [&](const CustodyEvent& s) {
        ++storedSpotsCalls;
        EXPECT_EQ(s.identifier, "SERIES");
        return QStringList{storedSpot};
    };

    const std::vector<CustodyEvent> events = pageEvents();
    EXPECT_EQ(storedSpotsCalls, 1);
    QStringList generated;
    int staleCount = 0;
    for (const CustodyEvent& e : events) {
        if (e.identifier == stale.identifier) {
            ++staleCount;
            EXPECT_FALSE(e.managedObjectID) << "the generated occurrence replaces the stored one";
        }
        if (!e.managedObjectID && e.recurrenceIdentifier == "SERIES") {
            generated.append(e.recurrenceSpot);
        }
    }
    EXPECT_EQ(staleCount, 1);
    EXPECT_EQ(generated, (QStringList{replacedSpot, *rule.spot(dates[2])}));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const CustodyEvent& e) { return e.identifier == "MOVED"; }));

    for (const CalendarEntryPtr& entry : custodyEntries()) {
        const auto& e = std::any_cast<const CustodyEvent&>(entry->context);
        if (!e.managedObjectID && e.status == CustodyEventStatus::virtualSpot) {
            EXPECT_EQ(entry->contentColors, QList<QColor>{generatedOccurrenceColor()});
        }
    }
}

TEST_F(CalendarPageBuilderTest, ALongSeriesMakesEveryOccurrenceThatReachesThePage) {
    // Ten-day care periods every week of 2024: only those near the page are
    // made, and each one that reaches the page is among them.
    CustodyEvent yearly = event("YEARLY", CustodyEventType::care, "ANN", {"CID"}, 1, 8, 8);
    yearly.plannedDateFrom = yearly.dateFrom = berlin(2024, 1, 4, 8);
    yearly.plannedDateTo = yearly.dateTo = berlin(2024, 1, 14, 8);
    yearly.recurrenceRule.unit = Unit::weeks;
    yearly.recurrenceRule.step = 1;
    yearly.recurrenceRule.repeatUntilDate = berlin(2024, 12, 31);
    input.modifiedEventsByIdentifier.insert(yearly.identifier, yearly);

    QStringList reaching;
    int all = 0;
    for (const Date date : yearly.recurrenceRule.repetitionDates(yearly.plannedDateFrom)) {
        ++all;
        const CustodyEvent occurrence =
            *CustodyEvent::initWithRecurringEvent(yearly, date, *yearly.recurrenceRule.spot(date));
        if (occurrence.dateInterval().intersects(input.span.calendarDateInterval)) {
            reaching.append(occurrence.identifier);
        }
    }
    QStringList generated;
    for (const CustodyEvent& e : pageEvents()) {
        if (e.recurrenceIdentifier == "YEARLY") {
            generated.append(e.identifier);
        }
    }
    ASSERT_GE(reaching.size(), 7);  // from the one of 22 August
    for (const QString& identifier : reaching) {
        EXPECT_TRUE(generated.contains(identifier)) << identifier.toStdString();
    }
    EXPECT_LT(generated.size(), all / 4);
}

TEST_F(CalendarPageBuilderTest, AnEditedEventIsDrawnSelectedWithItsUnsavedValues) {
    CustodyEvent edited = input.storedEvents[1];  // A-CALL
    edited.title = "Unsaved title";
    input.modifiedEventsByIdentifier.insert(edited.identifier, edited);
    input.selection.custodyEvents = {input.storedEvents[4]};  // B-CARE

    const QStringList identifiers = pageIdentifiers();
    EXPECT_EQ(identifiers.count("A-CALL"), 1);
    const CalendarEntryPtr entry = entryOf("A-CALL");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, "Unsaved title");
    EXPECT_EQ(entry->selectionStyle, CalendarEntry::SelectionStyle::selected);
    EXPECT_EQ(entryOf("B-CARE")->selectionStyle, CalendarEntry::SelectionStyle::selected);
    EXPECT_EQ(entryOf("A-CARE")->selectionStyle, CalendarEntry::SelectionStyle::none);
}

TEST_F(CalendarPageBuilderTest, DeviceEntriesCarryTitleAndPrimaryValueAndFollowTheSelection) {
    input.settings.barLabelStyle = BarLabelStyle::titleAndDeviation;
    DeviceEvent device;
    device.title = "Dentist";
    device.color = Qt::blue;
    device.dateInterval = foundation::DateInterval(berlin(2024, 9, 9, 8), berlin(2024, 9, 9, 9));
    DeviceEvent other = device;
    other.title = "Other";
    input.deviceEvents = {device, other};
    input.selection.deviceEvents = {device};
    input.holidayEntries = {};

    std::vector<CalendarEntryPtr> devices;
    const std::shared_ptr<CalendarContainer> page = buildCalendarPage(input);
    for (const CalendarEntryPtr& entry : page->calendarEntries) {
        if (std::any_cast<DeviceEvent>(&entry->context)) {
            devices.push_back(entry);
        }
    }
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->barLabelStyle, BarLabelStyle::titleAndPrimaryValue);
    EXPECT_EQ(devices[0]->selectionStyle, CalendarEntry::SelectionStyle::selected);
    EXPECT_EQ(devices[1]->selectionStyle, CalendarEntry::SelectionStyle::none);
    EXPECT_EQ(entryOf("A-CARE")->barLabelStyle, BarLabelStyle::titleAndDeviation);
}

TEST_F(CalendarPageBuilderTest, BadInputBuildsAPageWithoutFailing) {
    // Inverted and 100-day events, 2,000 events on one day, persons without
    // identifiers or sharing one, a palette index of -1.
    input.persons.push_back(person("", CustodyPersonType::caregiver, -1));
    CustodyPerson twin = person("ANN", CustodyPersonType::child, -1);
    twin.counterpartIdentifiers.reset();
    input.persons.push_back(twin);
    CustodyEvent inverted = event("INVERTED", CustodyEventType::care, "ANN", {"CID"}, 14, 12, 10);
    CustodyEvent long100 = event("LONG", CustodyEventType::care, "ANN", {"CID"}, 1);
    long100.dateTo = long100.dateFrom + 100 * 86400.0;
    input.storedEvents.push_back(inverted);
    input.storedEvents.push_back(long100);
    for (int i = 0; i < 2000; ++i) {
        input.storedEvents.push_back(
            event(QString("MANY-%1").arg(i), CustodyEventType::call, "ANN", {"CID"}, 20));
    }
    // Device events with absurd dates, a settings record of 100,000 identifiers.
    for (const auto& [from, to] : {std::pair{Date(-1e12), Date(1e12)},
                                   {Date(1e12), Date(1e12)},
                                   {Date(std::nan("")), Date(std::nan(""))}}) {
        DeviceEvent device;
        device.title = QStringLiteral("<b>absurd</b>");
        device.dateInterval = foundation::DateInterval(from, to);
        input.deviceEvents.push_back(device);
    }
    QStringList many;
    for (int i = 0; i < 100000; ++i) {
        many.append(QString::number(i));
    }
    input.settings.deselectedCustodyPersonIdentifiers = many;
    const std::shared_ptr<CalendarContainer> page = buildCalendarPage(input);
    EXPECT_GT(page->calendarEntries.size(), 2000u);
    CalendarView view;
    view.resize(900, 700);
    view.setCalendarContainer(page);
    (void)view.grab();
    EXPECT_TRUE(page->finalizedLayout);
    EXPECT_FALSE(page->drawingMap.elements.empty());
}

}  // namespace
