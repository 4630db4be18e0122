/*
 * Tests custodyEventFromManagedObject, which turns a stored event object into a CustodyEvent
 * value. One test sets every raw field and checks each decoded field, including sorted
 * beneficiaries, alert rules, recurrence, location and tags. Another clears every attribute but
 * the identifier and checks each fallback value and the log line each defective field prints. The
 * last checks that the attachment container is read from its file only when the boolean argument
 * is true. The store fixture supplies the context and insertEvent; the scoped environment lives
 * for the whole of each test.
 */
#include "database/CustodyEventFromObject.h"

#include "StoreFixture.h"

#include "platform/foundation/Environment.h"
#include "support/LogCapture.h"

namespace {

using foundation::Date;
using foundation::Decimal;
using foundation::ScopedEnvironment;

class CustodyEventFromObjectTest : public StoreFixture {
protected:
    // Set up before each test and torn down after it, so every test runs inside one scoped
    // environment.
    ScopedEnvironment environment;
};

TEST_F(CustodyEventFromObjectTest, ReadsEveryStoredField) {
    // Status "CAN" is read back as canceled and the access level as sharedReadOnly, as the
    // expectations below show.
    auto object = insertEvent("EV-1", "CAN", "sharedReadOnly");
    object->setRawLastModificationDate(Date(700000000));
    object->setRawSharingUserName("Alex");
    object->setRawType("expense");
    object->setRawTitle("Shoes");
    object->setRawNotes("n");
    object->setRawDefaultNotes("d");
    object->setRawDateFrom(Date(1000));
    object->setRawDateTo(Date(2000));
    object->setRawPlannedDateFrom(Date(3000));
    object->setRawPlannedDateTo(Date(4000));
    object->setRawAmount(*Decimal::parse("12.34"));
    object->setRawPlannedAmount(*Decimal::parse("5"));
    object->setRawCurrencyCode("CHF");
    object->setRawCaregiver("CARE");
    // Stored as space-separated codes in the order "K2 K1"; the decoded list comes back sorted as
    // K1, K2.
    object->setRawBeneficiariesEncoded("K2 K1");
    object->setRawAlertRulesEncoded("BEFORE-DAYS-1 BEFORE-HOURS-0");
    object->setRawDefaultAlertRulesEncoded("BEFORE-DAYS-14");
    object->setRawRecurrenceIdentifier("SER");
    object->setRawRecurrenceSpot("123");
    // The rule is stored as a query-style string; only its unit (weeks) and step (2) are checked
    // here.
    object->setRawRecurrenceRule(
        "excludedWeeksOfMonth=&firstWeekday=2&repeatUntilDate=1800000000&step=2"
        "&timeZoneIdentifier=Europe%2FBerlin&unit=WEK");
    object->setRawDeviationReason("DISAGREEMENT");
    object->setRawCategory("cat");
    object->setRawStarred(true);
    object->setRawTagsEncoded("BIT-RCH BIT-ACH");
    object->setRawLocationFromEncoded(
        "latitude=52.500000&locality=Berlin&longitude=13.400000&postalCode=10115"
        "&street=Main&timestamp=1700000000&title=Home&type=USR");
    object->setRawURL("https://example.com");

    LogCapture log;
    const CustodyEvent event = custodyEventFromManagedObject(*object, false);
    // With every field valid the conversion must log nothing at all.
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(event.managedObjectID, object->objectID());
    EXPECT_EQ(event.lastManagedObjectModificationDate, Date(700000000));
    EXPECT_EQ(event.sharingUserName, "Alex");
    EXPECT_EQ(event.identifier, "EV-1");
    EXPECT_EQ(event.type, CustodyEventType::expense);
    EXPECT_EQ(event.accessLevel, RecordAccessLevel::sharedReadOnly);
    EXPECT_EQ(event.status, CustodyEventStatus::canceled);
    EXPECT_EQ(event.title, "Shoes");
    EXPECT_EQ(event.notes, "n");
    EXPECT_EQ(event.defaultNotes, "d");
    EXPECT_EQ(event.dateFrom, Date(1000));
    EXPECT_EQ(event.dateTo, Date(2000));
    EXPECT_EQ(event.plannedDateFrom, Date(3000));
    EXPECT_EQ(event.plannedDateTo, Date(4000));
    EXPECT_EQ(event.amount, *Decimal::parse("12.34"));
    EXPECT_EQ(event.plannedAmount, Decimal(5));
    EXPECT_EQ(event.currencyCode, "CHF");
    EXPECT_EQ(event.caregiver, "CARE");
    EXPECT_EQ(event.beneficiaries, (QStringList{"K1", "K2"}));
    // Two encoded alert rules decode to two rules, in the order they were stored.
    EXPECT_EQ(event.alertRules,
              (std::vector<AlertRule>{AlertRule::daysBefore1, AlertRule::onTime}));
    EXPECT_EQ(event.defaultAlertRules, std::vector<AlertRule>{AlertRule::daysBefore14});
    EXPECT_EQ(event.recurrenceIdentifier, "SER");
    EXPECT_EQ(event.recurrenceSpot, "123");
    EXPECT_EQ(event.recurrenceRule.unit, CustodyRecurrenceRule::RuleUnit::weeks);
    EXPECT_EQ(event.recurrenceRule.step, 2);
    EXPECT_EQ(event.deviationReason, CustodyDeviationReason::disagreement);
    EXPECT_EQ(event.category, "cat");
    EXPECT_TRUE(event.starred);
    EXPECT_EQ(event.bestInterestTags,
              (std::vector<BestInterestTag>{BestInterestTag::childNeglect,
                                            BestInterestTag::relationship}));
    EXPECT_EQ(event.locationFrom.title, "Home");
    EXPECT_EQ(event.locationFrom.type, CustodyLocation::LocationType::userSpecified);
    // locationTo was never set, so it decodes as the unknown location type.
    EXPECT_EQ(event.locationTo.type, CustodyLocation::LocationType::unknown);
    EXPECT_EQ(event.urlString, "https://example.com");
    // The second argument was false, so no attachment container is loaded.
    EXPECT_FALSE(event.blobContainer);
}

TEST_F(CustodyEventFromObjectTest, MissingAndUnknownValuesFallBack) {
    // Every attribute the model gives a default is cleared as an older or
    // damaged store may leave it.
    auto object = insertEvent("EV-2", "PLA", std::nullopt);
    // Clears every attribute by index except the event identifier, leaving nothing but the
    // identifier, as a damaged store might.
    for (int attribute = 0; attribute < EventManagedObject::attributeCount; ++attribute) {
        if (attribute !=
            EventManagedObject::index(EventManagedObject::Attribute::rawEventIdentifier)) {
            object->setValue(attribute, objectstore::Value());
        }
    }

    LogCapture log;
    const CustodyEvent event = custodyEventFromManagedObject(*object, false);
    // Expected fallbacks: type care, status permanentlyDeleted, access sharedIdentifierOnly and no
    // deviation reason. Dates are Date(0), the amount is zero and the currency is "USD".
    EXPECT_EQ(event.type, CustodyEventType::care);
    EXPECT_EQ(event.status, CustodyEventStatus::permanentlyDeleted);
    EXPECT_EQ(event.accessLevel, RecordAccessLevel::sharedIdentifierOnly);
    EXPECT_EQ(event.deviationReason, CustodyDeviationReason::none);
    EXPECT_EQ(event.identifier, "EV-2");
    EXPECT_TRUE(event.title.isEmpty());
    EXPECT_TRUE(event.urlString.isEmpty());
    EXPECT_EQ(event.locationFrom.type, CustodyLocation::LocationType::unknown);
    EXPECT_EQ(event.dateFrom, Date(0));
    EXPECT_EQ(event.plannedDateTo, Date(0));
    EXPECT_TRUE(event.amount.isZero());
    EXPECT_EQ(event.currencyCode, "USD");
    EXPECT_TRUE(event.beneficiaries.isEmpty());
    EXPECT_TRUE(event.alertRules.empty());
    EXPECT_EQ(event.recurrenceRule.unit, CustodyRecurrenceRule::RuleUnit::none);
    EXPECT_FALSE(event.starred);
    // With no modification date stored the decoded date is empty, unlike the sync class accessor,
    // which falls back to the distant past.
    EXPECT_FALSE(event.lastManagedObjectModificationDate);
    // Each defect prints its reader's line, in the order of the fields.
    EXPECT_EQ(log.entries(),
              "Wrong rawValue for CustodyEventType, defaulting to .care\n"
              "Error in <CloudSyncableManagedObjectProtocol> accessLevel [#] Wrong accessLevel, "
              "returning .sharedIdentifierOnly.\n\n"
              "Wrong rawValue for CustodyEventStatus, defaulting to .permanentlyDeleted\n"
              "Wrong rawValue for CustodyDeviationReason, defaulting to .none\n");

    // Codes are exact: capitals are not the stored names.
    object->setRawAccessLevel("OWNED");
    // "DISAGREEMENT" was accepted in the first test; the lower-case form must be refused, just as
    // "OWNED" is for the access level.
    object->setRawDeviationReason("disagreement");
    // Cleared so that only lines from the second conversion are checked.
    log.clear();
    const CustodyEvent again = custodyEventFromManagedObject(*object, false);
    EXPECT_EQ(again.accessLevel, RecordAccessLevel::sharedIdentifierOnly);
    EXPECT_EQ(again.deviationReason, CustodyDeviationReason::none);
    EXPECT_TRUE(log.contains("Wrong accessLevel, returning .sharedIdentifierOnly."));
}

TEST_F(CustodyEventFromObjectTest, AttachmentsAreLoadedOnlyWhenAsked) {
    auto object = insertEvent("EV-3");
    // With attachments asked for and no file on disk, the result is an empty container named after
    // the event rather than no container.
    EXPECT_EQ(custodyEventFromManagedObject(*object, true).blobContainer,
              (BlobContainer{"EV-3", {}}));

    const BlobContainer stored{
        "EV-3", {BlobItem{"I1", "bytes", "public.data", BlobItem::Purpose::document, "t"}}};
    // Writes the container's file so the next conversion can read it back and compare it whole.
    ASSERT_TRUE(stored.saveAsFile());
    EXPECT_EQ(custodyEventFromManagedObject(*object, true).blobContainer, stored);
    // Even with a file present, false skips loading, so the container stays empty.
    EXPECT_FALSE(custodyEventFromManagedObject(*object, false).blobContainer);
    // Removes the file so later tests start without it.
    BlobContainer::removeFile("EV-3");
}

}  // namespace
