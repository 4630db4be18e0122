// The short texts of an event: the label with its primary value, the
// deviation text, the due text and the row titles of its dates.

#include "core/CustodyEvent.h"

#include "core/AmountText.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "core/LocalizedFormat.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NumberFormatter.h"

#include <cstdlib>

using foundation::Calendar;
using foundation::Date;
using foundation::DateInterval;
using foundation::Decimal;
using foundation::NumberFormatter;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QChar noBreakSpace(0x00A0);

QString withNoBreakSpaces(QString text) {
    return text.replace(u' ', noBreakSpace);
}

QString countText(const QString& key, int count) {
    return localizedStringWithFormat(localized(key), {count});
}

int sign(int value) {
    return value < 0 ? -1 : 1;
}

// "1h 30'", "2h", "45'" from a number of minutes.
QString minutesText(int minutes) {
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (hours < 1) {
        return QString::number(rest) + u'\'';
    }
    QString text = QString::number(hours) + u'h';
    if (rest >= 1) {
        text += u' ' + QString::number(rest) + u'\'';
    }
    return text;
}

}  // namespace

QString CustodyEvent::titleWithPrimaryValue() const {
    const QString label = title.isEmpty() ? localized(u"UNTITLED"_s) : title;
    switch (type) {
        case CustodyEventType::care:
        case CustodyEventType::call: {
            const DateInterval interval = dateInterval();
            QString length = hoursAndMinutesTextOrZero(interval);
            if (type == CustodyEventType::care) {
                if (std::optional<QString> nightsText = nightsOrDurationText(interval)) {
                    length = *nightsText;
                }
            }
            return label + u" ("_s + withNoBreakSpaces(length) + u')';
        }
        case CustodyEventType::expense: {
            const std::optional<QString> amountValue = amountText(amount, true, false);
            return amountValue ? label + u": "_s + *amountValue : label;
        }
        case CustodyEventType::memo:
            return label;
    }
    return label;
}

std::optional<QString> CustodyEvent::deviationText(bool showUnscheduled, bool showAsScheduled,
                                                   bool showCanceled, bool sentenceStyle,
                                                   const Decimal& countFactor) const {
    const QString suffix = sentenceStyle ? u"."_s : QString();
    const QString separator = sentenceStyle ? u" "_s : u", "_s;
    auto sentence = [&suffix](const QString& key) { return localized(key) + suffix; };
    auto part = [&suffix](const QString& key, const QString& placeholder, const QString& value) {
        return localized(key, {{placeholder, value}}) + suffix;
    };

    if (isPlanned(status)) {
        return std::nullopt;
    }
    if (status == CustodyEventStatus::canceled) {
        return showCanceled ? std::optional(sentence(u"CANCELED"_s)) : std::nullopt;
    }
    if (type == CustodyEventType::call && dateInterval().duration() == 0) {
        return sentence(u"NO CONVERSATION"_s);
    }
    if (status == CustodyEventStatus::unscheduled) {
        return showUnscheduled ? std::optional(sentence(u"UNSCHEDULED"_s)) : std::nullopt;
    }

    QStringList parts;
    const QString amountKey = u"[AMOUNT]"_s;
    const QString intervalKey = u"[INTERVAL]"_s;
    if (type == CustodyEventType::expense) {
        if (!(countFactor > Decimal(0) && countFactor <= Decimal(1))) {
            printLine(u"Invalid beneficiariesCountFactor"_s);
            return std::nullopt;
        }
        const Decimal difference = (amount - plannedAmount) * countFactor;
        const Decimal magnitude = difference.isNegative() ? -difference : difference;
        if (!difference.isNaN() && magnitude >= Decimal(1)) {
            NumberFormatter formatter;
            formatter.setNumberStyle(NumberFormatter::Style::decimal);
            formatter.setMinimumFractionDigits(2);
            formatter.setMaximumFractionDigits(2);
            const QString value = formatter.string(magnitude);
            if (!value.isEmpty()) {
                parts.append(part(difference.isNegative() ? u"[AMOUNT] LESS"_s : u"[AMOUNT] MORE"_s,
                                  amountKey, value));
            }
        }
    }
    if (type == CustodyEventType::care || type == CustodyEventType::call) {
        const DateInterval actualInterval = dateInterval();
        const DateInterval plannedInterval = plannedDateInterval();
        const int minuteDifference = minutes(actualInterval) - minutes(plannedInterval);
        std::optional<QString> value;
        int direction = 1;
        if (type == CustodyEventType::care) {
            const int nightDifference = nights(actualInterval) - nights(plannedInterval);
            if (std::abs(nightDifference) >= 1) {
                value = countText(u"%d NIGHT(S)"_s, std::abs(nightDifference));
                direction = sign(nightDifference);
            } else if (std::abs(minuteDifference) >= 1) {
                value = withNoBreakSpaces(minutesText(std::abs(minuteDifference)));
                direction = sign(minuteDifference);
            }
        } else if (std::abs(minuteDifference) >= 1) {
            value = QString::number(std::abs(minuteDifference)) + u'\'';
            direction = sign(minuteDifference);
        }
        if (value) {
            parts.append(part(direction < 0 ? u"[INTERVAL] SHORTER"_s : u"[INTERVAL] LONGER"_s,
                              intervalKey, *value));
        }
    }
    if (dateFrom != plannedDateFrom) {
        const bool early = dateFrom < plannedDateFrom;
        const DateInterval shift = early ? DateInterval(dateFrom, plannedDateFrom)
                                         : DateInterval(plannedDateFrom, dateFrom);
        const int shiftNights = nights(shift);
        const std::optional<QString> value =
            shiftNights >= 1 ? countText(u"%d DAY(S)"_s, shiftNights) : hoursAndMinutesText(shift);
        if (value) {
            parts.append(part(early ? u"[INTERVAL] EARLIER"_s : u"[INTERVAL] LATER"_s, intervalKey,
                              withNoBreakSpaces(*value)));
        }
    }

    if (!parts.isEmpty()) {
        return parts.join(separator);
    }
    return showAsScheduled ? std::optional(sentence(u"AS SCHEDULED"_s)) : std::nullopt;
}

QString CustodyEvent::dueText() const {
    const Calendar calendar = Calendar::current();
    const Date today = foundation::now();
    const Date start = calendar.startOfDay(today).value_or(today);
    const Date due = calendar.startOfDay(plannedDateFrom).value_or(plannedDateFrom);
    return ::dueText(calendar.dateComponents(
        {foundation::CalendarComponent::month, foundation::CalendarComponent::day}, start, due));
}

QString CustodyEvent::dateRowTitle(CustodyDateType dateType) const {
    return rowTitle(dateType, type);
}
