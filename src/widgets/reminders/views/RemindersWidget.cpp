#include "widgets/reminders/views/RemindersWidget.h"

#include "widgets/reminders/RemindersWidgetTimelineProvider.h"

using widgetkit::WidgetFamily;

namespace RemindersWidget {

widgetkit::WidgetDeclaration declaration() {
    widgetkit::WidgetDeclaration declaration;
    declaration.kind = RemindersWidgetTimelineProvider::kind();
    declaration.configurationDisplayNameKey =
        QStringLiteral("PLANNED EVENTS / WIDGET CONFIGURATION DISPLAY NAME");
    declaration.descriptionKey =
        QStringLiteral("SHOWS A LIST OF PLANNED EVENTS / WIDGET DESCRIPTION");
    declaration.supportedFamilies = [](int hostGeneration) {
        if (hostGeneration >= 14) {
            return std::vector<WidgetFamily>{WidgetFamily::systemSmall, WidgetFamily::systemLarge,
                                             WidgetFamily::systemExtraLarge};
        }
        return std::vector<WidgetFamily>{WidgetFamily::systemSmall, WidgetFamily::systemLarge};
    };
    declaration.isConfigurable = false;
    return declaration;
}

}  // namespace RemindersWidget
