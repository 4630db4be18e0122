#include "platform/foundation/DateComponentsFormatter.h"

#include "platform/foundation/IcuText.h"

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <cmath>
#include <memory>
#include <vector>

namespace foundation {

namespace {

using C = CalendarComponent;

struct Unit {
    C component;
    icu::MeasureUnit* (*make)(UErrorCode&);
    double seconds;  // 0 for units without a fixed length
};

const Unit kUnits[] = {
    {C::year, &icu::MeasureUnit::createYear, 0.0},
    {C::month, &icu::MeasureUnit::createMonth, 0.0},
    {C::weekOfMonth, &icu::MeasureUnit::createWeek, 604800.0},
    {C::day, &icu::MeasureUnit::createDay, 86400.0},
    {C::hour, &icu::MeasureUnit::createHour, 3600.0},
    {C::minute, &icu::MeasureUnit::createMinute, 60.0},
    {C::second, &icu::MeasureUnit::createSecond, 1.0},
};

}  // namespace

DateComponentsFormatter::DateComponentsFormatter()
    : m_allowedUnits{C::year, C::month, C::day, C::hour, C::minute, C::second},
      m_calendar(Calendar::current()) {}

std::optional<QString> DateComponentsFormatter::string(const DateComponents& components) const {
    struct Value {
        const Unit* unit;
        std::int64_t amount;
    };
    std::vector<Value> values;
    const Unit* smallest = nullptr;
    for (const Unit& unit : kUnits) {
        if (!m_allowedUnits.contains(unit.component)) {
            continue;
        }
        smallest = &unit;
        const auto amount = components.value(unit.component);
        if (amount && *amount != 0) {
            values.push_back({&unit, *amount});
        }
    }
    if (smallest == nullptr) {
        return std::nullopt;
    }
    if (values.empty()) {
        values.push_back({smallest, 0});
    }
    if (m_maximumUnitCount > 0 && values.size() > static_cast<size_t>(m_maximumUnitCount)) {
        values.resize(static_cast<size_t>(m_maximumUnitCount));
    }

    UErrorCode status = U_ZERO_ERROR;
    UMeasureFormatWidth width = UMEASFMT_WIDTH_NARROW;
    if (m_unitsStyle == UnitsStyle::full) {
        width = UMEASFMT_WIDTH_WIDE;
    } else if (m_unitsStyle == UnitsStyle::shortStyle) {
        width = UMEASFMT_WIDTH_SHORT;
    }
    icu::MeasureFormat format(m_calendar.locale().icuLocale(), width, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::vector<icu::Measure> measures;
    measures.reserve(values.size());
    for (const Value& value : values) {
        icu::MeasureUnit* unit = value.unit->make(status);
        if (U_FAILURE(status) || unit == nullptr) {
            delete unit;
            return std::nullopt;
        }
        measures.emplace_back(icu::Formattable(static_cast<int64_t>(value.amount)), unit, status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
    }
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position,
                          status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return icutext::fromIcu(text);
}

std::optional<QString> DateComponentsFormatter::string(double timeInterval) const {
    if (!std::isfinite(timeInterval) || std::abs(timeInterval) > 9.0e15) {
        return std::nullopt;
    }
    DateComponents components;
    double rest = std::abs(timeInterval);
    const double sign = timeInterval < 0 ? -1.0 : 1.0;
    bool first = true;
    for (const Unit& unit : kUnits) {
        if (unit.seconds == 0.0 || !m_allowedUnits.contains(unit.component)) {
            continue;
        }
        const double count = std::floor(rest / unit.seconds);
        rest -= count * unit.seconds;
        // Only the leading unit carries the sign: "-1 hour, 30 minutes".
        const double signedCount = (first && count != 0.0) ? sign * count : count;
        if (count != 0.0) {
            first = false;
        }
        components.setValue(static_cast<std::int64_t>(signedCount), unit.component);
    }
    return string(components);
}

std::optional<QString> DateComponentsFormatter::string(Date start, Date end) const {
    CalendarComponentSet asked;
    for (const Unit& unit : kUnits) {
        if (m_allowedUnits.contains(unit.component)) {
            asked.insert(unit.component);
        }
    }
    const DateComponents differences = m_calendar.dateComponents(asked, start, end);
    if (differences == DateComponents{}) {
        return std::nullopt;
    }
    return string(differences);
}

}  // namespace foundation
