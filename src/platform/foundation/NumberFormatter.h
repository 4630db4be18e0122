#pragma once

// Numbers to texts and back over ICU's number formatting, in a locale:
// "1,234.50" (en_US) or "1.234,50" (de_DE). A Decimal is formatted from its
// exact decimal text, never through a double. Styles reset the fraction
// digits and grouping to their defaults, as the platform's formatter does:
// none (no grouping, no fraction), decimal (grouping, up to 3 fraction
// digits), percent (x100, grouping, no fraction), currency (grouping, the
// currency's digits). Rounding is half-even unless set. Formatters are values,
// safe to use from several threads.

#include "platform/foundation/Decimal.h"
#include "platform/foundation/Locale.h"

#include <QString>

#include <memory>
#include <optional>
#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
namespace number {
class LocalizedNumberFormatter;
}
U_NAMESPACE_END

namespace foundation {

class NumberFormatter {
public:
    enum class Style { none, decimal, percent, currency };
    enum class RoundingMode { ceiling, floor, down, up, halfEven, halfDown, halfUp };

    // Style none, in the environment's locale.
    NumberFormatter();

    Style numberStyle() const { return m_style; }
    void setNumberStyle(Style style);
    const Locale& locale() const { return m_locale; }
    void setLocale(const Locale& locale);
    int minimumFractionDigits() const { return m_minimumFractionDigits; }
    // Clamped to 0 ... 100; raising the minimum above the maximum raises the
    // maximum, and lowering the maximum below the minimum lowers the minimum.
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const { return m_maximumFractionDigits; }
    void setMaximumFractionDigits(int digits);
    int minimumIntegerDigits() const { return m_minimumIntegerDigits; }
    void setMinimumIntegerDigits(int digits);
    bool usesGroupingSeparator() const { return m_usesGrouping; }
    void setUsesGroupingSeparator(bool uses);
    RoundingMode roundingMode() const { return m_roundingMode; }
    void setRoundingMode(RoundingMode mode);
    // ISO 4217 code; empty means the locale's currency.
    QString currencyCode() const { return m_currencyCode; }
    void setCurrencyCode(const QString& code);

    QString string(const Decimal& number) const;
    QString string(double number) const;
    QString string(int number) const { return string(static_cast<long long>(number)); }
    QString string(long number) const { return string(static_cast<long long>(number)); }
    QString string(long long number) const;

    // Reads a text in this formatter's locale and style; the whole text must
    // be a number. Exact: the result never passed through a double.
    std::optional<Decimal> number(const QString& text) const;

private:
    void rebuild();

    Style m_style = Style::none;
    Locale m_locale;
    int m_minimumFractionDigits = 0;
    int m_maximumFractionDigits = 0;
    int m_minimumIntegerDigits = 1;
    bool m_usesGrouping = false;
    RoundingMode m_roundingMode = RoundingMode::halfEven;
    QString m_currencyCode;
    std::shared_ptr<const icu::number::LocalizedNumberFormatter> m_formatter;
};

}  // namespace foundation
