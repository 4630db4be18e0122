#pragma once

// What a widget's view reads from its surroundings: the display scale, the
// rendering mode and the host generation, which stands in for the system
// version the views branch on (13: the older look, 14: the current one).

#include <QString>

#include <optional>

namespace widgetkit {

enum class WidgetRenderingMode { fullColor, accented, vibrant };

// "fullColor", "accented", "vibrant".
QString renderingModeName(WidgetRenderingMode mode);
std::optional<WidgetRenderingMode> renderingModeFromName(const QString& name);

struct WidgetEnvironment {
    static constexpr int currentHostGeneration = 14;

    // Device pixels per point.
    qreal displayScale = 1;
    WidgetRenderingMode widgetRenderingMode = WidgetRenderingMode::fullColor;
    // 13 or 14.
    int hostGeneration = currentHostGeneration;

    bool isGeneration14OrLater() const { return hostGeneration >= 14; }
};

}  // namespace widgetkit
