/*
 * Talks to an HTTP geocoding service. search() and reverse() build query URLs and enqueue() queues
 * them in m_waiting; sendNext(), driven by m_intervalTimer, sends them one at a time, no sooner
 * than minimumIntervalMilliseconds apart. A sent request moves to m_running, keyed by its reply,
 * and finish() parses the size-bounded body into placemarks and passes none to the completion on
 * any failure. cancel() removes a request from whichever map holds it, so its completion never
 * runs. CoordinateBox gives the square used as the search viewbox and for filtering.
 */
#include "platform/maps/NominatimClient.h"

#include "platform/maps/BoundedReplyBody.h"

#include "platform/foundation/Log.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace maps {

namespace {

constexpr double earthRadius = 6371008.8;

// Always seven fixed decimals, about a centimetre of latitude, and never exponent notation in a
// query.
QString number(double value) { return QString::number(value, 'f', 7); }

// Accepts a JSON number or a string that parses as one; anything else gives none.
std::optional<double> readDegrees(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().toDouble(&ok);
        if (ok) {
            return parsed;
        }
    }
    return std::nullopt;
}

// The first key in the given order whose value is non-blank, trimmed; a missing or non-string
// value reads as empty and is skipped.
std::optional<QString> firstText(const QJsonObject& object,
                                 std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QString text = object.value(QLatin1String(key)).toString().trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    return std::nullopt;
}

bool isTooLong(const std::optional<QString>& text) {
    return text && text->size() > NominatimClient::maximumTextLength;
}

// One place of an answer; none (with a line) when it is unusable.
std::optional<Placemark> readPlace(const QJsonValue& value) {
    if (!value.isObject()) {
        LOG_WARNING(u"Skipped a place that is no object"_s, u"readPlace"_s);
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const std::optional<double> latitude = readDegrees(object.value("lat"_L1));
    const std::optional<double> longitude = readDegrees(object.value("lon"_L1));
    // A missing value becomes NaN, which the validity check rejects along with out-of-range
    // degrees.
    const LocationCoordinate2D coordinate{latitude.value_or(NAN), longitude.value_or(NAN)};
    if (!latitude || !longitude || !coordinate.isValid()) {
        LOG_WARNING(u"Skipped a place with an invalid coordinate"_s, u"readPlace"_s);
        return std::nullopt;
    }
    Placemark placemark;
    placemark.location = coordinate;
    placemark.name = firstText(object, {"name"});
    const QString displayName = object.value("display_name"_L1).toString();
    // Without a name, the part of display_name before its first comma is used, but only when the
    // whole display_name fits maximumTextLength.
    if (!placemark.name && !displayName.isEmpty() &&
        displayName.size() <= NominatimClient::maximumTextLength) {
        placemark.name = displayName.section(u',', 0, 0).trimmed();
    }
    const QJsonObject address = object.value("address"_L1).toObject();
    placemark.subThoroughfare = firstText(address, {"house_number"});
    // The first key present wins, so "road" beats "footway", and "city" beats "suburb".
    placemark.thoroughfare =
        firstText(address, {"road", "pedestrian", "footway", "path", "square"});
    placemark.locality =
        firstText(address, {"city", "town", "village", "hamlet", "municipality", "suburb"});
    placemark.postalCode = firstText(address, {"postcode"});
    // A place with any overlong text is dropped as a whole rather than shortened.
    if (isTooLong(placemark.name) || isTooLong(placemark.subThoroughfare) ||
        isTooLong(placemark.thoroughfare) || isTooLong(placemark.locality) ||
        isTooLong(placemark.postalCode)) {
        LOG_WARNING(u"Skipped a place with an overlong text"_s, u"readPlace"_s);
        return std::nullopt;
    }
    // A display_name that begins with a comma yields an empty section; it is reset so that the
    // name is none rather than empty.
    if (placemark.name && placemark.name->isEmpty()) {
        placemark.name.reset();
    }
    return placemark;
}

}  // namespace

// Example for 100,000 m: half is 50,000 m, the latitude span is 50000 / 6371008.8 × 180 / π ≈
// 0.4497°, and at latitude 60° (cosine 0.5) the longitude span is ≈ 0.899°. The cosine floor of
// 1e-6 keeps the poles from dividing by zero; spans and edges are clamped to the valid degree
// ranges.
CoordinateBox CoordinateBox::around(LocationCoordinate2D centre, double metres) {
    const double half = metres / 2.0;
    const double latitudeSpan = half / earthRadius * 180.0 / std::numbers::pi;
    const double cosine = std::max(std::cos(centre.latitude * std::numbers::pi / 180.0), 1e-6);
    const double longitudeSpan = std::min(180.0, latitudeSpan / cosine);
    return {std::max(-180.0, centre.longitude - longitudeSpan),
            std::max(-90.0, centre.latitude - latitudeSpan),
            std::min(180.0, centre.longitude + longitudeSpan),
            std::min(90.0, centre.latitude + latitudeSpan)};
}

bool CoordinateBox::contains(LocationCoordinate2D coordinate) const {
    // Edges count as inside; a NaN coordinate fails every comparison and is never inside.
    return coordinate.latitude >= south && coordinate.latitude <= north &&
           coordinate.longitude >= west && coordinate.longitude <= east;
}

NominatimClient::NominatimClient(MapsServiceOptions options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_network(new QNetworkAccessManager(this)),
      m_intervalTimer(new QTimer(this)) {
    // Single-shot, so each sendNext() decides whether and when to fire again.
    m_intervalTimer->setSingleShot(true);
    connect(m_intervalTimer, &QTimer::timeout, this, &NominatimClient::sendNext);
}

NominatimClient::~NominatimClient() {
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it.key()) {
            // Disconnecting before the abort keeps the resulting finished signal from reaching
            // finish() during destruction.
            it.key()->disconnect(this);
            it.key()->abort();
            it.key()->deleteLater();
        }
    }
}

bool NominatimClient::isReachable() const {
    // A set m_reachable replaces every check. Otherwise a loopback host is always reachable, a
    // network reported disconnected never is, and else any interface that is up, running,
    // non-loopback and has an address counts; no known interfaces counts as reachable.
    if (m_reachable) {
        return m_reachable();
    }
    const QString host = QUrl(m_options.baseAddress.trimmed()).host();
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback()) {
        return true;
    }
    // The application's network monitor loads the reachability backend;
    // when it reports the network down, nothing else is asked.
    if (const QNetworkInformation* information = QNetworkInformation::instance();
        information &&
        information->reachability() == QNetworkInformation::Reachability::Disconnected) {
        return false;
    }
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.isEmpty()) {
        return true;  // nothing known
    }
    return std::any_of(interfaces.begin(), interfaces.end(), [](const QNetworkInterface& face) {
        const auto flags = face.flags();
        return flags.testFlag(QNetworkInterface::IsUp) &&
               flags.testFlag(QNetworkInterface::IsRunning) &&
               !flags.testFlag(QNetworkInterface::IsLoopBack) && !face.addressEntries().isEmpty();
    });
}

QUrl NominatimClient::serviceUrl(const QString& endpoint) const {
    QUrl url(m_options.baseAddress.trimmed());
    QString path = url.path();
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    url.setPath(path + endpoint);
    return url;
}

quint64 NominatimClient::search(const QString& text, const std::optional<CoordinateBox>& viewbox,
                                Completion completion) {
    if (isOff()) {
        return 0;
    }
    QUrl url = serviceUrl(u"search"_s);
    QUrlQuery query;
    query.addQueryItem(u"q"_s, QString::fromUtf8(QUrl::toPercentEncoding(text)));
    query.addQueryItem(u"format"_s, u"jsonv2"_s);
    query.addQueryItem(u"addressdetails"_s, u"1"_s);
    query.addQueryItem(u"limit"_s, QString::number(maximumResults));
    // The viewbox lists west, north, east, south; bounded=1 asks for places only inside it.
    if (viewbox) {
        query.addQueryItem(u"viewbox"_s, number(viewbox->west) + u',' + number(viewbox->north) +
                                             u',' + number(viewbox->east) + u',' +
                                             number(viewbox->south));
        query.addQueryItem(u"bounded"_s, u"1"_s);
    }
    url.setQuery(query);
    return enqueue(url, true, std::move(completion));
}

quint64 NominatimClient::reverse(LocationCoordinate2D coordinate, Completion completion) {
    // Returns 0 and never calls the completion when off or when the coordinate is invalid; callers
    // read 0 as no request.
    if (isOff() || !coordinate.isValid()) {
        return 0;
    }
    QUrl url = serviceUrl(u"reverse"_s);
    QUrlQuery query;
    query.addQueryItem(u"lat"_s, number(coordinate.latitude));
    query.addQueryItem(u"lon"_s, number(coordinate.longitude));
    query.addQueryItem(u"format"_s, u"jsonv2"_s);
    query.addQueryItem(u"addressdetails"_s, u"1"_s);
    url.setQuery(query);
    return enqueue(url, false, std::move(completion));
}

quint64 NominatimClient::enqueue(const QUrl& url, bool isSearch, Completion completion) {
    const quint64 id = m_nextId++;
    m_waiting.push_back({id, url, isSearch, std::move(completion), {}});
    // Sent from the event loop, so no completion runs inside the call.
    if (!m_intervalTimer->isActive()) {
        m_intervalTimer->start(0);
    }
    return id;
}

void NominatimClient::sendNext() {
    if (m_waiting.empty()) {
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A negative m_lastSentMs counts as never sent. Example: 300 ms after the last send with a
    // 1000 ms interval, the timer is rearmed for 700 ms.
    if (m_lastSentMs >= 0 && now - m_lastSentMs < m_options.minimumIntervalMilliseconds) {
        m_intervalTimer->start(int(m_options.minimumIntervalMilliseconds - (now - m_lastSentMs)));
        return;
    }
    Pending pending = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_lastSentMs = now;
    QNetworkReply* reply = m_network->get(m_options.request(pending.url));
    pending.reply = reply;
    // Keyed by the reply, so that finish() can find the request from the signal's sender.
    m_running.insert(reply, std::move(pending));
    // Bounded as it arrives, however the answer is framed.
    BoundedReplyBody::attach(reply, maximumResponseBytes, [] {
        LOG_WARNING(
            u"Answer larger than "_s + QString::number(maximumResponseBytes) + u" bytes refused"_s,
            u"NominatimClient"_s);
    });
    // The transfer timeout counts only silence; a service that sends a byte
    // now and then would keep the request open for ever without this bound
    // on its whole duration.
    if (m_options.timeoutMilliseconds > 0) {
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, reply, [reply, limit = m_options.timeoutMilliseconds] {
            LOG_WARNING(u"Request took longer than "_s + QString::number(limit) + u" ms; aborted"_s,
                        u"NominatimClient"_s);
            reply->abort();
        });
        deadline->start(m_options.timeoutMilliseconds);
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    // More requests waiting: the next turn is one full interval away.
    if (!m_waiting.empty()) {
        m_intervalTimer->start(m_options.minimumIntervalMilliseconds);
    }
}

void NominatimClient::finish(QNetworkReply* reply) {
    // Deleted on every path, including a reply that is no longer in m_running.
    reply->deleteLater();
    const auto found = m_running.find(reply);
    if (found == m_running.end()) {
        return;
    }
    Pending pending = std::move(found.value());
    m_running.erase(found);
    std::optional<std::vector<Placemark>> places;
    BoundedReplyBody* bounded = BoundedReplyBody::of(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a complete, unrefused answer with HTTP 200 is parsed; every other case hands none to
    // the completion.
    if (bounded && bounded->isRefused()) {
        // Logged when it was refused.
    } else if (reply->error() != QNetworkReply::NoError || status != 200) {
        LOG_WARNING(u"Geocoder request failed: "_s +
                        (status ? u"HTTP "_s + QString::number(status) : reply->errorString()),
                    u"NominatimClient"_s);
    } else {
        // Without a bounded body the empty array fails to parse, so the answer is none.
        const QByteArray body = bounded ? bounded->body() : QByteArray();
        places = pending.isSearch ? parseSearchAnswer(body) : parseReverseAnswer(body);
    }
    if (pending.completion) {
        pending.completion(std::move(places));
    }
}

void NominatimClient::cancel(quint64 id) {
    // 0 is never a request id, since search() and reverse() return it for a refused request.
    if (id == 0) {
        return;
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (it->id == id) {
            m_waiting.erase(it);
            return;
        }
    }
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it->id == id) {
            QNetworkReply* reply = it.key();
            m_running.erase(it);
            // Disconnected before the abort so that finish() does not run and the completion is
            // never called.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            return;
        }
    }
}

// Malformed JSON or a non-array gives none; a valid empty array gives an empty list. Only the
// first maximumResults entries are read, and unusable ones are skipped.
std::optional<std::vector<Placemark>> NominatimClient::parseSearchAnswer(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        LOG_WARNING(u"Search answer is no JSON array"_s, u"parseSearchAnswer"_s);
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    if (array.size() > maximumResults) {
        LOG_WARNING(u"Search answer holds "_s + QString::number(array.size()) +
                        u" places; reading the first "_s + QString::number(maximumResults),
                    u"parseSearchAnswer"_s);
    }
    std::vector<Placemark> places;
    for (qsizetype index = 0; index < array.size() && index < maximumResults; ++index) {
        if (std::optional<Placemark> place = readPlace(array.at(index))) {
            places.push_back(std::move(*place));
        }
    }
    return places;
}

std::optional<std::vector<Placemark>> NominatimClient::parseReverseAnswer(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        LOG_WARNING(u"Reverse answer is no JSON object"_s, u"parseReverseAnswer"_s);
        return std::nullopt;
    }
    // An answer with an "error" key gives none, the same as a failed request.
    if (document.object().contains("error"_L1)) {
        return std::nullopt;
    }
    std::optional<Placemark> place = readPlace(document.object());
    if (!place) {
        return std::nullopt;
    }
    return std::vector<Placemark>{std::move(*place)};
}

}  // namespace maps
