#include "widgets/calendar/views/CalendarWidget.h"

#include "core/Localization.h"
#include "widgets/calendar/CalendarWidgetTimelineProvider.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

namespace CalendarWidget {

widgetkit::WidgetDeclaration declaration() {
    widgetkit::WidgetDeclaration declaration;
    declaration.kind = CalendarWidgetTimelineProvider::kind();
    declaration.configurationDisplayNameKey =
        QStringLiteral("PARENTING TIME CALENDAR / WIDGET CONFIGURATION DISPLAY NAME");
    declaration.descriptionKey =
        QStringLiteral("SHOWS PARENTING TIME CALENDAR / WIDGET DESCRIPTION");
    declaration.supportedFamilies = [](int) {
        return std::vector<widgetkit::WidgetFamily>{widgetkit::WidgetFamily::systemLarge};
    };
    declaration.isConfigurable = true;
    return declaration;
}

}  // namespace CalendarWidget

CalendarWidgetConfigurationDialog::CalendarWidgetConfigurationDialog(
    const CalendarWidgetConfigurationIntent& intent, QWidget* parent)
    : widgetkit::WidgetConfigurationDialog(parent),
      m_barColors(new QComboBox(this)),
      m_spanMode(new QComboBox(this)) {
    setWindowTitle(
        localized(QStringLiteral("PARENTING TIME CALENDAR / WIDGET CONFIGURATION DISPLAY NAME")));
    // A stored 0 (no choice yet) shows as the choice it means.
    m_barColors->addItem(localized(QStringLiteral("CAREGIVER / WIDGET CONFIGURATION")), 1);
    m_barColors->addItem(localized(QStringLiteral("CHILD / WIDGET CONFIGURATION")), 2);
    m_barColors->setCurrentIndex(intent.colorsByChild() ? 1 : 0);
    m_spanMode->addItem(localized(QStringLiteral("FOUR WEEKS / WIDGET CONFIGURATION")), 1);
    m_spanMode->addItem(localized(QStringLiteral("MONTH / WIDGET CONFIGURATION")), 2);
    m_spanMode->setCurrentIndex(intent.spanMode() == 2 ? 1 : 0);

    auto* form = new QFormLayout(this);
    form->addRow(localized(QStringLiteral("BAR COLORS / WIDGET CONFIGURATION")), m_barColors);
    form->addRow(localized(QStringLiteral("SPAN / WIDGET CONFIGURATION")), m_spanMode);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

CalendarWidgetConfigurationIntent CalendarWidgetConfigurationDialog::intent() const {
    CalendarWidgetConfigurationIntent result;
    result.setBarColorsRole(m_barColors->currentData().toLongLong());
    result.setSpanMode(m_spanMode->currentData().toLongLong());
    return result;
}
