// Writes the seed corpus of the reader fuzz targets with the program's own
// writers:
//   fuzz_corpus_generator <corpus folder>
// into the sub-folders ics, cloud_import, widget_payload, settings and link:
// exported calendar files, content records of a store's events and persons,
// both widget payloads, the settings records and the links and messages of
// a later start.

#include "FuzzSupport.h"

#include "app/common/AppRatingSettings.h"
#include "app/common/MainSourceListSettings.h"
#include "app/instance/SingleInstance.h"
#include "core/CalendarSettings.h"
#include "core/CustodyEvent.h"
#include "core/LastUsedValues.h"
#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/ObjectPayload.h"
#include "database/PersonManagedObject.h"
#include "devicecalendars/CalSyncSettings.h"
#include "payloads/WidgetPayload.h"
#include "report/ReportSettings.h"
#include "sync/CloudKitStoreSync.h"
#include "sync/ContentRecord.h"

#include "platform/devicecalendar/IcsText.h"
#include "platform/foundation/PropertyListCoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using foundation::Date;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

QDir root;
bool ok = true;

void write(const QString& folder, const QString& name, const QByteArray& bytes) {
    root.mkpath(folder);
    QFile file(root.filePath(folder + QLatin1Char('/') + name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", qPrintable(folder), qPrintable(name));
        ok = false;
    }
}

template <class T>
void writeRecord(const QString& folder, const QString& name, const T& record) {
    const std::optional<QByteArray> bytes = foundation::PropertyListEncoder::encode(record);
    if (!bytes) {
        std::fprintf(stderr, "cannot encode %s\n", qPrintable(name));
        ok = false;
        return;
    }
    write(folder, name, *bytes);
}

// 2026-12-13 11:00 UTC, the pinned now.
const Date now(818852400.0);
constexpr double hour = 3600.0;
constexpr double day = 86400.0;

// --- persons and events

std::vector<CustodyPerson> family() {
    std::vector<CustodyPerson> persons;
    const struct {
        const char* identifier;
        CustodyPersonType type;
        const char* nick;
        qint64 color;
    } rows[] = {{"C1", CustodyPersonType::caregiver, "Dad", 8},
                {"C2", CustodyPersonType::caregiver, "Mum", 6},
                {"B1", CustodyPersonType::child, "Ann", 4},
                {"B2", CustodyPersonType::child, "Ben", 2}};
    for (const auto& row : rows) {
        CustodyPerson person = CustodyPerson::initNew(row.type);
        person.identifier = QString::fromLatin1(row.identifier);
        person.nick = QString::fromUtf8(row.nick);
        person.name = person.nick + QStringLiteral(" Example");
        person.colorEncoded.index = row.color;
        persons.push_back(person);
    }
    return persons;
}

CustodyLocation place(const char* title, double latitude, double longitude) {
    CustodyLocation location;
    location.type = CustodyLocation::LocationType::userSpecified;
    location.coordinate = LocationCoordinate2D{latitude, longitude};
    location.timestamp = now;
    location.title = QString::fromUtf8(title);
    location.street = QStringLiteral("Hauptstraße 1");
    location.locality = QStringLiteral("Berlin");
    location.postalCode = QStringLiteral("10115");
    return location;
}

std::vector<CustodyEvent> events() {
    std::vector<CustodyEvent> result;

    CustodyEvent care = CustodyEvent::initNew(CustodyEventType::care, QStringLiteral("E-CARE"));
    care.status = CustodyEventStatus::planned;
    care.title = QStringLiteral("Weekend with Dad");
    care.notes = QStringLiteral("Pick up at school.\nBring the blue bag — ünïcödé 😀");
    care.plannedDateFrom = care.dateFrom = now + 2 * day;
    care.plannedDateTo = care.dateTo = now + 4 * day;
    care.caregiver = QStringLiteral("C1");
    care.beneficiaries = {QStringLiteral("B1"), QStringLiteral("B2")};
    care.alertRules = {AlertRule::hoursBefore1, AlertRule::daysBefore1};
    care.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    care.recurrenceRule.step = 2;
    care.recurrenceRule.repeatUntilDate = now + 365 * day;
    care.recurrenceRule.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
    care.recurrenceRule.firstWeekday = 2;
    care.plannedLocationFrom = care.locationFrom = place("School", 52.52, 13.405);
    care.plannedLocationTo = care.locationTo = place("Home", 52.50, 13.42);
    care.bestInterestTags = {BestInterestTag::childCondition, BestInterestTag::relationship};
    care.urlString = QStringLiteral("https://example.org/plan?week=2");
    result.push_back(care);

    CustodyEvent expense =
        CustodyEvent::initNew(CustodyEventType::expense, QStringLiteral("E-EXPENSE"));
    expense.status = CustodyEventStatus::actual;
    expense.title = QStringLiteral("School trip");
    expense.plannedDateFrom = expense.dateFrom = now - 3 * day;
    expense.plannedDateTo = expense.dateTo = now - 3 * day + hour;
    expense.amount = foundation::Decimal(1250, -2);
    expense.plannedAmount = foundation::Decimal(1000, -2);
    expense.currencyCode = QStringLiteral("EUR");
    expense.caregiver = QStringLiteral("C2");
    expense.beneficiaries = {QStringLiteral("B1")};
    expense.deviationReason = CustodyDeviationReason::none;
    BlobItem receipt;
    receipt.identifier = QStringLiteral("ITEM-1");
    receipt.data = QByteArrayLiteral("%PDF-1.4 receipt");
    receipt.uniformTypeIdentifier = QStringLiteral("com.adobe.pdf");
    receipt.purpose = BlobItem::Purpose::document;
    receipt.title = QStringLiteral("Receipt");
    expense.blobContainer = BlobContainer{expense.identifier, {receipt}};
    result.push_back(expense);

    CustodyEvent call = CustodyEvent::initNew(CustodyEventType::call, QStringLiteral("E-CALL"));
    call.status = CustodyEventStatus::canceled;
    call.title = QStringLiteral("Evening call");
    call.plannedDateFrom = call.dateFrom = now + hour;
    call.plannedDateTo = call.dateTo = now + 2 * hour;
    call.caregiver = QStringLiteral("C2");
    call.beneficiaries = {QStringLiteral("B2")};
    call.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeksOfMonth;
    call.recurrenceRule.repeatUntilDate = now + 90 * day;
    call.recurrenceRule.timeZoneIdentifier = QStringLiteral("America/New_York");
    result.push_back(call);

    CustodyEvent memo = CustodyEvent::initNew(CustodyEventType::memo, QStringLiteral("E-MEMO"));
    memo.status = CustodyEventStatus::unscheduled;
    memo.title = QStringLiteral("Doctor's note");
    memo.notes = QString(QChar(0)) + QStringLiteral("nul and \xFDD0 mark");
    memo.plannedDateFrom = memo.dateFrom = now - day;
    memo.plannedDateTo = memo.dateTo = now - day;
    memo.caregiver = QStringLiteral("C1");
    result.push_back(memo);
    return result;
}

// --- device calendar files

void writeIcs() {
    const QString folder = QStringLiteral("ics");
    // Start 2026-12-01 (byte 11: eleven 30-day steps), 90 days.
    const QByteArray interval("\x0b\x16", 2);
    QByteArray previous;
    int number = 0;
    const auto add = [&](const devicecalendar::Event& event) {
        const QByteArray text = devicecalendar::ics::writeEvent(event, {});
        if (text.isEmpty()) {
            std::fprintf(stderr, "cannot write a calendar file\n");
            ok = false;
            return;
        }
        write(folder, QStringLiteral("export-%1.ics").arg(++number), interval + text);
        if (!previous.isEmpty()) {
            // Written over another program's entry, whose properties stay.
            write(folder, QStringLiteral("over-%1.ics").arg(number),
                  interval + devicecalendar::ics::writeEvent(event, previous));
        }
        previous = text;
    };

    devicecalendar::Event timed;
    timed.calendarItemExternalIdentifier = QStringLiteral("EXPORT-1@corvinta2");
    timed.title = QStringLiteral("Weekend with Dad");
    timed.notes = QStringLiteral("Line one\nLine two, with; separators");
    timed.url = QUrl(QStringLiteral("corvinta2://show?csrid=R1&ceid=E-CARE"));
    timed.startDate = now + 2 * day;
    timed.endDate = now + 4 * day;
    timed.timeZone = QStringLiteral("Europe/Berlin");
    timed.location = QStringLiteral("School");
    timed.geoLocation = devicecalendar::GeoPosition{52.52, 13.405};
    add(timed);

    devicecalendar::Event allDay = timed;
    allDay.calendarItemExternalIdentifier = QStringLiteral("EXPORT-2@corvinta2");
    allDay.isAllDay = true;
    allDay.startDate = now - 11 * hour;
    allDay.endDate = now + 2 * day - 11 * hour;
    allDay.geoLocation.reset();
    add(allDay);

    devicecalendar::Event utc;
    utc.calendarItemExternalIdentifier = QStringLiteral("EXPORT-3@corvinta2");
    utc.title = QStringLiteral("Evening call");
    utc.startDate = now + hour;
    utc.endDate = now + 2 * hour;
    utc.timeZone = QStringLiteral("UTC");
    add(utc);

    devicecalendar::Event zoned = utc;
    zoned.calendarItemExternalIdentifier = QStringLiteral("EXPORT-4@corvinta2");
    zoned.timeZone = QStringLiteral("America/New_York");
    zoned.url = QUrl(QStringLiteral("https://example.org/"));
    add(zoned);
}

// --- content records

// The record's fields and assets as the service stores them (see
// PostgresCloud.cpp): assets as a marked dictionary, their bytes apart.
QByteArray storedFields(const cloud::Record& record) {
    PlistDictionary fields;
    for (const auto& [key, value] : record.fields()) {
        std::visit(
            [&, key = key](const auto& item) {
                using T = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<T, cloud::Asset>) {
                    fields.emplace(key, PlistDictionary{{QStringLiteral("$asset"), true}});
                } else {
                    fields.emplace(key, PlistValue(item));
                }
            },
            value);
    }
    return foundation::PropertyListSerialization::encode(PlistValue(std::move(fields)))
        .value_or(QByteArray());
}

void writeRecord(const CloudSyncable& object, const objectstore::ManagedObject& managed,
                 const QString& name, bool shared) {
    cloud::Record record = ContentRecord::newCloudRecord(object, CloudKitStoreSync::zoneID());
    record.setSystemFields(QStringLiteral("srv-7"), QStringLiteral("_other"), now - day, now);
    record.setValue(ContentRecord::payloadKey(), cloud::Asset{QStringLiteral("payload")});
    const std::optional<QByteArray> payload =
        ContentRecord::serializedPayload(payloadAttributesByName(managed));
    if (!payload) {
        std::fprintf(stderr, "cannot serialize a payload\n");
        ok = false;
        return;
    }
    QByteArrayList parts{record.recordID().recordName.toUtf8(), storedFields(record), *payload,
                         record.archivedSystemFields()};
    if (shared) {
        parts.append("shared");
    }
    write(QStringLiteral("cloud_import"), name, fuzzsupport::joinParts(parts));
}

void writeCloudRecords(const QString& storeFolder) {
    foundation::UserDefaults::resetStandardForTesting(storeFolder +
                                                      QStringLiteral("/defaults.plist"));
    CloudKitStore::resetSharedForTesting(storeFolder + QStringLiteral("/store"));
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    QCoreApplication::processEvents();
    if (!store.persistentContainer()) {
        std::fprintf(stderr, "the store did not load\n");
        ok = false;
        return;
    }
    for (const CustodyPerson& person : family()) {
        if (!store.updateOrInsertPerson(person, std::nullopt, false)) {
            std::fprintf(stderr, "person %s refused\n", qPrintable(person.identifier));
        }
    }
    for (const CustodyEvent& event : events()) {
        if (!store.updateOrInsertEvent(event, false, 0)) {
            std::fprintf(stderr, "event %s refused\n", qPrintable(event.identifier));
        }
    }
    if (!store.savePersistentContentChangesPostingNotification(false)) {
        std::fprintf(stderr, "the store did not save\n");
        ok = false;
        return;
    }
    objectstore::ManagedObjectContext& context = *store.persistentContainer()->viewContext();
    int number = 0;
    const auto storedEvents = context.fetch(EventManagedObject::fetchRequest());
    const auto storedPersons = context.fetch(PersonManagedObject::fetchRequest());
    if (!storedEvents || !storedPersons) {
        std::fprintf(stderr, "the store did not fetch\n");
        ok = false;
        return;
    }
    for (const auto& object : storedEvents.value()) {
        const auto& event = static_cast<const EventManagedObject&>(*object);
        ++number;
        writeRecord(event, event, QStringLiteral("event-%1.record").arg(number), number == 2);
    }
    number = 0;
    for (const auto& object : storedPersons.value()) {
        const auto& person = static_cast<const PersonManagedObject&>(*object);
        ++number;
        writeRecord(person, person, QStringLiteral("person-%1.record").arg(number), number == 3);
    }
    CloudKitStore::resetSharedForTesting();
}

// --- widget payloads

void writeWidgetPayloads() {
    const QString folder = QStringLiteral("widget_payload");
    const std::vector<CustodyPerson> persons = family();
    std::vector<WidgetPersonPayload> personPayloads;
    for (const CustodyPerson& person : persons) {
        personPayloads.push_back(WidgetPersonPayload::fromPerson(person));
    }
    std::vector<WidgetEventPayload> eventPayloads;
    for (CustodyEvent event : events()) {
        // A binary property list holds no U+0000 (the cloud payload marks
        // it; the widget payload's writer refuses the file).
        event.notes.remove(QChar(0));
        eventPayloads.emplace_back(event, persons);
    }

    CalendarWidgetPayload calendar;
    calendar.calendarSettings.firstWeekday = CalendarSettings::FirstWeekday::monday;
    calendar.dateInterval =
        CalendarWidgetPayload::widgetDateInterval(calendar.calendarSettings, now).value();
    calendar.events = eventPayloads;
    calendar.persons = personPayloads;
    writeRecord(folder, QStringLiteral("calendar.plist"), calendar);
    if (const auto value = calendar.toPropertyList()) {
        write(folder, QStringLiteral("calendar-xml.plist"),
              foundation::PropertyListSerialization::encode(*value, foundation::PlistFormat::xml)
                  .value_or(QByteArray()));
    }
    CalendarWidgetPayload empty;
    empty.dateInterval = calendar.dateInterval;
    writeRecord(folder, QStringLiteral("calendar-empty.plist"), empty);

    RemindersWidgetPayload reminders;
    reminders.events = eventPayloads;
    reminders.persons = personPayloads;
    writeRecord(folder, QStringLiteral("reminders.plist"), reminders);
}

// --- settings records

void writeSettings() {
    const QString folder = QStringLiteral("settings");
    ReportSettings report = ReportSettings().normalizedForLaunch(now);
    writeRecord(folder, QStringLiteral("report-launch.plist"), report);
    report.periodType = ReportSettings::PeriodType::customMonth;
    report.plannedOff = true;
    report.otherEventsCalendarIdentifiers = QStringList{QStringLiteral("account/holidays")};
    report.timelineOff = false;
    report.timelineNotesOff = true;
    writeRecord(folder, QStringLiteral("report-month.plist"), report);

    CalSyncExportRule rule;
    rule.identifier = QStringLiteral("R1");
    rule.dateInterval = CalSyncExportRule::defaultDateInterval(now);
    rule.calendarIdentifier = QStringLiteral("account/calendar");
    rule.caregiver = QStringLiteral("C1");
    rule.beneficiaries = QStringList{QStringLiteral("B1"), QStringLiteral("B2")};
    rule.custodyEventTypes =
        std::vector<CustodyEventType>{CustodyEventType::care, CustodyEventType::call};
    rule.excludeCanceled = true;
    rule.titleComponents = std::vector<CalSyncExportRule::TitleComponent>{
        CalSyncExportRule::TitleComponent::caregiver, CalSyncExportRule::TitleComponent::title};
    rule.includeLocation = true;
    writeRecord(folder, QStringLiteral("export-rule.plist"), rule);
    CalSyncSettings calSync;
    calSync.exportRules = std::vector<CalSyncExportRule>{rule, rule};
    calSync.exportRules->back().identifier = QStringLiteral("R2");
    writeRecord(folder, QStringLiteral("export-rules.plist"), calSync);
    writeRecord(folder, QStringLiteral("deletion-request.plist"), CalSyncDeletionRequest{rule});
    CalSyncVisibilitySettings visibility;
    visibility.showExportedEvents = true;
    writeRecord(folder, QStringLiteral("visibility.plist"), visibility);

    MainSourceListSettings sourceList;
    sourceList.deselectedCustodyEventTypes = std::vector<CustodyEventType>{CustodyEventType::memo};
    sourceList.barColorsRole = CustodyPersonRole::caregiver;
    sourceList.barLabelStyle = BarLabelStyle::titleAndDeviation;
    sourceList.deselectedCustodyPersonIdentifiers = QStringList{QStringLiteral("B2")};
    sourceList.deselectedCalendarIdentifiers = QStringList{QStringLiteral("account/calendar")};
    writeRecord(folder, QStringLiteral("source-list.plist"), sourceList);

    LastUsedValues lastUsed;
    const std::vector<CustodyEvent> saved = events();
    lastUsed.update(saved.front(), CustodyEvent::initNew(CustodyEventType::care, "E-CARE"),
                    family());
    writeRecord(folder, QStringLiteral("last-used.plist"), lastUsed);

    CalendarSettings calendar;
    calendar.firstWeekday = CalendarSettings::FirstWeekday::sunday;
    writeRecord(folder, QStringLiteral("calendar.plist"), calendar);
}

// --- links and messages of a later start

void writeLinks() {
    const QString folder = QStringLiteral("link");
    const QStringList links = {
        CustodyEvent::initNew(CustodyEventType::care, QStringLiteral("E-CARE"))
            .showURL(QStringLiteral("R1"))
            .value_or(QString()),
        QStringLiteral("corvinta2://show?ceid=E%2DCARE+1&x=%20"),
        QStringLiteral("corvinta2://calendar"),
        QStringLiteral("corvinta2://reminders"),
        QStringLiteral("corvinta2://import"),
        QStringLiteral("/home/user/old.vrlx"),
    };
    int number = 0;
    for (const QString& link : links) {
        write(folder, QStringLiteral("link-%1.txt").arg(++number), link.toUtf8());
    }
    write(folder, QStringLiteral("message-1.bin"),
          SingleInstance::encodeArguments({links.front(), QStringLiteral("--activation-token=T")}));
    write(folder, QStringLiteral("message-2.bin"), SingleInstance::encodeArguments({}));
    write(folder, QStringLiteral("message-3.bin"),
          SingleInstance::encodeArguments({QStringLiteral("-x"), links[2], links[5]}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    root = QDir(QString::fromLocal8Bit(argv[1]));
    fuzzsupport::silenceLogs();
    const QString scratch = fuzzsupport::usePrivateFolders();
    fuzzsupport::pinEnvironment();
    QCoreApplication application(argc, argv);

    writeIcs();
    writeWidgetPayloads();
    writeSettings();
    writeLinks();
    writeCloudRecords(scratch);
    QDir(scratch).removeRecursively();
    return ok ? 0 : 1;
}
