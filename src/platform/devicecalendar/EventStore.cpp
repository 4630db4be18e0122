#include "platform/devicecalendar/EventStore.h"

#include "platform/devicecalendar/IcsText.h"
#include "platform/foundation/BoundedRead.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <mutex>

using foundation::Date;

namespace devicecalendar {

namespace {

const QString rootPathKey = QStringLiteral("tovquel.deviceCalendarsRootPath");
const QString accessStatusKey = QStringLiteral("tovquel.deviceCalendarAccessStatus");
// A calendar folder without a usable "color" file gets this colour.
const QColor defaultColor(0x1B, 0x6A, 0xC9);

std::atomic<bool> commitsFail{false};

struct Hooks {
    std::mutex mutex;
    EventStore::AccessPrompt prompt;
    std::function<bool()> settingsOpener;
    ProblemReporter reporter;
};

Hooks& hooks() {
    static Hooks value;
    return value;
}

void report(const QString& message, const QString& function, int line) {
    ProblemReporter reporter;
    {
        std::lock_guard lock(hooks().mutex);
        reporter = hooks().reporter;
    }
    if (reporter) {
        reporter(message, function, __FILE__, line);
    }
}

QString firstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.read(4096)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

std::optional<QColor> colorFromFile(const QString& path) {
    const QString text = firstLine(path);
    // "#RRGGBB" or "#RRGGBBAA" as vdir tools write it.
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 9)) {
        return std::nullopt;
    }
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    if (text.size() == 7) {
        return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
    return QColor::fromRgb((value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                           value & 0xFF);
}

QStringList icsFiles(const QString& folder) {
    QDir dir(folder);
    QStringList names;
    for (const QFileInfo& info :
         dir.entryInfoList({QStringLiteral("*.ics")}, QDir::Files | QDir::Readable, QDir::Name)) {
        names.append(info.fileName());
    }
    return names;
}

std::optional<QByteArray> readFile(const QString& path, const QString& function) {
    QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    if (info.size() > EventStore::maximumFileSize) {
        report(QStringLiteral("Skipped a file over the size limit: ") + info.fileName(), function,
               __LINE__);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("Unable to read ") + info.fileName(), function, __LINE__);
        return std::nullopt;
    }
    QByteArray bytes = foundation::readAtMost(file, EventStore::maximumFileSize);
    if (bytes.size() > EventStore::maximumFileSize) {
        report(QStringLiteral("Skipped a file over the size limit: ") + info.fileName(), function,
               __LINE__);
        return std::nullopt;
    }
    return bytes;
}

// Whether a file holds only birthdays; remembered per file until it changes,
// since every listing of the calendars asks.
bool isBirthdayFile(const QString& path) {
    struct Answer {
        QDateTime modified;
        qint64 size = 0;
        bool birthdays = false;
    };
    static std::mutex mutex;
    static QHash<QString, Answer> answers;
    const QFileInfo info(path);
    {
        std::lock_guard lock(mutex);
        const auto found = answers.constFind(path);
        if (found != answers.constEnd() && found->modified == info.lastModified() &&
            found->size == info.size()) {
            return found->birthdays;
        }
    }
    const std::optional<QByteArray> text = readFile(path, QStringLiteral("calendars()"));
    const bool birthdays =
        text &&
        ics::readEvents(*text, Date::distantPast(), Date::distantPast(), 0, [](const QString&) {
        }).allBirthdays;
    std::lock_guard lock(mutex);
    answers.insert(path, Answer{info.lastModified(), info.size(), birthdays});
    return birthdays;
}

bool isBirthdayFolder(const QString& folder) {
    const QString type = firstLine(folder + QStringLiteral("/type")).toLower();
    if (type == QLatin1String("birthdays")) {
        return true;
    }
    const QStringList files = icsFiles(folder);
    if (files.isEmpty()) {
        return false;
    }
    for (const QString& name : files) {
        if (!isBirthdayFile(folder + QLatin1Char('/') + name)) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<const Calendar> makeCalendar(const QString& root, const QString& folder,
                                             const QString& sourceTitle) {
    auto calendar = std::make_shared<Calendar>();
    calendar->folderPath = folder;
    calendar->calendarIdentifier = QDir(root).relativeFilePath(folder);
    calendar->sourceTitle = sourceTitle;
    const QString displayName = firstLine(folder + QStringLiteral("/displayname"));
    calendar->title = displayName.isEmpty() ? QFileInfo(folder).fileName() : displayName;
    calendar->color = colorFromFile(folder + QStringLiteral("/color")).value_or(defaultColor);
    calendar->type = isBirthdayFolder(folder) ? CalendarType::birthday : CalendarType::local;
    calendar->allowsContentModifications = QFileInfo(folder).isWritable();
    return calendar;
}

QFileInfoList subfolders(const QString& folder, const QString& function) {
    QDir dir(folder);
    if (!dir.isReadable()) {
        report(QStringLiteral("Unable to read the folder ") + folder, function, __LINE__);
        return {};
    }
    return dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

void EventStore::setProblemReporter(ProblemReporter reporter) {
    std::lock_guard lock(hooks().mutex);
    hooks().reporter = std::move(reporter);
}

Event::Event() : timeZone(foundation::Environment::timeZone().identifier()) {}

bool Event::hasApplicationLink() const {
    if (!url) {
        return false;
    }
    // The text read stands for the link only while the link is unchanged.
    const QString text = urlText && QUrl(*urlText, QUrl::StrictMode) == *url
                             ? *urlText
                             : url->toString(QUrl::FullyEncoded);
    return ics::isApplicationLink(text);
}

bool Event::hasSameFields(const Event& other) const {
    const auto sameCalendar = (calendar && other.calendar) ? calendar->calendarIdentifier ==
                                                                 other.calendar->calendarIdentifier
                                                           : calendar == other.calendar;
    return sameCalendar && calendarItemExternalIdentifier == other.calendarItemExternalIdentifier &&
           title == other.title && notes == other.notes && url == other.url &&
           startDate == other.startDate && endDate == other.endDate && isAllDay == other.isAllDay &&
           timeZone == other.timeZone && location == other.location &&
           geoLocation == other.geoLocation;
}

namespace {

std::shared_ptr<const Event> fieldsOf(const Event& event) {
    auto copy = std::make_shared<Event>();
    copy->calendarItemExternalIdentifier = event.calendarItemExternalIdentifier;
    copy->calendar = event.calendar;
    copy->title = event.title;
    copy->notes = event.notes;
    copy->url = event.url;
    copy->startDate = event.startDate;
    copy->endDate = event.endDate;
    copy->isAllDay = event.isAllDay;
    copy->timeZone = event.timeZone;
    copy->location = event.location;
    copy->geoLocation = event.geoLocation;
    return copy;
}

}  // namespace

EventStore::EventStore(std::optional<QString> rootPath)
    : m_rootPath(rootPath ? *rootPath : configuredRootPath()) {}

EventStore::~EventStore() = default;

QString EventStore::configuredRootPath() {
    const std::optional<QString> configured =
        foundation::UserDefaults::standard().string(rootPathKey);
    if (configured && !configured->isEmpty()) {
        return *configured;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/calendars");
}

AuthorizationStatus EventStore::authorizationStatus() {
    const std::optional<foundation::PlistValue> value =
        foundation::UserDefaults::standard().object(accessStatusKey);
    const std::optional<std::int64_t> code = value ? value->toInteger() : std::nullopt;
    if (!code || *code < 0 || *code > 4) {
        return AuthorizationStatus::notDetermined;
    }
    return static_cast<AuthorizationStatus>(*code);
}

void EventStore::setAuthorizationStatus(AuthorizationStatus status) {
    foundation::UserDefaults::standard().set(
        foundation::PlistValue(static_cast<std::int64_t>(status)), accessStatusKey);
}

void EventStore::requestFullAccessToEvents(const AccessCallback& callback) {
    const AuthorizationStatus status = authorizationStatus();
    if (status != AuthorizationStatus::notDetermined) {
        if (callback) {
            callback(status == AuthorizationStatus::fullAccess, std::nullopt);
        }
        return;
    }
    AccessPrompt prompt;
    {
        std::lock_guard lock(hooks().mutex);
        prompt = hooks().prompt;
    }
    if (!prompt) {
        if (callback) {
            callback(false, QStringLiteral("No access prompt"));
        }
        return;
    }
    const bool granted = prompt();
    setAuthorizationStatus(granted ? AuthorizationStatus::fullAccess : AuthorizationStatus::denied);
    if (callback) {
        callback(granted, std::nullopt);
    }
}

void EventStore::setAccessPrompt(AccessPrompt prompt) {
    std::lock_guard lock(hooks().mutex);
    hooks().prompt = std::move(prompt);
}

bool EventStore::openAccessSettings() {
    std::function<bool()> opener;
    {
        std::lock_guard lock(hooks().mutex);
        opener = hooks().settingsOpener;
    }
    return opener ? opener() : false;
}

void EventStore::setAccessSettingsOpener(std::function<bool()> opener) {
    std::lock_guard lock(hooks().mutex);
    hooks().settingsOpener = std::move(opener);
}

QString EventStore::changedNotificationName() {
    return QStringLiteral("devicecalendar.eventStoreChangedNotification");
}

std::vector<std::shared_ptr<const Calendar>> EventStore::calendars() const {
    std::vector<std::shared_ptr<const Calendar>> result;
    const QFileInfo rootInfo(m_rootPath);
    if (!rootInfo.isDir()) {
        return result;
    }
    const QString root = rootInfo.absoluteFilePath();
    const QString rootName = rootInfo.fileName();
    QSet<QString> seen{rootInfo.canonicalFilePath()};
    const auto firstVisit = [&seen](const QFileInfo& info) {
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical)) {
            report(QStringLiteral("Skipped a folder reached twice: ") + info.fileName(),
                   QStringLiteral("calendars()"), __LINE__);
            return false;
        }
        seen.insert(canonical);
        return true;
    };
    for (const QFileInfo& top : subfolders(root, QStringLiteral("calendars()"))) {
        if (!firstVisit(top)) {
            continue;
        }
        const QFileInfoList inner =
            subfolders(top.absoluteFilePath(), QStringLiteral("calendars()"));
        if (inner.isEmpty()) {
            result.push_back(makeCalendar(root, top.absoluteFilePath(), rootName));
            continue;
        }
        for (const QFileInfo& folder : inner) {
            if (firstVisit(folder)) {
                result.push_back(makeCalendar(root, folder.absoluteFilePath(), top.fileName()));
            }
        }
    }
    return result;
}

std::shared_ptr<const Calendar> EventStore::calendarWithIdentifier(
    const QString& identifier) const {
    for (auto& calendar : calendars()) {
        if (calendar->calendarIdentifier == identifier) {
            return calendar;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<Event>> EventStore::events(
    Date start, Date end, const std::vector<std::shared_ptr<const Calendar>>& calendars) const {
    std::vector<std::shared_ptr<Event>> result;
    const QString function = QStringLiteral("events(start:end:calendars:)");
    for (const auto& calendar : calendars) {
        if (!calendar) {
            continue;
        }
        if (!QDir(calendar->folderPath).isReadable()) {
            report(QStringLiteral("Unable to read the folder ") + calendar->folderPath, function,
                   __LINE__);
            continue;
        }
        for (const QString& name : icsFiles(calendar->folderPath)) {
            const QString path = calendar->folderPath + QLatin1Char('/') + name;
            const std::optional<QByteArray> text = readFile(path, function);
            if (!text) {
                continue;
            }
            const ics::FileEvents read =
                ics::readEvents(*text, start, end, maximumOccurrences, [&](const QString& reason) {
                    report(reason + QStringLiteral(" in ") + name, function, __LINE__);
                });
            for (const ics::ReadEvent& item : read.events) {
                Event& event = *item.event;
                event.calendar = calendar;
                event.m_filePath = path;
                event.m_recurring = item.recurring;
                event.m_ownFile = read.isOwnExportFile && calendar->allowsContentModifications;
                event.m_sourceText = read.isOwnExportFile ? *text : QByteArray();
                event.m_saved = fieldsOf(event);
                event.m_eventIdentifier = calendar->calendarIdentifier + QLatin1Char('/') + name +
                                          QLatin1Char('#') + event.calendarItemExternalIdentifier;
                if (item.recurring) {
                    event.m_eventIdentifier +=
                        QLatin1Char('@') +
                        QString::number(event.startDate->timeIntervalSinceReferenceDate(), 'f', 0);
                }
                result.push_back(item.event);
            }
        }
    }
    return result;
}

std::shared_ptr<Event> EventStore::newEvent() const { return std::make_shared<Event>(); }

namespace {

bool fail(QString* error, const QString& reason) {
    if (error) {
        *error = reason;
    }
    return false;
}

}  // namespace

bool EventStore::saveEvent(const std::shared_ptr<Event>& event, bool commitNow, QString* error) {
    if (!event) {
        return fail(error, QStringLiteral("No event."));
    }
    if (!event->calendar) {
        return fail(error, QStringLiteral("No calendar has been set."));
    }
    if (!event->calendar->allowsContentModifications) {
        return fail(error, QStringLiteral("The calendar is read-only."));
    }
    if (!event->isWritable()) {
        return fail(error, QStringLiteral("The event belongs to another program."));
    }
    if (!event->startDate || !event->endDate || *event->endDate < *event->startDate) {
        return fail(error, QStringLiteral("The event has no valid dates."));
    }
    if (event->calendarItemExternalIdentifier.isEmpty()) {
        event->calendarItemExternalIdentifier =
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    const QString fileName = event->m_filePath.isEmpty()
                                 ? event->calendarItemExternalIdentifier + QStringLiteral(".ics")
                                 : QFileInfo(event->m_filePath).fileName();
    if (fileName.contains(QLatin1Char('/')) || fileName.startsWith(QLatin1Char('.'))) {
        return fail(error, QStringLiteral("The event's file name is not usable."));
    }
    const QString path = event->calendar->folderPath + QLatin1Char('/') + fileName;
    const QByteArray text = ics::writeEvent(*event, event->m_sourceText);
    if (text.isEmpty()) {
        return fail(error, QStringLiteral("The event cannot be written."));
    }
    if (!event->m_filePath.isEmpty() && event->m_filePath != path) {
        // Moved to another calendar.
        m_staged[event->m_filePath] = StagedFile{std::nullopt};
    }
    m_staged[path] = StagedFile{text};
    event->m_filePath = path;
    event->m_ownFile = true;
    event->m_sourceText = text;
    event->m_saved = fieldsOf(*event);
    event->m_eventIdentifier = event->calendar->calendarIdentifier + QLatin1Char('/') + fileName +
                               QLatin1Char('#') + event->calendarItemExternalIdentifier;
    return commitNow ? commit(error) : true;
}

bool EventStore::removeEvent(const std::shared_ptr<Event>& event, bool commitNow, QString* error) {
    if (!event || event->m_filePath.isEmpty()) {
        return fail(error, QStringLiteral("The event is not in a calendar."));
    }
    if (!event->m_ownFile) {
        return fail(error, QStringLiteral("The event belongs to another program."));
    }
    m_staged[event->m_filePath] = StagedFile{std::nullopt};
    return commitNow ? commit(error) : true;
}

bool EventStore::commit(QString* error) {
    std::map<QString, StagedFile> staged;
    staged.swap(m_staged);
    if (commitsFail.load()) {
        return fail(error, QStringLiteral("The calendar files could not be written."));
    }
    // Every new text is written to its temporary file first; only when all
    // of them are written do they replace the files.
    std::vector<std::unique_ptr<QSaveFile>> writes;
    for (const auto& [path, file] : staged) {
        if (!file.content) {
            continue;
        }
        auto save = std::make_unique<QSaveFile>(path);
        if (!save->open(QIODevice::WriteOnly) ||
            save->write(*file.content) != file.content->size()) {
            const QString reason = save->errorString();
            for (auto& other : writes) {
                other->cancelWriting();
            }
            save->cancelWriting();
            return fail(error, QStringLiteral("Unable to write ") + QFileInfo(path).fileName() +
                                   QStringLiteral(": ") + reason);
        }
        writes.push_back(std::move(save));
    }
    bool ok = true;
    QString reason;
    for (auto& save : writes) {
        if (!save->commit()) {
            ok = false;
            reason = QStringLiteral("Unable to write ") + QFileInfo(save->fileName()).fileName();
        }
    }
    for (const auto& [path, file] : staged) {
        if (!file.content && QFileInfo::exists(path) && !QFile::remove(path)) {
            ok = false;
            reason = QStringLiteral("Unable to remove ") + QFileInfo(path).fileName();
        }
    }
    return ok ? true : fail(error, reason);
}

void EventStore::reset() { m_staged.clear(); }

void EventStore::setCommitFailsForTesting(bool fail) { commitsFail.store(fail); }

}  // namespace devicecalendar
