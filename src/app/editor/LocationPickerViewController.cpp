/*
 * Builds and runs the place picker widget. The constructor merges the last used places with any
 * stored known places and hands them to the search, the geocoder and the map, then lays out the
 * search row, status label, list, map and buttons. viewDidLoad must run after construction, as
 * makeWindow does once the window exists, to wire signals, fill the list and start position
 * updates. A chosen list row, a search answer's first place and a reverse-geocoded map click or
 * device position all end in selectLocation, which redraws the map, field and buttons through
 * showLocation. Asynchronous answers hold a QPointer so that a closed picker ignores them.
 */
#include "app/editor/LocationPickerViewController.h"

#include "app/editor/PlaceWindow.h"

#include "core/Localization.h"
#include "core/NamedImages.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/Environment.h"

#include "ui/MapCanvas.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Item data role under which reloadTable stores each list item's index into m_rows.
constexpr int rowRole = Qt::UserRole + 1;

// Returns an empty icon when the named image is missing, so the button still shows without one.
// Otherwise the image goes through tinted with the palette's ButtonText colour.
QIcon currentLocationIcon(const QPalette& palette) {
    const std::optional<QImage> image = NamedImages::image(u"Toolbar_CurrentLocation"_s);
    if (!image) {
        return {};
    }
    return QIcon(QPixmap::fromImage(tinted(*image, palette.color(QPalette::ButtonText))));
}

}  // namespace

// The picker is created first and handed to the PlaceWindow. viewDidLoad runs only after that, so
// the picker is inside the window when it wires signals and reads its palette. Esc is routed to
// handleCancelButton, so Esc and Cancel both end in closeWindow.
QDialog* LocationPickerViewController::makeWindow(
    const CustodyLocation& location, CustodyDateType dateType, CustodyEventType eventType,
    const std::vector<CustodyLocation>& alternativeLocations, LocationPickerDelegate* delegate,
    const PlaceServices& services, QWidget* parent) {
    auto* picker = new LocationPickerViewController(location, dateType, alternativeLocations,
                                                    delegate, services);
    auto* window = new PlaceWindow(picker, CustodyLocation::label(eventType, false, dateType),
                                   QSize(720, 480), parent);
    window->setOnEscape([picker] { picker->handleCancelButton(); });
    window->setAutoFillBackground(true);
    picker->viewDidLoad();
    return window;
}

LocationPickerViewController* LocationPickerViewController::of(QWidget* window) {
    return PlaceWindow::contentOf<LocationPickerViewController>(window);
}

LocationPickerViewController::LocationPickerViewController(
    const CustodyLocation& location, CustodyDateType dateType,
    std::vector<CustodyLocation> alternativeLocations, LocationPickerDelegate* delegate,
    PlaceServices services)
    : m_location(location),
      m_dateType(dateType),
      m_alternativeLocations(std::move(alternativeLocations)),
      m_delegate(delegate),
      m_services(std::move(services)) {
    // The search and the geocoder are built on the same geocoder service and get the same known
    // placemarks, so a known place can answer either of them.
    m_search = std::make_unique<maps::LocationSearch>(m_services.geocoder);
    m_geocoder = std::make_unique<maps::Geocoder>(m_services.geocoder);
    // The last used places come first and any stored places are appended, with duplicates kept.
    // For example, 2 last used and 3 stored places give 5 entries.
    std::vector<CustodyLocation> known = m_alternativeLocations;
    if (m_services.knownPlaces) {
        const std::vector<CustodyLocation> stored = m_services.knownPlaces();
        known.insert(known.end(), stored.begin(), stored.end());
    }
    const std::vector<Placemark> knownPlaces = CustodyLocation::knownPlacemarks(known);
    m_search->setKnownPlaces(knownPlaces);
    m_geocoder->setKnownPlaces(knownPlaces);

    m_mapView = new MapCanvas;
    m_mapView->setTileLoader(m_services.tiles.get());
    std::vector<LocationCoordinate2D> coordinates;
    // Places of unknown type still went into knownPlacemarks above, but they add no coordinate to
    // the map's known places.
    for (const CustodyLocation& place : known) {
        if (place.type != CustodyLocation::LocationType::unknown) {
            coordinates.push_back(place.coordinate);
        }
    }
    m_mapView->setKnownPlaces(std::move(coordinates));

    m_searchField = new QLineEdit;
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setAccessibleName(localized(u"ENTER LOCATION"_s));
    m_tableView = new QListWidget;
    m_tableView->setAccessibleName(localized(u"PLACES"_s));
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setSpacing(2);
    m_doneActionButton = new QPushButton;
    m_cancelActionButton = new QPushButton;
    m_deleteActionButton = new QPushButton;
    // With autoDefault off, focusing a button does not make it the dialog's default. Only Done
    // becomes the default, through updateActionButtons, and only while the place is known.
    for (QPushButton* button : {m_doneActionButton, m_cancelActionButton, m_deleteActionButton}) {
        button->setAutoDefault(false);
    }
    m_shareSegmentedControl = makeShareLocationButton();
    // The label stays hidden until showSearchStatus gets non-empty text.
    m_searchStatusLabel = new QLabel;
    m_searchStatusLabel->setObjectName(u"searchStatus"_s);
    m_searchStatusLabel->setWordWrap(true);
    m_searchStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_searchStatusLabel->hide();
    m_currentLocationSegmentedControl = new QToolButton;
    m_currentLocationSegmentedControl->setAccessibleName(localized(u"CURRENT LOCATION"_s));
    // TabFocus alone means a click on the button leaves the focus where it was, often in the
    // search field. handlePositionsUpdated relies on this.
    m_currentLocationSegmentedControl->setFocusPolicy(Qt::TabFocus);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchField, 1);
    searchRow->addWidget(m_currentLocationSegmentedControl);
    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addLayout(searchRow);
    sideLayout->addWidget(m_searchStatusLabel);
    sideLayout->addWidget(m_tableView, 1);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(side);
    splitter->addWidget(m_mapView);
    // The list side and the map share the width in a 2:3 ratio. For example, 700 pixels give
    // roughly 280 and 420.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    // Keeps either pane from being dragged down to zero width.
    splitter->setChildrenCollapsible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_shareSegmentedControl);
    buttons->addWidget(m_deleteActionButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelActionButton);
    buttons->addWidget(m_doneActionButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // The tab order is an explicit chain, so a new control has to be spliced in here.
    setTabOrder(m_searchField, m_currentLocationSegmentedControl);
    setTabOrder(m_currentLocationSegmentedControl, m_tableView);
    setTabOrder(m_tableView, m_mapView);
    setTabOrder(m_mapView, m_shareSegmentedControl);
    setTabOrder(m_shareSegmentedControl, m_deleteActionButton);
    setTabOrder(m_deleteActionButton, m_cancelActionButton);
    setTabOrder(m_cancelActionButton, m_doneActionButton);
}

// Cancels any pending reverse geocoding. The callbacks also check their QPointer.
LocationPickerViewController::~LocationPickerViewController() {
    if (m_geocoder) {
        m_geocoder->cancel();
    }
}

// textEdited fires only for user edits, not for setText. So updateSearchField writing the current
// place into the field never starts or clears a search.
void LocationPickerViewController::viewDidLoad() {
    // The search runs when the text is committed (Return), or when the user
    // empties the field.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty()) {
            handleUpdateSearchResults();
        }
    });
    // Key presses in the field and the list go to eventFilter first.
    m_searchField->installEventFilter(this);
    m_tableView->installEventFilter(this);
    updateSearchField();
    m_searchField->setPlaceholderText(localized(u"ENTER LOCATION"_s));

    m_doneActionButton->setText(localized(u"SELECT / LOCATION"_s));
    m_cancelActionButton->setText(localized(u"CANCEL"_s));
    m_deleteActionButton->setText(localized(u"DELETE"_s));
    for (QPushButton* button : {m_doneActionButton, m_cancelActionButton, m_deleteActionButton}) {
        button->setAccessibleName(button->text());
    }
    connect(m_doneActionButton, &QPushButton::clicked, this,
            &LocationPickerViewController::handleDoneButton);
    connect(m_cancelActionButton, &QPushButton::clicked, this,
            &LocationPickerViewController::handleCancelButton);
    connect(m_deleteActionButton, &QPushButton::clicked, this,
            &LocationPickerViewController::handleDeleteButton);

    m_currentLocationSegmentedControl->setIcon(currentLocationIcon(palette()));
    m_currentLocationSegmentedControl->setToolTip(localized(u"CURRENT LOCATION"_s));
    connect(m_currentLocationSegmentedControl, &QToolButton::clicked, this,
            &LocationPickerViewController::handleCurrentLocationSegmentedControl);

    // While m_reloading is set, clear() and addItem in reloadTable change the current row;
    // ignoring the signal then keeps a reload from choosing a place. Row -1 means no row is
    // current and is skipped too.
    connect(m_tableView, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_reloading && row >= 0) {
            chooseRow(row);
        }
    });
    // A click on the row that is already current does not change the row, so itemClicked picks it
    // again. When both signals fire for one click, the second chooseRow finds the same place, and
    // only the span is reset.
    connect(m_tableView, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseRow(m_tableView->row(item)); });
    connect(m_mapView, &MapCanvas::clicked, this, &LocationPickerViewController::handleMapClick);

    // Order: showLocation draws the place and sets the field and buttons, reloadTable fills the
    // list, then the current location button is enabled from the last known position.
    showLocation();
    reloadTable();
    updateCurrentLocationSegmentedControl();

    // Without a position source no updates are requested, and
    // updateCurrentLocationSegmentedControl leaves the current location button disabled.
    if (m_services.position) {
        connect(m_services.position.get(), &maps::PositionSource::positionsUpdated, this,
                &LocationPickerViewController::handlePositionsUpdated);
        connect(m_services.position.get(), &maps::PositionSource::failed, this,
                [](const QString& description) {
                    LOG_ERROR(description, u"locationManager(_:didFailWithError:)"_s);
                });
        m_services.position->requestUpdate();
    }
    // An empty field, which is what an unknown place gives, puts the focus in the search field. A
    // known place opens with the focus on the map.
    if (m_searchField->text().isEmpty()) {
        m_searchField->setFocus(Qt::OtherFocusReason);
    } else {
        m_mapView->setFocus(Qt::OtherFocusReason);
    }
}

// Each non-empty group yields a header row followed by one row per place; an empty group yields
// nothing. For example, no search results and 2 last used places give 3 rows: the "LAST USED"
// header and two places.
std::vector<GenericTableItemPtr> LocationPickerViewController::newTableItems() const {
    std::vector<GenericTableItemPtr> rows;
    auto group = [&rows](const QString& key, const std::vector<CustodyLocation>& places) {
        if (places.empty()) {
            return;
        }
        rows.push_back(makeTableItem(CellViewIdentifier::header, std::nullopt, std::nullopt, {},
                                     localized(key), std::nullopt, true));
        for (const CustodyLocation& place : places) {
            rows.push_back(makeTableItem(CellViewIdentifier::searchLocation, std::nullopt,
                                         std::nullopt, QVariant::fromValue(place)));
        }
    };
    group(u"SEARCH RESULTS"_s, m_searchResultLocations);
    group(u"LAST USED"_s, m_alternativeLocations);
    return rows;
}

// m_rows and the list items match one to one by index; chooseRow depends on this when it turns a
// row into a place.
void LocationPickerViewController::reloadTable() {
    m_reloading = true;
    m_rows = newTableItems();
    m_tableView->clear();
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        const GenericTableItem& row = *m_rows[index];
        auto* item = new QListWidgetItem;
        item->setData(rowRole, int(index));
        // Header rows are enabled but not selectable. The Down key handler in eventFilter uses
        // this to skip them.
        if (row.cellViewIdentifier == CellViewIdentifier::header) {
            item->setText(row.title.value_or(QString()));
            if (!row.title) {
                LOG_ERROR(u"No item.title"_s, u"configureCell(_:withItem:)"_s);
            }
            QFont font = item->font();
            font.setBold(true);
            // Headers get 85 percent of the item font size, so 12 points become 10.2.
            font.setPointSizeF(font.pointSizeF() * 0.85);
            item->setFont(font);
            item->setFlags(Qt::NoItemFlags | Qt::ItemIsEnabled);
            item->setForeground(m_tableView->palette().color(QPalette::PlaceholderText));
        } else if (row.context.canConvert<CustodyLocation>()) {
            const CustodyLocation place = row.context.value<CustodyLocation>();
            QStringList lines;
            // The item text is the title and the address on separate lines, each left out when
            // absent. The tooltip uses titleAndAddress instead.
            if (!place.title.isEmpty()) {
                lines << place.title;
            }
            if (const std::optional<QString> address = place.addressText()) {
                lines << *address;
            }
            item->setText(lines.join(u'\n'));
            item->setToolTip(place.titleAndAddress().value_or(QString()));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        } else {
            LOG_ERROR(u"Unsupported context class"_s, u"configure(for:item:)"_s);
        }
        m_tableView->addItem(item);
    }
    // No row is left current after a reload, so the list never shows a place as chosen until the
    // user picks one.
    m_tableView->setCurrentRow(-1);
    m_reloading = false;
}

// Out-of-range rows are logged and ignored, and header rows are ignored silently. The span goes
// back to its default before each pick.
void LocationPickerViewController::chooseRow(int row) {
    if (row < 0 || std::size_t(row) >= m_rows.size()) {
        LOG_ERROR(u"Invalid item row"_s, u"tableView(_:shouldSelectRow:)"_s);
        return;
    }
    const GenericTableItem& item = *m_rows[std::size_t(row)];
    if (item.cellViewIdentifier != CellViewIdentifier::searchLocation) {
        return;
    }
    if (!item.context.canConvert<CustodyLocation>()) {
        LOG_ERROR(u"Unsupported context class"_s, u"tableViewSelectionDidChange(_:)"_s);
        return;
    }
    m_longitudinalDistance = defaultLongitudinalDistance;
    const CustodyLocation place = item.context.value<CustodyLocation>();
    // selectLocation returns early for the place already shown, so the region is set here directly
    // to re-centre it at the default span.
    if (place.rawValue() == m_location.rawValue()) {
        // Same place: only the span goes back to its default.
        m_mapView->setRegion(m_location.coordinate, m_longitudinalDistance);
    }
    selectLocation(place);
}

// Redraws everything that depends on m_location: the map with the last used places, the field
// text, the action buttons and the share control.
void LocationPickerViewController::showLocation() {
    if (!m_mapView) {
        LOG_ERROR(u"No mapView"_s, u"showLocation()"_s);
        return;
    }
    showPlaceOnMap(m_mapView, m_location, m_longitudinalDistance, m_alternativeLocations);
    updateSearchField();
    updateActionButtons();
    updateShareSegmentedControl();
}

// Shows the current place's title and address, or nothing for an unknown place. Because setText
// emits no textEdited, this never triggers a search.
void LocationPickerViewController::updateSearchField() {
    m_searchField->setText(m_location.type != CustodyLocation::LocationType::unknown
                               ? m_location.titleAndAddress().value_or(QString())
                               : QString());
}

// Done, Delete and Share are enabled only for a known place; Done is then also the dialog's
// default button.
void LocationPickerViewController::updateActionButtons() {
    const bool known = m_location.type != CustodyLocation::LocationType::unknown;
    m_doneActionButton->setEnabled(known);
    m_doneActionButton->setDefault(known);
    m_deleteActionButton->setEnabled(known);
    m_shareSegmentedControl->setEnabled(known);
}

void LocationPickerViewController::updateShareSegmentedControl() {
    if (!m_shareSegmentedControl) {
        LOG_ERROR(u"No shareSegmentedControl"_s, u"updateShareSegmentedControl()"_s);
        return;
    }
    updateShareLocationButton(m_shareSegmentedControl, m_location, m_services);
}

// The button is enabled only when a position source exists and already has a last position.
void LocationPickerViewController::updateCurrentLocationSegmentedControl() {
    if (!m_currentLocationSegmentedControl) {
        LOG_ERROR(u"No currentLocationSegmentedControl"_s,
                  u"updateCurrentLocationSegmentedControl()"_s);
        return;
    }
    m_currentLocationSegmentedControl->setEnabled(m_services.position &&
                                                  m_services.position->lastPosition());
}

// The flag is cleared before the equality check, so any pick stops later position updates from
// replacing the place, even a pick of the place already shown. Places are compared by rawValue,
// and an equal place causes no redraw.
void LocationPickerViewController::selectLocation(const CustodyLocation& location) {
    m_userRequestedCurrentLocation = false;
    if (location.rawValue() == m_location.rawValue()) {
        return;
    }
    m_location = promoteNearbyLocation(location);
    showLocation();
}

// Only userSpecified places are promoted, and only when a last device position exists. For
// example, a place 100 m from the device becomes deviceLocation, while one 200 m away keeps its
// type.
CustodyLocation LocationPickerViewController::promoteNearbyLocation(
    const CustodyLocation& location) const {
    if (location.type != CustodyLocation::LocationType::userSpecified || !m_services.position) {
        return location;
    }
    const std::optional<maps::DevicePosition> position = m_services.position->lastPosition();
    if (!position) {
        return location;
    }
    const double distance = geodesicDistance(location.coordinate, position->coordinate);
    // Written as a negation so that a NaN distance also leaves the place unchanged.
    if (!(distance <= promotionDistance)) {
        return location;
    }
    CustodyLocation promoted = location;
    promoted.type = CustodyLocation::LocationType::deviceLocation;
    return promoted;
}

// Empty text clears the results and the status and reloads the list without searching. Otherwise
// the last device coordinate, if any, goes to the search with the text.
void LocationPickerViewController::handleUpdateSearchResults() {
    if (!m_searchField) {
        LOG_ERROR(u"No searchField"_s, u"handleUpdateSearchResults(_:)"_s);
        return;
    }
    const QString text = m_searchField->text();
    if (text.isEmpty()) {
        m_searchResultLocations.clear();
        showSearchStatus({});
        reloadTable();
        return;
    }
    std::optional<LocationCoordinate2D> position;
    if (m_services.position) {
        if (const std::optional<maps::DevicePosition> last = m_services.position->lastPosition()) {
            position = last->coordinate;
        }
    }
    // Until the answer comes, the picker says that it searches.
    showSearchStatus(localized(u"SEARCHING FOR PLACES"_s));
    QPointer<LocationPickerViewController> self(this);
    // The answer is dropped if the picker is gone or the field no longer holds the searched text.
    // Placemarks that fromPlacemark rejects are skipped. Selecting the first result rewrites the
    // field through showLocation.
    m_search->search(text, position, [self, text](maps::LocationSearch::Answer answer) {
        if (!self || self->m_searchField->text() != text) {
            return;
        }
        self->m_searchResultLocations.clear();
        if (answer.places) {
            const foundation::Date now = foundation::now();
            for (const Placemark& placemark : *answer.places) {
                if (std::optional<CustodyLocation> location = CustodyLocation::fromPlacemark(
                        CustodyLocation::LocationType::userSpecified, placemark, now)) {
                    self->m_searchResultLocations.push_back(std::move(*location));
                }
            }
        }
        // An unreachable service is reported even when known places answered. Otherwise "no
        // places" shows only for an empty result, and the label hides when places were found.
        self->showSearchStatus(
            searchStatusText(answer.online, self->m_searchResultLocations.empty()));
        self->reloadTable();
        if (!self->m_searchResultLocations.empty()) {
            self->selectLocation(self->m_searchResultLocations.front());
        }
    });
}

// For example, a reachable service with 3 places gives an empty string, which hides the label. A
// reachable service with none gives "NO PLACES FOUND".
QString LocationPickerViewController::searchStatusText(maps::LocationSearch::Online online,
                                                       bool nothingFound) {
    if (online == maps::LocationSearch::Online::unreachable) {
        return localized(u"PLACE SERVICE CANNOT BE REACHED"_s);
    }
    return nothingFound ? localized(u"NO PLACES FOUND"_s) : QString();
}

void LocationPickerViewController::showSearchStatus(const QString& text) {
    m_searchStatusLabel->setText(text);
    m_searchStatusLabel->setAccessibleName(text);
    m_searchStatusLabel->setVisible(!text.isEmpty());
}

// The current visible width becomes the span, so the map keeps its zoom when the place changes.
// The click is not user-requested, so its answer is dropped while the search field has the focus.
void LocationPickerViewController::handleMapClick(LocationCoordinate2D coordinate) {
    if (!m_mapView) {
        LOG_ERROR(u"No mapView"_s, u"mouseUp(with:)"_s);
        return;
    }
    m_longitudinalDistance = m_mapView->visibleWidthMetres();
    reverseGeocode(coordinate, CustodyLocation::LocationType::userSpecified, foundation::now(),
                   false);
}

// Does nothing without a position source or a last position. The flag makes later position updates
// keep following the device until selectLocation clears it.
void LocationPickerViewController::handleCurrentLocationSegmentedControl() {
    if (!m_services.position) {
        return;
    }
    const std::optional<maps::DevicePosition> position = m_services.position->lastPosition();
    if (!position) {
        return;
    }
    m_userRequestedCurrentLocation = true;
    reverseGeocode(position->coordinate, CustodyLocation::LocationType::deviceLocation,
                   position->timestamp, true);
}

// When the user asked for the current location, each batch re-geocodes its last position.
void LocationPickerViewController::handlePositionsUpdated(
    const std::vector<maps::DevicePosition>& positions) {
    updateCurrentLocationSegmentedControl();
    // A position the user asked for is applied even while the search field
    // has the focus: the button takes no focus from it.
    if (m_userRequestedCurrentLocation && !positions.empty()) {
        reverseGeocode(positions.back().coordinate, CustodyLocation::LocationType::deviceLocation,
                       positions.back().timestamp, true);
    }
}

void LocationPickerViewController::reverseGeocode(LocationCoordinate2D coordinate,
                                                  CustodyLocation::LocationType type,
                                                  foundation::Date timestamp, bool userRequested) {
    // The QPointer lets the callback notice that the picker was destroyed before the geocoder
    // answered.
    QPointer<LocationPickerViewController> self(this);
    m_geocoder->reverseGeocode(coordinate, [self, type, coordinate, timestamp, userRequested](
                                               std::optional<std::vector<Placemark>> placemarks) {
        if (self) {
            self->applyReverseGeocoding(placemarks, type, coordinate, timestamp, userRequested);
        }
    });
}

// The fallback title is the coordinate as latitude and longitude text, used when no placemark came
// back or the first one cannot be converted. Only the first placemark is tried.
void LocationPickerViewController::applyReverseGeocoding(
    const std::optional<std::vector<Placemark>>& placemarks, CustodyLocation::LocationType type,
    LocationCoordinate2D coordinate, foundation::Date timestamp, bool userRequested) {
    CustodyLocation location;
    location.type = type;
    location.coordinate = coordinate;
    location.timestamp = timestamp;
    location.title = CustodyLocation::latitudeText(coordinate.latitude) + u", "_s +
                     CustodyLocation::longitudeText(coordinate.longitude);
    if (placemarks && !placemarks->empty()) {
        if (std::optional<CustodyLocation> named =
                CustodyLocation::fromPlacemark(type, placemarks->front(), timestamp)) {
            location = *named;
        }
    }
    // A result the user did not ask for is dropped while the search field has the focus, so it
    // does not overwrite the text being typed.
    if (searchFieldHasFocus() && !userRequested) {
        return;
    }
    forgetSearchResults();
    selectLocation(location);
}

// The status always hides; the list is rebuilt only when there were results to remove.
void LocationPickerViewController::forgetSearchResults() {
    showSearchStatus({});
    if (m_searchResultLocations.empty()) {
        return;
    }
    m_searchResultLocations.clear();
    reloadTable();
}

bool LocationPickerViewController::searchFieldHasFocus() const {
    return m_searchField && m_searchField->hasFocus();
}

// Reports m_location even if it never changed; without a delegate the window just closes.
void LocationPickerViewController::handleDoneButton() {
    if (m_delegate) {
        m_delegate->locationPicker(this, m_location);
    }
    closeWindow();
}

// Reports CustodyLocation::defaultLocation for the current time instead of the shown place.
void LocationPickerViewController::handleDeleteButton() {
    if (m_delegate) {
        m_delegate->locationPicker(this, CustodyLocation::defaultLocation(foundation::now()));
    }
    closeWindow();
}

void LocationPickerViewController::handleCancelButton() { closeWindow(); }

// Cancelling first keeps a pending reverse geocode from landing in a closing picker.
void LocationPickerViewController::closeWindow() {
    m_geocoder->cancel();
    PlaceWindow::closeWindowOf(this);
}

// Only key presses are handled here. Everything else goes to QWidget::eventFilter.
bool LocationPickerViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_searchField) {
        // The key is consumed, so it never reaches the dialog's default button.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return commits the search; it never selects from here.
            handleUpdateSearchResults();
            return true;
        }
        // Down moves the focus into the list and makes the first selectable row current, which
        // chooses that place through currentRowChanged. With only headers, the focus moves but no
        // row becomes current. An empty list lets the key through.
        if (key->key() == Qt::Key_Down && m_tableView->count() > 0) {
            m_tableView->setFocus(Qt::TabFocusReason);
            for (int row = 0; row < m_tableView->count(); ++row) {
                if (m_tableView->item(row)->flags() & Qt::ItemIsSelectable) {
                    m_tableView->setCurrentRow(row);
                    break;
                }
            }
            return true;
        }
    }
    // Return in the list acts as Done only while Done is enabled, and it is consumed either way.
    if (watched == m_tableView && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (m_doneActionButton->isEnabled()) {
            handleDoneButton();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
