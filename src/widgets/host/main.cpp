// corvinta2-widgets: shows the journal's desktop widgets, or with --render
// draws one widget entry into a PNG (see WidgetRendering.h). One host runs
// per user: a later start hands its --add requests (or, without any, a wish
// to see the gallery) to the running host and ends with status 0.

#include "widgets/host/WidgetHost.h"
#include "widgets/host/WidgetRendering.h"

#include "app/instance/SingleInstance.h"
#include "platform/foundation/Log.h"

#include <QApplication>
#include <QCommandLineParser>

namespace {

const QString addPrefix = QStringLiteral("--add=");

// Places one widget per request (KIND or KIND:FAMILY; the kind's largest
// family when none is named).
void addWidgets(WidgetHost& host, const WidgetPlugins& plugins, const QStringList& requests,
                int hostGeneration) {
    for (const QString& value : requests) {
        const QStringList parts = value.split(QLatin1Char(':'));
        const LoadedWidgetPlugin* plugin = plugins.find(parts.value(0));
        std::optional<widgetkit::WidgetFamily> chosen =
            parts.size() > 1 ? widgetkit::familyFromName(parts[1]) : std::nullopt;
        if (plugin && !chosen) {
            const auto families = plugin->declaration.supportedFamilies(hostGeneration);
            if (!families.empty()) {
                chosen = families.back();
            }
        }
        if (!chosen || !host.addInstance(parts.value(0), *chosen)) {
            printLine(QStringLiteral("Cannot add ") + value);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvinta2-widgets"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The custody journal's desktop widgets."));
    parser.addHelpOption();
    const QCommandLineOption plugins(QStringLiteral("plugins"),
                                     QStringLiteral("Load the widget plug-ins from FOLDER."),
                                     QStringLiteral("FOLDER"));
    const QCommandLineOption add(QStringLiteral("add"),
                                 QStringLiteral("Place a widget: KIND or KIND:FAMILY."),
                                 QStringLiteral("KIND"));
    const QCommandLineOption generation(QStringLiteral("generation"),
                                        QStringLiteral("Host generation, 13 or 14."),
                                        QStringLiteral("G"), QStringLiteral("14"));
    const QCommandLineOption render(QStringLiteral("render"),
                                    QStringLiteral("Draw one entry of KIND and quit."),
                                    QStringLiteral("KIND"));
    const QCommandLineOption family(QStringLiteral("family"), QStringLiteral("Widget family."),
                                    QStringLiteral("F"), QStringLiteral("systemLarge"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Size in points, WxH."),
                                  QStringLiteral("WxH"));
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("Display scale."),
                                   QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  QStringLiteral("fullColor, accented or vibrant."),
                                  QStringLiteral("M"), QStringLiteral("fullColor"));
    const QCommandLineOption at(QStringLiteral("at"), QStringLiteral("The moment, ISO 8601."),
                                QStringLiteral("TIME"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The PNG to write."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("A configuration value, key=value."),
                                    QStringLiteral("KEY=VALUE"));
    parser.addOptions(
        {plugins, add, generation, render, family, size, scale, mode, at, out, config});
    parser.process(app);

    WidgetPlugins loaded;
    loaded.loadFolders(parser.isSet(plugins) ? QStringList{parser.value(plugins)}
                                             : WidgetPlugins::defaultFolders());

    bool ok = false;
    const int hostGeneration = parser.value(generation).toInt(&ok);
    if (!ok || (hostGeneration != 13 && hostGeneration != 14)) {
        printLine(QStringLiteral("The generation is 13 or 14"));
        return 1;
    }

    if (parser.isSet(render)) {
        WidgetRenderRequest request;
        request.kind = parser.value(render);
        request.generation = hostGeneration;
        const auto parsedFamily = widgetkit::familyFromName(parser.value(family));
        const auto parsedMode = widgetkit::renderingModeFromName(parser.value(mode));
        const double parsedScale = parser.value(scale).toDouble(&ok);
        if (!parsedFamily || !parsedMode || !ok || !parser.isSet(out)) {
            printLine(QStringLiteral("Bad --family, --mode, --scale or no --out"));
            return 1;
        }
        request.family = *parsedFamily;
        request.mode = *parsedMode;
        request.scale = parsedScale;
        request.size = widgetkit::hostDisplaySize(*parsedFamily);
        if (parser.isSet(size)) {
            const std::optional<QSizeF> parsedSize = parseSize(parser.value(size));
            if (!parsedSize) {
                printLine(QStringLiteral("Bad --size"));
                return 1;
            }
            request.size = *parsedSize;
        }
        if (parser.isSet(at)) {
            request.at = parseDate(parser.value(at));
            if (!request.at) {
                printLine(QStringLiteral("Bad --at"));
                return 1;
            }
        }
        request.outputPath = parser.value(out);
        for (const QString& pair : parser.values(config)) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (equals <= 0) {
                printLine(QStringLiteral("Bad --config"));
                return 1;
            }
            bool number = false;
            const qint64 value = pair.mid(equals + 1).toLongLong(&number);
            request.configuration.insert(pair.left(equals), number
                                                                ? QVariant::fromValue(value)
                                                                : QVariant(pair.mid(equals + 1)));
        }
        return renderWidget(loaded, request);
    }

    // A second host would show every placed widget a second time.
    QStringList requests;
    for (const QString& value : parser.values(add)) {
        requests << addPrefix + value;
    }
    SingleInstance instance(QStringLiteral("corvinta2-widgets"));
    switch (instance.start(requests)) {
        case SingleInstance::Role::primary:
            break;
        case SingleInstance::Role::secondary:
            return 0;
        case SingleInstance::Role::failed:
            return 1;
    }

    WidgetHost host(loaded, WidgetInstanceStore());
    host.setHostGeneration(hostGeneration);
    host.start();
    addWidgets(host, loaded, parser.values(add), hostGeneration);
    host.showGalleryIfEmpty();
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &host,
                     [&host, &loaded, hostGeneration](const QStringList& handedOver) {
                         QStringList values;
                         for (const QString& argument : handedOver) {
                             if (argument.startsWith(addPrefix)) {
                                 values << argument.mid(addPrefix.size());
                             }
                         }
                         if (values.isEmpty()) {
                             host.showGallery();
                             return;
                         }
                         addWidgets(host, loaded, values, hostGeneration);
                     });
    return app.exec();
}
