/*
 * Watches the user-defaults file and its folder, and posts the calendar settings change
 * notification when the stored record differs from the copy in m_settings. Each watcher event
 * re-arms the watch and then compares. A change notification from elsewhere only refreshes
 * m_settings, so the same change is not posted again.
 */
#include "services/CalendarSettingsMonitor.h"

#include "core/PersistentUserSettings.h"

#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

CalendarSettingsMonitor::CalendarSettingsMonitor(QObject* parent)
    : QObject(parent),
      m_watcher(new QFileSystemWatcher(this)),
      m_settings(loadUserSettings<CalendarSettings>()) {
    // The file is replaced whole on every write: the folder's change is what
    // tells of a new file.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { check(); });
    // A change to the file itself is checked too, not only a change to the folder.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { check(); });
    watch();
    m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
        CalendarSettings::changeNotificationName(), [this](const foundation::Notification&) {
            m_settings = loadUserSettings<CalendarSettings>();
        });
}

CalendarSettingsMonitor::~CalendarSettingsMonitor() {
    foundation::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void CalendarSettingsMonitor::watch() {
    const QFileInfo file(foundation::UserDefaults::standard().filePath());
    // Paths are added only when they exist and aren't watched yet, so a file that appears later is
    // picked up on the next check.
    if (file.dir().exists() && !m_watcher->directories().contains(file.absolutePath())) {
        m_watcher->addPath(file.absolutePath());
    }
    if (file.exists() && !m_watcher->files().contains(file.absoluteFilePath())) {
        m_watcher->addPath(file.absoluteFilePath());
    }
}

void CalendarSettingsMonitor::check() {
    watch();
    const CalendarSettings settings = loadUserSettings<CalendarSettings>();
    // A record equal to the last one seen posts nothing.
    if (settings == m_settings) {
        return;
    }
    m_settings = settings;
    foundation::NotificationCenter::defaultCenter().post(
        CalendarSettings::changeNotificationName());
}
