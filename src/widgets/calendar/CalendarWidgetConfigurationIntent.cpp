#include "widgets/calendar/CalendarWidgetConfigurationIntent.h"

namespace {

template <class Enum>
std::optional<Enum> enumFromRaw(qint64 rawValue, qint64 last) {
    if (rawValue < 0 || rawValue > last) {
        return std::nullopt;
    }
    return static_cast<Enum>(rawValue);
}

}  // namespace

std::optional<CalendarWidgetBarColors> calendarWidgetBarColors(qint64 rawValue) {
    return enumFromRaw<CalendarWidgetBarColors>(rawValue, 2);
}

std::optional<CalendarWidgetSpanMode> calendarWidgetSpanMode(qint64 rawValue) {
    return enumFromRaw<CalendarWidgetSpanMode>(rawValue, 2);
}

std::optional<CalendarWidgetConfigurationIntentResponseCode>
calendarWidgetConfigurationIntentResponseCode(qint64 rawValue) {
    return enumFromRaw<CalendarWidgetConfigurationIntentResponseCode>(rawValue, 6);
}

CalendarWidgetConfigurationIntentResponse::CalendarWidgetConfigurationIntentResponse(
    qint64 code, std::optional<widgetkit::UserActivity> userActivity)
    : m_code(code) {
    setUserActivity(std::move(userActivity));
}

CalendarWidgetBarColorsResolutionResult
CalendarWidgetBarColorsResolutionResult::successWithResolvedCalendarWidgetBarColors(
    CalendarWidgetBarColors value) {
    return CalendarWidgetBarColorsResolutionResult(Kind::success, qint64(value));
}

CalendarWidgetBarColorsResolutionResult
CalendarWidgetBarColorsResolutionResult::confirmationRequiredWithCalendarWidgetBarColorsToConfirm(
    CalendarWidgetBarColors value) {
    return CalendarWidgetBarColorsResolutionResult(Kind::confirmationRequired, qint64(value));
}

CalendarWidgetSpanModeResolutionResult
CalendarWidgetSpanModeResolutionResult::successWithResolvedCalendarWidgetSpanMode(
    CalendarWidgetSpanMode value) {
    return CalendarWidgetSpanModeResolutionResult(Kind::success, qint64(value));
}

CalendarWidgetSpanModeResolutionResult
CalendarWidgetSpanModeResolutionResult::confirmationRequiredWithCalendarWidgetSpanModeToConfirm(
    CalendarWidgetSpanMode value) {
    return CalendarWidgetSpanModeResolutionResult(Kind::confirmationRequired, qint64(value));
}
