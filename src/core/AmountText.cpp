/*
 * Formats a decimal amount with the locale's number formatter and picks its fraction digits from
 * size and compactness. For signed output, it adds the sign itself.
 */
#include "core/AmountText.h"

#include "platform/foundation/NumberFormatter.h"

using foundation::Decimal;
using foundation::NumberFormatter;

std::optional<QString> amountText(const Decimal& number, bool compact, bool isSigned) {
    if (number.isNaN()) {
        return std::nullopt;
    }
    const Decimal magnitude = number.isNegative() ? -number : number;
    NumberFormatter formatter;
    formatter.setNumberStyle(NumberFormatter::Style::decimal);
    formatter.setMinimumFractionDigits(2);
    formatter.setMaximumFractionDigits(2);
    // The limit tests the magnitude, so -150 in compact form also loses its fractions.
    if (compact && !(magnitude < Decimal(100))) {
        formatter.setMinimumFractionDigits(0);
        formatter.setMaximumFractionDigits(0);
    }
    // A signed amount is formatted unsigned so that the formatter adds no minus of its own.
    const QString text = formatter.string(isSigned ? magnitude : number);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (!isSigned || number.isZero()) {
        return text;
    }
    return QString(number.isNegative() ? u'-' : u'+') + QChar(0x2009) + text;
}
