#pragma once

// What the report workspace tests share: sources that answer fixed values
// held by the test, a settings file in a temporary folder, persons with
// counterpart identifiers and calendars.

#include "app/reportworkspace/ReportWorkspaceSources.h"

#include "core/BerlinTime.h"
#include "core/CustodyPerson.h"
#include "core/PersistentUserSettings.h"
#include "report/ReportSettings.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <memory>

namespace reportworkspacetest {

using berlintime::berlin;

inline CustodyPerson person(const QString& identifier, const QString& name, CustodyPersonType type,
                            QStringList counterparts = {}) {
    CustodyPerson result;
    result.identifier = identifier;
    result.name = name;
    result.nick = name;
    result.type = type;
    if (counterparts.isEmpty()) {
        counterparts = {identifier};
    }
    counterparts.sort();
    result.counterpartIdentifiers = counterparts;
    return result;
}

inline std::shared_ptr<const devicecalendar::Calendar> calendar(const QString& identifier,
                                                                const QString& title) {
    auto result = std::make_shared<devicecalendar::Calendar>();
    result->calendarIdentifier = identifier;
    result->title = title;
    result->sourceTitle = QStringLiteral("Local");
    result->color = QColor(0x2E, 0x86, 0xC1);
    return result;
}

// A settings record with only the custom interval: 1 Jan 2026 to 1 Jan 2027.
inline ReportSettings customIntervalOnly() {
    ReportSettings settings;
    settings.customDateInterval = foundation::DateInterval(berlin(2026, 1, 1), berlin(2027, 1, 1));
    return settings;
}

class Workspace {
public:
    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    std::vector<CustodyPerson> persons;
    QString token = QStringLiteral("token-1");
    std::vector<ReportWorkspaceSources::CalendarPointer> calendars;
    QStringList holidays;
    ReportDocumentState report;
    int settingsNotifications = 0;

    Workspace() {
        m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
            ReportSettings::changeNotificationName(),
            [this](const foundation::Notification&) { ++settingsNotifications; });
    }
    ~Workspace() { foundation::NotificationCenter::defaultCenter().removeObserver(m_observer); }

    SettingsStore settings() { return SettingsStore(defaults); }
    void storeSettings(const ReportSettings& value) {
        settings().setCodableValue(value, ReportSettings::userDefaultsKey());
    }
    ReportSettings storedSettings() { return loadUserSettings<ReportSettings>(settings()); }

    ReportWorkspaceSources sources() {
        ReportWorkspaceSources result;
        result.persons = [this] { return persons; };
        result.persistentContentChangeToken = [this] { return token; };
        result.deviceCalendars = [this] { return calendars; };
        result.holidaysCalendarIdentifiers = [this] { return holidays; };
        result.report = [this] { return report; };
        result.settings = settings();
        return result;
    }

private:
    foundation::NotificationCenter::ObserverToken m_observer = 0;
};

}  // namespace reportworkspacetest
