#include "widgets/reminders/views/RemindersWidget.h"
#include "widgets/reminders/views/RemindersWidgetView.h"
#include "widgets/reminders/views/WidgetCounterView.h"
#include "widgets/reminders/views/WidgetReminderView.h"

#include "widgets/reminders/RemindersWidgetTimelineProvider.h"

#include "core/BerlinTime.h"
#include "core/Localization.h"
#include "support/LogCapture.h"
#include "widgets/WidgetTestSupport.h"
#include "widgets/shared/WidgetAppearance.h"

#include "platform/foundation/Environment.h"
#include "platform/widgetkit/ui/WidgetText.h"

#include <QFrame>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using berlintime::berlin;
using foundation::Date;
using widgetkit::WidgetEnvironment;
using widgetkit::WidgetFamily;
using widgetkit::WidgetRenderingMode;

namespace {

using namespace widgettest;

class RemindersWidgetViewTest : public ::testing::Test {
public:
    RemindersWidgetTimelineEntry entry(WidgetFamily family, std::vector<WidgetEventPayload> events,
                                       qreal height = 382) {
        const QSizeF size(widgetkit::hostDisplaySize(family).width(), height);
        return RemindersWidgetTimelineProvider::timelineEntry(
            berlin(2024, 5, 15), events, widgettest::family(), {family, size, {1.0}, false});
    }

    std::unique_ptr<RemindersWidgetView> show(const RemindersWidgetTimelineEntry& shown,
                                              WidgetEnvironment environment, QSize size) {
        auto view = std::make_unique<RemindersWidgetView>(
            shown, environment, [this](const QUrl& url) { opened.push_back(url); });
        view->setFixedSize(size);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    std::vector<WidgetEventPayload> planned(int count) {
        std::vector<WidgetEventPayload> events;
        for (int i = 0; i < count; ++i) {
            const Date start = berlin(2024, 5, 15, 9 + i);
            events.push_back(event(QString::number(i), CustodyEventType::care, start, start + 60));
            events.back().actionURL = QUrl("corvinta2://event/" + QString::number(i));
        }
        return events;
    }

    foundation::ScopedEnvironment environment{{.now = berlin(2024, 5, 15, 10)}};
    std::vector<QUrl> opened;
};

TEST_F(RemindersWidgetViewTest, EachLayoutShowsItsCountersInEveryGenerationAndMode) {
    using Layout = WidgetCounterView::CounterLayout;
    struct Row {
        WidgetFamily family;
        int generation;
        WidgetRenderingMode mode;
        std::vector<Layout> counters;
        bool flexible;
        bool gradient;
    };
    const Row rows[] = {
        {WidgetFamily::systemSmall,
         13,
         WidgetRenderingMode::fullColor,
         {Layout::vertical, Layout::vertical},
         false,
         true},
        {WidgetFamily::systemSmall, 14, WidgetRenderingMode::fullColor, {}, true, true},
        {WidgetFamily::systemSmall, 14, WidgetRenderingMode::vibrant, {}, true, true},
        {WidgetFamily::systemSmall, 14, WidgetRenderingMode::accented, {}, true, true},
        {WidgetFamily::systemLarge,
         13,
         WidgetRenderingMode::fullColor,
         {Layout::horizontal, Layout::horizontal},
         false,
         true},
        {WidgetFamily::systemExtraLarge,
         14,
         WidgetRenderingMode::vibrant,
         {Layout::horizontal, Layout::horizontal},
         false,
         true},
        {WidgetFamily::accessoryCircular,
         13,
         WidgetRenderingMode::fullColor,
         {Layout::accessoryCircular, Layout::accessoryCircular},
         false,
         false},
        {WidgetFamily::accessoryCircular,
         14,
         WidgetRenderingMode::fullColor,
         {Layout::accessoryCircular, Layout::accessoryCircular},
         false,
         true},
        {WidgetFamily::accessoryInline,
         13,
         WidgetRenderingMode::fullColor,
         {Layout::accessoryRectangular, Layout::accessoryRectangular},
         false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(widgetkit::familyName(row.family).toStdString() + " " +
                     std::to_string(row.generation));
        const auto view = show(entry(row.family, planned(2)),
                               {.widgetRenderingMode = row.mode, .hostGeneration = row.generation},
                               widgetkit::hostDisplaySize(row.family).toSize());
        std::vector<Layout> layouts;
        for (const WidgetCounterView* counter : view->findChildren<WidgetCounterView*>()) {
            layouts.push_back(counter->counterLayout());
            if (counter->counterLayout() == Layout::horizontal) {
                EXPECT_EQ(counter->height(), 30);
            }
        }
        EXPECT_EQ(layouts, row.counters);
        const auto* flexible = view->findChild<RemindersFlexibleSmallContentView*>();
        ASSERT_EQ(flexible != nullptr, row.flexible);
        if (flexible) {
            const qreal opacity = row.mode == WidgetRenderingMode::vibrant ? 0.2 : 1.0;
            const auto boxes = flexible->findChildren<WidgetColoredBox*>();
            ASSERT_EQ(boxes.size(), 2);
            EXPECT_NEAR(boxes[0]->color().alphaF(), opacity, 0.01);
            EXPECT_EQ(boxes[0]->color().rgb(), widgetappearance::systemRed().rgb());
            EXPECT_EQ(boxes[1]->color().rgb(), widgetappearance::systemGreen().rgb());
            EXPECT_EQ(boxes[0]->accessibleName(), localized("OVERDUE") + " 0");
            EXPECT_EQ(boxes[1]->accessibleName(), localized("TODAY") + " 2");
        }
        EXPECT_EQ(view->backgroundGradient().has_value(), row.gradient);
    }
}

TEST_F(RemindersWidgetViewTest, DividersFollowEveryRowButTheLastOfAFullList) {
    struct Row {
        int events;
        int rows;
        int dividers;
    };
    const Row rows[] = {{3, 3, 3}, {5, 5, 4}, {9, 5, 4}, {0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.events);
        // 350 points high: room for five.
        const auto view =
            show(entry(WidgetFamily::systemLarge, planned(row.events), 350), {}, QSize(364, 350));
        EXPECT_EQ(view->findChildren<WidgetReminderView*>().size(), row.rows);
        EXPECT_EQ(view->findChildren<QFrame*>("divider").size(), row.dividers);
        EXPECT_EQ(view->findChild<QLabel*>("noPlannedEvents") != nullptr, row.events == 0);
    }
}

TEST_F(RemindersWidgetViewTest, TheDueBadgeTellsTheDayInItsColour) {
    struct Row {
        Date due;
        QColor color;
        QString text;
    };
    const Row rows[] = {
        {berlin(2024, 5, 15, 18), widgetappearance::systemGreen(), "Today"},
        {berlin(2024, 5, 14, 18), widgetappearance::systemRed(), "Yesterday"},
        {berlin(2024, 6, 24, 18), widgetappearance::systemGray(), "In 1 month(s)"},
    };
    for (const Row& row : rows) {
        const auto component = WidgetTimelineReminderComponent::make(
            berlin(2024, 5, 15), event("E", CustodyEventType::care, row.due, row.due + 60),
            family());
        WidgetReminderView view(*component, {});
        const auto* due = view.findChild<Boilerplate*>("due");
        ASSERT_NE(due, nullptr);
        EXPECT_EQ(due->text(), row.text);
        EXPECT_EQ(due->color(), row.color);
    }
}

TEST_F(RemindersWidgetViewTest, ARowShowsTimeOrAmountAndNamesItselfForAccessibility) {
    WidgetEventPayload expense =
        event("X", CustodyEventType::expense, berlin(2024, 5, 15, 9), berlin(2024, 5, 15, 9));
    expense.title = "Dentist";
    expense.dueAmountText = "125.00";
    WidgetEventPayload care =
        event("C", CustodyEventType::care, berlin(2024, 5, 16, 9, 30), berlin(2024, 5, 17));
    care.title = "Weekend";
    const auto view = show(entry(WidgetFamily::systemLarge, {expense, care}), {}, QSize(364, 382));
    const auto rows = view->findChildren<WidgetReminderView*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->accessibleName(), "Dentist, 125.00, Today");
    EXPECT_EQ(rows[1]->accessibleName(), "Weekend, 9:30\u202fAM, Tomorrow");
    const auto counters = view->findChildren<WidgetCounterView*>();
    EXPECT_EQ(counters[0]->accessibleName(), localized("OVERDUE") + " 0");
    EXPECT_EQ(counters[1]->accessibleName(), localized("TODAY") + " 1");
}

TEST_F(RemindersWidgetViewTest, ALongTitleGivesWayToTheTime) {
    WidgetEventPayload long_ =
        event("L", CustodyEventType::care, berlin(2024, 5, 15, 9), berlin(2024, 5, 15, 10));
    long_.title = QString(10000, QChar(u'\u05D0'));
    const auto view = show(entry(WidgetFamily::systemLarge, {long_}), {}, QSize(364, 382));
    const auto* row = view->findChild<WidgetReminderView*>();
    ASSERT_NE(row, nullptr);
    EXPECT_LE(row->width(), 364);
    const auto* title = row->findChild<widgetkit::ElidedText*>();
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026)));
    for (const QLabel* label : row->findChildren<QLabel*>()) {
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
}

TEST_F(RemindersWidgetViewTest, ClicksOpenOnlyTheApplicationsLinks) {
    std::vector<WidgetEventPayload> events = planned(4);
    events[1].actionURL = QUrl("https://example.com/phish");
    events[2].actionURL = QUrl("file:///etc/passwd");
    events[3].actionURL.reset();
    LogCapture log;
    const auto view = show(entry(WidgetFamily::systemLarge, events), {}, QSize(364, 382));
    const auto rows = view->findChildren<WidgetReminderView*>();
    ASSERT_EQ(rows.size(), 4);
    for (WidgetReminderView* row : rows) {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
    // Outside any row: the widget's own link.
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      QPoint(view->width() / 2, view->height() - 4));
    EXPECT_EQ(opened,
              (std::vector<QUrl>{QUrl("corvinta2://event/0"), QUrl("corvinta2://reminders"),
                                 QUrl("corvinta2://reminders"), QUrl("corvinta2://reminders"),
                                 QUrl("corvinta2://reminders")}));
    EXPECT_EQ(log.text(),
              "Error in WidgetReminderView.actionURL: Refused URL with scheme https\n"
              "Error in WidgetReminderView.actionURL: Refused URL with scheme file\n");
}

TEST_F(RemindersWidgetViewTest, TabReachesTheRowsAndEnterOpensOne) {
    const auto view = show(entry(WidgetFamily::systemLarge, planned(2)), {}, QSize(364, 382));
    view->activateWindow();
    const auto rows = view->findChildren<WidgetReminderView*>();
    ASSERT_EQ(rows.size(), 2);
    rows[0]->setFocus();
    EXPECT_TRUE(rows[0]->hasFocus());
    QTest::keyClick(rows[0], Qt::Key_Tab);
    EXPECT_TRUE(rows[1]->hasFocus());
    QTest::keyClick(rows[1], Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("corvinta2://event/1")});
}

TEST_F(RemindersWidgetViewTest, TheExtraLargeFamilyComesWithGeneration14) {
    const widgetkit::WidgetDeclaration declaration = RemindersWidget::declaration();
    EXPECT_EQ(declaration.kind, "tovquel.reminders-widget");
    EXPECT_FALSE(declaration.isConfigurable);
    EXPECT_EQ(declaration.supportedFamilies(13),
              (std::vector<WidgetFamily>{WidgetFamily::systemSmall, WidgetFamily::systemLarge}));
    EXPECT_EQ(declaration.supportedFamilies(14),
              (std::vector<WidgetFamily>{WidgetFamily::systemSmall, WidgetFamily::systemLarge,
                                         WidgetFamily::systemExtraLarge}));
}

TEST_F(RemindersWidgetViewTest, PersonBadgesGiveWayBeforeTheDueBadge) {
    std::vector<WidgetPersonPayload> persons = {
        person("C1", CustodyPersonType::caregiver, "Grandmother Josephine", 8)};
    QStringList children;
    for (int i = 0; i < 7; ++i) {
        const QString identifier = "B" + QString::number(i);
        persons.push_back(person(identifier, CustodyPersonType::child,
                                 "Maximilian-Alexander " + QString::number(i), i));
        children << identifier;
    }
    const WidgetEventPayload due = event("E", CustodyEventType::care, berlin(2024, 5, 18, 9),
                                         berlin(2024, 5, 18, 10), "C1", children);
    const auto component = WidgetTimelineReminderComponent::make(berlin(2024, 5, 15), due, persons);
    ASSERT_TRUE(component);
    ASSERT_EQ(component->personsLabels.size(), 8u);
    WidgetReminderView view(*component, {});
    view.setFixedWidth(332);
    view.show();
    QCoreApplication::processEvents();
    const auto* badge = view.findChild<Boilerplate*>("due");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "In 3 day(s)");
    EXPECT_GE(badge->width(), badge->sizeHint().width());
    EXPECT_LE(badge->geometry().right(), view.width());
}

}  // namespace
