#pragma once

// The calendar widget's declaration (kind "tovquel.calendar-widget", the
// large family, configurable) and the dialog that edits one instance's
// choices: bar colours by caregiver or by child, four weeks or the month.

#include "widgets/calendar/CalendarWidgetConfigurationIntent.h"

#include "platform/widgetkit/WidgetDeclaration.h"
#include "platform/widgetkit/ui/WidgetPlugin.h"

class QComboBox;

namespace CalendarWidget {

widgetkit::WidgetDeclaration declaration();

}  // namespace CalendarWidget

class CalendarWidgetConfigurationDialog : public widgetkit::WidgetConfigurationDialog {
    Q_OBJECT
public:
    explicit CalendarWidgetConfigurationDialog(const CalendarWidgetConfigurationIntent& intent,
                                               QWidget* parent = nullptr);

    CalendarWidgetConfigurationIntent intent() const;
    QVariantMap configuration() const override { return intent().parameters(); }

    QComboBox* barColorsBox() const { return m_barColors; }
    QComboBox* spanModeBox() const { return m_spanMode; }

private:
    QComboBox* m_barColors;
    QComboBox* m_spanMode;
};
