#include "platform/cloud/RecordZoneID.h"
#include "platform/cloud/ServerChangeToken.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

using cloud::RecordZoneID;
using cloud::ServerChangeToken;
using foundation::PlistDictionary;
using foundation::PlistValue;
using foundation::PropertyListSerialization;

TEST(ServerChangeToken, ArchiveRoundTripsTheOpaqueBytes) {
    const ServerChangeToken token(QByteArray("\x00\x10token\xff", 8));
    const auto archive = token.archived();
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->startsWith("bplist00"));
    EXPECT_EQ(ServerChangeToken::unarchived(*archive), token);
    EXPECT_NE(ServerChangeToken::unarchived(*archive), ServerChangeToken("other"));
    EXPECT_EQ(token.description(), QStringLiteral("<ServerChangeToken: ABB0b2tlbv8=>"));
}

TEST(ServerChangeToken, DamagedOrForeignArchivesAreAbsent) {
    const QByteArray good = *ServerChangeToken("abc").archived();
    const QByteArray wrongKind =
        *PropertyListSerialization::encode(PlistDictionary{{"ServerChangeToken", "abc"}});
    const QByteArray wrongRoot = *PropertyListSerialization::encode(PlistValue(QByteArray("abc")));
    for (const QByteArray& bytes :
         {QByteArray(), good.left(good.size() - 1), QByteArray("garbage"), wrongKind, wrongRoot}) {
        EXPECT_FALSE(ServerChangeToken::unarchived(bytes));
    }
    EXPECT_FALSE(ServerChangeToken(QByteArray()).archived());
}

TEST(RecordZoneID, ComparesByNameAndOwner) {
    EXPECT_EQ((RecordZoneID{"zone", "owner"}), (RecordZoneID{"zone", "owner"}));
    EXPECT_NE((RecordZoneID{"zone", "owner"}), (RecordZoneID{"zone", "other"}));
}
