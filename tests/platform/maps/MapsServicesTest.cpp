// The place search, the reverse geocoder and the position source against a
// local HTTP server and recorded positions.

#include "platform/maps/Geocoder.h"
#include "platform/maps/LocationSearch.h"
#include "platform/maps/MapsServiceOptions.h"
#include "platform/maps/NominatimClient.h"
#include "platform/maps/PositionSource.h"
#include "platform/maps/TileLoader.h"

#include "platform/foundation/Environment.h"

#include "support/GeodesicPoints.h"
#include "support/LocalHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;
using maps::LocationSearch;
using maps::NominatimClient;

namespace {

// The reference point that positions, offsets and distances in the tests below are measured from.
const LocationCoordinate2D berlin{52.5200, 13.4050};

// Builds one place as compact JSON in the geocoder's answer shape. Coordinates are strings with
// seven decimals, there is a display name, and the address drops the road entirely when it is
// empty.
QByteArray place(double lat, double lon, const QString& name, const QString& road = {},
                 const QString& city = u"Berlin"_s) {
    QJsonObject address{{u"road"_s, road}, {u"city"_s, city}, {u"postcode"_s, u"10117"_s}};
    if (road.isEmpty()) address.remove(u"road"_s);
    QJsonObject object{{u"lat"_s, QString::number(lat, 'f', 7)},
                       {u"lon"_s, QString::number(lon, 'f', 7)},
                       {u"name"_s, name},
                       {u"display_name"_s, name + u", Berlin, Germany"_s},
                       {u"address"_s, address}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Wraps JSON objects that are already encoded into an array without parsing them, so a test can
// also slip raw invalid members in.
QByteArray array(const QList<QByteArray>& places) { return "[" + places.join(',') + "]"; }

// Options aimed at base. A zero interval and a 2000 ms timeout keep the tests quick, and tests
// that need a failing request lower the timeout further.
maps::MapsServiceOptions options(const QString& base) {
    maps::MapsServiceOptions result;
    result.baseAddress = base;
    result.userAgent = maps::mapsUserAgent(u"2.7.5"_s);
    result.acceptLanguage = u"de-DE,de;q=0.8"_s;
    result.minimumIntervalMilliseconds = 0;
    result.timeoutMilliseconds = 2000;
    return result;
}

// A known place with a street, the Berlin locality and postcode 10117, so it matches searches by
// its title or by its locality.
Placemark known(LocationCoordinate2D coordinate, const QString& title,
                const QString& street = u"Main Street 1"_s) {
    Placemark place;
    place.location = coordinate;
    place.name = title;
    place.postalAddressStreet = street;
    place.locality = u"Berlin"_s;
    place.postalCode = u"10117"_s;
    return place;
}

// Runs a search to its end; none when it failed as a whole.
struct SearchOutcome {
    bool completed = false;
    std::optional<std::vector<Placemark>> places;
};

// Starts a search and waits on the event loop until the callback has run or timeoutMs passes.
// calledInside is true only while start runs, so an answer given synchronously fails the test.
SearchOutcome runSearch(LocationSearch& search, const QString& text,
                        std::optional<LocationCoordinate2D> position = std::nullopt,
                        int timeoutMs = 5000) {
    SearchOutcome outcome;
    bool calledInside = true;
    search.start(text, position, [&](std::optional<std::vector<Placemark>> places) {
        EXPECT_FALSE(calledInside) << "answered inside start()";
        outcome.completed = true;
        outcome.places = std::move(places);
    });
    calledInside = false;
    // After a timeout, completed stays false and places stays empty.
    QTest::qWaitFor([&] { return outcome.completed; }, timeoutMs);
    return outcome;
}

// A place without a name adds an empty string, so positions in the list still line up with the
// places.
QStringList names(const std::vector<Placemark>& places) {
    QStringList result;
    for (const Placemark& place : places) result << place.name.value_or(QString());
    return result;
}

class MapsServices : public ::testing::Test {
protected:
    foundation::ScopedEnvironment environment;
};

}  // namespace

// With no setting, the default addresses, an agent built from the version and a US English
// language apply. An empty string turns the geocoder off, and a file URL turns the tiles off.
TEST_F(MapsServices, OptionsComeFromTheSettingsAndAnEmptyAddressTurnsAServiceOff) {
    const QString version = u"2.7.5"_s;
    EXPECT_EQ(maps::geocoderOptions(std::nullopt, version).baseAddress,
              maps::defaultGeocoderBaseAddress);
    EXPECT_EQ(maps::mapTilesOptions(std::nullopt, version).baseAddress,
              maps::defaultMapTilesBaseAddress);
    EXPECT_EQ(maps::geocoderOptions(std::nullopt, version).userAgent, u"corvinta2/2.7.5"_s);
    EXPECT_EQ(maps::geocoderOptions(std::nullopt, version).acceptLanguage, u"en-US,en;q=0.8"_s);
    EXPECT_TRUE(maps::geocoderOptions(QString(), version).isOff());
    EXPECT_FALSE(maps::mapTilesOptions(std::nullopt, version).isOff());
    EXPECT_TRUE(maps::mapTilesOptions(u"file:///etc"_s, version).isOff());
}

TEST_F(MapsServices, ACommittedSearchAsksTheGeocoderOnceWithTheSquareAndJoinsTheKnownPlaces) {
    // The server answers every request with the same two places, whatever the query.
    LocalHttpServer server([](const LocalHttpRequest&) {
        LocalHttpResponse response;
        response.body = array({place(52.5163, 13.3777, u"Brandenburger Tor"_s, u"Pariser Platz"_s),
                               place(52.5251, 13.3694, u"Hauptbahnhof Berlin"_s)});
        return response;
    });
    ASSERT_TRUE(server.isListening());
    auto online = std::make_shared<NominatimClient>(options(server.baseAddress()));
    LocationSearch search(online);
    // Known places 2 km and 1 km north of the search position; both match "berlin" through their
    // locality.
    search.setKnownPlaces({known(pointNorthOf(berlin, 2000), u"Berlin School"_s),
                           known(pointNorthOf(berlin, 1000), u"Kindergarten"_s)});

    const SearchOutcome outcome = runSearch(search, u"berlin"_s, berlin);
    ASSERT_TRUE(outcome.places);
    ASSERT_EQ(server.requests().size(), 1u);
    const LocalHttpRequest& request = server.requests().front();
    EXPECT_EQ(request.path(), u"/search"_s);
    EXPECT_EQ(request.query().queryItemValue(u"q"_s, QUrl::FullyDecoded), u"berlin"_s);
    EXPECT_EQ(request.query().queryItemValue(u"format"_s), u"jsonv2"_s);
    EXPECT_EQ(request.query().queryItemValue(u"bounded"_s), u"1"_s);
    // The viewbox must hold four comma-separated numbers. Width is then measured along the search
    // latitude between the first and third, and height along its longitude between the fourth and
    // second, each 100 km within 500 m.
    const QStringList box = request.query().queryItemValue(u"viewbox"_s).split(u',');
    ASSERT_EQ(box.size(), 4);
    // West, north, east, south of the 100 km square.
    EXPECT_NEAR(geodesicDistance({berlin.latitude, box[0].toDouble()},
                                 {berlin.latitude, box[2].toDouble()}),
                100000, 500);
    EXPECT_NEAR(geodesicDistance({box[3].toDouble(), berlin.longitude},
                                 {box[1].toDouble(), berlin.longitude}),
                100000, 500);
    EXPECT_TRUE(request.headers.value("user-agent").startsWith("corvinta2/"));
    EXPECT_EQ(request.headers.value("accept-language"), "de-DE,de;q=0.8");
    // The known places matching "berlin" (by title or locality) and both
    // online places, nearest first.
    EXPECT_EQ(names(*outcome.places).join(u'|').toStdString(),
              "Kindergarten|Brandenburger Tor|Berlin School|Hauptbahnhof Berlin");
    // Index 1 is the Brandenburger Tor, whose road becomes the placemark's street.
    EXPECT_EQ(outcome.places->at(1).postalAddressStreet, u"Pariser Platz"_s);

    // The text goes out whole, whatever it holds.
    server.clearRequests();
    // Characters that mean something in a query string must be encoded, so the server decodes
    // exactly the typed text.
    runSearch(search, u"a+b & c=d #1 100%"_s);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(
        server.requests().front().query().queryItemValue(u"q"_s, QUrl::FullyDecoded).toStdString(),
        "a+b & c=d #1 100%");
}

TEST_F(MapsServices, AnOfflineOrFailingGeocoderLeavesTheOfflineResults) {
    struct Case {
        const char* name;
        LocalHttpResponse response;
    };
    LocalHttpResponse tooMany;
    tooMany.status = 429;
    LocalHttpResponse broken;
    broken.status = 500;
    LocalHttpResponse silent;
    silent.delayMs = -1;
    LocalHttpResponse notJson;
    notJson.body = "<html>busy</html>";
    // Never silent for long, never done: only a bound on the whole request ends it.
    LocalHttpResponse trickling;
    trickling.body = QByteArray(1000, ' ') + "[]";
    trickling.trickleMs = 50;
    // Each case fails the one request in its own way: status 429, status 500, a server that never
    // answers, a body that is not JSON, and a body sent in slow pieces that outlasts the 300 ms
    // timeout.
    for (const Case& c : {Case{"429", tooMany}, Case{"500", broken}, Case{"timeout", silent},
                          Case{"not JSON", notJson}, Case{"trickling", trickling}}) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so its request count starts at zero.
        LocalHttpServer server([&](const LocalHttpRequest&) { return c.response; });
        maps::MapsServiceOptions failing = options(server.baseAddress());
        failing.timeoutMilliseconds = 300;
        LocationSearch search(std::make_shared<NominatimClient>(failing));
        search.setKnownPlaces({known(berlin, u"Kindergarten"_s)});
        LogCapture log;
        // "kinder" matches part of the known title, so the known place is still the answer when
        // the online part fails.
        const SearchOutcome outcome = runSearch(search, u"kinder"_s);
        ASSERT_TRUE(outcome.places);
        EXPECT_EQ(names(*outcome.places), QStringList{u"Kindergarten"_s});
        // A failure is not retried: exactly one request per case.
        EXPECT_EQ(server.requests().size(), 1u);
        // Either the client or the answer parser logs the failure, depending on where it happened.
        EXPECT_TRUE(log.contains("NominatimClient") || log.contains("parseSearchAnswer"));
    }
    // An empty base address sends nothing at all.
    LocalHttpServer server([](const LocalHttpRequest&) { return LocalHttpResponse{}; });
    // An empty base address turns the client off, so only the known places answer.
    LocationSearch search(std::make_shared<NominatimClient>(options(QString())));
    search.setKnownPlaces({known(berlin, u"Kindergarten"_s)});
    const SearchOutcome outcome = runSearch(search, u"kinder"_s);
    ASSERT_TRUE(outcome.places);
    EXPECT_EQ(names(*outcome.places), QStringList{u"Kindergarten"_s});
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MapsServices, KnownPlacesMatchEveryWordAndLoseTheirNearDuplicates) {
    // No online client at all; only the known places take part.
    LocationSearch search(nullptr);
    const Placemark school = known(berlin, u"Berlin School"_s);
    Placemark nearCopy = school;
    nearCopy.location = pointNorthOf(berlin, 500);
    Placemark farCopy = school;
    // Copies 500 m and 501 m north. nearCopy is missing from the matches while farCopy is present,
    // so 500 m still counts as a near duplicate and 501 m does not.
    farCopy.location = pointNorthOf(berlin, 501);
    Placemark otherText = nearCopy;
    // Same spot as nearCopy but a different postcode, so it is kept as a distinct place.
    otherText.postalCode = u"10115"_s;
    Placemark broken = known({NAN, 1}, u"Berlin Broken"_s);
    Placemark nowhere = known(berlin, u"Berlin Nowhere"_s);
    // A NaN coordinate and a missing location both leave a place that cannot be measured.
    nowhere.location.reset();
    search.setKnownPlaces({school, nearCopy, farCopy, otherText, broken, nowhere,
                           known(berlin, u"Station"_s, u"Berliner Allee"_s)});
    EXPECT_EQ(search.knownPlaceCount(), 5);
    // The words are split on spaces and commas and matched without case, and every word must
    // match. Without a search position the matches keep the order in which they were given.
    const std::vector<Placemark> matches = search.matchingKnownPlaces(u"SCHOOL, berlin"_s);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0], school);
    EXPECT_EQ(matches[1], farCopy);
    EXPECT_EQ(matches[2], otherText);
    // Words may come in any order and may match the street: "allee" appears only in "Berliner
    // Allee".
    EXPECT_EQ(search.matchingKnownPlaces(u"allee station"_s).size(), 1u);
    EXPECT_TRUE(search.matchingKnownPlaces(u"school paris"_s).empty());
    // Blank text matches nothing rather than everything.
    EXPECT_TRUE(search.matchingKnownPlaces(u"   "_s).empty());
}

TEST_F(MapsServices, TypedCoordinatesReadInDecimalAndSexagesimalFormAndOutOfRangeIsRefused) {
    struct Case {
        QString text;
        std::optional<LocationCoordinate2D> expected;
    };
    // The sexagesimal form converts as degrees + minutes/60 + seconds/3600, so 52°31'12" is 52.52,
    // and S negates the latitude. Letters in the wrong order, a latitude of 91, a longitude of
    // 181, NaN, overflow, infinity and 75 minutes are all refused.
    const Case cases[] = {
        {u"52.5200, 13.4050"_s, LocationCoordinate2D{52.52, 13.405}},
        {u"-33.8688,151.2093"_s, LocationCoordinate2D{-33.8688, 151.2093}},
        {u"52.52 13.405"_s, LocationCoordinate2D{52.52, 13.405}},
        {u"52°31'12\" N, 13°24'18\" E"_s, LocationCoordinate2D{52.52, 13.405}},
        {u"33°52'8\" S, 151°12'33\" E"_s,
         LocationCoordinate2D{-(33 + 52 / 60.0 + 8 / 3600.0), 151 + 12 / 60.0 + 33 / 3600.0}},
        {u"12.5 W, 40 N"_s, std::nullopt},
        {u"91, 0"_s, std::nullopt},
        {u"0, 181"_s, std::nullopt},
        {u"nan, 1"_s, std::nullopt},
        {u"1e400, 2"_s, std::nullopt},
        {u"inf, 2"_s, std::nullopt},
        {u"52°75' N, 13° E"_s, std::nullopt},
        {u"Alexanderplatz"_s, std::nullopt},
        {u"1, 2, 3"_s, std::nullopt},
    };
    // Two numbers that make no usable place are refused with one line.
    const QStringList unusable = {u"12.5 W, 40 N"_s, u"91, 0"_s,  u"0, 181"_s,         u"nan, 1"_s,
                                  u"1e400, 2"_s,     u"inf, 2"_s, u"52°75' N, 13° E"_s};
    // Counts the refusal lines. Each unusable pair must log exactly one, while a place name or
    // three numbers log none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        LogCapture log;
        const std::optional<LocationCoordinate2D> parsed = LocationSearch::parseCoordinate(c.text);
        const std::string lines = log.text();
        size_t count = 0;
        for (size_t at = lines.find("Typed coordinate out of range"); at != std::string::npos;
             at = lines.find("Typed coordinate out of range", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, unusable.contains(c.text) ? 1u : 0u) << lines;
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_NEAR(parsed->latitude, c.expected->latitude, 1e-9);
            EXPECT_NEAR(parsed->longitude, c.expected->longitude, 1e-9);
        }
    }
}

TEST_F(MapsServices, TypedCoordinatesComeFirstWithoutAskingTheGeocoder) {
    LocalHttpServer server([](const LocalHttpRequest&) { return LocalHttpResponse{}; });
    LocationSearch search(std::make_shared<NominatimClient>(options(server.baseAddress())));
    // A typed coordinate becomes the single result, named in sexagesimal form, and no request is
    // sent.
    const SearchOutcome outcome = runSearch(search, u"52.52, 13.405"_s, berlin);
    ASSERT_TRUE(outcome.places);
    ASSERT_EQ(outcome.places->size(), 1u);
    EXPECT_EQ(outcome.places->front().name, u"52°31'12\" N, 13°24'18\" E"_s);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MapsServices, HugeQueriesAndManyKnownPlacesStayBounded) {
    LocalHttpServer server([](const LocalHttpRequest&) { return LocalHttpResponse{}; });
    LocationSearch search(std::make_shared<NominatimClient>(options(server.baseAddress())));
    std::vector<Placemark> many;
    // 20000 known places spaced 0.01 degrees apart, 100 latitudes by 200 longitudes, all matching
    // "place".
    for (int i = 0; i < 20000; ++i) {
        many.push_back(known({50 + (i % 100) * 0.01, 10 + (i / 100) * 0.01},
                             u"Place "_s + QString::number(i)));
    }
    search.setKnownPlaces(many);
    {
        LogCapture log;
        // A 100000-character text completes with no list at all, logs its length and is never
        // sent.
        const SearchOutcome outcome = runSearch(search, QString(100000, u'a'));
        EXPECT_TRUE(outcome.completed);
        EXPECT_FALSE(outcome.places);
        EXPECT_TRUE(log.contains("Search text of 100000 characters refused"));
        EXPECT_TRUE(server.requests().empty());
    }
    maps::MapsServiceOptions off = options(QString());
    LocationSearch offline(std::make_shared<NominatimClient>(off));
    offline.setKnownPlaces(many);
    // With the geocoder off, the 20000 matches are cut to 25, which must come in order of distance
    // from the position.
    const SearchOutcome outcome = runSearch(offline, u"place"_s, LocationCoordinate2D{50.5, 10.5});
    ASSERT_TRUE(outcome.places);
    ASSERT_EQ(outcome.places->size(), 25u);
    // Nearest first.
    for (std::size_t i = 1; i < outcome.places->size(); ++i) {
        EXPECT_LE(geodesicDistance({50.5, 10.5}, *outcome.places->at(i - 1).location),
                  geodesicDistance({50.5, 10.5}, *outcome.places->at(i).location));
    }
}

TEST_F(MapsServices, GeocoderAnswersAreReadWithBoundedWork) {
    LogCapture log;
    // Text that is not JSON and an error object both yield no list.
    EXPECT_FALSE(NominatimClient::parseSearchAnswer("not json"));
    EXPECT_FALSE(NominatimClient::parseSearchAnswer("{\"error\":\"x\"}"));
    QList<QByteArray> tenThousand;
    for (int i = 0; i < 10000; ++i) tenThousand << place(52, 13, u"P"_s + QString::number(i));
    const auto many = NominatimClient::parseSearchAnswer(array(tenThousand));
    ASSERT_TRUE(many);
    // 10000 places are cut to 25, and a log line gives the full count.
    EXPECT_EQ(many->size(), 25u);
    EXPECT_TRUE(log.contains("Search answer holds 10000 places"));
    // Only "Good" survives. Latitude 95 and longitude 200 are out of range, "abc" is not a number,
    // 17 is not an object, and a 100000-character name is too long.
    const auto mixed = NominatimClient::parseSearchAnswer(
        array({place(95, 13, u"North of the pole"_s), place(52, 200, u"Beyond"_s),
               "{\"lat\":\"abc\",\"lon\":\"1\"}", "17", place(52, 13, QString(100000, u'x')),
               place(52, 13, u"Good"_s)}));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(names(*mixed), QStringList{u"Good"_s});
    EXPECT_TRUE(log.contains("Skipped a place with an invalid coordinate"));
    EXPECT_TRUE(log.contains("Skipped a place with an overlong text"));
    // A reverse answer is one object. It is read into a list whose first placemark takes its
    // locality and postcode from the address.
    const auto reversed = NominatimClient::parseReverseAnswer(
        place(52.5163, 13.3777, u"Brandenburger Tor"_s, u"Pariser Platz"_s));
    ASSERT_TRUE(reversed);
    EXPECT_EQ(reversed->front().locality, u"Berlin"_s);
    EXPECT_EQ(reversed->front().postalCode, u"10117"_s);
    EXPECT_FALSE(NominatimClient::parseReverseAnswer("{\"error\":\"Unable to geocode\"}"));
}

TEST_F(MapsServices, AnOversizedAnswerIsRefused) {
    LocalHttpServer server([](const LocalHttpRequest&) {
        LocalHttpResponse response;
        // Over 3 MiB of body is refused as too large. The search still completes, with an empty
        // list rather than none.
        response.body = "[" + QByteArray(3 * 1024 * 1024, ' ') + "]";
        return response;
    });
    LogCapture log;
    LocationSearch search(std::make_shared<NominatimClient>(options(server.baseAddress())));
    const SearchOutcome outcome = runSearch(search, u"anything"_s);
    ASSERT_TRUE(outcome.places);
    EXPECT_TRUE(outcome.places->empty());
    EXPECT_TRUE(log.contains("bytes refused"));
}

// A server that sends an answer without end, however it frames it, is cut
// off as soon as the answer passes its bound: the geocoder (search and
// reverse) and the tile loader fail with the bound's line long before the
// request's deadline, and little more than the bound was sent.
TEST_F(MapsServices, AnEndlessAnswerIsRefusedAtItsBoundHoweverItIsFramed) {
    using Framing = LocalHttpResponse::Framing;
    struct Case {
        const char* name;
        Framing framing;
    };
    const Case framings[] = {{"chunked", Framing::chunked},
                             {"until the connection closes", Framing::untilClose},
                             {"an endless length", Framing::contentLength}};
    // Each framing is tried against both geocoder calls and the tile loader.
    enum class Client { search, reverse, tile };
    // What the connection holds on both ends besides the bound: the request
    // deadline would let hundreds of megabytes through.
    constexpr qint64 slack = 8 * 1024 * 1024;
    for (const Case& c : framings) {
        for (Client client : {Client::search, Client::reverse, Client::tile}) {
            SCOPED_TRACE(std::string(c.name) + (client == Client::search    ? ", search"
                                                : client == Client::reverse ? ", reverse"
                                                                            : ", tile"));
            LocalHttpServer server([&c](const LocalHttpRequest&) {
                LocalHttpResponse response;
                response.framing = c.framing;
                response.endless = true;
                // One 64 KiB piece that opens a JSON array, so no complete answer ever arrives to
                // parse.
                response.body = "[" + QByteArray(64 * 1024 - 1, ' ');
                return response;
            });
            maps::MapsServiceOptions endless = options(server.baseAddress());
            // A 3000 ms deadline. The size bound must cut the transfer first, which the missing
            // timeout line confirms.
            endless.timeoutMilliseconds = 3000;
            NominatimClient geocoder(endless);
            // The tile loader needs a template with zoom, x and y, appended to the same server
            // address after the geocoder took its copy.
            endless.baseAddress += u"/{z}/{x}/{y}.png"_s;
            QTemporaryDir cache;
            maps::TileLoader tiles(endless, cache.path());

            // Runs until the client answers (the guard only ends a hung test).
            QEventLoop loop;
            bool answered = false;
            std::optional<std::vector<Placemark>> places;
            // One handler for all three clients. Both tile signals pass none, since a tile yields
            // no placemarks.
            auto done = [&](std::optional<std::vector<Placemark>> answer) {
                answered = true;
                places = std::move(answer);
                loop.quit();
            };
            QObject::connect(&tiles, &maps::TileLoader::tileFailed, [&] { done(std::nullopt); });
            QObject::connect(&tiles, &maps::TileLoader::tileLoaded, [&] { done(std::nullopt); });
            // A 30 s guard quits the loop, so a hang fails the answered check instead of blocking
            // the test.
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            LogCapture log;
            // The geocoder's bound applies to both geocoder calls; the tile case swaps in the tile
            // bound.
            qint64 bound = NominatimClient::maximumResponseBytes;
            if (client == Client::search) {
                geocoder.search(u"anything"_s, std::nullopt, done);
            } else if (client == Client::reverse) {
                geocoder.reverse(berlin, done);
            } else {
                bound = maps::TileLoader::maximumTileBytes;
                tiles.setWantedTiles({{5, 17, 10}});
            }
            loop.exec();
            ASSERT_TRUE(answered);
            EXPECT_FALSE(places);
            EXPECT_TRUE(log.contains(QString::number(bound).toStdString() + " bytes refused"))
                << log.text();
            EXPECT_FALSE(log.contains("Request took longer than")) << log.text();
            // Only the bound plus slack may have left the server before the connection was cut.
            EXPECT_LT(server.bodyBytesSent(), bound + slack);
        }
    }
}

TEST_F(MapsServices, ReverseGeocodingPrefersAKnownPlaceWithin25Metres) {
    LocalHttpServer server([](const LocalHttpRequest& request) {
        LocalHttpResponse response;
        // Latitudes above 53 stall forever; any other point gets the online place.
        if (request.query().queryItemValue(u"lat"_s).toDouble() > 53) {
            response.delayMs = -1;
        } else {
            response.body = place(52.6, 13.5, u"Online Place"_s, u"Online Street"_s);
        }
        return response;
    });
    auto online = std::make_shared<NominatimClient>(options(server.baseAddress()));
    maps::Geocoder geocoder(online);
    geocoder.setKnownPlaces({known(berlin, u"Kindergarten"_s)});

    std::optional<std::optional<std::vector<Placemark>>> answer;
    auto run = [&](LocationCoordinate2D point) {
        answer.reset();
        geocoder.reverseGeocode(point, [&](auto places) { answer = std::move(places); });
        EXPECT_FALSE(answer) << "answered inside the call";
        QTest::qWaitFor([&] { return answer.has_value(); }, 5000);
    };
    // 25 m east is within reach of the known place, so it answers from memory with no request. 26
    // m is beyond it, so that call goes online.
    run(pointEastOf(berlin, 25));
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->front().name, u"Kindergarten"_s);
    EXPECT_TRUE(server.requests().empty());

    run(pointEastOf(berlin, 26));
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->front().name, u"Online Place"_s);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().path(), u"/reverse"_s);

    // Cancelling aborts the request, and its answer never comes.
    bool called = false;
    // 53.5 is above 53, so the request stays open until cancel aborts it, and the callback must
    // never run.
    geocoder.reverseGeocode({53.5, 10.0}, [&](auto) { called = true; });
    QTest::qWaitFor([&] { return server.openRequests() == 1; }, 5000);
    EXPECT_TRUE(geocoder.isGeocoding());
    geocoder.cancel();
    EXPECT_FALSE(geocoder.isGeocoding());
    QTest::qWaitFor([&] { return server.openRequests() == 0; }, 5000);
    EXPECT_EQ(server.openRequests(), 0);
    EXPECT_FALSE(called);

    // Offline: no placemarks, from the event loop.
    maps::Geocoder offline(std::make_shared<NominatimClient>(options(QString())));
    answer.reset();
    // Even offline, the answer comes from the event loop, as an empty optional rather than an
    // empty list.
    offline.reverseGeocode({10, 10}, [&](auto places) { answer = std::move(places); });
    QTest::qWaitFor([&] { return answer.has_value(); }, 5000);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST_F(MapsServices, RecordedPositionsAreReadAndGarbageLinesSkipped) {
    // Only the last two sentences are complete fixes; the lines before them must be skipped.
    // 5231.2000 is 52 degrees 31.2 minutes, so 52 + 31.2/60 = 52.52, and 01324.3000 gives 13 +
    // 24.3/60 = 13.405.
    QByteArray nmea =
        "garbage line\r\n"
        "$GPRMC,not,a,fix\r\n"
        "\x01\x02\x03\r\n"
        "$GPGGA,120000.00,5231.2000,N,01324.3000,E,1,08,0.9,34.0,M,0.0,M,,*69\r\n"
        "$GPRMC,120000.00,A,5231.2000,N,01324.3000,E,0.0,0.0,131226,,,A*58\r\n";
    QBuffer buffer(&nmea);
    buffer.open(QIODevice::ReadOnly);
    maps::QtPositionSource source(&buffer, nullptr);
    ASSERT_TRUE(source.hasSource());
    QSignalSpy updated(&source, &maps::PositionSource::positionsUpdated);
    source.requestUpdate();
    // The position arrives from the event loop after requestUpdate, so the test waits for
    // lastPosition before reading it.
    QTest::qWaitFor([&] { return source.lastPosition().has_value(); }, 5000);
    ASSERT_TRUE(source.lastPosition());
    EXPECT_NEAR(source.lastPosition()->coordinate.latitude, 52.52, 1e-6);
    EXPECT_NEAR(source.lastPosition()->coordinate.longitude, 13.405, 1e-6);
}
