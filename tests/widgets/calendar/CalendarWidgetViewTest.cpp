#include "widgets/calendar/views/CalendarWidget.h"
#include "widgets/calendar/views/CalendarWidgetView.h"

#include "widgets/calendar/CalendarWidgetImages.h"

#include "core/BerlinTime.h"
#include "core/Localization.h"
#include "widgets/WidgetTestSupport.h"

#include "platform/foundation/Environment.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using berlintime::berlin;
using widgetkit::WidgetEnvironment;
using widgetkit::WidgetFamily;

namespace {

class CalendarWidgetViewTest : public ::testing::Test {
public:
    CalendarWidgetTimelineEntry entry(std::vector<qreal> scales) {
        CalendarWidgetPayload payload;
        payload.persons = widgettest::family();
        payload.events = {widgettest::event("E", CustodyEventType::care, berlin(2024, 5, 14, 12),
                                            berlin(2024, 5, 16, 12))};
        return calendarwidget::timelineEntry(
            berlin(2024, 5, 15), {}, payload,
            {WidgetFamily::systemLarge, QSizeF(364, 382), std::move(scales), false});
    }

    std::unique_ptr<CalendarWidgetView> show(const CalendarWidgetTimelineEntry& shown,
                                             WidgetEnvironment environment) {
        auto view = std::make_unique<CalendarWidgetView>(
            shown, environment, [this](const QUrl& url) { opened.push_back(url); });
        view->setFixedSize(364, 382);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    foundation::ScopedEnvironment environment{{.now = berlin(2024, 5, 15, 10)}};
    std::vector<QUrl> opened;
};

TEST_F(CalendarWidgetViewTest, ThePictureOfTheDisplayScaleIsShownAtItsSizeInPoints) {
    const CalendarWidgetTimelineEntry both = entry({1, 2});
    for (const int generation : {13, 14}) {
        const auto view = show(both, {.displayScale = 2, .hostGeneration = generation});
        ASSERT_NE(view->imageView(), nullptr);
        EXPECT_EQ(view->imageView()->image().size(), QSize(664, 700));
        EXPECT_EQ(view->imageView()->image().deviceIndependentSize(), QSizeF(332, 350));
        const auto* label = view->findChild<QLabel*>("calendarImage");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->size(), QSize(332, 350));
        EXPECT_EQ(label->geometry().center(), view->rect().center());
        EXPECT_EQ(label->accessibleName(), localized("CALENDAR"));
        EXPECT_TRUE(view->imageView()->backgroundGradient().has_value());
    }
}

TEST_F(CalendarWidgetViewTest, NothingIsShownWithoutAMatchingDecodablePicture) {
    CalendarWidgetTimelineEntry damaged = entry({1, 2});
    damaged.calendarImageContainers[0].imageData = "not a PNG";
    struct Row {
        const char* name;
        CalendarWidgetTimelineEntry entry;
        qreal scale;
    };
    const Row rows[] = {
        {"only scale 2 on a scale 1 display", entry({2}), 1},
        {"no pictures", entry({}), 1.5},
        {"damaged PNG, another would decode", damaged, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        opened.clear();
        const auto view = show(row.entry, {.displayScale = row.scale});
        EXPECT_EQ(view->imageView(), nullptr);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, view->rect().center());
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(CalendarWidgetViewTest, AClickAnywhereOpensTheCalendar) {
    const auto view = show(entry({1}), {.displayScale = 1});
    ASSERT_NE(view->imageView(), nullptr);
    QTest::mouseClick(view->imageView(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(view->findChild<QLabel*>("calendarImage"), Qt::LeftButton, {},
                      QPoint(100, 100));
    EXPECT_EQ(opened,
              (std::vector<QUrl>{QUrl("corvinta2://calendar"), QUrl("corvinta2://calendar")}));
}

TEST_F(CalendarWidgetViewTest, TheDeclarationAndTheDialogKeepTheTwoChoices) {
    const widgetkit::WidgetDeclaration declaration = CalendarWidget::declaration();
    EXPECT_EQ(declaration.kind, "tovquel.calendar-widget");
    EXPECT_TRUE(declaration.isConfigurable);
    for (const int generation : {13, 14}) {
        EXPECT_EQ(declaration.supportedFamilies(generation),
                  std::vector<WidgetFamily>{WidgetFamily::systemLarge});
    }

    // A new instance shows four weeks by caregiver; the choices come back as
    // the intent's values.
    CalendarWidgetConfigurationDialog dialog{CalendarWidgetConfigurationIntent()};
    EXPECT_EQ(dialog.barColorsBox()->currentIndex(), 0);
    EXPECT_EQ(dialog.spanModeBox()->currentIndex(), 0);
    dialog.barColorsBox()->setCurrentIndex(1);
    dialog.spanModeBox()->setCurrentIndex(1);
    const CalendarWidgetConfigurationIntent chosen(dialog.configuration());
    EXPECT_EQ(chosen.barColorsRole(), 2);
    EXPECT_EQ(chosen.spanMode(), 2);
    CalendarWidgetConfigurationDialog again{chosen};
    EXPECT_EQ(again.barColorsBox()->currentIndex(), 1);
    EXPECT_EQ(again.spanModeBox()->currentIndex(), 1);
}

}  // namespace
