#include "core/CustodyEventFixture.h"

namespace {

using namespace eventfixture;
using foundation::ScopedEnvironment;
using Status = CustodyEventStatus;
using Type = CustodyEventType;
using DateType = CustodyDateType;
using LocationType = CustodyLocation::LocationType;

class CustodyEventLocationsTest : public ::testing::Test {
protected:
    ScopedEnvironment environment;

    // An event with a known place at each of its four dates, titled by date.
    static CustodyEvent placedEvent(Type type, Status status) {
        CustodyEvent event = validEvent(type, status);
        event.locationFrom = place(LocationType::userSpecified, "from", 1, 1, event.dateFrom);
        event.plannedLocationFrom =
            place(LocationType::userSpecified, "plannedFrom", 2, 2, event.plannedDateFrom);
        event.locationTo = place(LocationType::userSpecified, "to", 3, 3, event.dateTo);
        event.plannedLocationTo =
            place(LocationType::userSpecified, "plannedTo", 4, 4, event.plannedDateTo);
        return event;
    }

    // The date types that have a date location, as "F" (dateFrom), "f"
    // (plannedDateFrom), "T" and "t".
    static std::string placedDates(const CustodyEvent& event) {
        std::string letters;
        const char names[] = {'F', 'f', 'T', 't'};
        for (DateType dateType : allCustodyDateTypes) {
            if (event.dateLocation(dateType)) {
                letters += names[static_cast<int>(dateType)];
            }
        }
        return letters;
    }
};

TEST_F(CustodyEventLocationsTest, DateLocationsFollowTypeAndStatus) {
    struct Case {
        Type type;
        Status status;
        std::string dates;
    };
    const Case cases[] = {
        {Type::care, Status::planned, "ft"},          {Type::care, Status::canceled, "ft"},
        {Type::care, Status::virtualSpot, "ft"},      {Type::care, Status::actual, "FfTt"},
        {Type::care, Status::unscheduled, "FT"},      {Type::care, Status::removedSpot, ""},
        {Type::care, Status::permanentlyDeleted, ""}, {Type::memo, Status::actual, "Ff"},
        {Type::expense, Status::planned, "f"},        {Type::call, Status::actual, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placedDates(placedEvent(c.type, c.status)), c.dates)
            << codeOf(c.type).toStdString() << " " << caseNameOf(c.status).toStdString();
    }
}

TEST_F(CustodyEventLocationsTest, UnknownPlacesAreLeftOut) {
    CustodyEvent event = placedEvent(Type::care, Status::actual);
    event.locationFrom.type = LocationType::unknown;
    EXPECT_FALSE(event.knownLocation(DateType::dateFrom));
    EXPECT_EQ(event.location(DateType::dateFrom).title, "from");

    std::vector<QString> titles;
    for (const CustodyLocation& known : event.knownLocations()) {
        titles.push_back(known.title);
    }
    EXPECT_EQ(titles, (std::vector<QString>{"plannedFrom", "to", "plannedTo"}));

    // The actual start has no place: its planned one stands in.
    EXPECT_EQ(event.dateLocationFrom()->location.title, "plannedFrom");
    EXPECT_EQ(event.dateLocationFrom()->dateType, DateType::plannedDateFrom);
    EXPECT_EQ(event.dateLocationTo()->location.title, "to");
    EXPECT_EQ(event.dateLocationTo()->dateType, DateType::dateTo);
}

TEST_F(CustodyEventLocationsTest, DevicePositionNearTheDateIsConfirmed) {
    struct Case {
        LocationType type;
        double offset;
        bool confirmed;
    };
    const Case cases[] = {
        {LocationType::deviceLocation, 300.0, true},
        {LocationType::deviceLocation, -300.0, true},
        {LocationType::deviceLocation, 300.5, false},
        {LocationType::userSpecified, 0.0, false},
    };
    for (const Case& c : cases) {
        CustodyEvent event = placedEvent(Type::care, Status::actual);
        event.locationTo.type = c.type;
        event.locationTo.timestamp = event.dateTo + c.offset;
        const auto dateLocation = event.dateLocation(DateType::dateTo);
        ASSERT_TRUE(dateLocation);
        EXPECT_EQ(dateLocation->confirmed, c.confirmed) << c.offset;
    }
}

TEST_F(CustodyEventLocationsTest, StructuredLocationOfTheStartByStatus) {
    const CustodyEvent actual = placedEvent(Type::care, Status::actual);
    EXPECT_EQ(actual.structuredLocation()->title, "from");
    EXPECT_EQ(actual.structuredLocation()->geoLocation, (LocationCoordinate2D{1, 1}));
    EXPECT_EQ(placedEvent(Type::care, Status::planned).structuredLocation()->title, "plannedFrom");

    CustodyEvent untitled = actual;
    untitled.locationFrom.title.clear();
    EXPECT_FALSE(untitled.structuredLocation());
    CustodyEvent unknown = actual;
    unknown.locationFrom.type = LocationType::unknown;
    EXPECT_FALSE(unknown.structuredLocation());
}

TEST_F(CustodyEventLocationsTest, ShowLinkIsBuiltAndReadBack) {
    CustodyEvent event = validEvent(Type::care);
    event.identifier = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";
    const QString rule = "11111111-2222-3333-4444-555555555555";

    const std::optional<QString> plain = event.showURL();
    ASSERT_TRUE(plain);
    // The hyphens are written as %2D.
    EXPECT_EQ(*plain, "corvinta2://show?ceid=0A1B2C3D%2D4E5F%2D6789%2DABCD%2DEF0123456789");
    EXPECT_EQ(CustodyEvent::showURLComponents(QUrl(*plain)),
              (CustodyEvent::ShowURLComponents{event.identifier, std::nullopt}));

    const std::optional<QString> withRule = event.showURL(rule);
    ASSERT_TRUE(withRule);
    EXPECT_EQ(*withRule,
              "corvinta2://show?ceid=0A1B2C3D%2D4E5F%2D6789%2DABCD%2DEF0123456789"
              "&csrid=11111111%2D2222%2D3333%2D4444%2D555555555555");
    EXPECT_EQ(CustodyEvent::showURLComponents(QUrl(*withRule)),
              (CustodyEvent::ShowURLComponents{event.identifier, rule}));
    // Links written with plain hyphens read the same.
    EXPECT_EQ(CustodyEvent::showURLComponents(
                  QUrl("corvinta2://show?ceid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789"
                       "&csrid=11111111-2222-3333-4444-555555555555")),
              (CustodyEvent::ShowURLComponents{event.identifier, rule}));

    // Identifiers from other records are values, never structure.
    event.identifier = "A&csrid=B #?/";
    const auto odd = CustodyEvent::showURLComponents(QUrl(*event.showURL()));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->eventIdentifier, event.identifier);
    EXPECT_FALSE(odd->exportRuleIdentifier);
}

TEST_F(CustodyEventLocationsTest, ForeignLinksAreNotShowLinks) {
    const char* links[] = {
        "https://show?ceid=A",    "corvinta2://open?ceid=A", "corvinta2://show?csrid=B",
        "corvinta2://show?ceid=", "CORVINTA2://SHOW?CEID=A",
    };
    for (const char* link : links) {
        EXPECT_FALSE(CustodyEvent::showURLComponents(QUrl(QString::fromLatin1(link)))) << link;
    }
}

}  // namespace
