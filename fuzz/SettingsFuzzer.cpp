// Decodes arbitrary bytes as each settings record the application reads from
// its user defaults (the data stored under the record's key), as
// SettingsStore::codableValue does, and uses what decodes as the windows do.
// A record that decodes writes and reads back to the same form.

#include "FuzzSupport.h"

#include "app/common/AppRatingSettings.h"
#include "app/common/MainSourceListSettings.h"
#include "core/CalendarSettings.h"
#include "core/LastUsedValues.h"
#include "devicecalendars/CalSyncExportRule.h"
#include "devicecalendars/CalSyncSettings.h"
#include "report/ReportSettings.h"

#include "platform/foundation/PropertyListCoding.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using foundation::Date;

namespace {

// The record's bytes written again and read back give the same bytes.
template <class T>
void checkRoundTrip(const T& record) {
    const std::optional<QByteArray> written = foundation::PropertyListEncoder::encode(record);
    if (!written) {
        return;  // a record that cannot be written is reported by the writer
    }
    const std::optional<T> again = foundation::PropertyListDecoder::decode<T>(*written);
    if (!again) {
        fuzzsupport::fail("a written settings record does not read back");
    }
    if (foundation::PropertyListEncoder::encode(*again) != written) {
        fuzzsupport::fail("a settings record reads back differently");
    }
}

template <class T>
std::optional<T> decode(const QByteArray& bytes) {
    std::optional<T> record = foundation::PropertyListDecoder::decode<T>(bytes);
    if (record) {
        checkRoundTrip(*record);
    }
    return record;
}

void useExportRule(const CalSyncExportRule& rule) {
    rule.description();
    rule.isComplete({}, {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceLogs();
    fuzzsupport::usePrivateFolders();
    fuzzsupport::pinEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Date now = foundation::Environment::now();

    if (const auto report = decode<ReportSettings>(bytes)) {
        const ReportSettings normalized = report->normalizedForLaunch(now);
        normalized.periodDateInterval(now, foundation::Environment::calendar());
        report->periodDateInterval(now, foundation::Environment::calendar());
        report->enabledChapterTypes();
        report->selectedCalendarEventTypes();
        report->selectedStatementEventTypes();
        report->selectedTimelineEventTypes();
        report->selectedBestInterestsTags();
        report->customYearMenuItem(ReportSettings::customYearMenu());
        report->customMonthMenuItem(ReportSettings::customMonthMenu());
        checkRoundTrip(normalized);
    }
    if (const auto settings = decode<CalSyncSettings>(bytes)) {
        for (const CalSyncExportRule& rule :
             settings->exportRules.value_or(std::vector<CalSyncExportRule>{})) {
            useExportRule(rule);
        }
    }
    if (const auto rule = decode<CalSyncExportRule>(bytes)) {
        useExportRule(*rule);
    }
    if (const auto request = decode<CalSyncDeletionRequest>(bytes)) {
        useExportRule(request->exportRule);
    }
    decode<CalSyncVisibilitySettings>(bytes);
    if (const auto sourceList = decode<MainSourceListSettings>(bytes)) {
        sourceList->selectedCustodyEventTypes();
        sourceList->barColorsRoleOrDefault();
        sourceList->barLabelStyleOrDefault();
    }
    if (const auto lastUsed = decode<LastUsedValues>(bytes)) {
        lastUsed->custodyLocations();
        lastUsed->caregiverIdentifier({});
        LastUsedValues::removingNearDuplicates(lastUsed->custodyLocations());
    }
    if (const auto calendar = decode<CalendarSettings>(bytes)) {
        calendar->gregorianCalendar();
    }
    decode<AppRatingSettings>(bytes);
    decode<AppPromotionSettings>(bytes);
    return 0;
}
