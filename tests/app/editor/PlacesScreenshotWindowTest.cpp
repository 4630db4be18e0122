// Pictures of the location picker (search results, "LAST USED" and a
// marker, over the drawn grid) and of the location map (over tiles from a
// local tile server), for a reviewer. Under Xvfb they go to
// <build>/test-output/editor/.

#include "app/editor/LocationMapViewController.h"
#include "app/editor/LocationPickerViewController.h"

#include "platform/foundation/Environment.h"

#include "ui/MapCanvas.h"

#include "support/GeodesicPoints.h"
#include "support/LocalHttpServer.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

using namespace Qt::StringLiterals;

namespace {

const LocationCoordinate2D home{52.5200, 13.4050};

CustodyLocation place(const QString& title, const QString& street, LocationCoordinate2D at) {
    CustodyLocation location;
    location.type = CustodyLocation::LocationType::userSpecified;
    location.coordinate = at;
    location.timestamp = foundation::now();
    location.title = title;
    location.street = street;
    location.locality = u"Berlin"_s;
    location.postalCode = u"10117"_s;
    return location;
}

// A tile that looks like a quiet map: blocks, two roads and its own address.
QByteArray sampleTile(const QString& path) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xEF, 0xE9));
    QPainter painter(&image);
    painter.fillRect(20, 20, 90, 70, QColor(0xDD, 0xE8, 0xCF));
    painter.fillRect(150, 140, 80, 90, QColor(0xE3, 0xDE, 0xD6));
    painter.setPen(QPen(Qt::white, 9));
    painter.drawLine(0, 120, 256, 110);
    painter.drawLine(130, 0, 120, 256);
    painter.setPen(QColor(0xB0, 0xA8, 0x9C));
    painter.drawText(6, 250, path);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

}  // namespace

TEST(PlacesScreenshot, PickerAndMap) {
    foundation::ScopedEnvironment environment;
    const QString folder = testscreenshots::outputFolder(u"editor"_s);

    PlaceServices offline;
    offline.knownPlaces = [] {
        return std::vector<CustodyLocation>{
            place(u"Kinderhaus Sonnenschein"_s, u"Gartenstraße 12"_s, pointNorthOf(home, 900)),
            place(u"Kindergarten am Park"_s, u"Parkweg 3"_s, pointEastOf(home, 1400))};
    };
    const std::vector<CustodyLocation> lastUsed = {
        place(u"Grundschule Mitte"_s, u"Schulstraße 5"_s, pointEastOf(home, 600)),
        place(u"Schwimmhalle"_s, u"Wasserweg 1"_s, pointNorthOf(home, 1800))};
    QPointer<QDialog> picker = LocationPickerViewController::makeWindow(
        lastUsed.front(), CustodyDateType::dateFrom, CustodyEventType::care, lastUsed, nullptr,
        offline, nullptr);
    picker->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    LocationPickerViewController* controller = LocationPickerViewController::of(picker);
    controller->searchField()->setFocus();
    controller->searchField()->setText(u"kinder"_s);
    QTest::keyClick(controller->searchField(), Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !controller->searchResultLocations().empty(); }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(picker->grab().save(QDir(folder).filePath(u"location-picker.png"_s)));
    delete picker;

    LocalHttpServer server([](const LocalHttpRequest& request) {
        LocalHttpResponse response;
        response.contentType = "image/png";
        response.body = sampleTile(request.path());
        return response;
    });
    QTemporaryDir cache;
    maps::MapsServiceOptions options;
    options.baseAddress = server.baseAddress() + u"/{z}/{x}/{y}.png"_s;
    options.userAgent = u"corvinta2/test"_s;
    PlaceServices online;
    online.tiles = std::make_shared<maps::TileLoader>(options, cache.path());
    QPointer<QDialog> map = LocationMapViewController::makeWindow(
        lastUsed.back(), CustodyDateType::plannedDateFrom, CustodyEventType::care, online, nullptr);
    map->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
    MapCanvas* canvas = LocationMapViewController::of(map)->mapView();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            canvas->grab();
            for (const maps::TileKey& key : canvas->visibleTiles()) {
                if (!online.tiles->tile(key)) return false;
            }
            return true;
        },
        10000));
    EXPECT_TRUE(map->grab().save(QDir(folder).filePath(u"location-map.png"_s)));
    delete map;
    std::cout << "Screenshot (" << QGuiApplication::platformName().toStdString() << ")"
              << std::endl;
}
