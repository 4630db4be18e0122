#pragma once

// The reminders widget's declaration: kind "tovquel.reminders-widget", no
// configuration, the small and large families, and from generation 14 the
// extra-large family too.

#include "platform/widgetkit/WidgetDeclaration.h"

namespace RemindersWidget {

widgetkit::WidgetDeclaration declaration();

}  // namespace RemindersWidget
