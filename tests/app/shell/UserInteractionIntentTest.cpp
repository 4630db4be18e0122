#include "app/shell/UserInteractionIntent.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using I = UserInteractionIntent;

TEST(UserInteractionIntent, RecognitionTable) {
    const struct {
        const char* url;
        std::optional<I> expected;
    } cases[] = {
        {"corvinta2://show?ceid=E1", I::showCustodyEvent},
        {"corvinta2://show?csrid=R&ceid=E1", I::showCustodyEvent},
        {"corvinta2://show", std::nullopt},
        {"corvinta2://show?", std::nullopt},
        {"corvinta2://show?csrid=R", std::nullopt},
        {"corvinta2://calendar", I::showCalendar},
        {"corvinta2://reminders/any/path", I::showReminders},
        {"corvinta2://import", I::importMigratedVrlxFile},
        {"corvinta2://elsewhere", std::nullopt},
        {"https://calendar", std::nullopt},
        {"file:///home/a/journal.vrlx", I::importExternalVrlxFile},
        {"file:///home/a/journal.txt", std::nullopt},
        {"", std::nullopt},
    };
    LogCapture quiet;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(userInteractionIntent(QUrl(QString::fromUtf8(c.url))), c.expected);
    }
}

TEST(UserInteractionIntent, EventIdentifierIsDecodedFromTheQuery) {
    EXPECT_EQ(custodyEventIdentifier(QUrl(QStringLiteral("corvinta2://show?ceid=a+b%2Fc"))),
              QStringLiteral("a b/c"));
    EXPECT_EQ(
        custodyEventIdentifier(QUrl(QStringLiteral("corvinta2://show?ceid=x%27%20OR%201%3D1--"))),
        QStringLiteral("x' OR 1=1--"));
}

TEST(UserInteractionIntent, HugeOrBrokenLinksAreRefusedQuietly) {
    LogCapture log;
    // A stray "%" is kept as a literal character: the identifier then names
    // no stored event.
    const QString huge =
        QStringLiteral("corvinta2://show?ceid=") + QString(1 << 20, QLatin1Char('%'));
    EXPECT_EQ(custodyEventIdentifier(QUrl(huge)), QString(1 << 20, QLatin1Char('%')));
    EXPECT_EQ(userInteractionIntent(QUrl(QStringLiteral("corvinta2://show?ceid=%E0%A4"))),
              std::nullopt);
}

}  // namespace

namespace {

TEST(UserInteractionIntent, ArgumentsBecomeLinksAndFilesBecomeFileURLs) {
    const QList<QUrl> urls =
        urlsFromArguments({QStringLiteral("--verbose"), QStringLiteral("corvinta2://reminders"),
                           QStringLiteral("/home/a/journal.vrlx"), QStringLiteral("notes.vrlx")});
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0], QUrl(QStringLiteral("corvinta2://reminders")));
    EXPECT_EQ(urls[1], QUrl::fromLocalFile(QStringLiteral("/home/a/journal.vrlx")));
    EXPECT_TRUE(urls[2].isLocalFile());
    EXPECT_EQ(userInteractionIntent(urls[1]), UserInteractionIntent::importExternalVrlxFile);
}

}  // namespace
