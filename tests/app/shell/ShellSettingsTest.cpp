#include "app/shell/AppLaunchSettings.h"
#include "app/common/AppLinks.h"
#include "app/common/AppRatingSettings.h"

#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using foundation::Date;
using foundation::PlistValue;
using foundation::ScopedEnvironment;
using foundation::UserDefaults;
using Interaction = AppRatingSettings::InteractionType;

namespace {

class ShellSettings : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    SettingsStore store{defaults};
    ScopedEnvironment environment;

    std::optional<QString> recordedMinimum() const {
        return loadUserSettings<AppLaunchSettings>(store).minimumAppVersion;
    }
    void recordMinimum(const QString& version) {
        saveUserSettings(AppLaunchSettings{version}, store);
    }
};

// --- launch checks ---------------------------------------------------------

struct LaunchCase {
    const char* name;
    std::optional<QString> recorded;
    const char* running;
    bool anotherInstance;
    std::vector<AppLaunchResult> expected;
    std::optional<QString> recordedAfter;
    const char* printed;
};

TEST_F(ShellSettings, LaunchChecksTable) {
    using R = AppLaunchResult;
    const QString v = QStringLiteral("2.7.5.1");
    const std::vector<LaunchCase> cases = {
        {"first start", std::nullopt, "2.7.5.1", false, {}, v, ""},
        {"older build", v, "2.7.4.1", false, {R::terminateDueToLowerAppVersion}, v, ""},
        {"same build", v, "2.7.5.1", false, {}, v, ""},
        {"newer build with a zero",
         v,
         "2.8.0.1",
         false,
         {},
         v,
         "Version string should not contain zeros:  2.8.0.1\n"},
        {"higher record is replaced", QStringLiteral("2.9.1.1"), "2.9.1.1", false, {}, v, ""},
        {"no bundle version",
         v,
         "0.1",
         false,
         {R::terminateDueToLowerAppVersion},
         v,
         "Version string should not contain zeros:  0.1\n"},
        {"shorter version is lower",
         QStringLiteral("2.7.0"),
         "2.7",
         false,
         {R::terminateDueToLowerAppVersion},
         QStringLiteral("2.7.0"),
         "Compared version string should not contain zeros:  2.7.0\n"},
        {"second instance writes nothing",
         std::nullopt,
         "2.7.5.1",
         true,
         {R::terminateDueToAnotherInstanceIsAlreadyRunning},
         std::nullopt,
         ""},
        {"second instance too old",
         v,
         "2.7.4.1",
         true,
         {R::terminateDueToAnotherInstanceIsAlreadyRunning, R::terminateDueToLowerAppVersion},
         v,
         ""},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.removeObject(AppLaunchSettings::userDefaultsKey());
        if (c.recorded) {
            recordMinimum(*c.recorded);
        }
        LogCapture log;
        EXPECT_EQ(checkAppLaunch(c.anotherInstance, QString::fromLatin1(c.running), store),
                  c.expected);
        EXPECT_EQ(recordedMinimum(), c.recordedAfter);
        EXPECT_EQ(log.text(), c.printed);
    }
}

TEST_F(ShellSettings, DamagedLaunchRecordCountsAsMinimumOfOnePointZero) {
    defaults.set(PlistValue(QByteArray("not a property list")),
                 AppLaunchSettings::userDefaultsKey());
    LogCapture log;
    EXPECT_TRUE(checkAppLaunch(false, QStringLiteral("1.1"), store).empty());
    EXPECT_EQ(recordedMinimum(), QStringLiteral("2.7.5.1"));
}

TEST_F(ShellSettings, DowngradeExplanationNamesBothVersions) {
    recordMinimum(QStringLiteral("2.7.5.1"));
    const std::optional<QString> text =
        lowerAppVersionExplanation(QStringLiteral("2.7.4.1"), store);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("2.7.4.1"))) << text->toStdString();
    EXPECT_TRUE(text->contains(QStringLiteral("2.7.5.1"))) << text->toStdString();

    defaults.removeObject(AppLaunchSettings::userDefaultsKey());
    LogCapture log;
    EXPECT_FALSE(lowerAppVersionExplanation(QStringLiteral("2.7.4.1"), store));
    EXPECT_EQ(log.text(), "Error: No minimumAppVersion in AppLaunchSettings user defaults\n");
}

// --- links -------------------------------------------------------------------

TEST_F(ShellSettings, LinksDefaultToTheUserGuideAndFollowTheirSettings) {
    const QUrl guide = userGuideURL();
    EXPECT_TRUE(guide.isLocalFile());
    EXPECT_EQ(appLinkURL(AppLink::downloadPage, store).fragment(), QStringLiteral("download"));
    EXPECT_EQ(appLinkURL(AppLink::desktopAppStore, store),
              appLinkURL(AppLink::downloadPage, store));
    EXPECT_EQ(supportPageURL(QStringLiteral("reports"), store).toString(),
              guide.toString() + QStringLiteral("#reports"));

    store.setStringInDictionary(QStringLiteral("https://help.example/guide"),
                                QStringLiteral("supportPageURL"),
                                QStringLiteral("tovquel.appLinks"));
    store.setStringInDictionary(QStringLiteral("not a url"), QStringLiteral("downloadPageURL"),
                                QStringLiteral("tovquel.appLinks"));
    EXPECT_EQ(supportPageURL(QStringLiteral("sync"), store).toString(),
              QStringLiteral("https://help.example/guide#sync"));
    EXPECT_EQ(appLinkURL(AppLink::downloadPage, store).fragment(), QStringLiteral("download"));
    EXPECT_FALSE(supportEmailAddress(store).isEmpty());
}

// --- rating rule -------------------------------------------------------------

struct RatingCase {
    const char* name;
    double secondsSinceInstall;
    std::int64_t events;
    Interaction type;
    std::optional<double> lastRequestSecondsAgo;
    bool dismissed;
    bool expected;
};

TEST_F(ShellSettings, RatingRuleTable) {
    const std::vector<RatingCase> cases = {
        {"a second short", 863999, 1000, Interaction::requestStoreReview, {}, false, false},
        {"ten days, ten events", 864000, 10, Interaction::requestStoreReview, {}, false, true},
        {"ten days, nine events", 864000, 9, Interaction::requestStoreReview, {}, false, false},
        {"recent request", 2000000, 10, Interaction::requestStoreReview, 518399, false, false},
        {"request six days ago", 2000000, 10, Interaction::requestStoreReview, 518400, false, true},
        {"review link at 75 days", 6480000, 10, Interaction::openWriteReviewURL, {}, false, true},
        {"review link short", 6479999, 10, Interaction::openWriteReviewURL, {}, false, false},
        {"review link dismissed", 9000000, 10, Interaction::openWriteReviewURL, {}, true, false},
    };
    for (const RatingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Date now = foundation::now();
        AppRatingSettings record;
        record.appInstallDate = Date(now.timeIntervalSinceReferenceDate() - c.secondsSinceInstall);
        if (c.lastRequestSecondsAgo || c.dismissed) {
            record.lastInteractionDateByType.emplace();
        }
        if (c.lastRequestSecondsAgo) {
            (*record.lastInteractionDateByType)[Interaction::requestStoreReview] =
                Date(now.timeIntervalSinceReferenceDate() - *c.lastRequestSecondsAgo);
        }
        if (c.dismissed) {
            (*record.lastInteractionDateByType)[Interaction::dismissPrompt] = now;
        }
        saveUserSettings(record, store);
        EXPECT_EQ(AppRatingSettings::shouldPromptForRating(
                      c.type, [&c] { return c.events; }, store),
                  c.expected);
    }
}

TEST_F(ShellSettings, RatingRefusalsPrintTheirLines) {
    const auto tenEvents = [] { return std::int64_t{10}; };
    LogCapture log;
    EXPECT_FALSE(
        AppRatingSettings::shouldPromptForRating(Interaction::dismissPrompt, tenEvents, store));
    EXPECT_FALSE(AppRatingSettings::shouldPromptForRating(Interaction::requestStoreReview,
                                                          tenEvents, store));
    EXPECT_EQ(log.text(),
              "Error in AppRatingSettings.shouldPromptForRating: Unsupported interactionType\n"
              "Error in AppRatingSettings: No appInstallDate\n");
}

TEST_F(ShellSettings, RatingBookkeepingKeepsTheFirstInstallAndTheLatestInteraction) {
    AppRatingSettings::recordAppInstallIfNeeded(QStringLiteral("2.7.5.1"), store);
    const AppRatingSettings first = loadUserSettings<AppRatingSettings>(store);
    EXPECT_EQ(first.appInstallVersion, QStringLiteral("2.7.5.1"));
    EXPECT_EQ(first.appInstallDate, foundation::now());
    EXPECT_FALSE(first.lastInteractionDateByType);

    environment.advance(864000);
    AppRatingSettings::recordAppInstallIfNeeded(QStringLiteral("2.8.1.1"), store);
    EXPECT_EQ(loadUserSettings<AppRatingSettings>(store), first);

    const auto tenEvents = [] { return std::int64_t{10}; };
    EXPECT_TRUE(AppRatingSettings::shouldPromptForRating(Interaction::requestStoreReview, tenEvents,
                                                         store));
    AppRatingSettings::recordInteraction(Interaction::requestStoreReview, store);
    EXPECT_FALSE(AppRatingSettings::shouldPromptForRating(Interaction::requestStoreReview,
                                                          tenEvents, store));
    environment.advance(518400);
    EXPECT_TRUE(AppRatingSettings::shouldPromptForRating(Interaction::requestStoreReview, tenEvents,
                                                         store));
}

TEST_F(ShellSettings, DamagedRatingRecordCountsAsAbsent) {
    foundation::PlistDictionary stored;
    stored.insert_or_assign(QStringLiteral("appInstallDate"), PlistValue(Date(0)));
    stored.insert_or_assign(
        QStringLiteral("lastInteractionDateByType"),
        PlistValue(foundation::PlistArray{PlistValue("XYZ"), PlistValue(Date(0))}));
    EXPECT_FALSE(AppRatingSettings::fromPropertyList(PlistValue(stored)));

    // The stored form round-trips, interaction dates as code/date pairs.
    AppRatingSettings record;
    record.appInstallDate = Date(10);
    record.lastInteractionDateByType = {{Interaction::openWriteReviewURL, Date(20)}};
    const std::optional<PlistValue> encoded = record.toPropertyList();
    ASSERT_TRUE(encoded);
    const PlistValue* pairs = encoded->value(QStringLiteral("lastInteractionDateByType"));
    ASSERT_TRUE(pairs && pairs->array() && pairs->array()->size() == 2);
    EXPECT_EQ((*pairs->array())[0].toText(), QStringLiteral("URL"));
    EXPECT_EQ(AppRatingSettings::fromPropertyList(*encoded), record);
}

}  // namespace
