#pragma once

// Distances as short locale-dependent texts: metres and kilometres, or feet
// and miles in the regions that measure in miles (US, LR, MM).
//
// Metric: below 1 km whole tens of metres ("150 m"), below 10 km one
// fraction digit ("1.2 km"), beyond whole kilometres. Imperial: below
// 1,000 ft whole tens of feet ("320 ft"), below 10 mi one fraction digit,
// beyond whole miles. Numbers are written in the locale's digits.

#include "platform/foundation/Locale.h"

#include <QString>

class DistanceFormatter {
public:
    explicit DistanceFormatter(foundation::Locale locale = foundation::Locale::current());

    bool usesMetricSystem() const { return m_metric; }
    // The text for a distance in metres; a negative or non-finite distance
    // is taken as 0.
    QString string(double metres) const;

private:
    foundation::Locale m_locale;
    bool m_metric = true;
};
