// Links written by users and peers open only when they are of a known kind:
// web pages and mail through the desktop, this application's own links
// through the shell, nothing else.

#include "app/common/UserLinkOpener.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

class RecordingOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

struct LinkCase {
    const char* link;
    const char* goesTo;  // "desktop", "application" or "refused"
};

class UserLinkOpenerTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(UserLinkOpenerTest, OpensOnlyKnownKinds) {
    const LinkCase& c = GetParam();
    RecordingOpener desktop;
    QList<QUrl> applicationLinks;
    int beeps = 0;
    UserLinkOpener opener({&desktop, [&](const QUrl& url) { applicationLinks << url; },
                           [&] { ++beeps; }});
    LogCapture log;

    const bool opened = opener.openUrl(QUrl(QString::fromUtf8(c.link)));

    const std::string goesTo = c.goesTo;
    EXPECT_EQ(opened, goesTo != "refused");
    EXPECT_EQ(desktop.opened.size(), goesTo == "desktop" ? 1 : 0);
    EXPECT_EQ(applicationLinks.size(), goesTo == "application" ? 1 : 0);
    EXPECT_EQ(beeps, goesTo == "refused" ? 1 : 0);
    EXPECT_EQ(log.contains("Refused to open a link of scheme"), goesTo == "refused");
}

INSTANTIATE_TEST_SUITE_P(
    Links, UserLinkOpenerTest,
    ::testing::Values(LinkCase{"https://example.org/a?b=c", "desktop"},
                      LinkCase{"HTTP://example.org", "desktop"},
                      LinkCase{"mailto:someone@example.org", "desktop"},
                      LinkCase{"corvinta2://show?ceid=E1", "application"},
                      LinkCase{"corvinta2://reminders", "application"},
                      LinkCase{"file:///etc/passwd", "refused"},
                      LinkCase{"javascript:alert(1)", "refused"},
                      LinkCase{"ftp://example.org/x", "refused"},
                      LinkCase{"/home/user/evil.desktop", "refused"},
                      LinkCase{"", "refused"}));

TEST(UserLinkOpener, LogsTheSchemeOnlyAndCutsIt) {
    UserLinkOpener opener({nullptr, nullptr, nullptr});
    LogCapture log;
    const QString scheme = QString(200, QLatin1Char('x'));
    EXPECT_FALSE(opener.openUrl(QUrl(scheme + QStringLiteral(":secret-path"))));
    EXPECT_TRUE(log.contains("\"" + std::string(32, 'x') + "\""));
    EXPECT_FALSE(log.contains("secret-path"));
}

}  // namespace
