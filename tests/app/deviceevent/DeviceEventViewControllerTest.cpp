// The device event viewer over a temporary calendars folder of small ".ics"
// files: rows, dates, the import rule and the import, following the
// calendars, links and bad input.

#include "support/PeopleFixture.h"

#include "app/common/UserLinkOpener.h"
#include "app/deviceevent/DeviceEventViewController.h"

#include "core/BerlinTime.h"
#include "core/LastUsedValues.h"
#include "core/PersistentUserSettings.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/GenericTableView.h"
#include "ui/PlainTableViewCells.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>

namespace {

using berlintime::berlin;
using devicecalendar::AuthorizationStatus;
using devicecalendar::EventStore;

struct RecordingEditor : CustodyEventPresenter {
    QList<CustodyEvent> opened;
    bool beginPresentingInWindow(const CustodyEvent& event, QWidget*) override {
        opened << event;
        return true;
    }
};

struct RecordingDesktop : UrlOpener {
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override {
        opened << url;
        return true;
    }
};

class DeviceEventViewControllerTest : public PeopleFixture {
protected:
    void SetUp() override {
        PeopleFixture::SetUp();
        root = QDir(folder.path()).filePath(QStringLiteral("calendars"));
        QDir().mkpath(root + QStringLiteral("/home/family"));
        foundation::UserDefaults::resetStandardForTesting(
            QDir(folder.path()).filePath(QStringLiteral("defaults.plist")));
        foundation::UserDefaults::standard().set(foundation::PlistValue(root),
                                                 "tovquel.deviceCalendarsRootPath");
        EventStore::setAuthorizationStatus(AuthorizationStatus::fullAccess);
        DeviceEventStore::resetSharedForTesting();
        DeviceEventStore::shared().validateUserSettingsInitializingEventStoreIfRequired();
        host.resize(600, 400);
        host.show();
        services.eventEditor = &editor;
        services.linkOpener = &links;
        services.beep = [this] { ++beeps; };
    }
    void TearDown() override {
        DeviceEventStore::resetSharedForTesting();
        foundation::UserDefaults::resetStandardForTesting();
        PeopleFixture::TearDown();
    }

    QString write(const QString& uid, const QStringList& properties) {
        QStringList lines{"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Test//Test//EN",
                          "BEGIN:VEVENT", "UID:" + uid};
        lines += properties;
        lines += {"END:VEVENT", "END:VCALENDAR"};
        const QString path = root + "/home/family/" + uid + ".ics";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((lines.join("\r\n") + "\r\n").toUtf8());
        return path;
    }

    // The record the store makes of the entry.
    static DeviceEvent read(const QString& uid) {
        const std::vector<DeviceEvent> events =
            DeviceEventStore::shared().deviceEvents(DeviceEventStoreDirectQuery{
                foundation::DateInterval(berlin(2025, 1, 1, 0), berlin(2027, 1, 1, 0))});
        for (const DeviceEvent& event : events) {
            if (event.calendarItemExternalIdentifier == uid) {
                return event;
            }
        }
        ADD_FAILURE() << "no event " << uid.toStdString();
        return {};
    }

    DeviceEventViewController* open(const DeviceEvent& event) {
        EXPECT_TRUE(DeviceEventViewController::beginPresentingInWindow(event, &host, services));
        for (DeviceEventViewController* viewer :
             DeviceEventViewController::openViewerControllers()) {
            if (DeviceEventViewController::isSameDeviceEvent(viewer->deviceEvent(), event)) {
                return viewer;
            }
        }
        return nullptr;
    }

    static QStringList rows(DeviceEventViewController* viewer) {
        QStringList result;
        for (const GenericTableItemPtr& item : viewer->contentArray) {
            result << item->itemIdentifier.value_or(QString());
        }
        return result;
    }

    static QLabel* subtitle(DeviceEventViewController* viewer, int row) {
        auto* cell = qobject_cast<SeparatorSwitchTableViewCell*>(
            viewer->detailsTableView()->existingView(row, 0));
        return cell ? cell->subtitleTextField : nullptr;
    }

    QString root;
    QWidget host;
    RecordingEditor editor;
    RecordingDesktop desktop;
    int beeps = 0;
    UserLinkOpener links{
        {.desktop = &desktop, .openApplicationLink = {}, .beep = [this] { ++beeps; }}};
    DeviceEventViewerServices services;
};

TEST_F(DeviceEventViewControllerTest, TheImportNeedsFiveMinutesAndNoOwnExport) {
    write("short", {"DTSTART:20261214T120000Z", "DTEND:20261214T120459Z", "SUMMARY:Short"});
    write("long", {"DTSTART:20261214T120000Z", "DTEND:20261214T120500Z", "SUMMARY:Long",
                   "DESCRIPTION:Bring shoes", "URL:https://example.org/a?b=1&c=2"});
    const struct {
        const char* uid;
        bool importable;
        QStringList rows;
    } cases[] = {
        {"short", false, {"title"}},
        {"long", true, {"title", "notes", "url"}},
        {"exported", false, {"title"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        DeviceEvent event;
        if (QLatin1String(c.uid) == QLatin1String("exported")) {
            // The store leaves this application's exports out; the month
            // calendar may still hold one read before.
            event.calendarItemExternalIdentifier = QStringLiteral("exported");
            event.title = QStringLiteral("Exported");
            event.dateInterval =
                foundation::DateInterval(berlin(2026, 12, 14, 12), berlin(2026, 12, 14, 14));
            event.url = QUrl(QStringLiteral("corvinta2://show?id=E1"));
            event.isCalSyncExportedEvent = true;
        } else {
            event = read(c.uid);
        }
        DeviceEventViewController* viewer = open(event);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->importAsParentingTimeButton()->isEnabled(), c.importable);
        EXPECT_EQ(rows(viewer), c.rows);
    }
}

TEST_F(DeviceEventViewControllerTest, TheWindowHasItsToolbarAndIsAsTallAsItsRows) {
    write("plain", {"DTSTART:20261214T120000Z", "DTEND:20261214T130000Z", "SUMMARY:Dentist"});
    write("notes", {"DTSTART:20261214T120000Z", "DTEND:20261214T130000Z", "SUMMARY:Dentist",
                    "DESCRIPTION:" + QString("Line of notes. ").repeated(30)});
    DeviceEventViewController* plain = open(read("plain"));
    ASSERT_NE(plain, nullptr);
    QToolBar* toolbar = plain->window()->toolbar();
    EXPECT_EQ(toolbar->objectName(), "DeviceEventViewController.Toolbar");
    EXPECT_EQ(plain->importAsParentingTimeButton()->text(), "IMPORT");
    EXPECT_EQ(plain->importAsParentingTimeButton()->toolTip(), "IMPORT AS PARENTING TIME");
    EXPECT_EQ(plain->window()->width(), 340);
    EXPECT_EQ(plain->window()->parentWidget(), &host);
    const int oneRow = plain->view()->height();
    EXPECT_EQ(oneRow, plain->detailsTableView()->fittingHeight() + 30);
    EXPECT_LT(oneRow, plain->contentSize().height());

    DeviceEventViewController* notes = open(read("notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_GT(notes->view()->height(), oneRow + 40);
    EXPECT_LE(notes->view()->height(), notes->contentSize().height());

    // Tab reaches the import button.
    plain->window()->activateWindow();
    QApplication::setActiveWindow(plain->window());
    plain->importAsParentingTimeButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), plain->importAsParentingTimeButton());
    EXPECT_NE(plain->importAsParentingTimeButton()->focusPolicy() & Qt::TabFocus, 0);
}

// A whole-day event's last day is the day before its end.
TEST_F(DeviceEventViewControllerTest, WholeDayEventsShowDatesWithoutTimes) {
    write("holiday",
          {"DTSTART;VALUE=DATE:20251003", "DTEND;VALUE=DATE:20251004", "SUMMARY:Unity Day"});
    write("camp", {"DTSTART;VALUE=DATE:20251020", "DTEND;VALUE=DATE:20251023", "SUMMARY:Camp"});
    write("timed", {"DTSTART:20251003T080000Z", "DTEND:20251003T093000Z", "SUMMARY:Call"});
    EXPECT_EQ(DeviceEventViewController::datesText(read("holiday")), "Oct 3, 2025");
    EXPECT_EQ(DeviceEventViewController::datesText(read("camp")), "Oct 20, 2025 - Oct 22, 2025");
    EXPECT_EQ(DeviceEventViewController::datesText(read("timed")),
              QStringLiteral("Oct 3, 2025, 10:00\u202FAM - 11:30\u202FAM"));
    DeviceEventViewController* viewer = open(read("holiday"));
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(subtitle(viewer, 0), nullptr);
    EXPECT_EQ(subtitle(viewer, 0)->text(), "Oct 3, 2025");
}

// The import closes the viewer and opens an unsaved actual care event with
// the device event's dates and the last-used caregiver and children; a
// one-day holiday becomes one day of care.
TEST_F(DeviceEventViewControllerTest, ImportOpensAnUnsavedCareEventWithTheLastUsedPersons) {
    const CustodyPerson alex = addPerson("Alex", CustodyPersonType::caregiver);
    addPerson("Bo", CustodyPersonType::caregiver);
    addPerson("Mia", CustodyPersonType::child);
    const CustodyPerson leo = addPerson("Leo", CustodyPersonType::child);
    LastUsedValues values;
    values.lastCaregiverNick = QStringLiteral("Alex");
    values.lastBeneficiariesNicks = QStringList{"Leo"};
    saveUserSettings(values);
    write("holiday", {"DTSTART;VALUE=DATE:20251003", "DTEND;VALUE=DATE:20251004",
                      "SUMMARY:Unity Day", "DESCRIPTION:Flags"});
    const DeviceEvent holiday = read("holiday");
    DeviceEventViewController* viewer = open(holiday);
    ASSERT_NE(viewer, nullptr);
    QPointer<DeviceEventViewerWindow> window = viewer->window();
    viewer->importAsParentingTimeButton()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    ASSERT_EQ(editor.opened.size(), 1);
    const CustodyEvent& event = editor.opened.front();
    EXPECT_FALSE(event.managedObjectID.has_value());
    EXPECT_FALSE(store().event(event.identifier, false).has_value());
    EXPECT_EQ(event.type, CustodyEventType::care);
    EXPECT_EQ(event.status, CustodyEventStatus::actual);
    EXPECT_EQ(event.title, "Unity Day");
    EXPECT_EQ(event.notes, "Flags");
    EXPECT_EQ(event.dateFrom, berlin(2025, 10, 3, 0));
    EXPECT_EQ(event.dateTo, berlin(2025, 10, 4, 0));
    EXPECT_EQ(event.plannedDateFrom, event.dateFrom);
    EXPECT_EQ(event.plannedDateTo, event.dateTo);
    EXPECT_EQ(event.caregiver, alex.identifier);
    EXPECT_EQ(event.beneficiaries, QStringList{leo.identifier});
}

TEST_F(DeviceEventViewControllerTest, ADisabledImportIsRefused) {
    write("short", {"DTSTART:20261214T120000Z", "DTEND:20261214T120100Z", "SUMMARY:Short"});
    DeviceEventViewController* viewer = open(read("short"));
    ASSERT_NE(viewer, nullptr);
    LogCapture log;
    viewer->handleImportAsCustodyEvent();
    EXPECT_TRUE(log.contains("Not permitted"));
    EXPECT_TRUE(editor.opened.isEmpty());
}

TEST_F(DeviceEventViewControllerTest, TheViewerFollowsTheCalendarAndClosesWhenTheEventGoes) {
    const QString path =
        write("dentist", {"DTSTART:20261214T120000Z", "DTEND:20261214T130000Z", "SUMMARY:Dentist"});
    write("school", {"DTSTART:20261215T120000Z", "DTEND:20261215T130000Z", "SUMMARY:School"});
    DeviceEventViewController* dentist = open(read("dentist"));
    DeviceEventViewController* school = open(read("school"));
    ASSERT_NE(dentist, nullptr);
    ASSERT_NE(school, nullptr);
    QPointer<DeviceEventViewerWindow> dentistWindow = dentist->window();
    QPointer<DeviceEventViewerWindow> schoolWindow = school->window();

    write("dentist",
          {"DTSTART:20261214T120000Z", "DTEND:20261214T120200Z", "SUMMARY:Dentist moved"});
    foundation::NotificationCenter::defaultCenter().post(DeviceEventStore::didChangeNotification());
    ASSERT_TRUE(dentistWindow);
    EXPECT_EQ(dentistWindow->windowTitle(), "Dentist moved");
    EXPECT_FALSE(dentist->importAsParentingTimeButton()->isEnabled());

    ASSERT_TRUE(QFile::remove(path));
    foundation::NotificationCenter::defaultCenter().post(DeviceEventStore::didChangeNotification());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dentistWindow);
    ASSERT_TRUE(schoolWindow);

    EventStore::setAuthorizationStatus(AuthorizationStatus::denied);
    foundation::NotificationCenter::defaultCenter().post(DeviceEventStore::didChangeNotification());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(schoolWindow);
}

TEST_F(DeviceEventViewControllerTest, OpeningTheSameEventAgainBringsItsViewerForward) {
    write("dentist", {"DTSTART:20261214T120000Z", "DTEND:20261214T130000Z", "SUMMARY:Dentist"});
    DeviceEventViewController* first = open(read("dentist"));
    // A second read of the same entry is the same event.
    EXPECT_EQ(open(read("dentist")), first);
    EXPECT_EQ(DeviceEventViewController::openViewerControllers().size(), 1);
    DeviceEventViewerPresenter presenter(services);
    EXPECT_TRUE(presenter.beginPresentingInWindow(read("dentist"), &host));
    EXPECT_EQ(DeviceEventViewController::openViewerControllers().size(), 1);
}

// Links of other people's calendars open only when they are web or mail
// links; very long texts are shown cut.
TEST_F(DeviceEventViewControllerTest, LinksAndLongTextsFromOtherCalendars) {
    write("web", {"DTSTART:20261214T120000Z", "DTEND:20261214T130000Z", "SUMMARY:Web",
                  "URL:https://example.org/a&b"});
    write("script", {"DTSTART:20261214T120000Z", "DTEND:20261214T130000Z", "SUMMARY:Script",
                     "URL:javascript:alert(1)"});
    write("file", {"DTSTART:20261214T120000Z", "DTEND:20261214T130000Z", "SUMMARY:File",
                   "URL:file:///etc/passwd"});
    write("long", {"DTSTART:20261214T120000Z", "DTEND:20261214T130000Z",
                   "SUMMARY:" + QString(10000, QLatin1Char('T')),
                   "DESCRIPTION:" + QString(1024 * 1024, QLatin1Char('n'))});

    DeviceEventViewController* web = open(read("web"));
    ASSERT_NE(web, nullptr);
    web->openLink();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened.front().host(), "example.org");
    for (const char* uid : {"script", "file"}) {
        SCOPED_TRACE(uid);
        DeviceEventViewController* viewer = open(read(uid));
        ASSERT_NE(viewer, nullptr);
        ASSERT_EQ(rows(viewer), QStringList({"title", "url"}));
        const int before = beeps;
        LogCapture log;
        viewer->openLink();
        EXPECT_EQ(beeps, before + 1);
        EXPECT_FALSE(log.text().empty());
    }
    EXPECT_EQ(desktop.opened.size(), 1);

    DeviceEventViewController* longer = open(read("long"));
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(longer->window()->windowTitle().size(),
              DeviceEventViewController::maximumShownTitleLength + 1);
    ASSERT_NE(subtitle(longer, 1), nullptr);
    EXPECT_EQ(subtitle(longer, 1)->text().size(),
              DeviceEventViewController::maximumShownNotesLength + 1);
    EXPECT_LE(longer->view()->height(), longer->contentSize().height());
}

}  // namespace
