#pragma once

// The calendar widget's configuration: whose colours the bars carry and how
// many weeks the page shows. The host keeps the two values per widget
// instance (its configuration dialog edits them) and hands them to the
// timeline provider with every request; a new intent holds 0 in both.
//
//   barColorsRole  2: the children's colours; 0 or 1: the caregiver's
//   spanMode       2: the month on a six-week page; 0 or 1: four weeks from
//                  the week before the current one
//
// The response, the resolution results and the handling interface complete
// the configuration's interface; the widget implements no handler.

#include "platform/widgetkit/Intent.h"

#include <QVariantMap>

#include <functional>
#include <optional>

enum class CalendarWidgetBarColors : qint64 { unknown = 0, caregiver = 1, child = 2 };
enum class CalendarWidgetSpanMode : qint64 { unknown = 0, fourWeeks = 1, month = 2 };
enum class CalendarWidgetConfigurationIntentResponseCode : qint64 {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
};

// None for a raw value outside the enumeration.
std::optional<CalendarWidgetBarColors> calendarWidgetBarColors(qint64 rawValue);
std::optional<CalendarWidgetSpanMode> calendarWidgetSpanMode(qint64 rawValue);
std::optional<CalendarWidgetConfigurationIntentResponseCode>
calendarWidgetConfigurationIntentResponseCode(qint64 rawValue);

class CalendarWidgetConfigurationIntent : public widgetkit::Intent {
public:
    // The stored parameter names.
    static QString barColorsRoleKey() { return QStringLiteral("barColorsRole"); }
    static QString spanModeKey() { return QStringLiteral("spanMode"); }

    CalendarWidgetConfigurationIntent() = default;
    // From the parameters a host stored.
    explicit CalendarWidgetConfigurationIntent(QVariantMap parameters)
        : widgetkit::Intent(std::move(parameters)) {}

    qint64 barColorsRole() const { return integerParameter(barColorsRoleKey()); }
    void setBarColorsRole(qint64 value) { setIntegerParameter(barColorsRoleKey(), value); }
    qint64 spanMode() const { return integerParameter(spanModeKey()); }
    void setSpanMode(qint64 value) { setIntegerParameter(spanModeKey(), value); }

    // barColorsRole is 2.
    bool colorsByChild() const { return barColorsRole() == 2; }
};

class CalendarWidgetConfigurationIntentResponse : public widgetkit::IntentResponse {
public:
    CalendarWidgetConfigurationIntentResponse() = default;
    CalendarWidgetConfigurationIntentResponse(qint64 code,
                                              std::optional<widgetkit::UserActivity> userActivity);

    qint64 code() const { return m_code; }
    void setCode(qint64 code) { m_code = code; }

private:
    qint64 m_code = 0;
};

class CalendarWidgetBarColorsResolutionResult : public widgetkit::EnumResolutionResult {
public:
    static CalendarWidgetBarColorsResolutionResult successWithResolvedCalendarWidgetBarColors(
        CalendarWidgetBarColors value);
    static CalendarWidgetBarColorsResolutionResult
    confirmationRequiredWithCalendarWidgetBarColorsToConfirm(CalendarWidgetBarColors value);

private:
    using widgetkit::EnumResolutionResult::EnumResolutionResult;
};

class CalendarWidgetSpanModeResolutionResult : public widgetkit::EnumResolutionResult {
public:
    static CalendarWidgetSpanModeResolutionResult successWithResolvedCalendarWidgetSpanMode(
        CalendarWidgetSpanMode value);
    static CalendarWidgetSpanModeResolutionResult
    confirmationRequiredWithCalendarWidgetSpanModeToConfirm(CalendarWidgetSpanMode value);

private:
    using widgetkit::EnumResolutionResult::EnumResolutionResult;
};

// What a handler of the configuration would implement; nothing does.
class CalendarWidgetConfigurationIntentHandling {
public:
    virtual ~CalendarWidgetConfigurationIntentHandling() = default;
    virtual void resolveBarColorsRoleForCalendarWidgetConfiguration(
        const CalendarWidgetConfigurationIntent& intent,
        std::function<void(CalendarWidgetBarColorsResolutionResult)> completion) = 0;
    virtual void resolveSpanModeForCalendarWidgetConfiguration(
        const CalendarWidgetConfigurationIntent& intent,
        std::function<void(CalendarWidgetSpanModeResolutionResult)> completion) = 0;
    virtual void handleCalendarWidgetConfiguration(
        const CalendarWidgetConfigurationIntent& intent,
        std::function<void(CalendarWidgetConfigurationIntentResponse)> completion) = 0;
    virtual void confirmCalendarWidgetConfiguration(
        const CalendarWidgetConfigurationIntent& intent,
        std::function<void(CalendarWidgetConfigurationIntentResponse)> completion) = 0;
};
