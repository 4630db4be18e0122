#include "widgets/reminders/RemindersWidgetTimelineProvider.h"

#include "core/BerlinTime.h"
#include "core/Localization.h"
#include "support/LogCapture.h"
#include "widgets/WidgetTestSupport.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using berlintime::berlin;
using foundation::Date;
using reminderswidget::ContentLayout;
using widgetkit::TimelineProviderContext;
using widgetkit::TimelineReloadPolicy;
using widgetkit::WidgetFamily;
using DueStyle = WidgetTimelineReminderComponent::DueStyle;

namespace {

using namespace widgettest;

TimelineProviderContext context(WidgetFamily family, qreal height = 382) {
    return {family, QSizeF(364, height), {1.0}, false};
}

class RemindersWidgetProviderTest : public ::testing::Test {
public:
    void SetUp() override { clearGroup(); }
    void TearDown() override { clearGroup(); }

    widgetkit::Timeline<RemindersWidgetTimelineEntry> timeline(
        const TimelineProviderContext& with = context(WidgetFamily::systemLarge)) {
        int calls = 0;
        widgetkit::Timeline<RemindersWidgetTimelineEntry> result;
        RemindersWidgetTimelineProvider().getTimeline(
            with, [&](widgetkit::Timeline<RemindersWidgetTimelineEntry> t) {
                ++calls;
                result = std::move(t);
            });
        EXPECT_EQ(calls, 1);
        return result;
    }

    static void save(std::vector<WidgetEventPayload> events) {
        RemindersWidgetPayload payload;
        payload.events = std::move(events);
        payload.persons = family();
        payload.saveToAppGroup();
    }

    // Wednesday 15 May 2024, 10:00 in Berlin.
    foundation::ScopedEnvironment environment{{.now = berlin(2024, 5, 15, 10)}};
};

TEST_F(RemindersWidgetProviderTest, TheLayoutFollowsTheFamilyAndTheHeight) {
    struct Row {
        WidgetFamily family;
        qreal height;
        ContentLayout layout;
    };
    const Row rows[] = {
        {WidgetFamily::systemLarge, 310.9, ContentLayout::list(2, 4)},
        {WidgetFamily::systemLarge, 311, ContentLayout::list(5, 5)},
        {WidgetFamily::systemLarge, 324, ContentLayout::list(5, 6)},
        {WidgetFamily::systemLarge, 345, ContentLayout::list(5, 9)},
        {WidgetFamily::systemLarge, 379, ContentLayout::list(6, 7)},
        {WidgetFamily::systemLarge, 0, ContentLayout::list(2, 4)},
        {WidgetFamily::systemLarge, -1, ContentLayout::list(6, 7)},
        {WidgetFamily::systemExtraLarge, 345, ContentLayout::list(5, 9)},
        {WidgetFamily::systemMedium, 500, ContentLayout::list(2, 6)},
        {WidgetFamily::systemMedium, 0, ContentLayout::list(2, 6)},
        {WidgetFamily::systemSmall, 170, {ContentLayout::Kind::systemSmall, {}}},
        {WidgetFamily::accessoryCircular, 170, {ContentLayout::Kind::accessoryCircular, {}}},
        {WidgetFamily::accessoryRectangular, 170, {ContentLayout::Kind::accessoryRectangular, {}}},
        {WidgetFamily::accessoryInline, 170, {ContentLayout::Kind::accessoryRectangular, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(widgetkit::familyName(row.family).toStdString() + " " +
                     std::to_string(row.height));
        EXPECT_EQ(reminderswidget::contentLayout(context(row.family, row.height)), row.layout);
    }
}

TEST_F(RemindersWidgetProviderTest, CountsSplitAtTheDaysStart) {
    const std::vector<WidgetEventPayload> events{
        event("A", CustodyEventType::care, berlin(2024, 5, 15) - 1, berlin(2024, 5, 16)),
        event("B", CustodyEventType::call, berlin(2024, 5, 15), berlin(2024, 5, 15, 1)),
        event("C", CustodyEventType::memo, berlin(2024, 5, 16) - 1, berlin(2024, 5, 16)),
        event("D", CustodyEventType::expense, berlin(2024, 5, 16), berlin(2024, 5, 16)),
    };
    for (const WidgetFamily family :
         {WidgetFamily::systemLarge, WidgetFamily::systemSmall, WidgetFamily::accessoryCircular}) {
        const RemindersWidgetTimelineEntry entry = RemindersWidgetTimelineProvider::timelineEntry(
            berlin(2024, 5, 15, 18), events, widgettest::family(), context(family));
        EXPECT_EQ(entry.date, berlin(2024, 5, 15));
        EXPECT_EQ(entry.overdueCount, 1);
        EXPECT_EQ(entry.todayCount, 2);
        EXPECT_EQ(entry.reminders.size(), family == WidgetFamily::systemLarge ? 4u : 0u);
    }
}

TEST_F(RemindersWidgetProviderTest, RowsAreTheEarliestAndAMissingCaregiverLeavesAGap) {
    const Date day = berlin(2024, 5, 20, 9);
    std::vector<WidgetEventPayload> events{
        event("late", CustodyEventType::care, day + 7 * 3600, day + 8 * 3600),
        event("tie1", CustodyEventType::care, day, day + 3600),
        event("orphan", CustodyEventType::care, day - 3600, day, "C9"),
        event("tie2", CustodyEventType::call, day, day + 3600),
        event("first", CustodyEventType::care, day - 7200, day),
        event("later", CustodyEventType::care, day + 9 * 3600, day + 10 * 3600),
        event("last", CustodyEventType::care, day + 10 * 3600, day + 11 * 3600),
    };
    LogCapture log;
    const RemindersWidgetTimelineEntry entry = RemindersWidgetTimelineProvider::timelineEntry(
        berlin(2024, 5, 15), events, family(), context(WidgetFamily::systemLarge, 350));
    std::vector<QString> identifiers;
    for (const auto& reminder : entry.reminders) {
        identifiers.push_back(reminder.identifier);
    }
    // Room for five: the orphan takes its place among them without a row.
    EXPECT_EQ(identifiers, (std::vector<QString>{"first", "tie1", "tie2", "late"}));
    EXPECT_EQ(log.text(),
              "Error in WidgetTimelineReminderComponent.init(displayOn:event:persons:): "
              "No caregiver\n");
}

TEST_F(RemindersWidgetProviderTest, BadgesListTheCaregiverOnceAndFirst) {
    const std::vector<WidgetPersonPayload> persons = family();
    struct Row {
        QString caregiver;
        QStringList beneficiaries;
        std::vector<QString> badges;
    };
    const Row rows[] = {
        {"C1", {"B2", "C1", "B1"}, {"C1", "B1", "B2"}},
        {"C2", {}, {"C2"}},
        {"C1", {"B9", "B2"}, {"C1", "B2"}},
    };
    for (const Row& row : rows) {
        const auto component = WidgetTimelineReminderComponent::make(
            berlin(2024, 5, 15),
            event("E", CustodyEventType::care, berlin(2024, 5, 15, 9), berlin(2024, 5, 15, 10),
                  row.caregiver, row.beneficiaries),
            persons);
        ASSERT_TRUE(component.has_value());
        std::vector<QString> badges;
        for (const auto& label : component->personsLabels) {
            badges.push_back(label.identifier);
        }
        EXPECT_EQ(badges, row.badges);
        EXPECT_EQ(component->personsLabels.front().nick,
                  persons[row.caregiver == "C1" ? 0 : 1].nick);
    }
}

TEST_F(RemindersWidgetProviderTest, DueStyleAndTextAreRelativeToTheShownDay) {
    const Date shown = berlin(2024, 5, 15, 10);
    struct Row {
        Date due;
        DueStyle style;
        QString text;
    };
    const Row rows[] = {
        {berlin(2024, 5, 15), DueStyle::today, "Today"},
        {berlin(2024, 5, 15, 23, 59), DueStyle::today, "Today"},
        {berlin(2024, 5, 14, 22), DueStyle::overdue, "Yesterday"},
        {berlin(2024, 5, 16, 1), DueStyle::future, "Tomorrow"},
        {berlin(2024, 5, 18, 1), DueStyle::future, "In 3 day(s)"},
        {berlin(2024, 6, 24, 8), DueStyle::future, "In 1 month(s)"},
        {berlin(2024, 5, 5), DueStyle::overdue, "10 day(s) ago"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const auto component = WidgetTimelineReminderComponent::make(
            shown, event("E", CustodyEventType::care, row.due, row.due + 3600), family());
        ASSERT_TRUE(component.has_value());
        EXPECT_EQ(component->dueStyle, row.style);
        EXPECT_EQ(component->dueText, row.text);
    }
}

TEST_F(RemindersWidgetProviderTest, ThirtyOneMidnightsAcrossSummerTime) {
    environment.setNow(berlin(2024, 3, 20, 15));
    save({event("A", CustodyEventType::care, berlin(2024, 3, 25, 9), berlin(2024, 3, 25, 10))});
    const auto result = timeline();
    EXPECT_EQ(result.policy, TimelineReloadPolicy::atEnd);
    ASSERT_EQ(result.entries.size(), 31u);
    for (int i = 0; i < 31; ++i) {
        // Day numbers past the month's end run on into April.
        EXPECT_EQ(result.entries[size_t(i)].date, berlin(2024, 3, 20 + i)) << i;
    }
}

TEST_F(RemindersWidgetProviderTest, ThirtyOneEntriesMoveEventsFromLaterToOverdue) {
    save({event("A", CustodyEventType::care, berlin(2024, 5, 16, 9), berlin(2024, 5, 16, 10))});
    const auto result = timeline();
    ASSERT_EQ(result.entries.size(), 31u);
    EXPECT_EQ(result.entries[0].date, berlin(2024, 5, 15));
    EXPECT_EQ(result.entries[30].date, berlin(2024, 6, 14));
    EXPECT_EQ(std::pair(result.entries[0].overdueCount, result.entries[0].todayCount),
              std::pair(qint64(0), qint64(0)));
    EXPECT_EQ(std::pair(result.entries[1].overdueCount, result.entries[1].todayCount),
              std::pair(qint64(0), qint64(1)));
    EXPECT_EQ(std::pair(result.entries[2].overdueCount, result.entries[2].todayCount),
              std::pair(qint64(1), qint64(0)));
    EXPECT_EQ(result.entries[0].reminders.at(0).dueText, "Tomorrow");
    EXPECT_EQ(result.entries[2].reminders.at(0).dueText, "Yesterday");
}

TEST_F(RemindersWidgetProviderTest, WithoutAReadablePayloadOneEmptyEntryNeverReloads) {
    struct Row {
        const char* name;
        std::function<void()> place;
        std::string log;
    };
    const std::string decodeLine =
        "Error in RemindersWidgetPayload.Type.payloadReadingAppGroup(): Unable to decode data\n";
    const Row rows[] = {
        {"missing", [] {}, ""},
        {"garbage", [] { writeGroupFile("reminders.plist", "\x01\x02garbage"); }, decodeLine},
        {"named pipe",
         [] {
             QDir().mkpath(groupPath());
             ASSERT_EQ(
                 ::mkfifo(QFile::encodeName(groupPath() + "/reminders.plist").constData(), 0600),
                 0);
         },
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearGroup();
        row.place();
        LogCapture log;
        const auto result = timeline();
        EXPECT_EQ(log.text(), row.log);
        EXPECT_EQ(result.policy, TimelineReloadPolicy::never);
        ASSERT_EQ(result.entries.size(), 1u);
        EXPECT_EQ(result.entries[0].date, berlin(2024, 5, 15));
        EXPECT_EQ(result.entries[0].overdueCount, 0);
        EXPECT_EQ(result.entries[0].todayCount, 0);
        EXPECT_TRUE(result.entries[0].reminders.empty());
    }
}

TEST_F(RemindersWidgetProviderTest, NoEventsGiveEmptyDaysWhileTheSnapshotShowsTheSample) {
    save({});
    const auto result = timeline();
    EXPECT_EQ(result.policy, TimelineReloadPolicy::atEnd);
    ASSERT_EQ(result.entries.size(), 31u);
    EXPECT_TRUE(result.entries[0].reminders.empty());

    int calls = 0;
    RemindersWidgetTimelineProvider().getSnapshot(
        context(WidgetFamily::systemLarge), [&](RemindersWidgetTimelineEntry snapshot) {
            ++calls;
            EXPECT_EQ(snapshot.overdueCount, 1);
            EXPECT_EQ(snapshot.todayCount, 1);
            ASSERT_EQ(snapshot.reminders.size(), 4u);
            EXPECT_EQ(snapshot.reminders[0].title, localized("DENTAL APPOINTMENT / SAMPLE"));
            EXPECT_FALSE(snapshot.reminders[0].actionURL.has_value());
            EXPECT_EQ(snapshot.reminders[3].personsLabels.size(), 3u);
        });
    EXPECT_EQ(calls, 1);

    // With events, the snapshot shows them instead.
    save({event("A", CustodyEventType::care, berlin(2024, 5, 16, 9), berlin(2024, 5, 16, 10))});
    const auto placeholder =
        RemindersWidgetTimelineProvider().placeholder(context(WidgetFamily::systemLarge));
    ASSERT_EQ(placeholder.reminders.size(), 1u);
    EXPECT_EQ(placeholder.reminders[0].identifier, "A");
}

TEST_F(RemindersWidgetProviderTest, TenThousandEventsGiveSixRowsAndLongTitlesStayWhole) {
    std::vector<WidgetEventPayload> events;
    for (int i = 0; i < 10000; ++i) {
        // Listed latest first, so the rows come from the end of the list.
        const Date start = berlin(2024, 6, 1) - i * 600.0;
        events.push_back(event(QString::number(i), CustodyEventType::care, start, start + 60));
    }
    const RemindersWidgetTimelineEntry entry = RemindersWidgetTimelineProvider::timelineEntry(
        berlin(2024, 5, 15), events, family(), context(WidgetFamily::systemLarge));
    ASSERT_EQ(entry.reminders.size(), 6u);
    EXPECT_EQ(entry.reminders[0].identifier, "9999");
    EXPECT_EQ(entry.overdueCount + entry.todayCount,
              10000 - 2305);  // 16 May and later count in neither

    // A right-to-left title of 10,000 characters goes through the file whole.
    WidgetEventPayload long_ =
        event("L", CustodyEventType::care, berlin(2024, 5, 16, 9), berlin(2024, 5, 16, 10));
    long_.title = QString(10000, QChar(u'\u05D0'));
    save({long_});
    const auto result = timeline();
    ASSERT_EQ(result.entries.size(), 31u);
    EXPECT_EQ(result.entries[0].reminders.at(0).title, long_.title);
}

}  // namespace
