#pragma once

// Posts "tovquel.firstWeekdaySettingsDidChangeNotification" when the stored
// calendar settings ("tovquel.calendarSettings") change. The application
// never writes them itself, so the change comes from outside: the settings
// file is watched, and a write that leaves the record as it was posts
// nothing. A change posted in this process is taken as already known.

#include "core/CalendarSettings.h"

#include "platform/foundation/NotificationCenter.h"

#include <QObject>

class QFileSystemWatcher;

class CalendarSettingsMonitor : public QObject {
    Q_OBJECT
public:
    explicit CalendarSettingsMonitor(QObject* parent = nullptr);
    ~CalendarSettingsMonitor() override;

    // Reads the record and posts when it differs from the last one seen.
    void check();

private:
    void watch();

    QFileSystemWatcher* m_watcher;
    CalendarSettings m_settings;
    foundation::NotificationCenter::ObserverToken m_observer = 0;
};
