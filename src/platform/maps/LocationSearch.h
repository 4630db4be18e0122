#pragma once

// The place search behind the location picker's search field. One search
// merges three sources:
// - the known places (remembered places and the places of stored events)
//   whose title or address contains every word of the text, cleaned of
//   near-duplicates (within 500 metres with the same four texts);
// - coordinates typed as "52.5200, 13.4050" or as degrees, minutes and
//   seconds ("52°31'12\" N, 13°24'18\" E");
// - the online geocoder, limited to the square around the position.
// It answers at most maximumResults places: typed coordinates first, then
// the others nearest first when the position is known (only those inside
// the square), else known places before online ones. The answer always
// arrives from the event loop, never inside start(); a failed or switched-off
// online geocoder leaves the offline results, and the answer says how the
// online part went. A service known to be out of reach is not asked: the
// answer comes at once.

#include "platform/maps/NominatimClient.h"

#include "platform/maps/LocationCoordinate.h"
#include "platform/maps/Placemark.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace maps {

class LocationSearch : public QObject {
    Q_OBJECT
public:
    // None: the search failed as a whole (a text that is refused).
    using Completion = std::function<void(std::optional<std::vector<Placemark>>)>;

    // How the online geocoder took part in a search.
    enum class Online {
        notAsked,     // off, none, or not needed (a typed coordinate)
        answered,     // it answered, possibly with no place
        unreachable,  // known to be out of reach, or the request failed
    };
    struct Answer {
        std::optional<std::vector<Placemark>> places;
        Online online = Online::notAsked;
    };
    using AnswerCompletion = std::function<void(Answer)>;

    static constexpr int maximumResults = 25;
    // Longer texts are refused with a line.
    static constexpr qsizetype maximumQueryLength = 500;
    // The side of the square around the position.
    static constexpr double regionMetres = 100000.0;

    // The online geocoder may be null (offline only).
    explicit LocationSearch(std::shared_ptr<NominatimClient> online, QObject* parent = nullptr);
    ~LocationSearch() override;

    // The known places, flat (see Placemark::flattened); places without a
    // valid coordinate are left out.
    void setKnownPlaces(const std::vector<Placemark>& places);
    qsizetype knownPlaceCount() const { return qsizetype(m_known.size()); }

    // Starts a search; the completion runs later, once. Starting another
    // search does not end this one (the caller judges staleness).
    quint64 start(const QString& text, std::optional<LocationCoordinate2D> position,
                  Completion completion);
    // The same, answering also how the online part went.
    quint64 search(const QString& text, std::optional<LocationCoordinate2D> position,
                   AnswerCompletion completion);
    void cancel(quint64 id);

    // A typed coordinate; none for text that is not one or lies out of range.
    static std::optional<LocationCoordinate2D> parseCoordinate(const QString& text);
    // The known places matching every word of the text, near-duplicates
    // removed, in the known places' order.
    std::vector<Placemark> matchingKnownPlaces(const QString& text) const;

private:
    struct KnownPlace {
        Placemark place;
        QString folded;
    };
    struct Running;
    void complete(quint64 id);

    std::shared_ptr<NominatimClient> m_online;
    std::vector<KnownPlace> m_known;
    std::vector<std::unique_ptr<Running>> m_running;
    quint64 m_nextId = 1;
};

// The places without near-duplicates: one within `metres` of an earlier kept
// place with the same name, street, locality and postal code is dropped.
// Groups places by their texts, so long lists stay cheap.
std::vector<Placemark> removingNearDuplicatePlaces(const std::vector<Placemark>& places,
                                                   double metres = 500.0);

// The same as the indices of the places to keep, in order, for callers that
// keep more about each place than its placemark.
std::vector<std::size_t> nearDuplicateFreeIndices(const std::vector<Placemark>& places,
                                                  double metres);

}  // namespace maps
