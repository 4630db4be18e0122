// The location picker, the location map and the date entry popover, driven
// as a person uses them, offline or against a local geocoder.

#include "app/editor/DateEntryViewController.h"
#include "app/editor/LocationMapViewController.h"
#include "app/editor/LocationPickerViewController.h"

#include "core/Localization.h"
#include "platform/foundation/Environment.h"
#include "platform/maps/LocaleRegion.h"

#include "ui/MapCanvas.h"

#include "support/GeodesicPoints.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const LocationCoordinate2D home{52.5200, 13.4050};

class FakePositionSource : public maps::PositionSource {
public:
    std::optional<maps::DevicePosition> position;
    int requests = 0;
    std::optional<maps::DevicePosition> lastPosition() const override { return position; }
    void requestUpdate() override { ++requests; }
    void deliver(const maps::DevicePosition& value) {
        position = value;
        emit positionsUpdated({value});
    }
};

struct RecordingDelegate : LocationPickerDelegate {
    std::vector<std::pair<CustodyDateType, CustodyLocation>> reported;
    void locationPicker(LocationPickerViewController* picker,
                        const CustodyLocation& location) override {
        reported.emplace_back(picker->dateType(), location);
    }
};

CustodyLocation place(
    const QString& title, LocationCoordinate2D coordinate,
    CustodyLocation::LocationType type = CustodyLocation::LocationType::userSpecified) {
    CustodyLocation location;
    location.type = type;
    location.coordinate = coordinate;
    location.timestamp = foundation::Date(818000000);
    location.title = title;
    location.street = u"Main Street 1"_s;
    location.locality = u"Berlin"_s;
    return location;
}

QStringList rowTexts(const LocationPickerViewController& picker) {
    QStringList texts;
    for (const GenericTableItemPtr& row : picker.newTableItems()) {
        texts << (row->title ? u"# "_s + *row->title : row->context.value<CustodyLocation>().title);
    }
    return texts;
}

class LocationPickerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        services.position = position;
        services.knownPlaces = [] {
            return std::vector<CustodyLocation>{place(u"Kinderhaus"_s, pointNorthOf(home, 3000))};
        };
    }
    void TearDown() override {
        if (window) delete window;
    }

    LocationPickerViewController* open(const CustodyLocation& location,
                                       std::vector<CustodyLocation> alternatives = {}) {
        window = LocationPickerViewController::makeWindow(location, CustodyDateType::dateFrom,
                                                          CustodyEventType::care, alternatives,
                                                          &delegate, services, nullptr);
        window->show();
        return LocationPickerViewController::of(window);
    }

    // The picker's geocoder asks the local server, without spacing requests.
    void useGeocoder(const LocalHttpServer& server) {
        maps::MapsServiceOptions options;
        options.baseAddress = server.baseAddress();
        options.minimumIntervalMilliseconds = 0;
        services.geocoder = std::make_shared<maps::NominatimClient>(options);
    }

    // Commits a search as the user does: the text, then Return.
    void search(LocationPickerViewController* picker, const QString& text) {
        picker->searchField()->setFocus();
        picker->searchField()->setText(text);
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
    }

    foundation::ScopedEnvironment environment;
    std::shared_ptr<FakePositionSource> position = std::make_shared<FakePositionSource>();
    PlaceServices services;
    RecordingDelegate delegate;
    QPointer<QDialog> window;
    const CustodyLocation school = place(u"School"_s, pointNorthOf(home, 1000));
    const CustodyLocation pool = place(u"Pool"_s, pointNorthOf(home, 2000));
};

}  // namespace

TEST_F(LocationPickerWindow, OpensWithThePlaceItsTitleAndTheLastUsedPlaces) {
    LocationPickerViewController* picker = open(school, {school, pool});
    EXPECT_EQ(window->windowTitle(), u"Actual Pickup"_s);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(picker->searchField()->text(), u"School, Main Street 1, Berlin"_s);
    EXPECT_EQ(rowTexts(*picker), (QStringList{u"# Last Used"_s, u"School"_s, u"Pool"_s}));
    EXPECT_EQ(picker->mapView()->marker()->coordinate, school.coordinate);
    EXPECT_NEAR(picker->mapView()->longitudinalDistance(), 1000, 1e-9);
    EXPECT_TRUE(picker->doneActionButton()->isDefault());
    EXPECT_TRUE(picker->shareSegmentedControl()->isEnabled());
    EXPECT_EQ(picker->shareSegmentedControl()->menu()->actions().size(), 2);
    EXPECT_EQ(position->requests, 1);
    EXPECT_FALSE(picker->currentLocationSegmentedControl()->isEnabled());
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->focusPolicy() != Qt::NoFocus && control->isVisible() &&
            !control->inherits("QSplitterHandle") && !control->inherits("QScrollBar")) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        }
    }
}

TEST_F(LocationPickerWindow, SearchesSelectTheirFirstResultAndEmptySearchesKeepLastUsed) {
    LocationPickerViewController* picker = open(CustodyLocation::defaultLocation(), {pool});
    search(picker, u"kinder"_s);
    QTest::qWaitFor([&] { return !picker->searchResultLocations().empty(); }, 5000);
    EXPECT_EQ(rowTexts(*picker),
              (QStringList{u"# Search Results"_s, u"Kinderhaus"_s, u"# Last Used"_s, u"Pool"_s}));
    EXPECT_EQ(picker->location().title, u"Kinderhaus"_s);
    EXPECT_EQ(picker->location().type, CustodyLocation::LocationType::userSpecified);
    EXPECT_EQ(picker->location().timestamp, foundation::now());
    EXPECT_EQ(picker->mapView()->centre(), picker->location().coordinate);
    EXPECT_NEAR(picker->mapView()->longitudinalDistance(), 1000, 1e-9);

    picker->searchField()->clear();
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    EXPECT_EQ(rowTexts(*picker), (QStringList{u"# Last Used"_s, u"Pool"_s}));
}

TEST_F(LocationPickerWindow, AnAnswerThatArrivesAfterTheTextChangedIsIgnored) {
    LocalHttpServer server([](const LocalHttpRequest&) {
        LocalHttpResponse response;
        response.delayMs = 50;
        response.body = QJsonDocument(QJsonArray{QJsonObject{{u"lat"_s, u"52.53"_s},
                                                             {u"lon"_s, u"13.41"_s},
                                                             {u"name"_s, u"Late Place"_s}}})
                            .toJson();
        return response;
    });
    useGeocoder(server);
    LocationPickerViewController* picker = open(CustodyLocation::defaultLocation());
    search(picker, u"late"_s);
    picker->searchField()->setText(u"something else"_s);
    QTest::qWaitFor([&] { return server.requests().size() == 1 && server.openRequests() == 0; },
                    5000);
    QTest::qWait(0);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(picker->searchResultLocations().empty());
    EXPECT_EQ(picker->location().type, CustodyLocation::LocationType::unknown);

    // The same search left alone arrives and is shown.
    search(picker, u"late"_s);
    QTest::qWaitFor([&] { return !picker->searchResultLocations().empty(); }, 5000);
    EXPECT_EQ(picker->location().title, u"Late Place"_s);
}

// Without a network the search says so at once, asks nobody, and a typed
// coordinate still answers.
TEST_F(LocationPickerWindow, WithoutANetworkTheSearchSaysSoAtOnceAndCoordinatesStillWork) {
    LocalHttpServer server([](const LocalHttpRequest&) { return LocalHttpResponse{}; });
    useGeocoder(server);
    services.geocoder->setReachabilityCheck([] { return false; });
    LocationPickerViewController* picker = open(CustodyLocation::defaultLocation());

    search(picker, u"Hauptstraße 5"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker->searchStatusLabel()->isVisibleTo(window));
    EXPECT_EQ(picker->searchStatusLabel()->text(), localized(u"PLACE SERVICE CANNOT BE REACHED"_s));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(picker->doneActionButton()->isEnabled());

    search(picker, u"52.5200, 13.4050"_s);
    QCoreApplication::processEvents();
    ASSERT_EQ(picker->searchResultLocations().size(), 1u);
    EXPECT_EQ(picker->location().coordinate, home);
    EXPECT_TRUE(picker->doneActionButton()->isEnabled());
    EXPECT_FALSE(picker->searchStatusLabel()->isVisibleTo(window));
}

// What the service answers decides what the picker says beside the list.
TEST_F(LocationPickerWindow, TheSearchSaysWhenTheServiceFailsOrFindsNothing) {
    struct Case {
        int status;
        QByteArray body;
        QString said;
    };
    const QByteArray onePlace =
        QJsonDocument(QJsonArray{QJsonObject{
                          {u"lat"_s, u"52.53"_s}, {u"lon"_s, u"13.41"_s}, {u"name"_s, u"Zoo"_s}}})
            .toJson();
    const Case cases[] = {
        {503, "busy", localized(u"PLACE SERVICE CANNOT BE REACHED"_s)},
        {200, "[]", localized(u"NO PLACES FOUND"_s)},
        {200, onePlace, QString()},
    };
    for (const Case& answer : cases) {
        LocalHttpServer server([&answer](const LocalHttpRequest&) {
            LocalHttpResponse response;
            response.status = answer.status;
            response.body = answer.body;
            return response;
        });
        useGeocoder(server);
        LocationPickerViewController* picker = open(CustodyLocation::defaultLocation());
        search(picker, u"zoo"_s);
        EXPECT_EQ(picker->searchStatusLabel()->text(), localized(u"SEARCHING FOR PLACES"_s));
        QTest::qWaitFor(
            [&] {
                return picker->searchStatusLabel()->text() != localized(u"SEARCHING FOR PLACES"_s);
            },
            5000);
        EXPECT_EQ(picker->searchStatusLabel()->text(), answer.said) << answer.status;
        EXPECT_EQ(picker->searchStatusLabel()->isVisibleTo(window), !answer.said.isEmpty());
        delete window;
    }
}

// With no place yet the map opens on the last used place, else on the
// region of the user's locale; never on 0°, 0°.
TEST_F(LocationPickerWindow, TheMapOpensOnThePlaceElseTheLastUsedElseTheLocaleRegion) {
    LocationPickerViewController* picker = open(school, {pool});
    EXPECT_EQ(picker->mapView()->centre(), school.coordinate);
    delete window;

    picker = open(CustodyLocation::defaultLocation(), {CustodyLocation::defaultLocation(), pool});
    EXPECT_EQ(picker->mapView()->centre(), pool.coordinate);
    EXPECT_FALSE(picker->mapView()->marker());
    delete window;

    environment.setLocale(foundation::Locale(u"de_DE"_s));
    picker = open(CustodyLocation::defaultLocation());
    const maps::MapRegion region = maps::currentLocaleRegion();
    EXPECT_EQ(picker->mapView()->centre(), region.centre);
    EXPECT_NE(picker->mapView()->centre(), (LocationCoordinate2D{0, 0}));
    EXPECT_FALSE(picker->mapView()->marker());
}

TEST_F(LocationPickerWindow, ChoosingFromTheListResetsTheSpanWhileAClickKeepsTheZoom) {
    LocationPickerViewController* picker = open(school, {school, pool});
    picker->mapView()->setFocus();
    QTest::keyClick(picker->mapView(), Qt::Key_Minus);
    const QPoint point = picker->mapView()->rect().center() + QPoint(30, -20);
    const LocationCoordinate2D clicked = picker->mapView()->coordinateAt(point);
    QTest::mouseClick(picker->mapView(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWaitFor([&] { return picker->location().coordinate == clicked; }, 5000);
    EXPECT_NEAR(picker->longitudinalDistance(), 2000, 1e-6);
    EXPECT_NEAR(picker->mapView()->longitudinalDistance(), 2000, 1e-6);
    EXPECT_EQ(picker->location().title, CustodyLocation::latitudeText(clicked.latitude) + u", "_s +
                                            CustodyLocation::longitudeText(clicked.longitude));
    EXPECT_EQ(picker->location().type, CustodyLocation::LocationType::userSpecified);

    picker->tableView()->setCurrentRow(2);
    EXPECT_EQ(picker->location().title, u"Pool"_s);
    EXPECT_NEAR(picker->mapView()->longitudinalDistance(), 1000, 1e-9);

    // With a modifier, twice or dragged: nothing is picked.
    const CustodyLocation before = picker->location();
    QTest::mouseClick(picker->mapView(), Qt::LeftButton, Qt::ShiftModifier, point);
    QTest::mouseDClick(picker->mapView(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mousePress(picker->mapView(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseMove(picker->mapView(), point + QPoint(25, 5));
    QTest::mouseRelease(picker->mapView(), Qt::LeftButton, Qt::NoModifier, point + QPoint(25, 5));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(picker->location(), before);
}

// The searched place leaves the results once a place is taken another way;
// the last used places stay.
TEST_F(LocationPickerWindow, APlaceTakenFromTheMapOrThePositionClearsTheSearchResults) {
    position->position = maps::DevicePosition{pointEastOf(home, 5000), foundation::now() - 60};
    for (const char* way : {"map click", "current position"}) {
        SCOPED_TRACE(way);
        LocationPickerViewController* picker = open(CustodyLocation::defaultLocation(), {pool});
        search(picker, u"kinder"_s);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return picker->location().title == u"Kinderhaus"_s; }, 5000));
        ASSERT_EQ(rowTexts(*picker), (QStringList{u"# Search Results"_s, u"Kinderhaus"_s,
                                                  u"# Last Used"_s, u"Pool"_s}));
        LocationCoordinate2D taken = position->position->coordinate;
        if (std::string(way) == "map click") {
            picker->mapView()->setFocus();
            const QPoint point = picker->mapView()->rect().center() + QPoint(30, -20);
            taken = picker->mapView()->coordinateAt(point);
            QTest::mouseClick(picker->mapView(), Qt::LeftButton, Qt::NoModifier, point);
        } else {
            QTest::mouseClick(picker->currentLocationSegmentedControl(), Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return picker->location().coordinate == taken; }, 5000));
        EXPECT_TRUE(picker->searchResultLocations().empty());
        EXPECT_EQ(rowTexts(*picker), (QStringList{u"# Last Used"_s, u"Pool"_s}));
        EXPECT_EQ(picker->tableView()->count(), 2);
        EXPECT_FALSE(picker->searchStatusLabel()->isVisibleTo(window));
        delete window;
    }
}

TEST_F(LocationPickerWindow, APlaceWithin152MetresOfThePositionBecomesADeviceLocation) {
    position->position = maps::DevicePosition{home, foundation::now() - 60};
    struct Case {
        double metres;
        CustodyLocation::LocationType type;
    };
    for (const Case& c : {Case{152, CustodyLocation::LocationType::deviceLocation},
                          Case{153, CustodyLocation::LocationType::userSpecified}}) {
        SCOPED_TRACE(c.metres);
        LocationPickerViewController* picker = open(CustodyLocation::defaultLocation());
        const LocationCoordinate2D point = pointEastOf(home, c.metres);
        picker->mapView()->setFocus();
        picker->handleMapClick(point);
        QTest::qWaitFor([&] { return picker->location().coordinate == point; }, 5000);
        EXPECT_EQ(picker->location().type, c.type);
        EXPECT_EQ(picker->location().timestamp, foundation::now());
        delete window;
    }
}

TEST_F(LocationPickerWindow, SelectDeleteAndCancelReportAsTheySay) {
    struct Case {
        const char* button;
        std::optional<CustodyLocation::LocationType> reported;
    };
    for (const Case& c : {Case{"select", CustodyLocation::LocationType::userSpecified},
                          Case{"delete", CustodyLocation::LocationType::unknown},
                          Case{"cancel", std::nullopt}, Case{"escape", std::nullopt}}) {
        SCOPED_TRACE(c.button);
        delegate.reported.clear();
        LocationPickerViewController* picker = open(school);
        const std::string button = c.button;
        if (button == "select") QTest::mouseClick(picker->doneActionButton(), Qt::LeftButton);
        if (button == "delete") QTest::mouseClick(picker->deleteActionButton(), Qt::LeftButton);
        if (button == "cancel") QTest::mouseClick(picker->cancelActionButton(), Qt::LeftButton);
        if (button == "escape") QTest::keyClick(window, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << "the window stayed open";
        ASSERT_EQ(delegate.reported.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(delegate.reported.front().first, CustodyDateType::dateFrom);
            EXPECT_EQ(delegate.reported.front().second.type, *c.reported);
            if (*c.reported != CustodyLocation::LocationType::unknown) {
                EXPECT_EQ(delegate.reported.front().second, school) << "unchanged place reported";
            }
        }
    }
}

TEST_F(LocationPickerWindow, WithAnUnknownPlaceSelectDeleteAndShareAreOffAndReturnDoesNothing) {
    LocationPickerViewController* picker = open(CustodyLocation::defaultLocation(), {pool});
    EXPECT_FALSE(picker->doneActionButton()->isEnabled());
    EXPECT_FALSE(picker->doneActionButton()->isDefault());
    EXPECT_FALSE(picker->deleteActionButton()->isEnabled());
    EXPECT_FALSE(picker->shareSegmentedControl()->isEnabled());
    EXPECT_TRUE(picker->searchField()->hasFocus() || !QApplication::activeWindow());
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Return);
    picker->tableView()->setFocus();
    QTest::keyClick(picker->tableView(), Qt::Key_Return);
    EXPECT_FALSE(window.isNull());
    EXPECT_TRUE(delegate.reported.empty());
}

TEST_F(LocationPickerWindow, TheCurrentPositionAppliesEvenWhileTheSearchFieldHasTheFocus) {
    LocationPickerViewController* picker = open(CustodyLocation::defaultLocation());
    EXPECT_FALSE(picker->currentLocationSegmentedControl()->isEnabled());
    const foundation::Date measured = foundation::now() - 30;
    position->deliver({home, measured});
    EXPECT_TRUE(picker->currentLocationSegmentedControl()->isEnabled());
    EXPECT_EQ(picker->location().type, CustodyLocation::LocationType::unknown);

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    picker->searchField()->setFocus();
    ASSERT_TRUE(picker->searchField()->hasFocus());
    QTest::mouseClick(picker->currentLocationSegmentedControl(), Qt::LeftButton);
    EXPECT_TRUE(picker->searchField()->hasFocus());
    QTest::qWaitFor(
        [&] { return picker->location().type != CustodyLocation::LocationType::unknown; }, 5000);
    EXPECT_EQ(picker->location().type, CustodyLocation::LocationType::deviceLocation);
    EXPECT_EQ(picker->location().coordinate, home);
    EXPECT_EQ(picker->location().timestamp, measured);
    EXPECT_FALSE(picker->userRequestedCurrentLocation());
}

TEST_F(LocationPickerWindow, WorksWithoutAMouse) {
    LocationPickerViewController* picker = open(CustodyLocation::defaultLocation());
    window->activateWindow();
    picker->searchField()->setFocus();
    QTest::keyClicks(picker->searchField(), u"berlin"_s);
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    QTest::qWaitFor([&] { return picker->searchResultLocations().size() == 1; }, 5000);
    QTest::keyClick(picker->searchField(), Qt::Key_Down);
    EXPECT_EQ(picker->tableView()->currentRow(), 1);
    EXPECT_EQ(picker->location().title, u"Kinderhaus"_s);
    EXPECT_EQ(picker->mapView()->marker()->title, u"Kinderhaus"_s);
    QTest::keyClick(picker->tableView(), Qt::Key_Return);
    ASSERT_EQ(delegate.reported.size(), 1u);
    EXPECT_EQ(delegate.reported.front().second.title, u"Kinderhaus"_s);
}

TEST(LocationMapWindow, ShowsThePlaceReadOnlyAndCloses) {
    foundation::ScopedEnvironment environment;
    PlaceServices services;
    const CustodyLocation school = place(u"School"_s, home);
    QPointer<QDialog> window = LocationMapViewController::makeWindow(
        school, CustodyDateType::plannedDateTo, CustodyEventType::care, services, nullptr);
    window->show();
    LocationMapViewController* map = LocationMapViewController::of(window);
    EXPECT_EQ(window->windowTitle(), u"Scheduled Drop-off"_s);
    EXPECT_EQ(map->textField()->text(), u"School, Main Street 1, Berlin"_s);
    EXPECT_TRUE(map->textField()->isReadOnly());
    EXPECT_NEAR(map->mapView()->longitudinalDistance(), 1000, 1e-9);
    EXPECT_NEAR(map->mapView()->visibleWidthMetres(), 1000, 1e-6);
    EXPECT_EQ(map->mapView()->marker()->coordinate, home);
    EXPECT_TRUE(map->shareSegmentedControl()->isEnabled());
    EXPECT_FALSE(map->closeActionButton()->accessibleName().isEmpty());
    QTest::mouseClick(map->closeActionButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    window = LocationMapViewController::makeWindow(CustodyLocation::defaultLocation(),
                                                   CustodyDateType::dateFrom,
                                                   CustodyEventType::memo, services, nullptr);
    map = LocationMapViewController::of(window);
    EXPECT_EQ(window->windowTitle(), u"Actual Location"_s);
    EXPECT_FALSE(map->mapView()->marker());
    EXPECT_TRUE(map->textField()->text().isEmpty());
    EXPECT_EQ(map->textField()->placeholderText(), u"No location"_s);
    EXPECT_FALSE(map->shareSegmentedControl()->isEnabled());
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

namespace {
struct DateRecorder : DateEntryViewControllerDelegate {
    std::vector<foundation::Date> dates;
    void dateEntryViewController(DateEntryViewController*, foundation::Date date) override {
        dates.push_back(date);
    }
};
}  // namespace

TEST(DateEntryPopover, ReportsNewDatesOnlyAndFollowsDatesSetFromOutside) {
    foundation::ScopedEnvironment environment;
    LogCapture log;
    DateEntryViewController popover;
    const foundation::Date start = foundation::now();
    popover.minimumDate = start - 86400;
    popover.maximumDate = start + 86400 * 30;
    popover.setDate(start);
    popover.viewDidLoad();
    EXPECT_EQ(dateOf(popover.datePicker()->dateTime()), start);
    EXPECT_EQ(dateOf(popover.datePicker()->minimumDateTime()), start - 86400);

    // Without a delegate the date stays as it was.
    popover.datePicker()->setDateTime(qDateTimeOf(start + 3600));
    EXPECT_EQ(popover.date(), start);
    EXPECT_TRUE(log.contains("handleChangeDate(_:) [#"));
    EXPECT_TRUE(log.contains("called"));

    DateRecorder recorder;
    popover.delegate = &recorder;
    popover.datePicker()->setDateTime(qDateTimeOf(start + 7200));
    ASSERT_EQ(recorder.dates.size(), 1u);
    EXPECT_EQ(popover.date(), start + 7200);
    // The date it already holds calls nothing.
    popover.handleChangeDate(popover.datePicker());
    EXPECT_EQ(recorder.dates.size(), 1u);
    popover.handleChangeDate(&popover);
    EXPECT_TRUE(log.contains("Unsupported sender class"));

    // From outside: the edit moves, and the delegate is not told.
    popover.setDate(start + 86400);
    EXPECT_EQ(dateOf(popover.datePicker()->dateTime()), start + 86400);
    EXPECT_EQ(recorder.dates.size(), 1u);
}
