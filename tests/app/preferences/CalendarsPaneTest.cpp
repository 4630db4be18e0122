/*
 * Tests for the calendars preferences pane over three calendars of account "home": a birthday
 * calendar in row 0 and two local ones, family and holidays, in rows 1 and 2. Each test builds the
 * pane, reaches a row's holiday check box in column 2, and checks what clicks write to the
 * holidays identifiers in the device event store settings and how many DeviceEventStore change
 * notifications are posted. The shared device event store is reset both before and after each
 * test.
 */
#include "PreferencesFixture.h"

#include "app/preferences/CalendarsPrefsViewController.h"
#include "calendar/InternalHolidayStore.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "devicecalendars/DeviceEventStore.h"
#include "ui/GenericTableViewCell.h"

#include <QCheckBox>

namespace {

using namespace Qt::Literals::StringLiterals;

class CalendarsPaneTest : public PreferencesFixture {
protected:
    void SetUp() override {
        PreferencesFixture::SetUp();
        DeviceEventStore::resetSharedForTesting();
        // Listed in title order, so the row indexes 0, 1 and 2 name birthdays, family and
        // holidays.
        for (const auto& [identifier, type] :
             std::vector<std::pair<QString, devicecalendar::CalendarType>>{
                 {u"home/birthdays"_s, devicecalendar::CalendarType::birthday},
                 {u"home/family"_s, devicecalendar::CalendarType::local},
                 {u"home/holidays"_s, devicecalendar::CalendarType::local}}) {
            auto calendar = std::make_shared<devicecalendar::Calendar>();
            calendar->calendarIdentifier = identifier;
            // section('/', 1) keeps the text after the first slash: "home/family" gives the title
            // "family".
            calendar->title = identifier.section('/', 1);
            calendar->sourceTitle = u"home"_s;
            calendar->type = type;
            calendars.push_back(calendar);
        }
        // Counts change posts so a test can check that a no-op writes and posts nothing.
        foundation::NotificationCenter::defaultCenter().addObserver(
            DeviceEventStore::didChangeNotification(), [this](const auto&) { ++posts; });
    }
    void TearDown() override {
        PreferencesFixture::TearDown();
        DeviceEventStore::resetSharedForTesting();
    }
    std::unique_ptr<QWidget> makePane() {
        controller = new CalendarsPrefsViewController(services());
        std::unique_ptr<QWidget> view(controller->view());
        view->resize(640, 360);
        view->show();
        return view;
    }
    // Null when the column-2 view of that row is missing or is not a GenericTableViewCell.
    QAbstractButton* holidayBox(int row) {
        auto* cell = qobject_cast<GenericTableViewCell*>(controller->table()->existingView(row, 2));
        return cell ? cell->genericButton.data() : nullptr;
    }
    // The holiday calendar identifiers as stored under the device event store settings.
    static QStringList stored() {
        return SettingsStore::standard().stringArrayInDictionary(
            settingskeys::holidaysCalendarIdentifiers.entry,
            settingskeys::deviceEventStoreSettings);
    }
    CalendarsPrefsViewController* controller = nullptr;
    int posts = 0;
};

// Detection is on by default, and then every holiday box is disabled; each still carries an
// accessible name.
TEST_F(CalendarsPaneTest, DetectionOnDisablesEveryHolidayBox) {
    auto view = makePane();
    ASSERT_EQ(controller->contentArray.size(), 3u);
    EXPECT_TRUE(controller->autodetectHolidaysButton()->isChecked());
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(holidayBox(row)->isEnabled()) << row;
        EXPECT_FALSE(holidayBox(row)->accessibleName().isEmpty());
    }
}

// With detection off the local calendars' boxes are enabled but the birthday one is not. Ticking
// holidays and then family stores the two in sorted order rather than click order.
TEST_F(CalendarsPaneTest, WithDetectionOffOnlyOtherCalendarsToggleAndTheListStaysSorted) {
    auto view = makePane();
    controller->autodetectHolidaysButton()->click();
    EXPECT_FALSE(DeviceEventStore::shared().autodetectsHolidays());
    EXPECT_FALSE(holidayBox(0)->isEnabled()) << "birthdays";
    ASSERT_TRUE(holidayBox(2)->isEnabled());
    holidayBox(2)->click();
    holidayBox(1)->click();
    EXPECT_EQ(stored(), (QStringList{u"home/family"_s, u"home/holidays"_s}));
    EXPECT_TRUE(holidayBox(1)->isChecked());

    // Ticking a calendar listed already writes and posts nothing.
    const int before = posts;
    // Sets the box without a click and calls the handler directly, as if an already stored
    // calendar were ticked again.
    holidayBox(1)->setChecked(true);
    controller->handleSelectAsHolidaysCalendar(holidayBox(1));
    EXPECT_EQ(posts, before);
    holidayBox(2)->click();
    EXPECT_EQ(stored(), QStringList{u"home/family"_s});

    // Only the checked state is on: a mixed box takes its calendar out.
    auto* mixed = qobject_cast<QCheckBox*>(holidayBox(1));
    ASSERT_NE(mixed, nullptr);
    mixed->setTristate(true);
    mixed->setCheckState(Qt::PartiallyChecked);
    controller->handleSelectAsHolidaysCalendar(mixed);
    EXPECT_EQ(stored(), QStringList{});
    EXPECT_GT(posts, before);
}

// With the default US locale the built-in holidays box is enabled and ticked, and a click turns
// the setting off. With locale en_ZZ the box is disabled and shown unticked, even after the
// setting is turned back on.
TEST_F(CalendarsPaneTest, BuiltInHolidaysFollowTheRegion) {
    {
        auto view = makePane();
        ASSERT_TRUE(controller->builtinHolidaysButton()->isEnabled()) << "US has holidays";
        EXPECT_TRUE(controller->builtinHolidaysButton()->isChecked());
        controller->builtinHolidaysButton()->click();
        EXPECT_FALSE(InternalHolidayStore::isBuiltInCalendarOn());
    }
    InternalHolidayStore::setBuiltInCalendarOn(true);
    environment.setLocale(foundation::Locale(u"en_ZZ"_s));
    auto view = makePane();
    EXPECT_FALSE(controller->builtinHolidaysButton()->isEnabled());
    EXPECT_FALSE(controller->builtinHolidaysButton()->isChecked());
}

// With no calendars the table is empty, but both boxes still write their settings.
TEST_F(CalendarsPaneTest, WithoutAccessTheTableIsEmptyAndTheBoxesWork) {
    calendars.clear();
    auto view = makePane();
    EXPECT_TRUE(controller->contentArray.empty());
    controller->autodetectHolidaysButton()->click();
    EXPECT_FALSE(DeviceEventStore::shared().autodetectsHolidays());
    controller->builtinHolidaysButton()->click();
    EXPECT_FALSE(InternalHolidayStore::isBuiltInCalendarOn());
}

}  // namespace
