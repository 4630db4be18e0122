#pragma once

// Recorders for what the month calendar's clicks and menus reach: the
// editor, the device event viewer, the link opener, the beep, the selection
// and a store of events by identifier.

#include "app/maincalendar/CalendarActionServices.h"
#include "app/maincalendar/MainCalendarViewController.h"

#include "calendar/CalendarDay.h"
#include "calendar/CalendarEntry.h"
#include "calendar/CalendarLayout.h"

#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <map>

namespace calendarfixture {

struct RecordingEditor : CustodyEventPresenter {
    bool answer = true;
    std::vector<CustodyEvent> presented;
    bool beginPresentingInWindow(const CustodyEvent& event, QWidget*) override {
        presented.push_back(event);
        return answer;
    }
};

struct RecordingViewer : DeviceEventPresenter {
    bool answer = true;
    std::vector<DeviceEvent> presented;
    bool beginPresentingInWindow(const DeviceEvent& event, QWidget*) override {
        presented.push_back(event);
        return answer;
    }
};

struct RecordingOpener : UrlOpener {
    std::vector<QUrl> opened;
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

struct FixedUnsavedEvents : UnsavedCustodyEventsSource {
    QHash<QString, CustodyEvent> events;
    QHash<QString, CustodyEvent> modifiedCustodyEventsByIdentifier() const override {
        return events;
    }
};

// The services wired to the recorders and a map of stored events.
struct Recorders {
    RecordingEditor editor;
    RecordingViewer viewer;
    RecordingOpener opener;
    FixedUnsavedEvents unsaved;
    std::map<QString, CustodyEvent> stored;
    std::vector<std::pair<QString, bool>> reads;
    std::vector<CustodyEvent> written;
    std::vector<std::vector<std::any>> selections;
    bool locked = false;
    int beeps = 0;
    std::optional<foundation::Date> pointedDate;
    std::vector<CustodyEvent> pageEvents;
    std::vector<CustodyPerson> persons;
    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath("defaults.plist")};

    CalendarActionServices services() {
        CalendarActionServices services;
        services.storedEvent = [this](const QString& identifier, bool withAttachments) {
            reads.emplace_back(identifier, withAttachments);
            const auto found = stored.find(identifier);
            return found == stored.end() ? std::nullopt
                                         : std::optional<CustodyEvent>(found->second);
        };
        services.writeEvent = [this](const CustodyEvent& event, int) {
            written.push_back(event);
            return true;
        };
        services.persons = [this] { return persons; };
        services.refusesUserChanges = [this] { return locked; };
        services.unsavedEvents = [this] { return unsaved.modifiedCustodyEventsByIdentifier(); };
        services.eventEditor = &editor;
        services.deviceEventViewer = &viewer;
        services.urlOpener = &opener;
        services.beep = [this] { ++beeps; };
        services.settings = SettingsStore(defaults);
        services.lastPointedDate = [this] { return pointedDate; };
        services.pageCustodyEvents = [this] { return pageEvents; };
        services.designatedPersons = [this] { return persons; };
        services.updateSelection = [this](const std::vector<std::any>& contexts) {
            selections.push_back(contexts);
        };
        return services;
    }
};

inline objectstore::ManagedObjectID objectID(qint64 row) {
    return objectstore::ManagedObjectID(QStringLiteral("Event"), row, false);
}

// A stored, owned, planned care event of two hours.
inline CustodyEvent storedEvent(const QString& identifier,
                                CustodyEventStatus status = CustodyEventStatus::planned) {
    CustodyEvent event = CustodyEvent::initNew(CustodyEventType::care, identifier);
    event.managedObjectID = objectID(1);
    event.status = status;
    event.dateFrom = event.plannedDateFrom = foundation::Date(818852400.0);
    event.dateTo = event.plannedDateTo = event.dateFrom + 7200.0;
    return event;
}

inline DeviceEvent deviceEvent(const QString& title, double duration = 3600.0) {
    DeviceEvent event;
    event.title = title;
    event.dateInterval =
        foundation::DateInterval::withDuration(foundation::Date(818852400.0), duration);
    return event;
}

inline CalendarEntryPtr entry(const CustodyEvent& event, CalendarEntry::SelectionStyle style =
                                                             CalendarEntry::SelectionStyle::none) {
    return CalendarEntry::initFromCustodyEvent(event, {}, style, BarLabelStyle::title, 0);
}

inline CalendarEntryPtr entry(const DeviceEvent& event, CalendarEntry::SelectionStyle style =
                                                            CalendarEntry::SelectionStyle::none) {
    return CalendarEntry::initFromDeviceEvent(event, style, BarLabelStyle::title, 0);
}

// An entry whose context is neither kind of event, as a built-in holiday's.
inline CalendarEntryPtr holidayEntry() {
    return std::make_shared<CalendarEntry>(
        std::any(QStringLiteral("holiday")), CalendarEntry::EntryType::fixedPublicHoliday,
        CustodyEventStatus::actual, QStringLiteral("New Year"), foundation::DateInterval(), true,
        QList<QColor>{}, QString(), CalendarEntry::SelectionStyle::none, BarLabelStyle::title, 0);
}

inline CalendarDayPtr day(foundation::Date start, foundation::Date end) {
    return std::make_shared<CalendarDay>(foundation::DateInterval(start, end), false, true, false,
                                         true);
}

inline DrawingElement element(std::any represented, QRectF rect = QRectF(0, 0, 100, 100)) {
    return DrawingElement{rect, std::move(represented)};
}

}  // namespace calendarfixture
