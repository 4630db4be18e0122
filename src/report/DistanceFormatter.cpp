#include "report/DistanceFormatter.h"

#include "platform/foundation/NumberFormatter.h"

#include <cmath>

namespace {

constexpr double metresPerFoot = 0.3048;
constexpr double metresPerMile = 1609.344;

}  // namespace

DistanceFormatter::DistanceFormatter(foundation::Locale locale) : m_locale(std::move(locale)) {
    const auto region = m_locale.regionCode().value_or(QString());
    m_metric = region != QLatin1String("US") && region != QLatin1String("LR") &&
               region != QLatin1String("MM");
}

QString DistanceFormatter::string(double metres) const {
    if (!std::isfinite(metres) || metres < 0) {
        metres = 0;
    }
    foundation::NumberFormatter formatter;
    formatter.setLocale(m_locale);
    formatter.setNumberStyle(foundation::NumberFormatter::Style::decimal);
    formatter.setMinimumFractionDigits(0);
    formatter.setMaximumFractionDigits(0);
    const double small = m_metric ? metres : metres / metresPerFoot;
    const double large = m_metric ? metres / 1000.0 : metres / metresPerMile;
    const QString smallUnit = m_metric ? QStringLiteral("m") : QStringLiteral("ft");
    const QString largeUnit = m_metric ? QStringLiteral("km") : QStringLiteral("mi");
    const double smallLimit = 1000.0;
    if (small < smallLimit) {
        return formatter.string(std::round(small / 10.0) * 10.0) + u' ' + smallUnit;
    }
    if (large < 10.0) {
        formatter.setMinimumFractionDigits(1);
        formatter.setMaximumFractionDigits(1);
        return formatter.string(std::round(large * 10.0) / 10.0) + u' ' + largeUnit;
    }
    return formatter.string(std::round(large)) + u' ' + largeUnit;
}
