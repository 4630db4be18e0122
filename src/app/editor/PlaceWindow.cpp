#include "app/editor/PlaceWindow.h"

#include "core/Localization.h"
#include "core/OpenLocationURLMenu.h"

#include "platform/maps/LocaleRegion.h"

#include "ui/MapCanvas.h"
#include "ui/MenuModelMenu.h"

#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PlaceWindow::PlaceWindow(QWidget* content, const QString& title, QSize size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_content(content) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    content->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setWindowTitle(title);
    setAccessibleName(title);
    resize(size);
}

void PlaceWindow::reject() {
    if (m_onEscape) {
        m_onEscape();
    } else {
        QDialog::reject();
    }
}

void PlaceWindow::closeWindowOf(QWidget* widget) {
    if (auto* dialog = qobject_cast<QDialog*>(widget->window())) {
        dialog->done(QDialog::Rejected);
        dialog->close();
    } else {
        widget->window()->close();
    }
}

QToolButton* makeShareLocationButton() {
    auto* button = new QToolButton;
    button->setPopupMode(QToolButton::InstantPopup);
    button->setText(localized(u"SHARE LOCATION"_s));
    button->setAccessibleName(localized(u"SHARE LOCATION"_s));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void updateShareLocationButton(QToolButton* button, const CustodyLocation& location,
                               const PlaceServices& services) {
    delete button->menu();
    button->setMenu(nullptr);
    if (const std::optional<OpenLocationURLMenu> menu =
            OpenLocationURLMenu::make(location, services.mapLinkOpener())) {
        button->setMenu(makeMenu(menu->menu(), button));
    }
    button->setEnabled(button->menu() != nullptr);
}

void showPlaceOnMap(MapCanvas* map, const CustodyLocation& location, double longitudinalDistance,
                    const std::vector<CustodyLocation>& otherPlaces) {
    map->setMarker(std::nullopt);
    if (location.type != CustodyLocation::LocationType::unknown) {
        map->setMarker(MapCanvas::Marker{location.coordinate, location.title});
        map->setRegion(location.coordinate, longitudinalDistance);
        return;
    }
    for (const CustodyLocation& other : otherPlaces) {
        if (other.type != CustodyLocation::LocationType::unknown && other.coordinate.isValid()) {
            map->setRegion(other.coordinate, longitudinalDistance);
            return;
        }
    }
    const maps::MapRegion region = maps::currentLocaleRegion();
    map->setRegion(region.centre, region.longitudinalDistance);
}
