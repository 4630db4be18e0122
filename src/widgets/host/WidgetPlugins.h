#pragma once

// The widget plug-ins the host found: each module in the plug-in folders
// whose metadata declares a widget is loaded with QPluginLoader. A module
// that does not load (damaged, missing libraries, another interface) prints
// "Error in WidgetHost.loadPlugins(): <file>: <reason>" and is skipped; the
// others still run.

#include "platform/widgetkit/ui/WidgetPlugin.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <QPluginLoader>

struct LoadedWidgetPlugin {
    QString kind;
    QString fileName;
    widgetkit::WidgetPlugin* plugin = nullptr;
    widgetkit::WidgetDeclaration declaration;
};

class WidgetPlugins {
public:
    // The build's plug-in folder and, installed, <prefix>/<libdir>/corvinta2/widgets.
    static QStringList defaultFolders();

    WidgetPlugins() = default;
    ~WidgetPlugins();
    WidgetPlugins(const WidgetPlugins&) = delete;
    WidgetPlugins& operator=(const WidgetPlugins&) = delete;

    // Loads every "*.so" of the folders; the first module of a kind wins.
    void loadFolders(const QStringList& folders);
    // A plug-in made in the program itself (tests).
    void add(widgetkit::WidgetPlugin* plugin);

    const std::vector<LoadedWidgetPlugin>& plugins() const { return m_plugins; }
    const LoadedWidgetPlugin* find(const QString& kind) const;

private:
    std::vector<LoadedWidgetPlugin> m_plugins;
    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
};
