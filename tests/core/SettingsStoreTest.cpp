/*
 * Exercises the settings store over a user-defaults file in a temporary folder. It covers typed
 * records stored as binary property-list data, single entries inside shared dictionaries, per-zone
 * server change tokens, and the tables of keys. Before each fixture test, the fixture points the
 * standard defaults and the default notification center at fresh instances, and it resets both
 * afterwards. Writes go through a store, while reads that must show what the next launch sees go
 * through reread, a second defaults object on the same file. Log output is captured and compared
 * in full, so the exact wording of every log line is part of what these tests pin.
 */
#include "core/PersistentUserSettings.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "support/LogCapture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyListSerialization.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>
#include <thread>

using namespace foundation;
using cloud::RecordZoneID;
using cloud::ServerChangeToken;

namespace {

// The exact lines the store logs when a record cannot be encoded or decoded. Tests compare the
// whole captured log against these strings, so any change of wording on the store's side breaks
// them.
const std::string encodeLine =
    "Error in UserDefaults.set(codableValue:, forKey:): Unable to encode\n";
const std::string decodeLine =
    "Error in UserDefaults.codableValue(forType:, forKey:): Unable to decode\n";

// A small settings record of the kind the application keeps.
struct SampleSettings {
    // These initial values are what loadUserSettings is expected to answer when nothing readable
    // is stored, since the tests compare against a default-constructed SampleSettings.
    QString title = QStringLiteral("default");
    std::int64_t count = 0;
    std::optional<Date> lastRun;

    // Defaulted equality compares all three fields, the optional date included, so a round trip
    // must keep the fractional seconds of lastRun.
    bool operator==(const SampleSettings&) const = default;

    // The key and notification name that saveUserSettings and loadUserSettings are expected to use
    // for this type. The test on persistent settings observes exactly this notification name.
    static QString userDefaultsKey() { return settingskeys::notificationSettings.key; }
    static QString changeNotificationName() {
        return settingskeys::notificationSettings.changeNotification;
    }

    // Writes title and count always and lastRun only when it is set. When storing this record
    // fails, the store is expected to log encodeLine and keep what was stored before.
    std::optional<PlistValue> toPropertyList() const {
        PlistKeyedEncoder fields;
        fields.encode("title", title);
        fields.encode("count", count);
        fields.encodeIfPresent("lastRun", lastRun);
        return fields.value();
    }
    // The tests expect this to answer nothing when count is missing or when title holds a number.
    // In each case the read reports absent and the store logs decodeLine.
    static std::optional<SampleSettings> fromPropertyList(const PlistValue& value) {
        PlistKeyedDecoder fields(value);
        SampleSettings settings;
        settings.title = fields.decode<QString>("title");
        settings.count = fields.decode<std::int64_t>("count");
        settings.lastRun = fields.decodeIfPresent<Date>("lastRun");
        return fields.finish(std::move(settings));
    }
};

// A record without a change notification.
struct QuietSettings {
    // Unlike SampleSettings, this type has no changeNotificationName, so saving it is expected to
    // post nothing.
    bool flag = false;
    bool operator==(const QuietSettings&) const = default;
    static QString userDefaultsKey() { return settingskeys::appRatingSettings.key; }
    // Returns a plain value rather than an optional, so this record has no failure path on
    // encoding.
    PlistValue toPropertyList() const { return PlistDictionary{{"flag", flag}}; }
    static std::optional<QuietSettings> fromPropertyList(const PlistValue& value) {
        PlistKeyedDecoder fields(value);
        QuietSettings settings;
        settings.flag = fields.decode<bool>("flag");
        return fields.finish(settings);
    }
};

class SettingsStoreTest : public ::testing::Test {
protected:
    // Pointing the standard defaults at this fixture's temporary folder and replacing the
    // notification center keeps one test's stored values and observers from reaching another.
    void SetUp() override {
        UserDefaults::resetStandardForTesting(m_dir.filePath("tovquel.plist"));
        NotificationCenter::resetDefaultForTesting();
    }
    // Both singletons are reset again so the folder, which is deleted with the fixture, is no
    // longer the standard file after the test.
    void TearDown() override {
        UserDefaults::resetStandardForTesting();
        NotificationCenter::resetDefaultForTesting();
    }

    // A second look at the file, as the next run of the application sees it.
    UserDefaults reread() const { return UserDefaults(m_dir.filePath("tovquel.plist")); }

    // GoogleTest builds a new fixture for each test, so each test gets a new, empty folder.
    QTemporaryDir m_dir;
    SettingsStore m_store = SettingsStore::standard();
    // Captures log output while the fixture lives. Tests that check several cases call clear first
    // so each comparison sees only one case's output.
    LogCapture m_log;
};

// These keys come from the key tables rather than literals, so the tests follow the names the
// application uses.
const QString recordKey = settingskeys::notificationSettings.key;
const QString cloudSettings = settingskeys::cloudKitStoreSettings;
const QString deviceSettings = settingskeys::deviceEventStoreSettings;

}  // namespace

// --- settings records --------------------------------------------------------

TEST_F(SettingsStoreTest, RecordsRoundTripAsBinaryPlistData) {
    // Nothing has been stored yet, so the record must read as absent.
    EXPECT_FALSE(m_store.codableValue<SampleSettings>(recordKey));
    const SampleSettings settings{"mine", 3, Date(700000000.25)};
    m_store.setCodableValue(settings, recordKey);
    const auto stored = UserDefaults::standard().data(recordKey);
    ASSERT_TRUE(stored);
    // Binary property lists start with this magic header. The record must be stored as binary
    // data, not as a dictionary or as XML.
    EXPECT_TRUE(stored->startsWith("bplist00"));
    // Decoding the bytes independently of the store shows that count is a plain integer field of
    // the stored dictionary.
    EXPECT_EQ(PropertyListSerialization::decode(*stored)->value("count")->toInteger(), 3);
    // A second store over the same defaults reads back an equal record, the date with its quarter
    // second included.
    EXPECT_EQ(SettingsStore(m_store.defaults()).codableValue<SampleSettings>(recordKey), settings);
    // A successful write and read log nothing.
    EXPECT_EQ(m_log.text(), "");
}

TEST_F(SettingsStoreTest, UnreadableRecordsAnswerAbsentAndLoseNothingElse) {
    UserDefaults& defaults = UserDefaults::standard();
    // This unrelated value must survive every failed read below.
    defaults.set(PlistValue("keep me"), "tovquel.other");
    struct Case {
        const char* name;
        PlistValue stored;
        std::string line;
    };
    // Each case stores something the record decoder must reject. They are broken binary data, a
    // dictionary without count, a number where text is due, XML whose root is an array, and a
    // plain string. Only the byte cases log decodeLine; a value that is not data is answered
    // absent without a line.
    const Case cases[] = {
        {"damaged bytes", QByteArray("bplist00\x01\x02garbage"), decodeLine},
        {"required field missing",
         *PropertyListSerialization::encode(PlistDictionary{{"title", "x"}}), decodeLine},
        {"field of the wrong kind",
         *PropertyListSerialization::encode(PlistDictionary{{"title", 1}, {"count", 1}}),
         decodeLine},
        {"xml is read too, but this one has no root dictionary",
         QByteArray("<?xml version=\"1.0\"?><plist><array/></plist>"), decodeLine},
        {"not bytes at all", PlistValue("text"), ""},
    };
    for (const Case& c : cases) {
        m_log.clear();
        defaults.set(c.stored, recordKey);
        EXPECT_FALSE(m_store.codableValue<SampleSettings>(recordKey)) << c.name;
        EXPECT_EQ(m_log.text(), c.line) << c.name;
        EXPECT_EQ(reread().object(recordKey), c.stored) << c.name;  // left as it was
        EXPECT_EQ(reread().string("tovquel.other"), QStringLiteral("keep me")) << c.name;
        // loadUserSettings falls back to the record's defaults instead of passing the failure on.
        EXPECT_EQ(loadUserSettings<SampleSettings>(), SampleSettings{}) << c.name;
    }
}

TEST_F(SettingsStoreTest, RecordThatCannotBeEncodedKeepsTheEarlierValue) {
    m_store.setCodableValue(SampleSettings{"earlier", 1, {}}, recordKey);
    // The embedded NUL makes this write fail. The store is expected to log encodeLine once and
    // leave the bytes of "earlier" in place.
    m_store.setCodableValue(SampleSettings{QString("bad") + QChar(u'\0'), 2, {}}, recordKey);
    EXPECT_EQ(m_log.text(), encodeLine);
    EXPECT_EQ(m_store.codableValue<SampleSettings>(recordKey)->title, QStringLiteral("earlier"));
}

TEST_F(SettingsStoreTest, PersistentSettingsLoadDefaultsAndPostTheirNotificationOnSave) {
    int posts = 0;
    // The observer reads the settings inside the callback. This checks that the new value is
    // already stored when the notification is posted, and that the notification carries no object.
    NotificationCenter::defaultCenter().addObserver(
        settingskeys::notificationSettings.changeNotification, [&](const Notification& n) {
            EXPECT_EQ(n.object, nullptr);
            EXPECT_EQ(loadUserSettings<SampleSettings>().title, QStringLiteral("saved"));
            ++posts;
        });
    EXPECT_EQ(loadUserSettings<SampleSettings>(), SampleSettings{});
    saveUserSettings(SampleSettings{"saved", 9, {}});
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(loadUserSettings<SampleSettings>().count, 9);

    // QuietSettings has no change notification, so posts must stay at 1 after saving it.
    saveUserSettings(QuietSettings{true});
    EXPECT_TRUE(loadUserSettings<QuietSettings>().flag);
    EXPECT_EQ(posts, 1);
}

// --- dictionary settings -----------------------------------------------------

TEST_F(SettingsStoreTest, EntryWritesCreateTheDictionaryAndKeepEveryOtherEntry) {
    // The sync engine's own entries share the dictionary.
    UserDefaults::standard().set(
        PlistDictionary{{settingskeys::lastCorrectSyncDateEntry, Date(1000.0)}}, cloudSettings);
    // Each of these constants names an entry and the dictionary holding it. Both dictionaries are
    // cloudSettings here, as the expected contents below show, so they share it with the sync date
    // written directly above.
    const auto& off = settingskeys::synchronizationTurnedOff;
    const auto& user = settingskeys::linkedUserName;
    m_store.setBoolInDictionary(true, off.entry, off.dictionary);
    m_store.setStringInDictionary("ann", user.entry, user.dictionary);
    m_store.setStringInDictionary("", user.entry, user.dictionary);  // how callers clear a text

    // Each write reads the dictionary, changes one entry and writes it back. The sync date entry
    // must therefore survive, and the empty string stays stored as an entry rather than removing
    // it.
    const auto stored = reread().dictionary(cloudSettings);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (PlistDictionary{{settingskeys::lastCorrectSyncDateEntry, Date(1000.0)},
                                        {off.entry, true},
                                        {user.entry, ""}}));

    // A key with no dictionary yet is created holding just the new entry.
    m_store.setBoolInDictionary(true, "Flag", "tovquel.fresh");
    EXPECT_EQ(reread().dictionary("tovquel.fresh"), (PlistDictionary{{"Flag", true}}));
    // A key holding something else than a dictionary starts over.
    UserDefaults::standard().set(PlistValue("junk"), "tovquel.junk");
    m_store.setStringInDictionary("v", "E", "tovquel.junk");
    EXPECT_EQ(reread().dictionary("tovquel.junk"), (PlistDictionary{{"E", "v"}}));
}

TEST_F(SettingsStoreTest, EntryReadsOfMissingOrOtherKindsFallBack) {
    UserDefaults::standard().set(
        PlistDictionary{{"text", "true"}, {"flag", true}, {"list", PlistArray{"a", 1}}},
        deviceSettings);
    UserDefaults::standard().set(PlistValue(5), "tovquel.number");
    // The same lookups are tried in three places: a dictionary whose entries have other kinds, a
    // key holding a number, and a missing key. Each lookup must answer false, nothing or an empty
    // list rather than convert.
    for (const QString& dictionary : {deviceSettings, QString("tovquel.number"),
                                      QString("tovquel.missing")}) {
        // The text "true" is not read as a bool.
        EXPECT_FALSE(m_store.boolInDictionary("text", dictionary));
        EXPECT_FALSE(m_store.stringInDictionary("flag", dictionary));
        // A list mixing a string and a number yields an empty list as a whole, not just its string
        // elements.
        EXPECT_TRUE(m_store.stringArrayInDictionary("list", dictionary).isEmpty());
        EXPECT_FALSE(m_store.boolInDictionary("nothing", dictionary));
    }
    // Entries of the right kind are read as stored.
    EXPECT_TRUE(m_store.boolInDictionary("flag", deviceSettings));
    EXPECT_EQ(m_store.stringInDictionary("text", deviceSettings), QStringLiteral("true"));
}

TEST_F(SettingsStoreTest, TextListsAreStoredAndAnsweredSortedByScalarValue) {
    const auto& holidays = settingskeys::holidaysCalendarIdentifiers;
    // The list is written unsorted, and the stored array is sorted.
    m_store.setStringArrayInDictionary({"b", "a", "c"}, holidays.entry, holidays.dictionary);
    EXPECT_EQ(reread().dictionary(holidays.dictionary)->at(holidays.entry),
              PlistValue(QStringList{"a", "b", "c"}));

    // Stored unsorted by someone else: still answered sorted. U+1F46A sorts
    // after U+FF21 by scalar value although its UTF-16 form sorts before.
    const QString family = QString::fromUcs4(U"\U0001F46A");
    const QString fullwidthA = QString::fromUcs4(U"\uFF21");
    UserDefaults::standard().set(
        PlistDictionary{{holidays.entry, QStringList{family, "z", fullwidthA, "A"}}},
        holidays.dictionary);
    // By scalar value the order is U+0041 < U+007A < U+FF21 < U+1F46A. A comparison of UTF-16
    // units would put the emoji's leading unit, 0xD83D, before 0xFF21.
    EXPECT_EQ(m_store.stringArrayInDictionary(holidays.entry, holidays.dictionary),
              (QStringList{"A", "z", fullwidthA, family}));
}

TEST_F(SettingsStoreTest, ConcurrentEntryWritesOfOneDictionaryAllSurvive) {
    // Four threads each write 25 distinct entries, so the dictionary must end with all 100. None
    // of the concurrent read-modify-write steps may drop another thread's entry.
    constexpr int threads = 4;
    constexpr int entries = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            // Each thread makes its own store over the standard defaults instead of sharing the
            // fixture's.
            const SettingsStore store = SettingsStore::standard();
            for (int i = 0; i < entries; ++i) {
                store.setBoolInDictionary(true, QStringLiteral("T%1-%2").arg(t).arg(i),
                                          cloudSettings);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(reread().dictionary(cloudSettings)->size(), static_cast<size_t>(threads * entries));
}

// --- server change tokens ----------------------------------------------------

TEST_F(SettingsStoreTest, TokensAreKeptPerZoneAndSurviveARestart) {
    const RecordZoneID mine{"Custody", "__defaultOwner__"};
    const RecordZoneID shared{"Custody", "_f3a9"};
    // The token key joins the prefix, the zone name and the owner name with hyphens.
    EXPECT_EQ(SettingsStore::serverChangeTokenKey(shared),
              "tovquel.serverChangeToken-Custody-_f3a9");
    // A zone without a stored token answers nothing.
    EXPECT_FALSE(m_store.serverChangeToken(mine));

    m_store.setServerChangeToken(ServerChangeToken("one"), mine);
    m_store.setServerChangeToken(ServerChangeToken("two"), shared);
    // reread stands for the next launch: a new defaults object on the same file must see both
    // tokens, each under its own zone.
    UserDefaults next = reread();
    EXPECT_EQ(SettingsStore(next).serverChangeToken(mine), ServerChangeToken("one"));
    EXPECT_EQ(SettingsStore(next).serverChangeToken(shared), ServerChangeToken("two"));

    // Setting nothing removes only this zone's token. The shared zone keeps "two".
    m_store.setServerChangeToken(std::nullopt, mine);
    EXPECT_FALSE(m_store.serverChangeToken(mine));
    EXPECT_EQ(m_store.serverChangeToken(shared), ServerChangeToken("two"));
    EXPECT_EQ(m_log.text(), "");
}

TEST_F(SettingsStoreTest, RemovingAllTokensLeavesEveryOtherKey) {
    m_store.setServerChangeToken(ServerChangeToken("a"), {"A", "o"});
    m_store.setServerChangeToken(ServerChangeToken("b"), {"B", "o"});
    // These three keys come close to the token keys. The expected result shows that every key
    // starting with the token prefix goes, even one without the hyphen, while a key that only
    // contains the pattern after another prefix stays.
    UserDefaults::standard().set(PlistValue(1), "tovquel.serverChangeTokenLegacy");
    UserDefaults::standard().set(PlistValue(2), "tovquel.calSyncSettings");
    UserDefaults::standard().set(PlistValue(3), "other.serverChangeToken-A-o");
    m_store.removeAllServerChangeTokens();
    QStringList keys;
    // Collects every key left in the file after the removal.
    for (const auto& [key, value] : reread().dictionaryRepresentation()) {
        keys.append(key);
    }
    EXPECT_EQ(keys, (QStringList{"other.serverChangeToken-A-o", "tovquel.calSyncSettings"}));
}

TEST_F(SettingsStoreTest, BadTokensAreLoggedAndTheEarlierOneStays) {
    const RecordZoneID zone{"Z", "o"};
    m_store.setServerChangeToken(ServerChangeToken("good"), zone);
    // An empty token cannot be archived. The store logs a line naming the method and the empty
    // token, and "good" stays stored.
    m_store.setServerChangeToken(ServerChangeToken(QByteArray()), zone);
    EXPECT_TRUE(m_log.contains("setServerChangeToken(_:forZoneID:) [#"));
    EXPECT_TRUE(m_log.contains("] Unable to archive token: <ServerChangeToken: >\n\n"));
    EXPECT_EQ(m_store.serverChangeToken(zone), ServerChangeToken("good"));

    m_log.clear();
    const QString key = SettingsStore::serverChangeTokenKey(zone);
    // Bytes that are not an archived token are answered as absent, with an error line naming the
    // file and the method.
    UserDefaults::standard().set(PlistValue(QByteArray("damaged")), key);
    EXPECT_FALSE(m_store.serverChangeToken(zone));
    EXPECT_TRUE(m_log.text().starts_with("Error in <SettingsStore.cpp> serverChangeToken(_:) [#"));
    EXPECT_TRUE(m_log.text().ends_with("] Error unarchiving token data\n\n"));

    m_log.clear();
    // A value that is not data is answered as absent without logging, as with records.
    UserDefaults::standard().set(PlistValue("not bytes"), key);
    EXPECT_FALSE(m_store.serverChangeToken(zone));
    EXPECT_EQ(m_log.text(), "");
}

// --- keys --------------------------------------------------------------------

TEST(SettingsKeys, KeysAndNotificationsAreDistinctAndPrefixed) {
    // Every record key must be unique and carry the prefix. Where a record has a change
    // notification, that name must also be unique, prefixed and end in the notification suffix.
    std::set<QString> keys;
    std::set<QString> notifications;
    for (const auto& record : settingskeys::settingsRecords) {
        EXPECT_TRUE(keys.insert(record.key).second) << record.key.data();
        EXPECT_TRUE(QString(record.key).startsWith("tovquel."));
        if (!record.changeNotification.isEmpty()) {
            EXPECT_TRUE(notifications.insert(record.changeNotification).second);
            EXPECT_TRUE(QString(record.changeNotification).startsWith("tovquel."));
            EXPECT_TRUE(QString(record.changeNotification).endsWith("DidChangeNotification"));
        }
    }
    // These counts pin the tables at 12 records, 8 of them with a notification. Adding or removing
    // a key means updating them.
    EXPECT_EQ(keys.size(), 12u);
    EXPECT_EQ(notifications.size(), 8u);
    std::set<std::pair<QString, QString>> entries;
    for (const auto& entry : settingskeys::dictionaryEntries) {
        // A dictionary key must not also be a record key, so a record and a dictionary never share
        // a defaults key.
        EXPECT_FALSE(keys.contains(entry.dictionary));
        // Each pair of dictionary and entry must be unique.
        EXPECT_TRUE(entries.insert({entry.dictionary, entry.entry}).second);
    }
    EXPECT_EQ(entries.size(), 8u);
}
