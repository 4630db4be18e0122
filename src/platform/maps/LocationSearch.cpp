/*
 * Runs place searches that merge known places, a typed coordinate and the online geocoder's answer
 * into one ordered list. search() stores a Running entry under a fresh id in m_running and fills
 * in the offline parts at once. It then either passes the text to the geocoder or schedules
 * complete() through a zero-delay timer. complete() takes the entry out, merges, removes
 * near-duplicates, filters and orders by distance, and calls the completion once. cancel() and the
 * destructor drop entries and cancel their online requests, so no completion runs for them.
 */
#include "platform/maps/LocationSearch.h"

#include "platform/foundation/Log.h"


#include <QHash>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace maps {

namespace {

// NFKC normalisation followed by case folding, so that width and case variants of a letter compare
// equal; query words and known-place texts both pass through it, which makes the substring match
// in matchingKnownPlaces case-insensitive.
QString folded(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

// Splits on runs of whitespace, commas and semicolons: "Main St, Berlin" gives "main", "st",
// "berlin"; blank or separator-only text gives an empty list.
QStringList words(const QString& text) {
    static const QRegularExpression separators(u"[\\s,;]+"_s);
    return folded(text).split(separators, Qt::SkipEmptyParts);
}

// The four texts are joined with U+001F so that different splits of the same characters differ:
// name "ab" with no street and name "a" with street "b" get different keys; an absent text and an
// empty one give the same key.
QString textKey(const Placemark& place) {
    return place.name.value_or(QString()) + QChar(0x1F) +
           place.postalAddressStreet.value_or(QString()) + QChar(0x1F) +
           place.locality.value_or(QString()) + QChar(0x1F) + place.postalCode.value_or(QString());
}

// A place without a location becomes NaN, NaN, which isValid() rejects, so such a place is never a
// near-duplicate and never lies inside a box.
LocationCoordinate2D coordinateOf(const Placemark& place) {
    return place.location.value_or(LocationCoordinate2D{NAN, NAN});
}

// One coordinate value: decimal degrees, or degrees with optional minutes and
// seconds, with an optional hemisphere letter.
std::optional<double> parseAngle(QString text, bool isLatitude) {
    text = text.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    double sign = 1.0;
    // A trailing hemisphere letter sets the sign and is removed before the number is matched, so
    // "13°24'18\" W" gives a negative longitude; N/S count only for latitude and E/W only for
    // longitude, and any other last letter stays and makes both patterns fail.
    const QChar last = text.back().toUpper();
    const QString positive = isLatitude ? u"N"_s : u"E"_s;
    const QString negative = isLatitude ? u"S"_s : u"W"_s;
    if (last == positive.front() || last == negative.front()) {
        sign = last == negative.front() ? -1.0 : 1.0;
        text.chop(1);
        text = text.trimmed();
    }
    // Degrees need the degree sign; minutes take ' or ′ and seconds take ", ″ or two apostrophes;
    // both are optional, but seconds may follow only a matched minute part or the degrees
    // directly.
    static const QRegularExpression dms(
        u"^([+-]?\\d{1,3}(?:\\.\\d+)?)\\s*°\\s*(?:(\\d{1,2}(?:\\.\\d+)?)\\s*['′]\\s*)?"
        u"(?:(\\d{1,2}(?:\\.\\d+)?)\\s*(?:\"|″|'')\\s*)?$"_s);
    static const QRegularExpression decimal(u"^[+-]?\\d{1,3}(?:\\.\\d+)?$"_s);
    double value = 0;
    if (const QRegularExpressionMatch match = dms.match(text); match.hasMatch()) {
        const double degrees = match.captured(1).toDouble();
        const double minutes = match.captured(2).isEmpty() ? 0 : match.captured(2).toDouble();
        const double seconds = match.captured(3).isEmpty() ? 0 : match.captured(3).toDouble();
        // Minutes or seconds of 60 or more are refused here; too many degrees are left to the
        // range check in parseCoordinate.
        if (minutes >= 60 || seconds >= 60) {
            return std::nullopt;
        }
        // Example: 52°31'12" gives 52 + 31/60 + 12/3600 = 52.52.
        value = std::fabs(degrees) + minutes / 60.0 + seconds / 3600.0;
        // The text check catches "-0°30'", where the degrees parse as -0, which is not below zero,
        // and the value would otherwise stay positive.
        if (degrees < 0 || match.captured(1).startsWith(u'-')) {
            value = -value;
        }
    } else if (decimal.match(text).hasMatch()) {
        value = text.toDouble();
    } else {
        return std::nullopt;
    }
    return sign * value;
}

}  // namespace

// One search in progress, owned by m_running until complete() or cancel() removes it; known holds
// the offline matches, found the geocoder's places, and onlineRequest the geocoder's id (0 when
// none is open).
struct LocationSearch::Running {
    quint64 id = 0;
    QString text;
    std::optional<LocationCoordinate2D> position;
    std::optional<LocationCoordinate2D> typed;
    std::vector<Placemark> known;
    std::vector<Placemark> found;
    quint64 onlineRequest = 0;
    bool waitingForOnline = false;
    Online online = Online::notAsked;
    AnswerCompletion completion;
};

// Keeps the first place of each cluster: only places with equal textKey values are compared, and
// only against places already kept. With 500 m, A, then B 400 m from A, then C 800 m from A and
// 400 m from B keeps A and C, because B was dropped. A place without a valid coordinate is always
// kept, and its NaN entry in the group is skipped by later comparisons.
std::vector<std::size_t> nearDuplicateFreeIndices(const std::vector<Placemark>& places,
                                                  double metres) {
    QHash<QString, std::vector<LocationCoordinate2D>> keptByTexts;
    std::vector<std::size_t> kept;
    for (std::size_t index = 0; index < places.size(); ++index) {
        const LocationCoordinate2D position = coordinateOf(places[index]);
        std::vector<LocationCoordinate2D>& group = keptByTexts[textKey(places[index])];
        const bool duplicate =
            position.isValid() &&
            std::any_of(group.begin(), group.end(), [&](LocationCoordinate2D earlier) {
                return earlier.isValid() && geodesicDistance(position, earlier) <= metres;
            });
        if (!duplicate) {
            group.push_back(position);
            kept.push_back(index);
        }
    }
    return kept;
}

std::vector<Placemark> removingNearDuplicatePlaces(const std::vector<Placemark>& places,
                                                   double metres) {
    std::vector<Placemark> kept;
    for (const std::size_t index : nearDuplicateFreeIndices(places, metres)) {
        kept.push_back(places[index]);
    }
    return kept;
}

LocationSearch::LocationSearch(std::shared_ptr<NominatimClient> online, QObject* parent)
    : QObject(parent), m_online(std::move(online)) {}

// Closes any online request still open so that the geocoder never calls back into this object;
// cancel ignores the id 0 of entries without one.
LocationSearch::~LocationSearch() {
    if (m_online) {
        for (const auto& running : m_running) {
            m_online->cancel(running->onlineRequest);
        }
    }
}

// Each kept place stores its four texts, folded and joined by spaces, once here so that every
// search only does substring tests.
void LocationSearch::setKnownPlaces(const std::vector<Placemark>& places) {
    m_known.clear();
    m_known.reserve(places.size());
    for (const Placemark& place : places) {
        if (!coordinateOf(place).isValid()) {
            continue;
        }
        m_known.push_back({place, folded(place.name.value_or(QString()) + u' ' +
                                         place.postalAddressStreet.value_or(QString()) + u' ' +
                                         place.locality.value_or(QString()) + u' ' +
                                         place.postalCode.value_or(QString()))});
    }
}

// Each query word must occur as a substring, not as a whole word, so "ber" matches "Berlin"; blank
// text matches nothing. Removal of near-duplicates uses the default 500 m.
std::vector<Placemark> LocationSearch::matchingKnownPlaces(const QString& text) const {
    const QStringList queryWords = words(text);
    std::vector<Placemark> matches;
    if (queryWords.isEmpty()) {
        return matches;
    }
    for (const KnownPlace& place : m_known) {
        const bool all =
            std::all_of(queryWords.begin(), queryWords.end(),
                        [&](const QString& word) { return place.folded.contains(word); });
        if (all) {
            matches.push_back(place.place);
        }
    }
    return removingNearDuplicatePlaces(matches);
}

std::optional<LocationCoordinate2D> LocationSearch::parseCoordinate(const QString& text) {
    // Texts over 100 characters are refused before any pattern runs. Exactly one comma splits
    // latitude from longitude; anything else must be two whitespace-separated tokens, each with an
    // optional hemisphere letter.
    if (text.size() > 100) {
        return std::nullopt;
    }
    QStringList parts = text.split(u',');
    if (parts.size() != 2) {
        // "52.52 13.405" or "52°31'12" N 13°24'18" E".
        static const QRegularExpression pair(
            u"^\\s*(\\S+(?:\\s*[NS])?)\\s+(\\S+(?:\\s*[EW])?)\\s*$"_s,
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = pair.match(text);
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        parts = {match.captured(1), match.captured(2)};
    }
    const std::optional<double> latitude = parseAngle(parts[0], true);
    const std::optional<double> longitude = parseAngle(parts[1], false);
    if (!latitude || !longitude) {
        return std::nullopt;
    }
    const LocationCoordinate2D coordinate{*latitude, *longitude};
    // Catches values that parse but lie out of range, such as "95, 10", since the patterns allow
    // up to three digits of degrees.
    if (!coordinate.isValid()) {
        LOG_WARNING(u"Typed coordinate out of range: "_s + text, u"parseCoordinate"_s);
        return std::nullopt;
    }
    return coordinate;
}

quint64 LocationSearch::start(const QString& text, std::optional<LocationCoordinate2D> position,
                              Completion completion) {
    // Drops the Online status; the completion receives none only for a refused text.
    return search(text, position, [completion = std::move(completion)](Answer answer) {
        if (completion) {
            completion(std::move(answer.places));
        }
    });
}

quint64 LocationSearch::search(const QString& text, std::optional<LocationCoordinate2D> position,
                               AnswerCompletion completion) {
    const quint64 id = m_nextId++;
    auto running = std::make_unique<Running>();
    running->id = id;
    running->text = text;
    // An invalid position counts as none, which turns off both the square filter and the distance
    // order in complete().
    running->position = position && position->isValid() ? position : std::nullopt;
    running->completion = std::move(completion);
    Running* raw = running.get();
    // The entry is stored before any completion can be scheduled, so that complete() finds it by
    // id.
    m_running.push_back(std::move(running));
    if (text.size() > maximumQueryLength) {
        LOG_WARNING(u"Search text of "_s + QString::number(text.size()) + u" characters refused"_s,
                    u"LocationSearch.start"_s);
        // A refused text still answers from the event loop, never inside this call, with an empty
        // Answer whose places are none.
        raw->completion = [completion = std::move(raw->completion)](Answer) {
            if (completion) completion(Answer{});
        };
        QTimer::singleShot(0, this, [this, id] { complete(id); });
        return id;
    }
    raw->typed = parseCoordinate(text);
    raw->known = matchingKnownPlaces(text);
    std::optional<CoordinateBox> box;
    if (raw->position) {
        box = CoordinateBox::around(*raw->position, regionMetres);
    }
    // The geocoder is asked only when present and on, and when the text is not blank and not a
    // coordinate; one known to be out of reach is marked unreachable and not asked, so completion
    // is scheduled at once.
    const bool asksOnline =
        m_online && !m_online->isOff() && !raw->typed && !text.trimmed().isEmpty();
    if (asksOnline && !m_online->isReachable()) {
        raw->online = Online::unreachable;
    } else if (asksOnline) {
        raw->waitingForOnline = true;
        raw->onlineRequest =
            m_online->search(text, box, [this, id](std::optional<std::vector<Placemark>> places) {
                for (const auto& running : m_running) {
                    if (running->id == id) {
                        running->waitingForOnline = false;
                        running->onlineRequest = 0;
                        running->online = places ? Online::answered : Online::unreachable;
                        if (places) {
                            running->found = std::move(*places);
                        }
                    }
                }
                complete(id);
            });
        // An id of 0 means the geocoder took no request and will not call back, so this search
        // must complete through the timer below.
        if (raw->onlineRequest == 0) {
            raw->waitingForOnline = false;
        }
    }
    if (!raw->waitingForOnline) {
        QTimer::singleShot(0, this, [this, id] { complete(id); });
    }
    return id;
}

void LocationSearch::cancel(quint64 id) {
    const auto found = std::find_if(m_running.begin(), m_running.end(),
                                    [id](const auto& running) { return running->id == id; });
    if (found == m_running.end()) {
        return;
    }
    if (m_online) {
        m_online->cancel((*found)->onlineRequest);
    }
    m_running.erase(found);
}

void LocationSearch::complete(quint64 id) {
    // The entry is moved out and erased before the completion runs, so a completion that starts or
    // cancels searches does not disturb this lookup, and a second call with the same id finds
    // nothing.
    const auto found = std::find_if(m_running.begin(), m_running.end(),
                                    [id](const auto& running) { return running->id == id; });
    if (found == m_running.end()) {
        return;
    }
    std::unique_ptr<Running> running = std::move(*found);
    m_running.erase(found);

    // Known places come first, so when an online place is a near-duplicate of a known one, the
    // known one is kept.
    std::vector<Placemark> merged = running->known;
    for (const Placemark& place : running->found) {
        if (place.location) {
            merged.push_back(place.flattened());
        }
    }
    merged = removingNearDuplicatePlaces(merged);
    // With a position, only places inside the 100 km square (50 km each way) remain, ordered by
    // geodesic distance; the stable sort keeps known-before-online order for equal distances.
    if (running->position) {
        const CoordinateBox box = CoordinateBox::around(*running->position, regionMetres);
        std::vector<std::pair<double, Placemark>> byDistance;
        for (Placemark& place : merged) {
            if (box.contains(coordinateOf(place))) {
                byDistance.emplace_back(geodesicDistance(*running->position, coordinateOf(place)),
                                        std::move(place));
            }
        }
        std::stable_sort(byDistance.begin(), byDistance.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        merged.clear();
        for (auto& entry : byDistance) {
            merged.push_back(std::move(entry.second));
        }
    }
    // The typed coordinate comes first and counts toward maximumResults, so at most 24 other
    // places follow it.
    std::vector<Placemark> results;
    if (running->typed) {
        results.push_back(Placemark::named(*running->typed));
    }
    for (Placemark& place : merged) {
        if (results.size() >= std::size_t(maximumResults)) {
            break;
        }
        results.push_back(std::move(place));
    }
    if (running->completion) {
        running->completion(Answer{std::move(results), running->online});
    }
}

}  // namespace maps
