#include "platform/devicecalendar/ChangeMonitor.h"

#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

namespace devicecalendar {

ChangeMonitor::ChangeMonitor(QString rootPath, QObject* parent)
    : QObject(parent), m_rootPath(std::move(rootPath)), m_watcher(new QFileSystemWatcher(this)) {
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMilliseconds);
    connect(&m_quiet, &QTimer::timeout, this, &ChangeMonitor::postChange);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ChangeMonitor::scheduleChange);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ChangeMonitor::scheduleChange);
    rewatch();
}

ChangeMonitor::~ChangeMonitor() = default;

QStringList ChangeMonitor::watchedFolders() const { return m_watcher->directories(); }

void ChangeMonitor::scheduleChange() { m_quiet.start(); }

void ChangeMonitor::rewatch() {
    // The root and two levels below it (accounts and their calendars), each
    // real folder once however it is reached.
    QStringList wanted;
    QSet<QString> seen;
    const auto add = [&](const QString& path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical)) {
            return false;
        }
        seen.insert(canonical);
        wanted.append(path);
        return true;
    };
    QFileInfo root(m_rootPath);
    if (!root.isDir()) {
        // Wait for the root to appear.
        QString parent = root.absolutePath();
        while (!QFileInfo(parent).isDir() && parent != QDir::rootPath()) {
            parent = QFileInfo(parent).absolutePath();
        }
        add(parent);
    } else if (add(m_rootPath)) {
        const auto flags = QDir::Dirs | QDir::NoDotAndDotDot;
        for (const QFileInfo& top : QDir(m_rootPath).entryInfoList(flags)) {
            if (!add(top.absoluteFilePath())) {
                continue;
            }
            for (const QFileInfo& inner : QDir(top.absoluteFilePath()).entryInfoList(flags)) {
                add(inner.absoluteFilePath());
            }
        }
    }
    const QStringList current = m_watcher->directories();
    QStringList gone;
    for (const QString& path : current) {
        if (!wanted.contains(path)) {
            gone.append(path);
        }
    }
    if (!gone.isEmpty()) {
        m_watcher->removePaths(gone);
    }
    QStringList added;
    for (const QString& path : wanted) {
        if (!current.contains(path)) {
            added.append(path);
        }
    }
    if (!added.isEmpty()) {
        m_watcher->addPaths(added);
    }
}

void ChangeMonitor::postChange() {
    rewatch();
    foundation::NotificationCenter::defaultCenter().post(EventStore::changedNotificationName());
}

}  // namespace devicecalendar
