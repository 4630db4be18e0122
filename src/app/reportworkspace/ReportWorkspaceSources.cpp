#include "app/reportworkspace/ReportWorkspaceSources.h"

#include "database/CloudKitStore.h"
#include "database/PersonScope.h"
#include "devicecalendars/DeviceEventStore.h"
#include "services/BackgroundServiceStore.h"

std::optional<QUrl> ReportDocumentState::renderedReportURL() const {
    if (result.error || result.pageCount < 1 || !url) {
        return std::nullopt;
    }
    return url;
}

void ReportWorkspaceSources::fillMissing() {
    if (!persons) {
        persons = [] { return CloudKitStore::shared().persons(PersonScope::primary); };
    }
    if (!persistentContentChangeToken) {
        persistentContentChangeToken = [] {
            return CloudKitStore::shared().persistentContentChangeToken();
        };
    }
    if (!deviceCalendars) {
        deviceCalendars = [] { return DeviceEventStore::shared().calendars(); };
    }
    if (!holidaysCalendarIdentifiers) {
        holidaysCalendarIdentifiers = [] {
            return DeviceEventStore::shared().holidaysCalendarIdentifiers();
        };
    }
    if (!report) {
        report = [] {
            const BackgroundServiceStore& store = BackgroundServiceStore::shared();
            return ReportDocumentState{store.reportRenderResult(), store.reportURL()};
        };
    }
}

ReportWorkspaceSources ReportWorkspaceSources::application() {
    ReportWorkspaceSources sources;
    sources.fillMissing();
    return sources;
}
