#include "support/LogCapture.h"

#include "core/AppVersion.h"
#include "core/StringHelpers.h"

#include <gtest/gtest.h>

TEST(AppVersionTest, TheBuildIsNeverOlderThanTheRecordsItWrites) {
    LogCapture log;
    const QString version = appVersion();
    EXPECT_EQ(version, bundleVersion() + QStringLiteral(".1"));
    // The content versions of events and persons.
    for (const char* recordVersion : {"2.7.5.1", "2.1.7.2"}) {
        EXPECT_FALSE(strings::isLowerVersion(version, QString::fromLatin1(recordVersion)))
            << recordVersion;
    }
    // No part is 0 (the comparison would report it) or anything but a number.
    for (const QString& part : version.split(QLatin1Char('.'))) {
        bool isNumber = false;
        EXPECT_GT(part.toInt(&isNumber), 0) << part.toStdString();
        EXPECT_TRUE(isNumber) << part.toStdString();
    }
    EXPECT_EQ(log.text(), "");
}

TEST(AppVersionTest, AMissingBundleVersionCountsAsZero) {
    EXPECT_EQ(appVersion(QString()), "0.1");
    EXPECT_EQ(appVersion(QStringLiteral("2.7.5")), "2.7.5.1");
}
