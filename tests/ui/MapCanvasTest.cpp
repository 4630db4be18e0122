// The map canvas: tiles from a local tile server (only the view, two at a
// time, cached), the grid where tiles fail, and the mouse and keyboard.

#include "ui/MapCanvas.h"

#include "platform/maps/TileLoader.h"

#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace Qt::StringLiterals;

namespace {

const LocationCoordinate2D berlin{52.5200, 13.4050};

QByteArray pngTile(QColor color) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

maps::MapsServiceOptions tileOptions(const QString& base, int timeoutMs = 5000) {
    maps::MapsServiceOptions options;
    options.baseAddress = base + u"/tiles/{z}/{x}/{y}.png"_s;
    options.userAgent = u"corvinta2/test"_s;
    options.acceptLanguage = u"en"_s;
    options.timeoutMilliseconds = timeoutMs;
    options.minimumIntervalMilliseconds = 0;
    return options;
}

std::optional<maps::TileKey> keyOf(const LocalHttpRequest& request) {
    static const QRegularExpression path(u"^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"_s);
    const QRegularExpressionMatch match = path.match(request.path());
    if (!match.hasMatch()) return std::nullopt;
    return maps::TileKey{match.captured(1).toInt(), match.captured(2).toInt(),
                         match.captured(3).toInt()};
}

bool allTilesLoaded(const MapCanvas& canvas) {
    for (const maps::TileKey& key : canvas.visibleTiles()) {
        if (!canvas.tileLoader()->tile(key)) return false;
    }
    return true;
}

// Paints until the condition holds (each paint asks for the missing tiles).
bool paintUntil(MapCanvas& canvas, const std::function<bool()>& condition) {
    return QTest::qWaitFor(
        [&] {
            canvas.grab();
            return condition();
        },
        10000);
}

int countColor(const QImage& image, QColor color, int tolerance = 30) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < tolerance &&
                std::abs(pixel.green() - color.green()) < tolerance &&
                std::abs(pixel.blue() - color.blue()) < tolerance) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace

TEST(MapCanvas, AsksForTheTilesInViewTwoAtATimeAndReadsThemFromTheCacheTheNextTime) {
    LocalHttpServer server([](const LocalHttpRequest&) {
        LocalHttpResponse response;
        response.contentType = "image/png";
        response.body = pngTile(QColor(0x9C, 0xC0, 0xF9));
        response.headers = {{"Cache-Control", "public, max-age=86400"}};
        response.delayMs = 20;
        return response;
    });
    QTemporaryDir cache;
    std::size_t firstLook = 0;
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look);
        maps::TileLoader loader(tileOptions(server.baseAddress()), cache.path());
        MapCanvas canvas;
        canvas.resize(600, 400);
        canvas.setTileLoader(&loader);
        canvas.setRegion(berlin, 3000);
        ASSERT_TRUE(paintUntil(canvas, [&] { return allTilesLoaded(canvas); }));
        canvas.grab();
        EXPECT_FALSE(canvas.drewGrid());
        if (look == 0) {
            firstLook = server.requests().size();
            const std::vector<maps::TileKey> visible = canvas.visibleTiles();
            EXPECT_EQ(firstLook, visible.size());
            for (const LocalHttpRequest& request : server.requests()) {
                const std::optional<maps::TileKey> key = keyOf(request);
                ASSERT_TRUE(key) << request.path().toStdString();
                EXPECT_NE(std::find(visible.begin(), visible.end(), *key), visible.end());
                EXPECT_EQ(request.headers.value("user-agent"), "corvinta2/test");
            }
            EXPECT_LE(server.maximumOpenRequests(), maps::TileLoader::maximumConcurrentRequests);
            EXPECT_GE(firstLook, 4u);
        } else {
            EXPECT_EQ(server.requests().size(), firstLook) << "the second look asked the server";
        }
    }
}

TEST(MapCanvas, FailingSilentOrBadTilesLeaveTheGridTheMarkerAndTheAttribution) {
    // Only the silent server needs the request's timer to end the wait; the
    // others keep the usual one, so that a slow machine never turns their
    // failure into a timeout.
    constexpr int silentTimeoutMs = 300;
    struct Case {
        const char* name;
        std::function<LocalHttpResponse()> answer;
        const char* logged;
        int timeoutMs = 5000;
    };
    const Case cases[] = {
        {"500",
         [] {
             return LocalHttpResponse{500, "text/plain", "down", {}, 0};
         },
         "HTTP 500"},
        {"silent",
         [] {
             return LocalHttpResponse{200, "image/png", {}, {}, -1};
         },
         "Tile request failed", silentTimeoutMs},
        {"not an image",
         [] {
             return LocalHttpResponse{200, "image/png", "garbage", {}, 0};
         },
         "Tile does not decode"},
        {"too large",
         [] {
             return LocalHttpResponse{200, "image/png", QByteArray(2 * 1024 * 1024, 'x'), {}, 0};
         },
         "bytes refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server([&](const LocalHttpRequest&) { return c.answer(); });
        QTemporaryDir cache;
        LogCapture log;
        maps::TileLoader loader(tileOptions(server.baseAddress(), c.timeoutMs), cache.path());
        MapCanvas canvas;
        canvas.resize(400, 300);
        canvas.setTileLoader(&loader);
        canvas.setRegion(berlin, 1000);
        canvas.setMarker(MapCanvas::Marker{berlin, u"Kindergarten"_s});
        ASSERT_TRUE(paintUntil(canvas, [&] {
            for (const maps::TileKey& key : canvas.visibleTiles()) {
                if (!loader.hasFailed(key)) return false;
            }
            return true;
        }));
        const QImage picture = canvas.grab().toImage();
        EXPECT_TRUE(canvas.drewGrid());
        EXPECT_GT(countColor(picture, QColor(0xE0, 0x3A, 0x3A)), 40) << "marker";
        EXPECT_GT(countColor(picture, QColor(0xC8, 0xC2, 0xB8), 8), 200) << "grid";
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(QApplication::topLevelWidgets().size() <= 1) << "an alert was shown";
    }
}

TEST(MapCanvas, AClickWithoutMovementModifierOrSecondClickAnswersItsCoordinate) {
    MapCanvas canvas;
    canvas.resize(400, 300);
    canvas.setRegion(berlin, 1000);
    canvas.show();
    QSignalSpy clicked(&canvas, &MapCanvas::clicked);
    const QPoint point(300, 100);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_EQ(clicked.size(), 1);
    const auto coordinate = clicked.at(0).at(0).value<LocationCoordinate2D>();
    EXPECT_NEAR(canvas.pointOf(coordinate).x(), point.x(), 0.01);
    EXPECT_NEAR(canvas.pointOf(coordinate).y(), point.y(), 0.01);
    EXPECT_GT(coordinate.longitude, berlin.longitude);
    EXPECT_GT(coordinate.latitude, berlin.latitude);

    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::ShiftModifier, point);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::ControlModifier, point);
    QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(clicked.size(), 1);

    // A drag pans and picks nothing.
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseMove(&canvas, point + QPoint(40, 0));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, point + QPoint(40, 0));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_LT(canvas.centre().longitude, berlin.longitude);
}

TEST(MapCanvas, TheKeyboardPansZoomsAndPicksTheCentre) {
    MapCanvas canvas;
    canvas.resize(400, 300);
    canvas.setRegion(berlin, 1000);
    EXPECT_NEAR(canvas.visibleWidthMetres(), 1000, 1e-6);
    QSignalSpy clicked(&canvas, &MapCanvas::clicked);
    QTest::keyClick(&canvas, Qt::Key_Right);
    EXPECT_GT(canvas.centre().longitude, berlin.longitude);
    QTest::keyClick(&canvas, Qt::Key_Left);
    EXPECT_NEAR(canvas.centre().longitude, berlin.longitude, 1e-9);
    QTest::keyClick(&canvas, Qt::Key_Up);
    EXPECT_GT(canvas.centre().latitude, berlin.latitude);
    QTest::keyClick(&canvas, Qt::Key_Down);
    QTest::keyClick(&canvas, Qt::Key_Plus);
    EXPECT_NEAR(canvas.longitudinalDistance(), 500, 1e-9);
    QTest::keyClick(&canvas, Qt::Key_Minus);
    QTest::keyClick(&canvas, Qt::Key_Minus);
    EXPECT_NEAR(canvas.longitudinalDistance(), 2000, 1e-9);
    QTest::keyClick(&canvas, Qt::Key_Space);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<LocationCoordinate2D>(), canvas.centre());
    EXPECT_EQ(canvas.focusPolicy(), Qt::StrongFocus);
}

TEST(MapCanvas, ItsAccessibleNameGivesTheMarkersTitleAndCoordinates) {
    MapCanvas canvas;
    EXPECT_EQ(canvas.accessibleName(), u"Map"_s);
    canvas.setMarker(MapCanvas::Marker{berlin, u"Kindergarten"_s});
    EXPECT_EQ(canvas.accessibleName().toStdString(),
              "Map: Kindergarten, 52°31'12\" N, 13°24'18\" E");
    canvas.setRegion({NAN, 0}, 1000);
    EXPECT_EQ(canvas.centre(), (LocationCoordinate2D{0, 0}));
}
