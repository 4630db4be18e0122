#include "report/CalendarChapter.h"

#include "report/RenderableCalendarContainer.h"
#include "report/ReportFixture.h"
#include "report/ReportText.h"

#include "platform/devicecalendar/Event.h"

#include "core/Localization.h"

#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace reportfixture;
using foundation::DateInterval;

namespace {

QString cellText(const ReportCell& cell) {
    for (const auto& item : cell.content) {
        if (const auto* text = dynamic_cast<const RenderableText*>(item.get())) {
            return text->text().string();
        }
    }
    return {};
}

QStringList column(const ReportSection& section, const QString& id) {
    QStringList texts;
    for (const auto& row : section.rows) {
        for (const auto& cell : row.cells) {
            if (cell.columnID == id) {
                texts.append(cellText(cell));
            }
        }
    }
    return texts;
}

class CalendarChapterTest : public ::testing::Test {
protected:
    CalendarChapterTest() { Localization::useLanguage(QStringLiteral("en")); }
    ~CalendarChapterTest() override { Localization::reset(); }

    std::unique_ptr<CalendarChapter> chapter(const std::vector<CustodyEvent>& schedule,
                                             const std::vector<CustodyEvent>& actual,
                                             DateInterval interval = march,
                                             QList<CustodyPerson> children = {child("X")}) {
        ReportSpan span{foundation::Calendar::current(),
                        interval,
                        {caregiver("A"), caregiver("B")},
                        children,
                        CustodyTopic::unspecified()};
        return std::make_unique<CalendarChapter>(ReportRenderContext{nullptr, nullptr, settings},
                                                 span, schedule, actual,
                                                 std::vector<DeviceEvent>{});
    }

    static inline const DateInterval march{berlintime::berlin(2026, 3, 1),
                                           berlintime::berlin(2026, 4, 1)};
    foundation::ScopedEnvironment environment;
    LogCapture log;
    ReportSettings settings;
    std::vector<CustodyEvent> care = {
        event({.from = berlin(2026, 3, 6, 17), .to = berlin(2026, 3, 8, 17), .caregiver = "A"})};
};

TEST_F(CalendarChapterTest, TitlesAndListsByLayout) {
    struct Case {
        StatusBasedLayout layout;
        const char* title;
        bool schedule;
        bool actual;
    };
    const Case cases[] = {
        {StatusBasedLayout::schedule, "Custody Schedule", true, false},
        {StatusBasedLayout::actual, "Custody Calendar", false, true},
        {StatusBasedLayout::comparison, "Custody Calendar", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        settings.calendarLayout = c.layout;
        auto calendar = chapter(care, care);
        EXPECT_EQ(calendar->chapterTitle(calendar->span()), QString::fromUtf8(c.title));
        EXPECT_EQ(calendar->custodyEventsAsScheduled().empty(), !c.schedule);
        EXPECT_EQ(calendar->custodyEvents().empty(), !c.actual);
    }
}

TEST_F(CalendarChapterTest, AutofillOnlyWithAKnownCaregiverAndCare) {
    struct Case {
        const char* name;
        std::optional<QString> autofill;
        std::vector<CustodyEventType> deselected;
        size_t actualCount;
    };
    const Case cases[] = {
        {"off", std::nullopt, {}, 1},
        {"unknown caregiver", u"Z"_qs, {}, 1},
        {"care deselected", u"B"_qs, {CustodyEventType::care}, 0},
        {"on", u"B"_qs, {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.autofillCaregiver = c.autofill;
        settings.deselectedCalendarEventTypes = c.deselected;
        auto calendar = chapter({}, care);
        ASSERT_EQ(calendar->custodyEvents().size(), c.actualCount);
        if (c.actualCount == 3) {
            const auto& before = calendar->custodyEvents()[1];
            const auto& after = calendar->custodyEvents()[2];
            EXPECT_EQ(before.caregiver, u"B"_qs);
            EXPECT_EQ(calendar->barLabelStyle(before, StatusBasedLayout::actual),
                      BarLabelStyle::none);
            EXPECT_EQ(calendar->barLabelStyle(after, StatusBasedLayout::actual),
                      BarLabelStyle::title);
        }
    }
}

TEST_F(CalendarChapterTest, BarLabelStyles) {
    auto stored = care.front();
    stored.managedObjectID = objectstore::ManagedObjectID();
    auto memo = stored;
    memo.type = CustodyEventType::memo;
    auto unstored = care.front();
    auto calendar = chapter({}, {});
    EXPECT_EQ(calendar->barLabelStyle(stored, StatusBasedLayout::comparison),
              BarLabelStyle::titleAndDeviation);
    EXPECT_EQ(calendar->barLabelStyle(unstored, StatusBasedLayout::comparison),
              BarLabelStyle::titleAndPrimaryValue);
    EXPECT_EQ(calendar->barLabelStyle(stored, StatusBasedLayout::actual),
              BarLabelStyle::titleAndPrimaryValue);
    EXPECT_EQ(calendar->barLabelStyle(memo, StatusBasedLayout::actual), BarLabelStyle::title);
}

TEST_F(CalendarChapterTest, LongPeriodsSplitByMonthFirst) {
    const DateInterval quarter(berlin(2026, 3, 1), berlin(2026, 6, 1));
    auto calendar = chapter({}, {}, quarter, {child("X"), child("Y")});
    const auto subspans = calendar->subspans();
    ASSERT_EQ(subspans.size(), 6);
    EXPECT_EQ(subspans[0].dateInterval, march);
    EXPECT_EQ(subspans[0].beneficiaries.first().identifier, u"X"_qs);
    EXPECT_EQ(subspans[1].dateInterval, march);
    EXPECT_EQ(subspans[1].beneficiaries.first().identifier, u"Y"_qs);

    const DateInterval fourWeeks(berlin(2026, 3, 2), berlin(2026, 3, 30));
    EXPECT_EQ(chapter({}, {}, fourWeeks, {child("X")})->subspans().size(), 1);
    EXPECT_TRUE(chapter({}, {}, fourWeeks, {})->subspans().isEmpty());
}

TEST_F(CalendarChapterTest, SectionsNeedDrawableContent) {
    auto empty = chapter({}, {});
    EXPECT_TRUE(empty->sections(empty->subspans().first()).isEmpty());

    const auto memo = event({.type = CustodyEventType::memo,
                             .from = berlin(2026, 3, 4, 12),
                             .to = berlin(2026, 3, 4, 12)});
    auto memoOnly = chapter({}, {memo});
    const auto memoSections = memoOnly->sections(memoOnly->subspans().first());
    ASSERT_EQ(memoSections.size(), 1);
    EXPECT_TRUE(dynamic_cast<const RenderableCalendarContainer*>(
        memoSections.first().rows.first().cells.first().content.first().get()));

    auto withCare = chapter({}, care);
    EXPECT_EQ(withCare->sections(withCare->subspans().first()).size(), 2);
}

TEST_F(CalendarChapterTest, TimeShareTable) {
    settings.calendarLayout = StatusBasedLayout::comparison;
    settings.deselectedCalendarEventTypes = {CustodyEventType::call};
    auto calendar = chapter(care, care);
    const auto table = calendar->tableSection(calendar->subspans().first());
    ASSERT_TRUE(table);
    EXPECT_EQ(column(*table, u"status"_qs),
              (QStringList{u"Status"_qs, u"Schedule"_qs, u"Actual"_qs}));
    EXPECT_EQ(column(*table, u"caregiver"_qs),
              (QStringList{u"Caregiver"_qs, u"A Parent"_qs, u"A Parent"_qs}));
    EXPECT_EQ(column(*table, u"careDuration"_qs).value(2), u"48h 0'"_qs);
    EXPECT_TRUE(column(*table, u"callDuration"_qs).isEmpty());
    EXPECT_EQ(table->rows.first().cells.last().columnID, u"careNightshare"_qs);
}

// A page of a long period looks only at the events near it: an event that
// began weeks before the page still shows on it and counts in its table, and
// the page keeps the order of the lists.
TEST_F(CalendarChapterTest, MonthPagesOfALongPeriodKeepEventsThatBeganLongBefore) {
    const DateInterval quarter(berlin(2026, 3, 1), berlin(2026, 6, 1));
    const auto shortCare = [](int month, int day) {
        return event({.from = berlin(2026, month, day, 17),
                      .to = berlin(2026, month, day + 2, 17),
                      .caregiver = "B"});
    };
    const auto longCare =
        event({.from = berlin(2026, 3, 5), .to = berlin(2026, 5, 14), .caregiver = "A"});
    auto calendar = chapter({}, {shortCare(4, 10), shortCare(3, 20), longCare}, quarter);
    const auto subspans = calendar->subspans();
    ASSERT_EQ(subspans.size(), 3);

    struct Case {
        int month;
        QStringList caregivers;
        QStringList hours;
        std::vector<DateInterval> care;
    };
    const Case cases[] = {
        {4,
         {u"A Parent"_qs, u"B Parent"_qs},
         {u"720h 0'"_qs, u"48h 0'"_qs},
         {shortCare(4, 10).dateInterval(), longCare.dateInterval()}},
        {5, {u"A Parent"_qs}, {u"312h 0'"_qs}, {longCare.dateInterval()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        const ReportSpan& month = subspans.at(c.month - 3);
        const auto table = calendar->tableSection(month);
        ASSERT_TRUE(table);
        EXPECT_EQ(column(*table, u"caregiver"_qs).mid(1), c.caregivers);
        EXPECT_EQ(column(*table, u"careDuration"_qs).mid(1), c.hours);

        const auto page = calendar->makeCalendarContainer(month);
        ASSERT_TRUE(page);
        std::vector<DateInterval> care;
        for (const auto& entry : page->calendarEntries()) {
            if (entry->entryType == CalendarEntry::EntryType::care) {
                care.push_back(entry->dateInterval);
            }
        }
        EXPECT_EQ(care, c.care);
    }
}

}  // namespace

namespace {

TEST_F(CalendarChapterTest, DeviceEventsOfTheChosenCalendarsAndHolidays) {
    const auto calendarOf = [](const char* identifier) {
        auto calendar = std::make_shared<devicecalendar::Calendar>();
        calendar->calendarIdentifier = QString::fromLatin1(identifier);
        return calendar;
    };
    const auto deviceEvent = [&](const char* calendar, bool holiday) {
        auto platformEvent = std::make_shared<devicecalendar::Event>();
        platformEvent->calendar = calendarOf(calendar);
        DeviceEvent event;
        event.eventKitEvent = platformEvent;
        event.isHoliday = holiday;
        event.calendarItemExternalIdentifier = QString::fromLatin1(calendar);
        event.color = QColor(Qt::blue);
        event.title = QString::fromLatin1(calendar);
        event.dateInterval = DateInterval(berlin(2026, 3, 2, 9), berlin(2026, 3, 2, 11));
        return event;
    };
    const std::vector<DeviceEvent> deviceEvents = {deviceEvent("work", false),
                                                   deviceEvent("holidays", true)};
    struct Case {
        const char* name;
        QStringList chosen;
        bool holidaysOff;
        QStringList expected;
    };
    const Case cases[] = {
        {"no calendar chosen", {}, false, {u"holidays"_qs}},
        {"work chosen", {u"work"_qs}, false, {u"work"_qs, u"holidays"_qs}},
        {"holidays off", {u"work"_qs}, true, {u"work"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.otherEventsCalendarIdentifiers = c.chosen;
        settings.calendarHolidaysOff = c.holidaysOff;
        ReportSpan span{foundation::Calendar::current(),
                        march,
                        {caregiver("A")},
                        {child("X")},
                        CustodyTopic::unspecified()};
        CalendarChapter calendar(ReportRenderContext{nullptr, nullptr, settings}, span, {}, care,
                                 deviceEvents);
        const auto page = calendar.makeCalendarContainer(calendar.subspans().first());
        ASSERT_TRUE(page);
        QStringList shown;
        for (const auto& entry : page->calendarEntries()) {
            if (entry->entryType == CalendarEntry::EntryType::deviceEvent ||
                entry->entryType == CalendarEntry::EntryType::deviceHoliday) {
                shown.append(entry->title);
            }
        }
        shown.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(shown, expected);
    }
}

}  // namespace
