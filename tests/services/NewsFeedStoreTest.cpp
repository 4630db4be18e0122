/*
 * Checks how news feed items are parsed from property-list dictionaries and filtered by language
 * and version bounds. It also checks reading the cached feed file and taking the system version
 * from an os-release file. item() fills the keys every item needs and lets extra entries overwrite
 * them, and NewsFeedItem::fromDictionary parses the result. matches() tests one item against a
 * fixed environment of app version 2.1 and system version 14.2. writeFeed() places the feed where
 * a new NewsFeedStore reads it, and TearDown removes that folder again.
 */
#include "services/NewsFeedStore.h"

#include "core/ApplicationFolders.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using foundation::Date;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

class NewsFeedStoreTest : public ::testing::Test {
public:
    void TearDown() override { QDir(groupPath()).removeRecursively(); }

    static QString groupPath() {
        // The group folder sits beside the application support folder, inside its parent.
        return QFileInfo(*ApplicationFolders::applicationSupportPath()).path() +
               "/group.tovquel.newsfeed";
    }
    static PlistDictionary item(const QString& identifier, PlistDictionary extra = {}) {
        PlistDictionary result{{"identifier", PlistValue(identifier)},
                               {"title", PlistValue("News")},
                               {"dateCreated", PlistValue(Date(700000000))},
                               {"dateModified", PlistValue(Date(700000100))}};
        // insert_or_assign lets an extra key replace a default, as happens for dateCreated in the
        // BAD item.
        for (auto& [key, value] : extra) {
            result.insert_or_assign(key, value);
        }
        return result;
    }
    static NewsFeedItem parsed(PlistDictionary dictionary) {
        return NewsFeedItem::fromDictionary(dictionary).value();
    }
    static void writeFeed(const QByteArray& bytes) {
        QDir().mkpath(groupPath());
        QFile file(groupPath() + "/newsfeed.plist");
        // An ASSERT failure here only returns from this helper; the calling test carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static bool matches(const NewsFeedItem& item, const QString& language = "en") {
        return NewsFeedStore::itemMatchesEnvironment(item, language, true, "2.1", true, "14.2");
    }

    foundation::ScopedEnvironment environment;
};

TEST_F(NewsFeedStoreTest, ItemsMatchTheLanguageAndTheVersionBounds) {
    struct Row {
        const char* key;
        const char* value;
        bool matches;
    };
    // Bounds are inclusive and compared as versions: a maximum of 14 excludes 14.2, while 14.2 and
    // 15 admit it. Language matches without regard to case, and the iOS bounds have no effect
    // here.
    const Row rows[] = {
        {"language", "EN", true},          {"language", "de", false},
        {"maxMacOSVersion", "14", false},  {"maxMacOSVersion", "14.2", true},
        {"maxMacOSVersion", "15", true},   {"minMacOSVersion", "14.3", false},
        {"minMacOSVersion", "14.2", true}, {"maxAppVersion", "2.1", true},
        {"maxAppVersion", "2.0", false},   {"minAppVersion", "2.2", false},
        {"minIOSVersion", "99", true},     {"maxIOSVersion", "1", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(matches(parsed(item("A", {{row.key, PlistValue(row.value)}}))), row.matches)
            << row.key << " " << row.value;
    }
    // An item without a language matches any language.
    EXPECT_TRUE(matches(parsed(item("A")), "fr"));
}

TEST_F(NewsFeedStoreTest, BadItemsAreSkippedAndBadOptionalValuesLeftOut) {
    LogCapture log;
    const auto items = NewsFeedStore::newsFeedItems(
        {{"items", PlistValue(PlistArray{
                       PlistValue(item("GOOD", {{"remoteURL", PlistValue("http://[bad")},
                                                {"subtitle", PlistValue(std::int64_t(3))},
                                                {"genreTitle", PlistValue("Tips")}})),
                       PlistValue(item("BAD", {{"dateCreated", PlistValue("yesterday")}})),
                       PlistValue(PlistDictionary{{"title", PlistValue("no id")}}),
                   })}});
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_FALSE((*items)[0].remoteURL);
    EXPECT_FALSE((*items)[0].subtitle);
    EXPECT_EQ((*items)[0].genreTitle, "Tips");
    EXPECT_EQ(log.text(),
              "Error in NewsFeedItem.init: No dateCreated\n"
              "Error in NewsFeedItem.init: No identifier\n");

    log.clear();
    // A non-dictionary entry fails the whole list, even next to a valid item, while an empty array
    // is a valid empty list and logs nothing.
    EXPECT_FALSE(NewsFeedStore::newsFeedItems(
        {{"items", PlistValue(PlistArray{PlistValue(item("A")), PlistValue(std::int64_t(1))})}}));
    EXPECT_EQ(log.text(), "Error in NewsFeedStore: Invalid value for 'items' key\n");
    log.clear();
    EXPECT_EQ(NewsFeedStore::newsFeedItems({{"items", PlistValue(PlistArray{})}})->size(), 0u);
    EXPECT_EQ(log.text(), "");
}

TEST_F(NewsFeedStoreTest, TheStoreReadsTheCachedFeedOrStaysEmpty) {
    writeFeed(*foundation::PropertyListSerialization::encode(
        PlistValue(PlistDictionary{
            {"items",
             PlistValue(PlistArray{PlistValue(item("FIRST")),
                                   PlistValue(item("GERMAN", {{"language", PlistValue("de")}})),
                                   PlistValue(item("SECOND"))})}}),
        foundation::PlistFormat::xml));
    // The German item is filtered out, leaving FIRST and SECOND in file order; building a store
    // starts no fetch.
    const NewsFeedStore store;
    ASSERT_EQ(store.itemsMatchingCurrentEnvironment().size(), 2u);
    EXPECT_EQ(store.itemsMatchingCurrentEnvironment()[1].identifier, "SECOND");
    EXPECT_FALSE(store.fetchInProgress());

    // A truncated plist makes a new store log and hold no items.
    writeFeed("<?xml version=\"1.0\"?><plist><dict><key>items</key>");
    LogCapture log;
    EXPECT_TRUE(NewsFeedStore().itemsMatchingCurrentEnvironment().empty());
    EXPECT_TRUE(log.contains("newsFeedDictionary(reading:) [#"));
    EXPECT_TRUE(log.contains("No news feed plist or unsupported format"));
}

TEST_F(NewsFeedStoreTest, TheSystemVersionIsMajorDotMinorOfVersionId) {
    QTemporaryDir folder;
    struct Row {
        const char* contents;
        const char* version;
    };
    // VERSION_ID may be quoted or bare. A lone major gets .0, a third part is cut off, and a file
    // without VERSION_ID gives 0.0, as does a missing file.
    const Row rows[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12.0"},
        {"VERSION_ID=24.04\n", "24.04"},
        {"VERSION_ID=\"3.19.1\"\n", "3.19"},
        {"NAME=rolling\n", "0.0"},
    };
    for (const Row& row : rows) {
        QFile file(folder.filePath("os-release"));
        // Truncate makes each row replace the previous contents.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.contents);
        file.close();
        EXPECT_EQ(NewsFeedStore::operatingSystemVersion(file.fileName()), row.version);
    }
    EXPECT_EQ(NewsFeedStore::operatingSystemVersion(folder.filePath("missing")), "0.0");
}

}  // namespace
