#include "widgets/host/WidgetPlugins.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QPluginLoader>

#ifndef CORVINTA_WIDGET_PLUGIN_BUILD_DIR
#define CORVINTA_WIDGET_PLUGIN_BUILD_DIR ""
#endif
#ifndef CORVINTA_WIDGET_PLUGIN_INSTALL_SUBDIR
#define CORVINTA_WIDGET_PLUGIN_INSTALL_SUBDIR "lib/corvinta2/widgets"
#endif

namespace {

void printFailure(const QString& file, const QString& reason) {
    printLine(QStringLiteral("Error in WidgetHost.loadPlugins(): ") + file + QStringLiteral(": ") +
              reason);
}

}  // namespace

WidgetPlugins::~WidgetPlugins() = default;

QStringList WidgetPlugins::defaultFolders() {
    QStringList folders;
    const QString installed =
        QDir(QCoreApplication::applicationDirPath())
            .absoluteFilePath(QStringLiteral("../") +
                              QLatin1String(CORVINTA_WIDGET_PLUGIN_INSTALL_SUBDIR));
    folders << QDir::cleanPath(installed);
    const QString build = QString::fromUtf8(CORVINTA_WIDGET_PLUGIN_BUILD_DIR);
    if (!build.isEmpty()) {
        folders << build;
    }
    return folders;
}

void WidgetPlugins::loadFolders(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name :
             dir.entryList({QStringLiteral("*.so")}, QDir::Files | QDir::Readable, QDir::Name)) {
            auto loader = std::make_unique<QPluginLoader>(dir.absoluteFilePath(name));
            const QJsonObject metaData = loader->metaData();
            if (metaData.value(QStringLiteral("IID")).toString() !=
                QLatin1String(CORVINTA_WIDGET_PLUGIN_IID)) {
                printFailure(name, loader->errorString().isEmpty() || metaData.isEmpty()
                                       ? QStringLiteral("Not a widget plug-in")
                                       : loader->errorString());
                continue;
            }
            const QString kind = metaData.value(QStringLiteral("MetaData"))
                                     .toObject()
                                     .value(QStringLiteral("kind"))
                                     .toString();
            if (kind.isEmpty() || find(kind)) {
                continue;
            }
            QObject* instance = loader->instance();
            auto* plugin = qobject_cast<widgetkit::WidgetPlugin*>(instance);
            if (!plugin) {
                printFailure(name, loader->errorString());
                continue;
            }
            m_plugins.push_back({kind, name, plugin, plugin->declaration()});
            m_loaders.push_back(std::move(loader));
        }
    }
}

void WidgetPlugins::add(widgetkit::WidgetPlugin* plugin) {
    const widgetkit::WidgetDeclaration declaration = plugin->declaration();
    m_plugins.push_back({declaration.kind, QString(), plugin, declaration});
}

const LoadedWidgetPlugin* WidgetPlugins::find(const QString& kind) const {
    for (const LoadedWidgetPlugin& loaded : m_plugins) {
        if (loaded.kind == kind) {
            return &loaded;
        }
    }
    return nullptr;
}
