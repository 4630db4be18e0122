#include "report/CustodyStat.h"

#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"

#include <algorithm>
#include <cmath>

using foundation::Date;
using foundation::DateInterval;
using foundation::Decimal;

QString title(CustodyStatType type) {
    switch (type) {
        case CustodyStatType::eventCount:
            return localized(QStringLiteral("EVENTS COUNT"));
        case CustodyStatType::totalAmount:
            return localized(QStringLiteral("AMOUNT"));
        case CustodyStatType::totalDurationMinutes:
        case CustodyStatType::totalDurationHours:
            return localized(QStringLiteral("DURATION"));
        case CustodyStatType::overnightsCount:
            return localized(QStringLiteral("NIGHTS"));
        case CustodyStatType::timesharePercentage:
            return localized(QStringLiteral("TIME PERCENTAGE"));
        case CustodyStatType::nightsharePercentage:
            return localized(QStringLiteral("NIGHTS PERCENTAGE"));
    }
    return {};
}

std::vector<DateInterval> mergedIntervals(std::vector<DateInterval> intervals) {
    std::stable_sort(
        intervals.begin(), intervals.end(),
        [](const DateInterval& a, const DateInterval& b) { return a.start() < b.start(); });
    std::vector<DateInterval> merged;
    if (intervals.empty()) {
        return merged;
    }
    DateInterval current = intervals.front();
    for (auto it = intervals.begin() + 1; it != intervals.end(); ++it) {
        if (it->end() <= current.end()) {
            continue;
        }
        if (it->start() <= current.end()) {
            current = DateInterval(current.start(), it->end());
        } else {
            merged.push_back(current);
            current = *it;
        }
    }
    merged.push_back(current);
    return merged;
}

std::vector<CustodyStat> CustodyStat::stats(const CustodyPerson& caregiver,
                                            const CustodyPerson& beneficiary, CustodyEventType type,
                                            const std::optional<DateInterval>& interval,
                                            const std::vector<CustodyEvent>& events) {
    const DateInterval period =
        interval.value_or(DateInterval(Date::distantPast(), Date::distantFuture()));

    std::vector<const CustodyEvent*> matching;
    for (const CustodyEvent& event : events) {
        if (event.type != type || !isOverlapping(period, event.dateInterval()) ||
            !beneficiary.hasCommonIdentifiers(event.beneficiaries) ||
            !caregiver.hasCommonIdentifiers(QStringList{event.caregiver})) {
            continue;
        }
        matching.push_back(&event);
    }

    std::vector<CustodyStat> result;
    result.push_back(
        {CustodyStatType::eventCount, Decimal(static_cast<long long>(matching.size()))});

    if (type == CustodyEventType::expense) {
        Decimal total;
        for (const CustodyEvent* event : matching) {
            if (event->status == CustodyEventStatus::canceled || event->beneficiaries.isEmpty()) {
                continue;
            }
            total += event->amount / Decimal(static_cast<long long>(event->beneficiaries.size()));
        }
        result.push_back({CustodyStatType::totalAmount, total});
    }

    if (type == CustodyEventType::care || type == CustodyEventType::call) {
        std::vector<DateInterval> parts;
        for (const CustodyEvent* event : matching) {
            if (event->status == CustodyEventStatus::canceled) {
                continue;
            }
            const std::optional<DateInterval> part = event->dateInterval().intersection(period);
            if (part && part->duration() > 0.0) {
                parts.push_back(*part);
            }
        }
        const std::vector<DateInterval> merged = mergedIntervals(std::move(parts));
        double seconds = 0.0;
        for (const DateInterval& part : merged) {
            seconds += part.duration();
        }
        result.push_back(
            {CustodyStatType::totalDurationMinutes, Decimal::fromDouble(seconds / 60.0)});
        const auto wholeSeconds = static_cast<long long>(seconds);
        result.push_back(
            {CustodyStatType::totalDurationHours, Decimal((wholeSeconds + 1800) / 3600)});

        if (type == CustodyEventType::care) {
            long long overnights = 0;
            for (const DateInterval& part : merged) {
                overnights += nights(part);
            }
            result.push_back({CustodyStatType::overnightsCount, Decimal(overnights)});
            const bool finitePeriod = interval && period.duration() > 0.0 &&
                                      period.start() != Date::distantPast() &&
                                      period.end() != Date::distantFuture();
            if (finitePeriod) {
                result.push_back({CustodyStatType::timesharePercentage,
                                  Decimal::fromDouble(seconds * 100.0 / period.duration())});
                const int periodNights = nights(period);
                if (periodNights > 0) {
                    result.push_back({CustodyStatType::nightsharePercentage,
                                      Decimal::fromDouble(static_cast<double>(overnights) * 100.0 /
                                                          periodNights)});
                }
            }
        }
    }
    return result;
}

QString CustodyStat::durationText(std::int64_t minutes) {
    const std::int64_t magnitude = minutes < 0 ? -minutes : minutes;
    return QStringLiteral("%1%2h %3'")
        .arg(minutes < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 60)
        .arg(magnitude % 60);
}

std::optional<Decimal> custodyStatValue(const std::vector<CustodyStat>& stats,
                                        CustodyStatType type) {
    for (const CustodyStat& stat : stats) {
        if (stat.type == type) {
            return stat.value;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> custodyStatIntegerValue(const std::vector<CustodyStat>& stats,
                                                    CustodyStatType type) {
    const std::optional<Decimal> value = custodyStatValue(stats, type);
    if (!value) {
        return std::nullopt;
    }
    const double number = std::round(value->toDouble());
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

std::optional<QString> nightsText(const std::vector<CustodyStat>& stats) {
    const std::optional<std::int64_t> count =
        custodyStatIntegerValue(stats, CustodyStatType::overnightsCount);
    if (!count) {
        return std::nullopt;
    }
    return QString::number(*count) + QLatin1Char(' ') + localized(QStringLiteral("NIGHT SYMBOL"));
}
