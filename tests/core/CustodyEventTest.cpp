/*
 * Tests the CustodyEvent model itself: creating a new event with its defaults, the identifier
 * format, duplicating, the content comparison that decides whether an edit changed anything, and
 * the property list round trip with its refusal of bad input. fullEvent builds an event whose
 * fields all differ from their defaults, so each test can change or check one field against a
 * known starting point. The environment member lets a test switch the locale, as the currency
 * check does.
 */
#include "core/CustodyEventFixture.h"

#include "platform/foundation/PropertyListCoding.h"

#include <QRegularExpression>

#include <functional>

namespace {

using namespace eventfixture;
using foundation::PlistValue;
using foundation::ScopedEnvironment;
using LocationType = CustodyLocation::LocationType;

// Matches only an upper-case hexadecimal UUID in groups of 8-4-4-4-12, from the start to the end
// of the text; lower-case letters do not match.
const QRegularExpression uuidPattern(
    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

// Builds a document attachment with the given identifier and data and a fixed type and name.
BlobItem item(const QString& identifier, const QByteArray& data) {
    return BlobItem{identifier, data, QStringLiteral("public.data"), BlobItem::Purpose::document,
                    QStringLiteral("Receipt")};
}

// An event with every field set to something other than its default.
CustodyEvent fullEvent() {
    // A canceled expense, so its type, status and amount all differ from what a new event gets.
    CustodyEvent event = validEvent(CustodyEventType::expense, CustodyEventStatus::canceled);
    event.lastManagedObjectModificationDate = berlin(2026, 3, 1, 9);
    event.sharingUserName = QStringLiteral("Alex");
    event.accessLevel = RecordAccessLevel::sharedReadOnly;
    event.title = QStringLiteral("School trip");
    event.notes = QStringLiteral("line 1\nline 2");
    event.defaultNotes = QStringLiteral("default");
    event.amount = decimal("12.5");
    // Same value as amount but with another scale, which the comparison cases rely on.
    event.plannedAmount = decimal("12.50");
    event.beneficiaries = {QStringLiteral("CHILD-1"), QStringLiteral("CHILD-2")};
    event.alertRules = {AlertRule::onTime, AlertRule::daysBefore14};
    event.defaultAlertRules = {AlertRule::hoursBefore2};
    event.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    event.recurrenceRule.step = 2;
    event.recurrenceRule.repeatUntilDate = berlin(2026, 6, 1);
    event.deviationReason = CustodyDeviationReason::disagreement;
    event.category = QStringLiteral("school");
    event.starred = true;
    event.bestInterestTags = {BestInterestTag::cooperation, BestInterestTag::childNeglect};
    event.plannedLocationFrom =
        place(LocationType::userSpecified, "School", 52.5, 13.4, berlin(2026, 3, 1, 8));
    // A device location with more than six decimals of latitude, used by the coordinate comparison
    // cases and by the duplicate test that drops device positions.
    event.locationFrom =
        place(LocationType::deviceLocation, "Here", 52.512345678, 13.4, berlin(2026, 3, 2, 10));
    event.urlString = QStringLiteral("https://example.com/trip");
    // The attachment container belongs to this event's identifier and holds one item with the data
    // "abc".
    event.blobContainer = BlobContainer{event.identifier, {item("I1", "abc")}};
    return event;
}

class CustodyEventTest : public ::testing::Test {
protected:
    ScopedEnvironment environment;
};

TEST_F(CustodyEventTest, NewEventStartsActualOwnedAndEmptyAtTheCurrentTime) {
    const CustodyEvent event = CustodyEvent::initNew(CustodyEventType::expense, "ID-1");
    const Date now = foundation::now();

    EXPECT_FALSE(event.managedObjectID);
    EXPECT_EQ(event.identifier, "ID-1");
    EXPECT_EQ(event.accessLevel, RecordAccessLevel::owned);
    EXPECT_EQ(event.status, CustodyEventStatus::actual);
    EXPECT_EQ(event.title, "Expense");
    // Every date type, actual and planned, starts at the same moment.
    for (CustodyDateType dateType : allCustodyDateTypes) {
        EXPECT_EQ(event.date(dateType), now);
    }
    EXPECT_TRUE(event.amount.isZero());
    // The currency comes from the locale: USD with the environment's default locale and EUR once
    // it is de_DE.
    EXPECT_EQ(event.currencyCode, "USD");
    EXPECT_EQ(event.recurrenceRule.unit, CustodyRecurrenceRule::RuleUnit::none);
    EXPECT_EQ(event.recurrenceRule.timeZoneIdentifier, "Europe/Berlin");
    EXPECT_EQ(event.recurrenceRule.firstWeekday, 2);
    EXPECT_EQ(event.locationTo.type, LocationType::unknown);
    EXPECT_EQ(event.locationTo.timestamp, now);
    // A new event always has a loaded, empty attachment container whose parent is the new
    // identifier.
    ASSERT_TRUE(event.blobContainer);
    EXPECT_EQ(event.blobContainer->parentIdentifier, "ID-1");
    EXPECT_TRUE(event.blobContainer->items.empty());

    environment.setLocale(foundation::Locale(QStringLiteral("de_DE")));
    EXPECT_EQ(CustodyEvent::initNew(CustodyEventType::care, "X").currencyCode, "EUR");
}

TEST_F(CustodyEventTest, NewIdentifiersAreUpperCaseUuidTexts) {
    const QString first = CustodyEvent::newIdentifier();
    EXPECT_TRUE(uuidPattern.match(first).hasMatch()) << first.toStdString();
    // Two calls in a row give different identifiers.
    EXPECT_NE(first, CustodyEvent::newIdentifier());
}

TEST_F(CustodyEventTest, DuplicateIsANewOwnedEventOutsideAnySeries) {
    struct Case {
        CustodyEventStatus source;
        CustodyEventStatus copy;
    };
    // Only virtualSpot changes, to planned; every other status listed is kept as it was.
    const Case cases[] = {
        {CustodyEventStatus::virtualSpot, CustodyEventStatus::planned},
        {CustodyEventStatus::removedSpot, CustodyEventStatus::removedSpot},
        {CustodyEventStatus::canceled, CustodyEventStatus::canceled},
        {CustodyEventStatus::unscheduled, CustodyEventStatus::unscheduled},
    };
    for (const Case& c : cases) {
        CustodyEvent source = fullEvent();
        // The source gets a store identity and series membership so the test can check that the
        // copy drops them.
        source.managedObjectID = objectstore::ManagedObjectID("Event", 7, false);
        source.status = c.source;
        source.recurrenceIdentifier = "SERIES";
        source.recurrenceSpot = "1772406000";

        // The copy gets a new upper-case UUID, no store identity or modification date, no sharing
        // user, owned access and no series, but keeps the recurrence rule and the content fields.
        const CustodyEvent copy = CustodyEvent::initDuplicating(source);
        SCOPED_TRACE(caseNameOf(c.source).toStdString());
        EXPECT_EQ(copy.status, c.copy);
        EXPECT_TRUE(uuidPattern.match(copy.identifier).hasMatch());
        EXPECT_FALSE(copy.managedObjectID);
        EXPECT_FALSE(copy.lastManagedObjectModificationDate);
        EXPECT_TRUE(copy.sharingUserName.isEmpty());
        EXPECT_EQ(copy.accessLevel, RecordAccessLevel::owned);
        EXPECT_TRUE(copy.recurrenceIdentifier.isEmpty());
        EXPECT_TRUE(copy.recurrenceSpot.isEmpty());
        EXPECT_EQ(copy.recurrenceRule, source.recurrenceRule);
        EXPECT_EQ(copy.notes, source.notes);
        EXPECT_EQ(copy.plannedAmount, source.plannedAmount);
        EXPECT_EQ(copy.bestInterestTags, source.bestInterestTags);
        EXPECT_EQ(copy.urlString, source.urlString);
    }
}

TEST_F(CustodyEventTest, DuplicateOfAnotherCaregiversRecordDropsItsDevicePositions) {
    CustodyEvent source = fullEvent();
    source.locationTo = place(LocationType::userSpecified, "Home", 1, 2, berlin(2026, 3, 2, 12));
    source.plannedLocationTo =
        place(LocationType::deviceLocation, "Planned", 1, 2, berlin(2026, 3, 2, 12));

    // Only an owned record keeps the device location in locationFrom; for every other access level
    // it becomes unknown. plannedLocationTo is a device location too, yet it is kept at every
    // level.
    for (RecordAccessLevel level : allCases<RecordAccessLevel>()) {
        source.accessLevel = level;
        const CustodyEvent copy = CustodyEvent::initDuplicating(source);
        SCOPED_TRACE(codeOf(level).toStdString());
        const bool owned = level == RecordAccessLevel::owned;
        EXPECT_EQ(copy.locationFrom.type,
                  owned ? LocationType::deviceLocation : LocationType::unknown);
        EXPECT_EQ(copy.locationTo, source.locationTo);
        EXPECT_EQ(copy.plannedLocationFrom, source.plannedLocationFrom);
        EXPECT_EQ(copy.plannedLocationTo, source.plannedLocationTo);
    }
}

TEST_F(CustodyEventTest, DuplicateCopiesAttachmentsUnderNewIdentifiers) {
    const CustodyEvent source = fullEvent();
    // Each copied attachment gets a new identifier but the same data, under the copy's identifier
    // as parent.
    const CustodyEvent copy = CustodyEvent::initDuplicating(source);
    ASSERT_TRUE(copy.blobContainer);
    EXPECT_EQ(copy.blobContainer->parentIdentifier, copy.identifier);
    ASSERT_EQ(copy.blobContainer->items.size(), 1u);
    EXPECT_NE(copy.blobContainer->items[0].identifier, "I1");
    EXPECT_EQ(copy.blobContainer->items[0].data, "abc");

    // When the source's attachments are not loaded, the copy still gets an empty container of its
    // own.
    CustodyEvent unloaded = source;
    unloaded.blobContainer.reset();
    const CustodyEvent unloadedCopy = CustodyEvent::initDuplicating(unloaded);
    ASSERT_TRUE(unloadedCopy.blobContainer);
    EXPECT_EQ(unloadedCopy.blobContainer->parentIdentifier, unloadedCopy.identifier);
    EXPECT_TRUE(unloadedCopy.blobContainer->items.empty());
}

TEST_F(CustodyEventTest, SameContentComparesTheEditableFieldsOnly) {
    struct Case {
        const char* name;
        std::function<void(CustodyEvent&)> change;
        bool same;
    };
    // Amounts are compared by value rather than scale, coordinates to six decimals (1e-8 is
    // ignored, 1e-5 counts), and location timestamps within a second, while a change of 0.001 s in
    // a planned date counts. Unloaded attachments count as the same, changed attachment data does
    // not, and the order of beneficiaries and tags matters.
    const Case cases[] = {
        // Fields the editor cannot change, or that do not count.
        {"type", [](CustodyEvent& e) { e.type = CustodyEventType::memo; }, true},
        {"identifier", [](CustodyEvent& e) { e.identifier = "OTHER"; }, true},
        {"sharingUserName", [](CustodyEvent& e) { e.sharingUserName = "Sam"; }, true},
        {"accessLevel", [](CustodyEvent& e) { e.accessLevel = RecordAccessLevel::owned; }, true},
        {"managedObjectID",
         [](CustodyEvent& e) {
             e.managedObjectID = objectstore::ManagedObjectID("Event", 1, false);
         },
         true},
        {"amount scale", [](CustodyEvent& e) { e.amount = decimal("12.500"); }, true},
        {"coordinate below six decimals",
         [](CustodyEvent& e) { e.locationFrom.coordinate.latitude += 1e-8; }, true},
        {"timestamp within a second",
         [](CustodyEvent& e) {
             e.plannedLocationFrom.timestamp = e.plannedLocationFrom.timestamp + 0.2;
         },
         true},
        {"attachments not loaded", [](CustodyEvent& e) { e.blobContainer.reset(); }, true},
        // Fields that do.
        {"status", [](CustodyEvent& e) { e.status = CustodyEventStatus::actual; }, false},
        {"notes", [](CustodyEvent& e) { e.notes += "!"; }, false},
        {"plannedDateTo", [](CustodyEvent& e) { e.plannedDateTo = e.plannedDateTo + 0.001; },
         false},
        {"plannedAmount", [](CustodyEvent& e) { e.plannedAmount = decimal("12.51"); }, false},
        {"currencyCode", [](CustodyEvent& e) { e.currencyCode = "EUR"; }, false},
        {"beneficiaries order",
         [](CustodyEvent& e) { std::swap(e.beneficiaries[0], e.beneficiaries[1]); }, false},
        {"defaultAlertRules", [](CustodyEvent& e) { e.defaultAlertRules.clear(); }, false},
        {"recurrenceSpot", [](CustodyEvent& e) { e.recurrenceSpot = "1"; }, false},
        {"recurrenceRule", [](CustodyEvent& e) { e.recurrenceRule.step = 3; }, false},
        {"deviationReason",
         [](CustodyEvent& e) { e.deviationReason = CustodyDeviationReason::none; }, false},
        {"starred", [](CustodyEvent& e) { e.starred = false; }, false},
        {"bestInterestTags order",
         [](CustodyEvent& e) { std::swap(e.bestInterestTags[0], e.bestInterestTags[1]); }, false},
        {"coordinate at six decimals",
         [](CustodyEvent& e) { e.locationFrom.coordinate.longitude += 1e-5; }, false},
        {"locationTo", [](CustodyEvent& e) { e.locationTo.type = LocationType::userSpecified; },
         false},
        {"urlString", [](CustodyEvent& e) { e.urlString.clear(); }, false},
        {"attachment data", [](CustodyEvent& e) { e.blobContainer->items[0].data = "abd"; }, false},
    };
    const CustodyEvent original = fullEvent();
    for (const Case& c : cases) {
        CustodyEvent changed = original;
        c.change(changed);
        // The comparison is checked both ways, since unloaded attachments or small tolerances
        // could make it differ by side.
        EXPECT_EQ(original.hasSameContent(changed), c.same) << c.name;
        EXPECT_EQ(changed.hasSameContent(original), c.same) << c.name;
    }
}

TEST_F(CustodyEventTest, PropertyListFormKeepsEveryFieldButTheStoreIdentity) {
    CustodyEvent event = fullEvent();
    // A full round trip through the encoder and decoder must give an event equal to the original.
    const std::optional<QByteArray> data = foundation::PropertyListEncoder::encode(event);
    ASSERT_TRUE(data);
    const std::optional<CustodyEvent> decoded =
        foundation::PropertyListDecoder::decode<CustodyEvent>(*data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, event);

    // The store identity set here comes back empty, and the reset container and modification date
    // come back absent rather than filled with defaults.
    event.managedObjectID = objectstore::ManagedObjectID("Event", 3, false);
    event.blobContainer.reset();
    event.lastManagedObjectModificationDate.reset();
    const auto again = CustodyEvent::fromPropertyList(*event.toPropertyList());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->managedObjectID);
    EXPECT_FALSE(again->blobContainer);
    EXPECT_FALSE(again->lastManagedObjectModificationDate);
}

TEST_F(CustodyEventTest, PropertyListWithAnUnknownCodeOrMissingFieldDoesNotDecode) {
    // Each case changes one key of a known good list, so a failure points at that key alone.
    const PlistValue good = *fullEvent().toPropertyList();
    ASSERT_TRUE(CustodyEvent::fromPropertyList(good));

    // Both helpers copy good, so every case starts again from a valid list.
    const auto replaced = [&](const QString& key, const PlistValue& value) {
        PlistValue copy = good;
        (*copy.dictionary())[key] = value;
        return copy;
    };
    const auto removed = [&](const QString& key) {
        PlistValue copy = good;
        copy.dictionary()->erase(key);
        return copy;
    };
    // A nested location whose type code is unknown must make the whole event fail to decode.
    PlistValue badLocation = *good.value("locationTo");
    (*badLocation.dictionary())[QStringLiteral("type")] = PlistValue("XYZ");

    // Codes must match exactly, so the changed case in "PLANNED", "Care" and "Owned" is refused
    // like an unknown code; a non-numeric amount, a missing required key or a root that is not a
    // dictionary are refused as well.
    const std::pair<const char*, PlistValue> cases[] = {
        {"status", replaced("status", "PLANNED")},
        {"type", replaced("type", "Care")},
        {"accessLevel", replaced("accessLevel", "Owned")},
        {"deviationReason", replaced("deviationReason", "disagreement")},
        {"alert rule", replaced("alertRules", PlistValue(QStringList{"BEFORE-HOURS-9"}))},
        {"tag", replaced("bestInterestTags", PlistValue(QStringList{"BIT-XXX"}))},
        {"location type", replaced("locationTo", badLocation)},
        {"amount", replaced("amount", "ten")},
        {"missing title", removed("title")},
        {"missing rule", removed("recurrenceRule")},
        {"missing location", removed("plannedLocationTo")},
        {"not a dictionary", PlistValue(QStringList{"a"})},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_FALSE(CustodyEvent::fromPropertyList(value)) << name;
    }
}

}  // namespace
