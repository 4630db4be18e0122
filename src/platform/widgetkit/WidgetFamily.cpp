#include "platform/widgetkit/WidgetFamily.h"

#include <array>

namespace widgetkit {

namespace {

struct FamilyInfo {
    WidgetFamily family;
    const char* name;
    const char* shortName;
    QSizeF size;
};

const std::array<FamilyInfo, 7>& families() {
    static const std::array<FamilyInfo, 7> table{{
        {WidgetFamily::systemSmall, "systemSmall", "small", QSizeF(170, 170)},
        {WidgetFamily::systemMedium, "systemMedium", "medium", QSizeF(364, 170)},
        {WidgetFamily::systemLarge, "systemLarge", "large", QSizeF(364, 382)},
        {WidgetFamily::systemExtraLarge, "systemExtraLarge", "extraLarge", QSizeF(768, 382)},
        {WidgetFamily::accessoryCircular, "accessoryCircular", "circular", QSizeF(170, 170)},
        {WidgetFamily::accessoryRectangular, "accessoryRectangular", "rectangular",
         QSizeF(170, 170)},
        {WidgetFamily::accessoryInline, "accessoryInline", "inline", QSizeF(170, 170)},
    }};
    return table;
}

}  // namespace

QString familyName(WidgetFamily family) {
    for (const FamilyInfo& info : families()) {
        if (info.family == family) {
            return QString::fromLatin1(info.name);
        }
    }
    return {};
}

std::optional<WidgetFamily> familyFromName(const QString& name) {
    for (const FamilyInfo& info : families()) {
        if (name == QLatin1String(info.name) || name == QLatin1String(info.shortName)) {
            return info.family;
        }
    }
    return std::nullopt;
}

QSizeF hostDisplaySize(WidgetFamily family) {
    for (const FamilyInfo& info : families()) {
        if (info.family == family) {
            return info.size;
        }
    }
    return QSizeF(170, 170);
}

const std::vector<WidgetFamily>& allFamilies() {
    static const std::vector<WidgetFamily> all = [] {
        std::vector<WidgetFamily> list;
        for (const FamilyInfo& info : families()) {
            list.push_back(info.family);
        }
        return list;
    }();
    return all;
}

}  // namespace widgetkit
