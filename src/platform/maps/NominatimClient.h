#pragma once

// The online geocoder: place search and reverse geocoding over a
// Nominatim-compatible service (JSON format "jsonv2" with address details).
// Requests carry the options' User-Agent, languages and timeout, and are
// spaced by the options' minimum interval. The timeout bounds both the
// silence within a request and its whole duration. A completion runs once, on the
// main thread, after the call has returned; a cancelled request never
// completes. Answers are read with bounded work: at most maximumResponseBytes
// however the answer is framed (counted as the bytes arrive; a longer answer
// is aborted at once), and maximumResults places; places with a coordinate out of range or a text
// longer than maximumTextLength are skipped with a logged line.

#include "platform/maps/MapsServiceOptions.h"

#include "platform/maps/LocationCoordinate.h"
#include "platform/maps/Placemark.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace maps {

// A rectangle of coordinates: west, south, east, north.
struct CoordinateBox {
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
    // The box of `metres` by `metres` centred on the coordinate.
    static CoordinateBox around(LocationCoordinate2D centre, double metres);
    bool contains(LocationCoordinate2D coordinate) const;
};

class NominatimClient : public QObject {
    Q_OBJECT
public:
    // None: the request failed (no answer, a refusal, a timeout, an answer
    // that does not read); else the places, possibly none.
    using Completion = std::function<void(std::optional<std::vector<Placemark>>)>;

    static constexpr qint64 maximumResponseBytes = 2 * 1024 * 1024;
    static constexpr int maximumResults = 25;
    static constexpr int maximumTextLength = 1000;

    explicit NominatimClient(MapsServiceOptions options, QObject* parent = nullptr);
    ~NominatimClient() override;

    const MapsServiceOptions& options() const { return m_options; }
    bool isOff() const { return m_options.isOff(); }
    // False when it is known at once that a request cannot reach the
    // service: the network is reported down, or no network interface but
    // the loopback is up (a service on this machine is always reachable).
    // Unknown counts as reachable.
    bool isReachable() const;
    // Replaces the network check (tests).
    void setReachabilityCheck(std::function<bool()> check) { m_reachable = std::move(check); }

    // 0 (and no completion) when the service is off; else the request's id.
    quint64 search(const QString& text, const std::optional<CoordinateBox>& viewbox,
                   Completion completion);
    quint64 reverse(LocationCoordinate2D coordinate, Completion completion);
    // Aborts the request; its completion is not called.
    void cancel(quint64 id);

    // The places of a search answer (a JSON array); none when it is no array.
    static std::optional<std::vector<Placemark>> parseSearchAnswer(const QByteArray& json);
    // The place of a reverse answer (one object); none for an error answer.
    static std::optional<std::vector<Placemark>> parseReverseAnswer(const QByteArray& json);

private:
    struct Pending {
        quint64 id = 0;
        QUrl url;
        bool isSearch = true;
        Completion completion;
        QPointer<QNetworkReply> reply;
    };
    quint64 enqueue(const QUrl& url, bool isSearch, Completion completion);
    void sendNext();
    void finish(QNetworkReply* reply);
    QUrl serviceUrl(const QString& endpoint) const;

    MapsServiceOptions m_options;
    std::function<bool()> m_reachable;
    QNetworkAccessManager* m_network;
    QTimer* m_intervalTimer;
    std::deque<Pending> m_waiting;
    QHash<QNetworkReply*, Pending> m_running;
    quint64 m_nextId = 1;
    qint64 m_lastSentMs = -1;
};

}  // namespace maps
