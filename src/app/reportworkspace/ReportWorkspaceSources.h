#pragma once

// What the report workspace reads of the rest of the application: the
// store's persons and change token, the device calendars, the settings and
// the background services' rendered report. The window and its panes take
// these as functions, so tests hand in fixed values; `application()` gives
// the real ones.

#include "core/CustodyPerson.h"
#include "core/SettingsStore.h"
#include "report/ReportRenderTypes.h"

#include "platform/devicecalendar/Calendar.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The background services' last rendering as the workspace sees it.
struct ReportDocumentState {
    ReportRenderResult result;
    std::optional<QUrl> url;

    // The URL when the result has no error and at least one page; none
    // otherwise (a rendering in progress plays no part).
    std::optional<QUrl> renderedReportURL() const;
};

struct ReportWorkspaceSources {
    using CalendarPointer = std::shared_ptr<const devicecalendar::Calendar>;

    // The persons of the store's view context, caregivers first, then
    // children; empty (after the store's log line) without a loaded store.
    std::function<std::vector<CustodyPerson>()> persons;
    std::function<QString()> persistentContentChangeToken;
    // Sorted by title; empty without calendar access.
    std::function<std::vector<CalendarPointer>()> deviceCalendars;
    std::function<QStringList()> holidaysCalendarIdentifiers;
    std::function<ReportDocumentState()> report;
    SettingsStore settings = SettingsStore::standard();

    // The application's own sources for everything left unset.
    void fillMissing();
    static ReportWorkspaceSources application();
};
