#pragma once

// The sizes a desktop widget comes in, and the size in points that our host
// gives each: small 170 x 170, medium 364 x 170, large 364 x 382, extra large
// 768 x 382. The accessory families are known to the providers but the host
// never shows them; they get the small size.

#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace widgetkit {

enum class WidgetFamily {
    systemSmall,
    systemMedium,
    systemLarge,
    systemExtraLarge,
    accessoryCircular,
    accessoryRectangular,
    accessoryInline,
};

// "systemSmall", "systemMedium", ... (also what the host stores and its
// command line takes; "small", "medium", "large" and "extraLarge" are
// accepted on reading).
QString familyName(WidgetFamily family);
std::optional<WidgetFamily> familyFromName(const QString& name);

// The host's display size of the family, in points.
QSizeF hostDisplaySize(WidgetFamily family);

// Every family, in declaration order.
const std::vector<WidgetFamily>& allFamilies();

}  // namespace widgetkit
