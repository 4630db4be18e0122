#pragma once

// What a widget plug-in declares: its kind (the name the application's
// reload requests use), the string keys of its name and description, the
// families it offers (which may depend on the host generation) and whether
// the user configures each instance.

#include "platform/widgetkit/WidgetFamily.h"

#include <QString>

#include <functional>
#include <vector>

namespace widgetkit {

struct WidgetDeclaration {
    QString kind;
    QString configurationDisplayNameKey;
    QString descriptionKey;
    std::function<std::vector<WidgetFamily>(int hostGeneration)> supportedFamilies;
    bool isConfigurable = false;

    bool supports(WidgetFamily family, int hostGeneration) const;
};

}  // namespace widgetkit
