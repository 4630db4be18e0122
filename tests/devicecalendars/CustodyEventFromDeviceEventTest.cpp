#include "devicecalendars/CustodyEventFromDeviceEvent.h"

#include "core/Localization.h"
#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace {

using foundation::Date;
using foundation::DateInterval;
using foundation::ScopedEnvironment;

DeviceEvent deviceEvent() {
    DeviceEvent event;
    event.calendarItemExternalIdentifier = "EXT-1";
    event.color = QColor(Qt::red);
    event.dateInterval = DateInterval(Date(800000000), Date(800003600));
    event.title = "Dentist";
    event.notes = "Room 4";
    return event;
}

class CustodyEventFromDeviceEventTest : public ::testing::Test {
protected:
    void TearDown() override { Localization::reset(); }
    ScopedEnvironment environment;
};

TEST_F(CustodyEventFromDeviceEventTest, ImportedEventIsANewActualEventOverTheDeviceInterval) {
    const CustodyEvent event =
        custodyEventFromDeviceEvent(deviceEvent(), CustodyEventType::call, "NEW-ID");
    EXPECT_FALSE(event.managedObjectID);
    EXPECT_EQ(event.identifier, "NEW-ID");
    EXPECT_EQ(event.type, CustodyEventType::call);
    EXPECT_EQ(event.accessLevel, RecordAccessLevel::owned);
    EXPECT_EQ(event.status, CustodyEventStatus::actual);
    EXPECT_EQ(event.title, "Dentist");
    EXPECT_EQ(event.notes, "Room 4");
    EXPECT_TRUE(event.defaultNotes.isEmpty());
    EXPECT_EQ(event.dateFrom, Date(800000000));
    EXPECT_EQ(event.plannedDateFrom, Date(800000000));
    EXPECT_EQ(event.dateTo, Date(800003600));
    EXPECT_EQ(event.plannedDateTo, Date(800003600));
    EXPECT_TRUE(event.amount.isZero());
    EXPECT_EQ(event.currencyCode, "USD");
    EXPECT_TRUE(event.caregiver.isEmpty());
    EXPECT_EQ(event.recurrenceRule.unit, CustodyRecurrenceRule::RuleUnit::none);
    EXPECT_EQ(event.locationFrom.type, CustodyLocation::LocationType::unknown);
    EXPECT_TRUE(event.urlString.isEmpty());
    ASSERT_TRUE(event.blobContainer);
    EXPECT_EQ(event.blobContainer->parentIdentifier, "NEW-ID");
}

TEST_F(CustodyEventFromDeviceEventTest, DeviceTextsAreCleanedUp) {
    struct Case {
        const char* name;
        QString title;
        QString notes;
        std::optional<QUrl> url;
        QString expectedTitle;
        QString expectedNotes;
        QString expectedURL;
    };
    const Case cases[] = {
        {"line breaks", "  Pick-up\n\tschool ", "\n\tbring\nshoes \n", std::nullopt,
         "Pick-up  school", "bring\nshoes", ""},
        {"empty title", "", "", std::nullopt, "Untitled", "", ""},
        {"long texts", QString(300, 't'), QString(20000, 'n'), std::nullopt, QString(144, 't'),
         QString(18000, 'n'), ""},
        {"link", "T", "", QUrl("http://example.com/a b?q=\u00E4"), "T", "",
         "http://example.com/a%20b?q=%C3%A4"},
        {"link without scheme", "T", "", QUrl("example.com/x"), "T", "", "https://example.com/x"},
    };
    for (const Case& c : cases) {
        DeviceEvent device = deviceEvent();
        device.title = c.title;
        device.notes = c.notes;
        device.url = c.url;
        const CustodyEvent event = custodyEventFromDeviceEvent(device, CustodyEventType::care, "X");
        SCOPED_TRACE(c.name);
        EXPECT_EQ(event.title, c.expectedTitle);
        EXPECT_EQ(event.notes, c.expectedNotes);
        EXPECT_EQ(event.urlString, c.expectedURL);
    }
}

TEST_F(CustodyEventFromDeviceEventTest, ShowLinkCarriesTheExportRule) {
    CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, "EVENT");
    CalSyncExportRule rule;
    rule.identifier = "RULE";
    const std::optional<QString> link = showURL(event, rule);
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, "corvinta2://show?ceid=EVENT&csrid=RULE");
    EXPECT_EQ(CustodyEvent::showURLComponents(QUrl(*link))->exportRuleIdentifier, "RULE");
}

}  // namespace
