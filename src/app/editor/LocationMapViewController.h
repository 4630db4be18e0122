#pragma once

// The location map: shows, read-only, the stored place of one date of an
// event shared with the user. A window-modal dialog with the map (1000
// metres wide around the place), the place's title and address, a share
// button with the "open in maps" menu and Close (also Esc). Nothing in it
// changes the event.

#include "app/editor/PlaceServices.h"

#include "core/CustodyDateType.h"
#include "core/CustodyEventType.h"
#include "core/CustodyLocation.h"

#include <QDialog>

class MapCanvas;
class QLineEdit;
class QPushButton;
class QToolButton;

class LocationMapViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultLongitudinalDistance = 1000.0;

    // The map's window (not shown: the caller opens it window-modally with
    // open()); it deletes itself when it closes.
    static QDialog* makeWindow(const CustodyLocation& location, CustodyDateType dateType,
                               CustodyEventType eventType, const PlaceServices& services,
                               QWidget* parent);
    static LocationMapViewController* of(QWidget* window);

    const CustodyLocation& location() const { return m_location; }
    CustodyDateType dateType() const { return m_dateType; }
    double longitudinalDistance() const { return m_longitudinalDistance; }

    void handleCloseButton();

    MapCanvas* mapView() const { return m_mapView; }
    QLineEdit* textField() const { return m_textField; }
    QPushButton* closeActionButton() const { return m_closeActionButton; }
    QToolButton* shareSegmentedControl() const { return m_shareSegmentedControl; }

private:
    LocationMapViewController(const CustodyLocation& location, CustodyDateType dateType,
                              PlaceServices services);
    void viewDidLoad();
    void showLocation();
    void updateTextField();

    CustodyLocation m_location;
    CustodyDateType m_dateType;
    double m_longitudinalDistance = defaultLongitudinalDistance;
    PlaceServices m_services;
    MapCanvas* m_mapView = nullptr;
    QLineEdit* m_textField = nullptr;
    QPushButton* m_closeActionButton = nullptr;
    QToolButton* m_shareSegmentedControl = nullptr;
};
