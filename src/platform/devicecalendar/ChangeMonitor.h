#pragma once

// Watches the calendars root and its calendar folders, so that a change made
// by another program (a sync tool, a calendar application) shows without
// restarting: after a quiet interval following the last change it posts
// EventStore::changedNotificationName() on the default notification centre.
// The root need not exist yet: its parent is watched until it appears.
//
// Lives on the thread that makes it, which must run an event loop.

#include <QObject>
#include <QString>
#include <QTimer>

class QFileSystemWatcher;

namespace devicecalendar {

class ChangeMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int quietMilliseconds = 300;

    explicit ChangeMonitor(QString rootPath, QObject* parent = nullptr);
    ~ChangeMonitor() override;

    QString rootPath() const { return m_rootPath; }
    // The folders watched now.
    QStringList watchedFolders() const;

private:
    void scheduleChange();
    void rewatch();
    void postChange();

    QString m_rootPath;
    QFileSystemWatcher* m_watcher;
    QTimer m_quiet;
};

}  // namespace devicecalendar
