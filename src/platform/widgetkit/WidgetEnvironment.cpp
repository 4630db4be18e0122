#include "platform/widgetkit/WidgetEnvironment.h"

namespace widgetkit {

QString renderingModeName(WidgetRenderingMode mode) {
    switch (mode) {
        case WidgetRenderingMode::fullColor:
            return QStringLiteral("fullColor");
        case WidgetRenderingMode::accented:
            return QStringLiteral("accented");
        case WidgetRenderingMode::vibrant:
            return QStringLiteral("vibrant");
    }
    return {};
}

std::optional<WidgetRenderingMode> renderingModeFromName(const QString& name) {
    for (const WidgetRenderingMode mode :
         {WidgetRenderingMode::fullColor, WidgetRenderingMode::accented,
          WidgetRenderingMode::vibrant}) {
        if (name == renderingModeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

}  // namespace widgetkit
