#include "payloads/WidgetPayload.h"

#include "core/AppGroupContainer.h"
#include "core/DateHelpers.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NumberFormatter.h"

#include <QFile>
#include <QSaveFile>

using foundation::Date;
using foundation::DateInterval;
using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;

namespace {

std::optional<PlistValue> encodeInterval(const DateInterval& interval) {
    PlistKeyedEncoder fields;
    fields.encode("start", interval.start());
    fields.encode("duration", interval.duration());
    return fields.value();
}

std::optional<DateInterval> decodeInterval(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    const Date start = fields.decode<Date>("start");
    const double duration = fields.decode<double>("duration");
    if (!fields.ok() || !(duration >= 0)) {
        return std::nullopt;
    }
    return DateInterval::withDuration(start, duration);
}

PlistValue encodeURL(const QUrl& url) {
    return PlistValue(foundation::PlistDictionary{
        {QStringLiteral("relative"), PlistValue(QString::fromUtf8(url.toEncoded()))}});
}

std::optional<QUrl> decodeURL(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    const QString text = fields.decode<QString>("relative");
    const QUrl url(text, QUrl::StrictMode);
    if (!fields.ok() || !url.isValid()) {
        return std::nullopt;
    }
    return url;
}

void printFailure(const char* typeName, const QString& operation, const QString& message) {
    printLine(QStringLiteral("Error in ") + QString::fromUtf8(typeName) + QLatin1Char('.') +
              operation + message);
}

}  // namespace

// --- persons

WidgetPersonPayload WidgetPersonPayload::fromPerson(const CustodyPerson& person) {
    return {person.identifier, person.type, person.nick, person.colorEncoded};
}

std::optional<PlistValue> WidgetPersonPayload::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encode("identifier", identifier);
    fields.encode("type", type);
    fields.encode("nick", nick);
    fields.encode("colorEncoded", colorEncoded.rawValue());
    return fields.value();
}

std::optional<WidgetPersonPayload> WidgetPersonPayload::fromPropertyList(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    WidgetPersonPayload person;
    person.identifier = fields.decode<QString>("identifier");
    person.type = fields.decode<CustodyPersonType>("type");
    person.nick = fields.decode<QString>("nick");
    person.colorEncoded = ColorEncoded::fromRawValue(fields.decode<QString>("colorEncoded"));
    return fields.finish(std::move(person));
}

// --- events

WidgetEventPayload::WidgetEventPayload(const CustodyEvent& custodyEvent,
                                       const std::vector<CustodyPerson>& persons)
    : identifier(custodyEvent.identifier),
      type(custodyEvent.type),
      status(custodyEvent.status),
      title(custodyEvent.title),
      plannedDateFrom(custodyEvent.plannedDateFrom),
      plannedDateTo(custodyEvent.plannedDateTo),
      dateFrom(custodyEvent.dateFrom),
      dateTo(custodyEvent.dateTo),
      notes(custodyEvent.notes) {
    const QStringList caregiverList{custodyEvent.caregiver};
    for (const CustodyPerson& person : persons) {
        if (person.hasCommonIdentifiers(caregiverList)) {
            caregiver = person.identifier;
            break;
        }
    }
    for (const CustodyPerson& person : persons) {
        if (person.hasCommonIdentifiers(custodyEvent.beneficiaries)) {
            beneficiaries.append(person.identifier);
        }
    }
    foundation::NumberFormatter formatter;
    formatter.setNumberStyle(foundation::NumberFormatter::Style::decimal);
    formatter.setLocale(foundation::Environment::locale());
    formatter.setMinimumFractionDigits(2);
    formatter.setMaximumFractionDigits(2);
    dueAmountText = formatter.string(custodyEvent.plannedAmount);
    if (const std::optional<QString> url = custodyEvent.showURL()) {
        const QUrl parsed(*url, QUrl::StrictMode);
        if (parsed.isValid()) {
            actionURL = parsed;
        }
    }
}

std::optional<PlistValue> WidgetEventPayload::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encode("identifier", identifier);
    fields.encode("type", type);
    fields.encode("status", status);
    fields.encode("title", title);
    fields.encode("caregiver", caregiver);
    fields.encode("beneficiaries", beneficiaries);
    fields.encode("plannedDateFrom", plannedDateFrom);
    fields.encode("plannedDateTo", plannedDateTo);
    fields.encode("dateFrom", dateFrom);
    fields.encode("dateTo", dateTo);
    fields.encode("dueAmountText", dueAmountText);
    fields.encode("notes", notes);
    if (actionURL) {
        fields.encode("actionURL", encodeURL(*actionURL));
    }
    return fields.value();
}

std::optional<WidgetEventPayload> WidgetEventPayload::fromPropertyList(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    WidgetEventPayload event;
    event.identifier = fields.decode<QString>("identifier");
    event.type = fields.decode<CustodyEventType>("type");
    event.status = fields.decode<CustodyEventStatus>("status");
    event.title = fields.decode<QString>("title");
    event.caregiver = fields.decode<QString>("caregiver");
    event.beneficiaries = fields.decode<QStringList>("beneficiaries");
    event.plannedDateFrom = fields.decode<Date>("plannedDateFrom");
    event.plannedDateTo = fields.decode<Date>("plannedDateTo");
    event.dateFrom = fields.decode<Date>("dateFrom");
    event.dateTo = fields.decode<Date>("dateTo");
    event.dueAmountText = fields.decode<QString>("dueAmountText");
    event.notes = fields.decode<QString>("notes");
    if (const std::optional<PlistValue> url = fields.decodeIfPresent<PlistValue>("actionURL")) {
        event.actionURL = decodeURL(*url);
        if (!event.actionURL) {
            return std::nullopt;
        }
    }
    return fields.finish(std::move(event));
}

// --- payloads

std::optional<DateInterval> CalendarWidgetPayload::widgetDateInterval(
    const CalendarSettings& settings, Date now) {
    const foundation::Calendar calendar = settings.gregorianCalendar();
    const auto weekStart = [&](Date date) {
        const std::optional<DateInterval> week =
            calendar.dateInterval(foundation::CalendarComponent::weekOfYear, date);
        return week ? week->start() : date;
    };
    const std::optional<Date> previousWeek = startOfPreviousWeek(weekStart(now), calendar);
    const std::optional<Date> monthStart = startOfMonth(now, calendar);
    if (!previousWeek || !monthStart) {
        return std::nullopt;
    }
    const Date start = weekStart(std::min(*previousWeek, *monthStart));
    const std::optional<Date> end =
        calendar.dateByAdding(foundation::CalendarComponent::weekOfYear, 16, start);
    if (!end) {
        return std::nullopt;
    }
    return DateInterval(start, *end);
}

std::optional<PlistValue> CalendarWidgetPayload::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encode("calendarSettings", calendarSettings);
    if (const std::optional<PlistValue> interval = encodeInterval(dateInterval)) {
        fields.encode("dateInterval", *interval);
    } else {
        return std::nullopt;
    }
    fields.encode("events", events);
    fields.encode("persons", persons);
    return fields.value();
}

std::optional<CalendarWidgetPayload> CalendarWidgetPayload::fromPropertyList(
    const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    CalendarWidgetPayload payload;
    payload.calendarSettings = fields.decode<CalendarSettings>("calendarSettings");
    const std::optional<DateInterval> interval =
        decodeInterval(fields.decode<PlistValue>("dateInterval"));
    payload.events = fields.decode<std::vector<WidgetEventPayload>>("events");
    payload.persons = fields.decode<std::vector<WidgetPersonPayload>>("persons");
    if (!interval) {
        return std::nullopt;
    }
    payload.dateInterval = *interval;
    return fields.finish(std::move(payload));
}

std::optional<PlistValue> RemindersWidgetPayload::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encode("events", events);
    fields.encode("persons", persons);
    return fields.value();
}

std::optional<RemindersWidgetPayload> RemindersWidgetPayload::fromPropertyList(
    const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    RemindersWidgetPayload payload;
    payload.events = fields.decode<std::vector<WidgetEventPayload>>("events");
    payload.persons = fields.decode<std::vector<WidgetPersonPayload>>("persons");
    return fields.finish(std::move(payload));
}

// --- files

template <class Payload>
std::optional<QUrl> PersistentWidgetPayload<Payload>::payloadURL() {
    const std::optional<QUrl> container = AppGroupContainer::containerURL(appGroupIdentifier());
    if (!container) {
        printFailure(
            Payload::typeName, QStringLiteral("Type.payloadURL()"),
            QStringLiteral(": App group ") + appGroupIdentifier() + QStringLiteral(" not found"));
        return std::nullopt;
    }
    return QUrl::fromLocalFile(container->toLocalFile() + QLatin1Char('/') + Payload::fileName());
}

template <class Payload>
void PersistentWidgetPayload<Payload>::saveToAppGroup() const {
    const auto& payload = static_cast<const Payload&>(*this);
    const std::optional<QByteArray> bytes = foundation::PropertyListEncoder::encode(payload);
    if (!bytes) {
        printFailure(Payload::typeName, QStringLiteral("saveToAppGroup()"),
                     QStringLiteral(": Unable to encode data "));
        return;
    }
    const std::optional<QUrl> url = payloadURL();
    if (!url) {
        printFailure(Payload::typeName, QStringLiteral("saveToAppGroup()"),
                     QStringLiteral(": No payload URL"));
        return;
    }
    QSaveFile file(url->toLocalFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
        printFailure(Payload::typeName, QStringLiteral("saveToAppGroup()"),
                     QStringLiteral(": Unable to write encoded data to ") + url->toString());
    }
}

template <class Payload>
std::optional<Payload> PersistentWidgetPayload<Payload>::load() {
    const std::optional<QUrl> container = AppGroupContainer::containerURL(appGroupIdentifier());
    if (!container) {
        return std::nullopt;
    }
    QFile file(container->toLocalFile() + QLatin1Char('/') + Payload::fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return foundation::PropertyListDecoder::decode<Payload>(file.readAll());
}

template class PersistentWidgetPayload<CalendarWidgetPayload>;
template class PersistentWidgetPayload<RemindersWidgetPayload>;
