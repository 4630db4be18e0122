#pragma once

// The desktop widget host: the placed widgets (one window and timeline each),
// reloads on the application's request ("ReloadTimelines" on the session bus,
// per kind) and, in case no signal comes, when a payload file in the group
// folder changes; links open only when they are the application's own.
//
//   WidgetHost host(plugins, store);
//   host.start();                       // windows, bus, file watch
//
// The URL handler and the environment's scales are injectable for tests.

#include "widgets/host/WidgetInstances.h"
#include "widgets/host/WidgetPlugins.h"
#include "widgets/host/WidgetTimelineController.h"
#include "widgets/host/WidgetWindow.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <map>
#include <memory>
#include <vector>

class WidgetHost : public QObject {
    Q_OBJECT
public:
    WidgetHost(WidgetPlugins& plugins, WidgetInstanceStore store, QObject* parent = nullptr);
    ~WidgetHost() override;

    // Shows the stored widgets, listens for reload requests and watches the
    // payload files.
    void start(bool showWindows = true);
    // The gallery, when no widget is placed.
    void showGalleryIfEmpty();

    // Places a new widget; absent for an unknown kind or a family it does not
    // offer.
    std::optional<QString> addInstance(const QString& kind, widgetkit::WidgetFamily family);
    void removeInstance(const QString& identifier);
    void setConfiguration(const QString& identifier, const QVariantMap& configuration);
    // Opens the instance's configuration dialog (no-op without one).
    void configure(const QString& identifier);

    // Asks every widget of the kind for a new timeline.
    void reloadTimelines(const QString& kind);
    void reloadAllTimelines();

    const std::vector<WidgetInstance>& instances() const { return m_instances; }
    WidgetTimelineController* controller(const QString& identifier) const;
    WidgetWindow* window(const QString& identifier) const;

    // Opens a link through the handler when it is a "corvinta2:" URL; any
    // other prints "Error in WidgetHost.openURL(_:): Refused URL with scheme
    // <scheme>". The default handler is the desktop's.
    void openURL(const QUrl& url);
    void setURLHandlerForTesting(widgetkit::OpenURLHandler handler);

    // The display scales of the screens (distinct device pixel ratios).
    static std::vector<qreal> screenScales();
    widgetkit::WidgetEnvironment environment() const;
    void setHostGeneration(int generation) { m_hostGeneration = generation; }

    // The payload file of a kind in the group folder, or empty.
    static QString payloadFileName(const QString& kind);
    // Looks at the group folder now (the watcher's slot).
    void checkPayloadFiles();

    void showGallery();

    // Where a new widget of the size goes on the screen's available geometry,
    // given the rectangles the other widgets take: the rightmost column with
    // room, from its top, 24 points in from the screen's edges and 16 from
    // every other widget; failing that, anywhere on the available geometry
    // that covers none; and only when the widgets leave no such place, over
    // them, but never exactly on another's corner.
    static QPoint freePosition(const QSize& size, const QRect& available,
                               const std::vector<QRect>& placed);

private slots:
    void onReloadTimelines(const QString& kind);

private:
    void startInstance(const WidgetInstance& instance, bool showWindow);
    void saveInstances() const;
    // A free place on the primary screen for a new widget of the family, out
    // of the way of the shown windows and of every stored widget's place.
    QPoint newWidgetPosition(widgetkit::WidgetFamily family) const;
    widgetkit::TimelineProviderContext context(const WidgetInstance& instance) const;
    void watchGroupFolder();

    WidgetPlugins& m_plugins;
    WidgetInstanceStore m_store;
    std::vector<WidgetInstance> m_instances;
    std::map<QString, std::unique_ptr<WidgetTimelineController>> m_controllers;
    std::map<QString, std::unique_ptr<WidgetWindow>> m_windows;
    widgetkit::OpenURLHandler m_urlHandler;
    int m_hostGeneration = widgetkit::WidgetEnvironment::currentHostGeneration;
    bool m_showWindows = true;
    QFileSystemWatcher m_watcher;
    QString m_groupFolder;
    // What each payload file looked like last time.
    QHash<QString, QString> m_fileStamps;
    QPointer<QWidget> m_gallery;
};
