#pragma once

// The device calendars: every sub-folder of the calendars root is a calendar
// of ".ics" files (see Calendar.h). The store reads their events, with
// repeating events expanded within the asked interval, and writes the events
// of the application's own export, one file each.
//
// Root: the setting "tovquel.deviceCalendarsRootPath", else
// $XDG_DATA_HOME/calendars. A folder directly below the root that holds
// folders is an account whose sub-folders are calendars; one without
// sub-folders is a calendar of the account named after the root.
//
// Access: the user's consent, kept in the setting
// "tovquel.deviceCalendarAccessStatus" and asked once through the access
// prompt the application installs.
//
// Bad input is skipped with a logged line and bounded work: damaged files,
// entries without UID or DTSTART, files over maximumFileSize, more than
// maximumOccurrences occurrences of one series, unreadable folders, folders
// reached twice through links.
//
// Writing: saves and removals are staged and written by commit(), each file
// atomically; a commit writes all its files or reports failure. Only files of
// the application's own export are ever changed or removed.
//
// Reads are safe from any thread; one store's writes belong to one thread.

#include "platform/devicecalendar/Calendar.h"
#include "platform/devicecalendar/Event.h"
#include "platform/foundation/Date.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace devicecalendar {

// Numbered as the platform numbers them: only fullAccess allows reading.
enum class AuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    fullAccess = 3,
    writeOnly = 4
};

// Told about every calendar file, folder or entry that is skipped.
using ProblemReporter = std::function<void(const QString& message, const QString& function,
                                           const char* file, int line)>;

class EventStore {
public:
    // Installed once by the application; nothing is reported without it.
    static void setProblemReporter(ProblemReporter reporter);

    using AccessCallback = std::function<void(bool granted, std::optional<QString> error)>;
    // Asks the user; true when access is granted.
    using AccessPrompt = std::function<bool()>;

    static constexpr std::int64_t maximumFileSize = 16 * 1024 * 1024;
    static constexpr int maximumOccurrences = 10000;

    // A store over the given root, or over the configured one.
    explicit EventStore(std::optional<QString> rootPath = std::nullopt);
    ~EventStore();
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    // "tovquel.deviceCalendarsRootPath", else $XDG_DATA_HOME/calendars.
    static QString configuredRootPath();
    QString rootPath() const { return m_rootPath; }

    // --- access

    static AuthorizationStatus authorizationStatus();
    // Records the user's answer.
    static void setAuthorizationStatus(AuthorizationStatus status);
    // Asks once: an answer already given is reported as it stands; otherwise
    // the installed prompt asks and its answer is recorded. Without a prompt
    // nothing is recorded and access is not granted. The callback runs on
    // the calling thread.
    void requestFullAccessToEvents(const AccessCallback& callback);
    static void setAccessPrompt(AccessPrompt prompt);
    // Shows where the user changes the answer later; false when nothing is
    // installed to show it.
    static bool openAccessSettings();
    static void setAccessSettingsOpener(std::function<bool()> opener);

    // Posted on the default notification centre, without sender, when a
    // calendar folder changed (see ChangeMonitor).
    static QString changedNotificationName();

    // --- reading

    // Every calendar on disk, in folder order.
    std::vector<std::shared_ptr<const Calendar>> calendars() const;
    std::shared_ptr<const Calendar> calendarWithIdentifier(const QString& identifier) const;

    // The events and occurrences of the calendars that overlap start ..< end
    // (an event that ends at the start is left out, a zero-length one at the
    // start is in), in calendar, file and occurrence order.
    std::vector<std::shared_ptr<Event>> events(
        foundation::Date start, foundation::Date end,
        const std::vector<std::shared_ptr<const Calendar>>& calendars) const;

    // --- writing

    // A new event for this store (no calendar yet).
    std::shared_ptr<Event> newEvent() const;
    // Stages the event's file; with commit, writes it now. False with a
    // reason when the event has no calendar or dates, its calendar is not
    // writable, or it is not the application's own.
    bool saveEvent(const std::shared_ptr<Event>& event, bool commit, QString* error = nullptr);
    // Stages the removal of the event's file; same refusals.
    bool removeEvent(const std::shared_ptr<Event>& event, bool commit, QString* error = nullptr);
    // Writes what is staged. All written, or false with a reason and none of
    // the staged writes made; either way nothing stays staged.
    bool commit(QString* error = nullptr);
    // Drops what is staged.
    void reset();
    // Makes every store's commits fail before they write anything (for tests).
    static void setCommitFailsForTesting(bool fail);

private:
    struct StagedFile {
        // Absent: remove the file.
        std::optional<QByteArray> content;
    };

    QString m_rootPath;
    std::map<QString, StagedFile> m_staged;
};

}  // namespace devicecalendar
