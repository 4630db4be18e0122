#include "app/editor/LocationMapViewController.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/OpenLocationURLMenu.h"

#include "ui/MapCanvas.h"
#include "ui/MenuModelMenu.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Esc closes; no close, minimise or maximise buttons where the window
// manager honours the hint.
class LocationMapWindow : public QDialog {
public:
    explicit LocationMapWindow(QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
    }
    LocationMapViewController* map = nullptr;
    void reject() override {
        if (map) {
            map->handleCloseButton();
        } else {
            QDialog::reject();
        }
    }
};

}  // namespace

QDialog* LocationMapViewController::makeWindow(const CustodyLocation& location,
                                               CustodyDateType dateType, CustodyEventType eventType,
                                               const PlaceServices& services, QWidget* parent) {
    auto* window = new LocationMapWindow(parent);
    auto* controller = new LocationMapViewController(location, dateType, services);
    window->map = controller;
    controller->setParent(window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller);
    window->setWindowTitle(CustodyLocation::label(eventType, false, dateType));
    window->setAccessibleName(window->windowTitle());
    window->resize(520, 440);
    controller->viewDidLoad();
    return window;
}

LocationMapViewController* LocationMapViewController::of(QWidget* window) {
    if (auto* mapWindow = dynamic_cast<LocationMapWindow*>(window)) {
        return mapWindow->map;
    }
    return nullptr;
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
    m_shareSegmentedControl = new QToolButton;
    m_shareSegmentedControl->setPopupMode(QToolButton::InstantPopup);
    m_shareSegmentedControl->setText(localized(u"SHARE LOCATION"_s));
    m_shareSegmentedControl->setAccessibleName(localized(u"SHARE LOCATION"_s));
    m_shareSegmentedControl->setFocusPolicy(Qt::TabFocus);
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
    if (const std::optional<OpenLocationURLMenu> menu =
            OpenLocationURLMenu::make(m_location, m_services.mapLinkOpener())) {
        m_shareSegmentedControl->setMenu(makeMenu(menu->menu(), m_shareSegmentedControl));
    }
    m_shareSegmentedControl->setEnabled(m_shareSegmentedControl->menu() != nullptr);
    showLocation();
    m_mapView->setFocus(Qt::OtherFocusReason);
}

void LocationMapViewController::showLocation() {
    if (!m_mapView) {
        LOG_ERROR(u"No mapView"_s, u"showLocation()"_s);
        return;
    }
    m_mapView->setMarker(std::nullopt);
    if (m_location.type != CustodyLocation::LocationType::unknown) {
        m_mapView->setMarker(MapCanvas::Marker{m_location.coordinate, m_location.title});
        m_mapView->setRegion(m_location.coordinate, m_longitudinalDistance);
    }
    updateTextField();
}

void LocationMapViewController::updateTextField() {
    m_textField->setText(m_location.type != CustodyLocation::LocationType::unknown
                             ? m_location.titleAndAddress().value_or(QString())
                             : QString());
}

void LocationMapViewController::handleCloseButton() {
    if (auto* dialog = qobject_cast<QDialog*>(window())) {
        dialog->done(QDialog::Rejected);
        dialog->close();
    }
}
