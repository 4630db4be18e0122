#include "platform/widgetkit/Intent.h"
#include "platform/widgetkit/Timeline.h"
#include "platform/widgetkit/WidgetFamily.h"
#include "platform/widgetkit/ui/WidgetText.h"
#include "platform/widgetkit/ui/WidgetViews.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace widgetkit;

namespace {

TEST(WidgetKitTest, FamiliesHaveTheHostsSizesAndNames) {
    struct Row {
        WidgetFamily family;
        const char* name;
        const char* shortName;
        QSizeF size;
    };
    const Row rows[] = {
        {WidgetFamily::systemSmall, "systemSmall", "small", {170, 170}},
        {WidgetFamily::systemMedium, "systemMedium", "medium", {364, 170}},
        {WidgetFamily::systemLarge, "systemLarge", "large", {364, 382}},
        {WidgetFamily::systemExtraLarge, "systemExtraLarge", "extraLarge", {768, 382}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(familyName(row.family), row.name);
        EXPECT_EQ(familyFromName(row.name), row.family);
        EXPECT_EQ(familyFromName(row.shortName), row.family);
        EXPECT_EQ(hostDisplaySize(row.family), row.size);
    }
    EXPECT_EQ(familyFromName("huge"), std::nullopt);
    EXPECT_EQ(renderingModeFromName("vibrant"), WidgetRenderingMode::vibrant);
    EXPECT_EQ(renderingModeFromName("neon"), std::nullopt);
}

TEST(WidgetKitTest, ACompletionGoesThroughOnce) {
    int calls = 0;
    CompletionOnce<int> completion([&](int value) { calls += value; });
    completion(1);
    completion(10);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(completion.wasCalled());
}

TEST(WidgetKitTest, AnIntentReadsZeroForParametersItDoesNotHold) {
    struct Probe : Intent {
        using Intent::Intent;
        qint64 value(const QString& name) const { return integerParameter(name); }
    };
    const Probe probe(QVariantMap{{"a", qint64(2)}, {"b", "text"}});
    EXPECT_EQ(probe.value("a"), 2);
    EXPECT_EQ(probe.value("b"), 0);
    EXPECT_EQ(probe.value("missing"), 0);
}

TEST(WidgetKitTest, ARootViewAndALinkOpenTheirURLs) {
    std::vector<QUrl> opened;
    const OpenURLHandler record = [&](const QUrl& url) { opened.push_back(url); };
    WidgetRootView root(QUrl("corvinta2://calendar"), record);
    root.resize(200, 200);
    auto* link = new WidgetLink(QUrl("corvinta2://event/1"), record, &root);
    link->setGeometry(0, 0, 100, 40);
    root.show();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&root, Qt::LeftButton, {}, QPoint(150, 150));
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Enter);
    QTest::keyClick(link, Qt::Key_A);
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("corvinta2://event/1"), QUrl("corvinta2://calendar"),
                                         QUrl("corvinta2://event/1")}));
}

TEST(WidgetKitTest, AnElidedTextGivesWayAndKeepsOneLine) {
    ElidedText text(QString(500, 'W') + "\nsecond", widgetFont(15, QFont::Medium), Qt::white);
    text.resize(100, 20);
    EXPECT_TRUE(text.shownText().endsWith(QChar(0x2026)));
    EXPECT_FALSE(text.shownText().contains('\n'));
    EXPECT_EQ(text.minimumSizeHint().width(), 0);
}

}  // namespace
