#include "platform/widgetkit/WidgetDeclaration.h"

#include <algorithm>

namespace widgetkit {

bool WidgetDeclaration::supports(WidgetFamily family, int hostGeneration) const {
    if (!supportedFamilies) {
        return false;
    }
    const std::vector<WidgetFamily> families = supportedFamilies(hostGeneration);
    return std::find(families.begin(), families.end(), family) != families.end();
}

}  // namespace widgetkit
