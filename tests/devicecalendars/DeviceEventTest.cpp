#include "devicecalendars/DeviceEvent.h"

#include "platform/devicecalendar/Event.h"

#include <gtest/gtest.h>

using devicecalendar::Calendar;
using devicecalendar::CalendarType;
using devicecalendar::Event;
using foundation::Date;

namespace {

std::shared_ptr<Calendar> calendar(const QString& identifier,
                                   CalendarType type = CalendarType::local) {
    auto result = std::make_shared<Calendar>();
    result->calendarIdentifier = identifier;
    result->title = identifier;
    result->type = type;
    result->color = QColor(10, 20, 30);
    return result;
}

std::shared_ptr<Event> event(std::shared_ptr<const Calendar> in, std::optional<QUrl> url = {}) {
    auto result = std::make_shared<Event>();
    result->calendar = std::move(in);
    result->calendarItemExternalIdentifier = "UID-1";
    result->title = QString("Dentist");
    result->startDate = Date(1000);
    result->endDate = Date(4600);
    result->url = std::move(url);
    return result;
}

TEST(DeviceEventTest, RecordCopiesTheEventAndSetsItsFlags) {
    DeviceEvent::InitOptions options{{"HOL", "BIRTH"}, false};
    // Another program's link, as its calendar file spells it.
    const auto shouting = event(calendar("CAL"), QUrl("CORVINTA2://show?ceid=A&csrid=B"));
    shouting->urlText = QString("CORVINTA2://show?ceid=A&csrid=B");
    struct Row {
        const char* name;
        std::shared_ptr<Event> source;
        bool birthday, holiday, facebook, exported;
    };
    const Row rows[] = {
        {"plain", event(calendar("CAL")), false, false, false, false},
        {"holiday", event(calendar("HOL")), false, true, false, false},
        {"birthday and holiday", event(calendar("BIRTH", CalendarType::birthday)), true, true,
         false, false},
        {"facebook", event(calendar("CAL"), QUrl("https://www.FaceBook.com/events/1")), false,
         false, true, false},
        {"exported", event(calendar("CAL"), QUrl("corvinta2://show?ceid=A&csrid=B")), false, false,
         false, true},
        {"other scheme", event(calendar("CAL"), QUrl("webcal://show?ceid=A")), false, false, false,
         false},
        {"our scheme in capitals", shouting, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<DeviceEvent> record =
            DeviceEvent::initFromEventKitEvent(row.source, options);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->eventKitEvent, row.source);
        EXPECT_EQ(record->options, options);
        EXPECT_EQ(record->isBirthday, row.birthday);
        EXPECT_EQ(record->isHoliday, row.holiday);
        EXPECT_EQ(record->isFacebookEvent, row.facebook);
        EXPECT_EQ(record->isCalSyncExportedEvent, row.exported);
        EXPECT_EQ(record->title, "Dentist");
        EXPECT_EQ(record->notes, "");
        EXPECT_EQ(record->color, QColor(10, 20, 30));
        EXPECT_EQ(record->calendarItemExternalIdentifier, "UID-1");
        EXPECT_EQ(record->dateInterval, foundation::DateInterval(Date(1000), Date(4600)));
    }
}

TEST(DeviceEventTest, UnusableEventsGiveNoRecord) {
    const auto exported = event(calendar("CAL"), QUrl("corvinta2://show?ceid=A&csrid=B"));
    EXPECT_FALSE(DeviceEvent::initFromEventKitEvent(exported, {{}, true}));

    std::vector<std::pair<const char*, std::function<void(Event&)>>> damages = {
        {"no title", [](Event& e) { e.title.reset(); }},
        {"no calendar", [](Event& e) { e.calendar.reset(); }},
        {"no start", [](Event& e) { e.startDate.reset(); }},
        {"no end", [](Event& e) { e.endDate.reset(); }},
        {"no identifier", [](Event& e) { e.calendarItemExternalIdentifier.clear(); }},
        {"no colour",
         [](Event& e) {
             auto colourless = std::make_shared<Calendar>(*e.calendar);
             colourless->color.reset();
             e.calendar = colourless;
         }},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        auto damaged = event(calendar("CAL"));
        damage(*damaged);
        EXPECT_FALSE(DeviceEvent::initFromEventKitEvent(damaged, {}));
    }
    EXPECT_FALSE(DeviceEvent::initFromEventKitEvent(nullptr, {}));
}

TEST(DeviceEventTest, EndBeforeStartGivesAZeroLengthInterval) {
    auto backwards = event(calendar("CAL"));
    backwards->endDate = Date(10);
    backwards->notes = QString("Bring the card");
    const auto record = DeviceEvent::initFromEventKitEvent(backwards, {});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->dateInterval, foundation::DateInterval(Date(1000), Date(1000)));
    EXPECT_EQ(record->notes, "Bring the card");
}

TEST(DeviceEventTest, OnlySafeLinksCanBeOpened) {
    const std::pair<const char*, bool> rows[] = {
        {"https://example.org/x", true},  {"HTTP://example.org", true},
        {"mailto:ann@example.org", true}, {"corvinta2://show?ceid=A", true},
        {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
        {"smb://server/share", false},    {"x-scheme-handler://run", false},
    };
    for (const auto& [link, openable] : rows) {
        SCOPED_TRACE(link);
        DeviceEvent record;
        record.url = QUrl(link);
        EXPECT_EQ(record.openableURL().has_value(), openable);
    }
    EXPECT_FALSE(DeviceEvent().openableURL());

    // Read from a calendar file, the link opens only as the export spells it.
    const std::pair<const char*, bool> spelled[] = {
        {"corvinta2://show?ceid=A&csrid=B", true},
        {"CORVINTA2://show?ceid=A&csrid=B", false},
        {"Corvinta2://show?ceid=A&csrid=B", false},
    };
    for (const auto& [text, openable] : spelled) {
        SCOPED_TRACE(text);
        const auto source = event(calendar("CAL"), QUrl(text));
        source->urlText = QString(text);
        const std::optional<DeviceEvent> record = DeviceEvent::initFromEventKitEvent(source, {});
        ASSERT_TRUE(record);
        EXPECT_EQ(record->openableURL().has_value(), openable);
    }
}

}  // namespace
