#pragma once

// The location picker: chooses the place of one date of an owned event. A
// window-modal dialog over the editor with a map (a click picks the clicked
// point), a search field (the search runs when the text is committed with
// Return), the search results and the last used places, a button that takes
// the device's current position and a share button with the "open in maps"
// menu. Select reports the place to the delegate (even when it did not
// change), Delete reports an unknown place, Cancel (and Esc) reports nothing;
// each closes the window.
//
// A search says at once when the place service cannot be reached (typed
// coordinates and known places still answer) and when nothing was found.
// With no place yet, the map opens on the last used place, else on the
// region of the user's locale.
//
// A place taken from the map or the current position clears the search
// results, which no longer offer the searched place as if it were current;
// choosing from the list keeps them.
//
// A found or clicked place within 152 metres of the device's position is
// taken as a device location. A search answer that arrives after the text
// changed is dropped. A position the user asked for with the button is
// applied even while the search field has the focus.
//
// Keyboard: Return in the search field searches, Down moves into the list,
// the arrow keys move through the places (each shows on the map), Return
// selects, Esc cancels; the map takes the focus with Tab.

#include "app/editor/PlaceServices.h"

#include "core/CustodyDateType.h"
#include "core/CustodyEventType.h"
#include "core/CustodyLocation.h"

#include "platform/maps/Geocoder.h"
#include "platform/maps/LocationSearch.h"

#include "ui/GenericTableItem.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class LocationPickerViewController;
class MapCanvas;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

class LocationPickerDelegate {
public:
    virtual ~LocationPickerDelegate() = default;
    // The delegate reads picker->dateType() to know which date the place is for.
    virtual void locationPicker(LocationPickerViewController* picker,
                                const CustodyLocation& location) = 0;
};

class LocationPickerViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr double promotionDistance = 152.0;
    static constexpr double defaultLongitudinalDistance = 1000.0;

    // The picker's window (not shown: the caller opens it window-modally
    // with open()); it deletes itself when it closes. Null, with the line
    // "No LocationPickerViewController in storyboard", when it cannot be made.
    static QDialog* makeWindow(const CustodyLocation& location, CustodyDateType dateType,
                               CustodyEventType eventType,
                               const std::vector<CustodyLocation>& alternativeLocations,
                               LocationPickerDelegate* delegate, const PlaceServices& services,
                               QWidget* parent);
    // The picker shown in a window made by makeWindow.
    static LocationPickerViewController* of(QWidget* window);

    ~LocationPickerViewController() override;

    const CustodyLocation& location() const { return m_location; }
    CustodyDateType dateType() const { return m_dateType; }
    const std::vector<CustodyLocation>& alternativeLocations() const {
        return m_alternativeLocations;
    }
    const std::vector<CustodyLocation>& searchResultLocations() const {
        return m_searchResultLocations;
    }
    double longitudinalDistance() const { return m_longitudinalDistance; }
    bool userRequestedCurrentLocation() const { return m_userRequestedCurrentLocation; }

    // The rows of the list: "SEARCH RESULTS" and its places, "LAST USED" and
    // its places (header rows carry their title, place rows the location).
    std::vector<GenericTableItemPtr> newTableItems() const;

    // Actions.
    void handleUpdateSearchResults();
    void handleDoneButton();
    void handleCancelButton();
    void handleDeleteButton();
    void handleCurrentLocationSegmentedControl();
    // A row of the list was chosen (by a click or the arrow keys).
    void chooseRow(int row);
    // The map answered a plain click (or Space) at the coordinate.
    void handleMapClick(LocationCoordinate2D coordinate);

    void selectLocation(const CustodyLocation& location);
    CustodyLocation promoteNearbyLocation(const CustodyLocation& location) const;

    // Controls, for the window and tests.
    MapCanvas* mapView() const { return m_mapView; }
    QLineEdit* searchField() const { return m_searchField; }
    QListWidget* tableView() const { return m_tableView; }
    QPushButton* doneActionButton() const { return m_doneActionButton; }
    QPushButton* cancelActionButton() const { return m_cancelActionButton; }
    QPushButton* deleteActionButton() const { return m_deleteActionButton; }
    QToolButton* shareSegmentedControl() const { return m_shareSegmentedControl; }
    QToolButton* currentLocationSegmentedControl() const {
        return m_currentLocationSegmentedControl;
    }
    // What the last search said beside its places: that it searches, that
    // the place service cannot be reached, that nothing was found; hidden
    // when there is nothing to say.
    QLabel* searchStatusLabel() const { return m_searchStatusLabel; }
    static QString searchStatusText(maps::LocationSearch::Online online, bool nothingFound);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LocationPickerViewController(const CustodyLocation& location, CustodyDateType dateType,
                                 std::vector<CustodyLocation> alternativeLocations,
                                 LocationPickerDelegate* delegate, PlaceServices services);
    void viewDidLoad();
    void reloadTable();
    void showLocation();
    void updateSearchField();
    void updateActionButtons();
    void updateShareSegmentedControl();
    void updateCurrentLocationSegmentedControl();
    void handlePositionsUpdated(const std::vector<maps::DevicePosition>& positions);
    void reverseGeocode(LocationCoordinate2D coordinate, CustodyLocation::LocationType type,
                        foundation::Date timestamp, bool userRequested);
    void applyReverseGeocoding(const std::optional<std::vector<Placemark>>& placemarks,
                               CustodyLocation::LocationType type, LocationCoordinate2D coordinate,
                               foundation::Date timestamp, bool userRequested);
    bool searchFieldHasFocus() const;
    void showSearchStatus(const QString& text);
    // A place chosen otherwise than by the search (a click on the map, the
    // current position) ends the last search: its places and what it said
    // leave the list.
    void forgetSearchResults();
    void closeWindow();

    CustodyLocation m_location;
    CustodyDateType m_dateType;
    std::vector<CustodyLocation> m_alternativeLocations;
    LocationPickerDelegate* m_delegate;
    PlaceServices m_services;
    bool m_userRequestedCurrentLocation = false;
    std::vector<CustodyLocation> m_searchResultLocations;
    double m_longitudinalDistance = defaultLongitudinalDistance;
    std::vector<GenericTableItemPtr> m_rows;

    std::unique_ptr<maps::LocationSearch> m_search;
    std::unique_ptr<maps::Geocoder> m_geocoder;

    MapCanvas* m_mapView = nullptr;
    QLineEdit* m_searchField = nullptr;
    QListWidget* m_tableView = nullptr;
    QPushButton* m_doneActionButton = nullptr;
    QPushButton* m_cancelActionButton = nullptr;
    QPushButton* m_deleteActionButton = nullptr;
    QToolButton* m_shareSegmentedControl = nullptr;
    QToolButton* m_currentLocationSegmentedControl = nullptr;
    QLabel* m_searchStatusLabel = nullptr;
    bool m_reloading = false;
};
