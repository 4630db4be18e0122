#include "ui/LocationTitleView.h"

#include "core/Localization.h"
#include "core/NamedColors.h"
#include "core/NamedImages.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

bool isDeviceLocation(const LocationTitleState& state) {
    return state.location.type == CustodyLocation::LocationType::deviceLocation;
}

}  // namespace

std::optional<QString> locationTitleTooltip(const LocationTitleState& state) {
    if (state.location.type == CustodyLocation::LocationType::unknown) {
        return std::nullopt;
    }
    QStringList parts;
    if (const std::optional<QString> text = state.location.titleAndAddress()) {
        parts << *text;
    }
    if (!state.planned && isDeviceLocation(state)) {
        foundation::DateFormatter formatter;
        formatter.setDateStyle(foundation::DateFormatter::Style::shortStyle);
        formatter.setTimeStyle(foundation::DateFormatter::Style::shortStyle);
        const QString time = formatter.string(state.location.timestamp);
        if (!time.isEmpty()) {
            parts << localized(u"LOCATION CONFIRMED / VERY SHORT"_s) + u' ' + time;
        }
    }
    return parts.join(u' ');
}

LocationTitlePresentation presentLocationTitle(const LocationTitleState& state,
                                               const QPalette& palette) {
    LocationTitlePresentation result;
    result.color = palette.color(QPalette::WindowText);
    if (state.allowsPlannedStatusIndication && state.planned) {
        if (const std::optional<QColor> planned =
                NamedColors::color(u"VirtualCustodyEvent_Screen"_s)) {
            result.color = *planned;
        }
    }
    if (state.emphasized) {
        result.color = palette.color(QPalette::HighlightedText);
    }
    if (state.isNotApplicable) {
        if (state.allowsPlaceholder) {
            result.placeholder = localized(u"N/A"_s);
        }
        return result;
    }
    if (state.allowsPlaceholder) {
        result.placeholder = localized(u"UNSPECIFIED / LOCATION"_s);
    }
    result.text = state.location.titleAndAddress().value_or(QString());
    result.tooltip = locationTitleTooltip(state);
    if (!state.planned && isDeviceLocation(state)) {
        result.iconName = state.confirmed ? u"Location_9pt_Fill"_s : u"Location_9pt"_s;
    }
    return result;
}

LocationTitleView::LocationTitleView(QWidget* parent)
    : QWidget(parent), m_title(new QLabel), m_icon(new QLabel) {
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(20);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_state.location = CustodyLocation::defaultLocation(foundation::now());
    refresh();
}

void LocationTitleView::setLocation(const CustodyLocation& location, bool planned, bool confirmed,
                                    bool isNotApplicable) {
    m_state.location = location;
    m_state.planned = planned;
    m_state.confirmed = confirmed;
    m_state.isNotApplicable = isNotApplicable;
    refresh();
}

void LocationTitleView::setDateLocation(const std::optional<CustodyDateLocation>& dateLocation) {
    if (!dateLocation) {
        clear();
        return;
    }
    setLocation(dateLocation->location,
                dateLocation->dateType == CustodyDateType::plannedDateFrom ||
                    dateLocation->dateType == CustodyDateType::plannedDateTo,
                dateLocation->confirmed, false);
}

void LocationTitleView::clear() {
    setLocation(CustodyLocation::defaultLocation(foundation::now()), false, false, false);
}

void LocationTitleView::setEmphasized(bool emphasized) {
    m_state.emphasized = emphasized;
    updateColors();
}

void LocationTitleView::setAllowsPlaceholder(bool allows) {
    m_state.allowsPlaceholder = allows;
    refresh();
}

void LocationTitleView::setAllowsPlannedStatusIndication(bool allows) {
    m_state.allowsPlannedStatusIndication = allows;
    refresh();
}

void LocationTitleView::updateColors() {
    m_presentation.color = presentLocationTitle(m_state, palette()).color;
    QPalette labelPalette = m_title->palette();
    labelPalette.setColor(QPalette::WindowText, m_presentation.color);
    QColor placeholder = m_presentation.color;
    placeholder.setAlphaF(0.5);
    // The placeholder shows in the disabled label, faint.
    labelPalette.setColor(QPalette::Disabled, QPalette::WindowText, placeholder);
    m_title->setPalette(labelPalette);
    if (m_presentation.iconName) {
        const std::optional<QImage> image = NamedImages::image(*m_presentation.iconName);
        m_icon->setPixmap(image ? QPixmap::fromImage(tinted(*image, m_presentation.color)
                                                         .scaled(9, 12, Qt::KeepAspectRatio,
                                                                 Qt::SmoothTransformation))
                                : QPixmap());
    }
}

void LocationTitleView::refresh() {
    m_presentation = presentLocationTitle(m_state, palette());
    // An empty title shows its placeholder, faint.
    const bool showsPlaceholder = m_presentation.text.isEmpty() && m_presentation.placeholder;
    m_title->setText(showsPlaceholder ? *m_presentation.placeholder : m_presentation.text);
    m_title->setEnabled(!showsPlaceholder);
    m_title->setToolTip(m_presentation.tooltip.value_or(QString()));
    m_title->setAccessibleName(showsPlaceholder ? *m_presentation.placeholder
                                                : m_presentation.text);
    m_icon->setVisible(m_presentation.iconName.has_value());
    m_icon->setToolTip(m_presentation.iconName ? m_presentation.tooltip.value_or(QString())
                                               : QString());
    if (!m_presentation.iconName) {
        m_icon->clear();
    }
    updateColors();
}

void LocationTitleView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateColors();
    }
}
