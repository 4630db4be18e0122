#include "database/StoreFixture.h"

#include "sync/ContentRecord.h"
#include "sync/SyncableRecordRules.h"

#include <gtest/gtest.h>

using cloud::DatabaseScope;

namespace {

cloud::Record recordFrom(const QString& owner, std::optional<QString> creator,
                         std::optional<QString> changeTag = QStringLiteral("server"),
                         std::optional<foundation::Date> modified = std::nullopt) {
    cloud::Record record(
        ContentRecord::recordType(),
        cloud::RecordID{"EVE.E1", cloud::RecordZoneID{"DrovanelZr03.Zone.Version1", owner}});
    record.setSystemFields(std::move(changeTag), std::move(creator), {}, {});
    if (modified) {
        record.setValue(ContentRecord::modificationDateKey(), *modified);
    }
    return record;
}

}  // namespace

TEST(SharingUserNameTest, NamesTheOwnerOfASharedZoneOnly) {
    const cloud::Record created = recordFrom("_ann", QStringLiteral("_creator"));
    const cloud::Record anonymous = recordFrom("_ann", std::nullopt);
    EXPECT_EQ(sharingUserName(created, DatabaseScope::privateScope), "");
    EXPECT_EQ(sharingUserName(created, DatabaseScope::sharedScope), "_creator");
    EXPECT_EQ(sharingUserName(anonymous, DatabaseScope::sharedScope), "_ann");
}

using SyncableRecordRulesTest = StoreFixture;

TEST_F(SyncableRecordRulesTest, ARecordChangesOnlyObjectsOfItsOwnZone) {
    struct Case {
        const char* name;
        DatabaseScope scope;
        std::optional<QString> objectSharingUserName;
        const char* objectAccessLevel;
        const char* recordCreator;
        bool updatable;
    };
    const Case cases[] = {
        {"own object, private record", DatabaseScope::privateScope, std::nullopt, "owned", "_me",
         true},
        {"own object with empty name", DatabaseScope::privateScope, QString(""), "owned", "_me",
         true},
        // Another user's content never changes through the user's own database.
        {"obtained object, private record", DatabaseScope::privateScope, QString("_ann"),
         "sharedReadOnly", "_me", false},
        {"obtained object without a name", DatabaseScope::privateScope, std::nullopt,
         "sharedReadOnly", "_me", false},
        {"obtained object, its owner's record", DatabaseScope::sharedScope, QString("_ann"),
         "sharedReadOnly", "_ann", true},
        {"obtained object, another owner's record", DatabaseScope::sharedScope, QString("_ann"),
         "sharedReadOnly", "_bob", false},
        {"own object, shared record", DatabaseScope::sharedScope, std::nullopt, "owned", "_ann",
         false},
    };
    for (const Case& c : cases) {
        auto event = insertEvent("E1", "PLA", QString::fromLatin1(c.objectAccessLevel));
        event->setRawSharingUserName(c.objectSharingUserName);
        EXPECT_EQ(
            isUpdatable(*event, recordFrom("_ann", QString::fromLatin1(c.recordCreator)), c.scope),
            c.updatable)
            << c.name;
        context->deleteObject(event);
    }
}

TEST_F(SyncableRecordRulesTest, TheServerVersionReplacesTheLocalOneByTheseRules) {
    const foundation::Date local(1000);
    struct Case {
        const char* name;
        const char* status;
        const char* uploadNeed;
        std::optional<QString> localTag;
        std::optional<QString> serverTag;
        std::optional<foundation::Date> serverDate;
        bool imports;
    };
    const Case cases[] = {
        {"virtual spot, same tag", "VIS", "", QString("t1"), QString("t1"), std::nullopt, true},
        {"same tag", "PLA", "", QString("t1"), QString("t1"), foundation::Date(2000), false},
        {"both tags absent", "PLA", "update", std::nullopt, std::nullopt, foundation::Date(2000),
         false},
        // Nothing pending here: another machine's edit wins even when its clock
        // is behind.
        {"nothing pending, earlier date", "PLA", "", QString("t1"), QString("t2"),
         foundation::Date(500), true},
        {"nothing pending, no date", "PLA", "", QString("t1"), QString("t2"), std::nullopt, true},
        {"pending, later date", "PLA", "update", std::nullopt, QString("t2"),
         foundation::Date(1001), true},
        {"pending, equal date", "PLA", "update", std::nullopt, QString("t2"), local, false},
        {"pending, earlier date", "PLA", "update", std::nullopt, QString("t2"),
         foundation::Date(999), false},
        {"pending create, no date", "PLA", "create", std::nullopt, QString("t2"), std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        auto event = insertEvent("E1", QString::fromLatin1(c.status));
        event->setRawUploadNeed(QString::fromLatin1(c.uploadNeed));
        event->setRawChangeTag(c.localTag);
        event->setRawLastModificationDate(local);
        EXPECT_EQ(shouldImport(*event,
                               recordFrom("_me", QStringLiteral("_me"), c.serverTag, c.serverDate)),
                  c.imports)
            << c.name;
        context->deleteObject(event);
    }
}
