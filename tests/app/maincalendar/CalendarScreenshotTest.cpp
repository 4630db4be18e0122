// The calendar pane with a sample journal, light and dark, left for a
// reviewer in <build>/test-output/shell (also run under Xvfb).

#include "MainCalendarFakes.h"

#include "app/maincalendar/MainCalendarPane.h"
#include "app/maincalendar/MainCalendarViewController.h"

#include "core/BerlinTime.h"
#include "core/NamedColors.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/InterfaceAppearance.h"

#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <iostream>

#include <gtest/gtest.h>

namespace {

using berlintime::berlin;
using foundation::Date;

class OpenSeries : public UnsavedCustodyEventsSource {
public:
    QHash<QString, CustodyEvent> events;
    QHash<QString, CustodyEvent> modifiedCustodyEventsByIdentifier() const override {
        return events;
    }
};

CustodyPerson person(const QString& nick, CustodyPersonType type, qint64 color) {
    CustodyPerson result = CustodyPerson::initNew(type);
    result.identifier = nick.toUpper();
    result.counterpartIdentifiers = QStringList{result.identifier};
    result.nick = nick;
    result.colorEncoded.index = color;
    return result;
}

CustodyEvent event(const QString& identifier, CustodyEventType type, const QString& title,
                   const QString& caregiver, Date from, Date to) {
    CustodyEvent result = CustodyEvent::initNew(type, identifier);
    result.managedObjectID = objectstore::ManagedObjectID("Event", identifier.size(), false);
    result.status = CustodyEventStatus::planned;
    result.title = title;
    result.caregiver = caregiver;
    result.beneficiaries = {QStringLiteral("MIA"), QStringLiteral("LEO")};
    result.dateFrom = result.plannedDateFrom = from;
    result.dateTo = result.plannedDateTo = to;
    if (type == CustodyEventType::expense) {
        result.amount = result.plannedAmount = foundation::Decimal(45);
    }
    result.alignRelatedProperties();
    return result;
}

void save(QWidget& widget, const QString& name) {
    const QString folder = testscreenshots::outputFolder(QStringLiteral("shell"));
    EXPECT_TRUE(widget.grab().save(QDir(folder).filePath(name)));
}

TEST(CalendarScreenshot, SampleMonthLightAndDark) {
    // Monday 16 September 2024, 15:00 in Berlin.
    foundation::ScopedEnvironment environment({.now = berlin(2024, 9, 16, 15)});
    QTemporaryDir folder;
    foundation::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    MemoryJournal store;
    store.storedPersons = {person("Anna", CustodyPersonType::caregiver, 9),
                           person("Ben", CustodyPersonType::caregiver, 2),
                           person("Mia", CustodyPersonType::child, 5),
                           person("Leo", CustodyPersonType::child, 11)};
    for (int week = 0; week < 4; ++week) {
        const int monday = 2 + 7 * week;
        store.storedEvents.push_back(event(QStringLiteral("CARE-A%1").arg(week),
                                           CustodyEventType::care, QStringLiteral("Parenting time"),
                                           "ANNA", berlin(2024, 9, monday, 8),
                                           berlin(2024, 9, monday + 3, 18)));
        store.storedEvents.push_back(event(QStringLiteral("CARE-B%1").arg(week),
                                           CustodyEventType::care, QStringLiteral("Parenting time"),
                                           "BEN", berlin(2024, 9, monday + 3, 18),
                                           berlin(2024, 9, monday + 7, 8)));
    }
    store.storedEvents.push_back(event("CALL", CustodyEventType::call, "Call with school", "ANNA",
                                       berlin(2024, 9, 10, 16), berlin(2024, 9, 10, 16, 30)));
    store.storedEvents.push_back(event("EXPENSE", CustodyEventType::expense, "Shoes", "BEN",
                                       berlin(2024, 9, 12, 11), berlin(2024, 9, 12, 11)));
    store.storedEvents.push_back(event("MEMO", CustodyEventType::memo, "Dentist note", "ANNA",
                                       berlin(2024, 9, 24, 9), berlin(2024, 9, 24, 9)));
    CustodyEvent series = event("SWIM", CustodyEventType::call, "Swimming pick-up", "ANNA",
                                berlin(2024, 9, 4, 17), berlin(2024, 9, 4, 17, 45));
    series.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    series.recurrenceRule.step = 1;
    series.recurrenceRule.repeatUntilDate = berlin(2024, 10, 10);
    OpenSeries openSeries;
    openSeries.events.insert(series.identifier, series);

    RecordingDeviceRequests deviceRequests;
    MainCalendarServices services;
    services.store = &store;
    services.deviceEvents = &deviceRequests;
    services.unsavedEvents = &openSeries;
    services.settings = SettingsStore(defaults);
    services.beep = [] {};
    MainCalendarViewController controller(std::move(services));
    QWidget* pane = controller.calendarPane();
    pane->resize(1100, 780);
    controller.setKeyDate(berlin(2024, 9, 16));
    DeviceEvent birthday;
    birthday.isBirthday = true;
    birthday.isAllDay = true;
    birthday.title = QStringLiteral("Grandma's birthday");
    birthday.color = QColor(0x8E, 0x44, 0xAD);
    birthday.dateInterval = foundation::DateInterval(berlin(2024, 9, 19), berlin(2024, 9, 20));
    DeviceEvent dentist;
    dentist.title = QStringLiteral("Dentist (device calendar)");
    dentist.color = QColor(0x2E, 0x86, 0xC1);
    dentist.dateInterval =
        foundation::DateInterval(berlin(2024, 9, 26, 10), berlin(2024, 9, 26, 11));
    controller.deviceEventsDidArrive({birthday, dentist});
    controller.updateSelection({store.storedEvents[2]});

    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? testscreenshots::darkPalette() : original);
        syncAppearanceWithPalette(QApplication::palette());
        controller.reloadCalendar();
        pane->setPalette(QApplication::palette());
        save(*pane, dark ? QStringLiteral("main-calendar-dark.png")
                         : QStringLiteral("main-calendar-light.png"));
    }
    QApplication::setPalette(original);
    NamedColors::reset();
    std::cout << "Screenshot (" << QGuiApplication::platformName().toStdString() << ")"
              << std::endl;
}

}  // namespace
