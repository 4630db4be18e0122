#include "app/editor/LocationMapViewController.h"

#include "app/editor/PlaceWindow.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "ui/MapCanvas.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QDialog* LocationMapViewController::makeWindow(const CustodyLocation& location,
                                               CustodyDateType dateType, CustodyEventType eventType,
                                               const PlaceServices& services, QWidget* parent) {
    auto* controller = new LocationMapViewController(location, dateType, services);
    auto* window = new PlaceWindow(controller, CustodyLocation::label(eventType, false, dateType),
                                   QSize(520, 440), parent);
    window->setOnEscape([controller] { controller->handleCloseButton(); });
    controller->viewDidLoad();
    return window;
}

LocationMapViewController* LocationMapViewController::of(QWidget* window) {
    return PlaceWindow::contentOf<LocationMapViewController>(window);
}

LocationMapViewController::LocationMapViewController(const CustodyLocation& location,
                                                     CustodyDateType dateType,
                                                     PlaceServices services)
    : m_location(location), m_dateType(dateType), m_services(std::move(services)) {
    m_mapView = new MapCanvas;
    m_mapView->setTileLoader(m_services.tiles.get());
    m_textField = new QLineEdit;
    m_textField->setReadOnly(true);
    m_closeActionButton = new QPushButton;
    m_closeActionButton->setDefault(true);
    m_shareSegmentedControl = makeShareLocationButton();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_shareSegmentedControl);
    buttons->addStretch(1);
    buttons->addWidget(m_closeActionButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_mapView, 1);
    layout->addWidget(m_textField);
    layout->addLayout(buttons);
    setTabOrder(m_mapView, m_textField);
    setTabOrder(m_textField, m_shareSegmentedControl);
    setTabOrder(m_shareSegmentedControl, m_closeActionButton);
}

void LocationMapViewController::viewDidLoad() {
    updateTextField();
    m_textField->setPlaceholderText(localized(u"UNSPECIFIED / LOCATION"_s));
    m_textField->setAccessibleName(localized(u"LOCATION"_s));
    m_closeActionButton->setText(localized(u"CLOSE"_s));
    m_closeActionButton->setAccessibleName(m_closeActionButton->text());
    connect(m_closeActionButton, &QPushButton::clicked, this,
            &LocationMapViewController::handleCloseButton);
    updateShareLocationButton(m_shareSegmentedControl, m_location, m_services);
    showLocation();
    m_mapView->setFocus(Qt::OtherFocusReason);
}

void LocationMapViewController::showLocation() {
    if (!m_mapView) {
        LOG_ERROR(u"No mapView"_s, u"showLocation()"_s);
        return;
    }
    showPlaceOnMap(m_mapView, m_location, m_longitudinalDistance);
    updateTextField();
}

void LocationMapViewController::updateTextField() {
    m_textField->setText(m_location.type != CustodyLocation::LocationType::unknown
                             ? m_location.titleAndAddress().value_or(QString())
                             : QString());
}

void LocationMapViewController::handleCloseButton() { PlaceWindow::closeWindowOf(this); }
