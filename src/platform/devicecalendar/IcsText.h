#pragma once

// Reading and writing the iCalendar text of one ".ics" file with libical.

#include "platform/devicecalendar/Event.h"
#include "platform/foundation/Date.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace devicecalendar::ics {

// Told about every entry that is skipped: the reason.
using SkipHandler = std::function<void(const QString& reason)>;

struct ReadEvent {
    std::shared_ptr<Event> event;
    // Part of a repeating series.
    bool recurring = false;
};

struct FileEvents {
    // The events and occurrences overlapping the interval.
    std::vector<ReadEvent> events;
    // The file holds one entry, not repeating, whose link has the
    // application's scheme: a file of the application's own export.
    bool isOwnExportFile = false;
    // Every entry repeats yearly, lasts whole days and is marked as a
    // birthday (CATEGORIES or X-…-BIRTHDAY); false for a file without entries.
    bool allBirthdays = false;
};

// Reads the VEVENTs of a file's text. Entries without UID or DTSTART are
// skipped, each series yields at most `maximumOccurrences` occurrences.
FileEvents readEvents(const QByteArray& text, foundation::Date start, foundation::Date end,
                      int maximumOccurrences, const SkipHandler& skipped);

// The file's text for the event: the event's entry written over the entry of
// `sourceText` (whose other properties are kept) or a new calendar holding
// one entry. Empty when the event cannot be written (no UID or dates).
QByteArray writeEvent(const Event& event, const QByteArray& sourceText);

// The application's URL scheme, which marks exported events.
inline QString exportScheme() { return QStringLiteral("corvinta2"); }

// Whether a link's text has the application's scheme, spelled exactly as the
// export writes it ("corvinta2:"); another program's "CORVINTA2:" is not ours.
inline bool isApplicationLink(const QString& text) {
    return text.startsWith(exportScheme() + QLatin1Char(':'));
}

}  // namespace devicecalendar::ics
