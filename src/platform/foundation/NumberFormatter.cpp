#include "platform/foundation/NumberFormatter.h"

#include "platform/foundation/IcuText.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unicode/decimfmt.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/ucurr.h>

namespace foundation {

namespace {

UNumberFormatRoundingMode icuRounding(NumberFormatter::RoundingMode mode) {
    using M = NumberFormatter::RoundingMode;
    switch (mode) {
        case M::ceiling: return UNUM_ROUND_CEILING;
        case M::floor: return UNUM_ROUND_FLOOR;
        case M::down: return UNUM_ROUND_DOWN;
        case M::up: return UNUM_ROUND_UP;
        case M::halfEven: return UNUM_ROUND_HALFEVEN;
        case M::halfDown: return UNUM_ROUND_HALFDOWN;
        case M::halfUp: return UNUM_ROUND_HALFUP;
    }
    return UNUM_ROUND_HALFEVEN;
}

// The locale's currency code, "USD" for en_US; empty when it has none.
QString localeCurrency(const Locale& locale) {
    UChar buffer[8] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucurr_forLocale(locale.icuLocale().getName(), buffer, 8, &status);
    if (U_FAILURE(status) || length <= 0 || length > 7) {
        return {};
    }
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

}  // namespace

NumberFormatter::NumberFormatter() : m_locale(Locale::current()) { rebuild(); }

void NumberFormatter::setNumberStyle(Style style) {
    m_style = style;
    switch (style) {
        case Style::none:
            m_minimumFractionDigits = 0;
            m_maximumFractionDigits = 0;
            m_usesGrouping = false;
            break;
        case Style::decimal:
            m_minimumFractionDigits = 0;
            m_maximumFractionDigits = 3;
            m_usesGrouping = true;
            break;
        case Style::percent:
            m_minimumFractionDigits = 0;
            m_maximumFractionDigits = 0;
            m_usesGrouping = true;
            break;
        case Style::currency: {
            // The currency's own digits (2 for EUR and USD, 0 for JPY).
            const QString code =
                m_currencyCode.isEmpty() ? localeCurrency(m_locale) : m_currencyCode;
            UErrorCode status = U_ZERO_ERROR;
            const std::u16string iso = code.toStdU16String();
            int32_t digits =
                iso.size() == 3 ? ucurr_getDefaultFractionDigits(iso.c_str(), &status) : 2;
            if (U_FAILURE(status) || digits < 0) {
                digits = 2;
            }
            m_minimumFractionDigits = digits;
            m_maximumFractionDigits = digits;
            m_usesGrouping = true;
            break;
        }
    }
    rebuild();
}

void NumberFormatter::setLocale(const Locale& locale) {
    m_locale = locale;
    rebuild();
}

void NumberFormatter::setMinimumFractionDigits(int digits) {
    m_minimumFractionDigits = std::clamp(digits, 0, 100);
    m_maximumFractionDigits = std::max(m_maximumFractionDigits, m_minimumFractionDigits);
    rebuild();
}

void NumberFormatter::setMaximumFractionDigits(int digits) {
    m_maximumFractionDigits = std::clamp(digits, 0, 100);
    m_minimumFractionDigits = std::min(m_minimumFractionDigits, m_maximumFractionDigits);
    rebuild();
}

void NumberFormatter::setMinimumIntegerDigits(int digits) {
    m_minimumIntegerDigits = std::clamp(digits, 0, 100);
    rebuild();
}

void NumberFormatter::setUsesGroupingSeparator(bool uses) {
    m_usesGrouping = uses;
    rebuild();
}

void NumberFormatter::setRoundingMode(RoundingMode mode) {
    m_roundingMode = mode;
    rebuild();
}

void NumberFormatter::setCurrencyCode(const QString& code) {
    m_currencyCode = code;
    rebuild();
}

void NumberFormatter::rebuild() {
    using namespace icu::number;
    LocalizedNumberFormatter formatter =
        icu::number::NumberFormatter::withLocale(m_locale.icuLocale())
            .precision(Precision::minMaxFraction(m_minimumFractionDigits, m_maximumFractionDigits))
            .roundingMode(icuRounding(m_roundingMode))
            .grouping(m_usesGrouping ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF)
            .integerWidth(IntegerWidth::zeroFillTo(m_minimumIntegerDigits));
    if (m_style == Style::percent) {
        formatter = formatter.unit(icu::MeasureUnit::getPercent()).scale(Scale::powerOfTen(2));
    } else if (m_style == Style::currency) {
        const QString code = m_currencyCode.isEmpty() ? localeCurrency(m_locale) : m_currencyCode;
        const std::u16string iso = code.toStdU16String();
        UErrorCode status = U_ZERO_ERROR;
        icu::CurrencyUnit unit(iso.c_str(), status);
        if (U_SUCCESS(status) && iso.size() == 3) {
            formatter = formatter.unit(unit);
        }
    }
    m_formatter = std::make_shared<const LocalizedNumberFormatter>(std::move(formatter));
}

QString NumberFormatter::string(const Decimal& number) const {
    if (number.isNaN()) {
        return string(std::nan(""));
    }
    const std::string text = number.toString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result =
        m_formatter
            ->formatDecimal(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                            status)
            .toString(status);
    return U_SUCCESS(status) ? icutext::fromIcu(result) : QString();
}

QString NumberFormatter::string(double number) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = m_formatter->formatDouble(number, status).toString(status);
    return U_SUCCESS(status) ? icutext::fromIcu(result) : QString();
}

QString NumberFormatter::string(long long number) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result =
        m_formatter->formatInt(static_cast<int64_t>(number), status).toString(status);
    return U_SUCCESS(status) ? icutext::fromIcu(result) : QString();
}

std::optional<Decimal> NumberFormatter::number(const QString& text) const {
    if (text.isEmpty() || text.size() > 200) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> parser;
    switch (m_style) {
        case Style::percent:
            parser.reset(icu::NumberFormat::createPercentInstance(m_locale.icuLocale(), status));
            break;
        case Style::currency:
            parser.reset(icu::NumberFormat::createCurrencyInstance(m_locale.icuLocale(), status));
            if (parser && !m_currencyCode.isEmpty()) {
                const std::u16string iso = m_currencyCode.toStdU16String();
                parser->setCurrency(iso.c_str(), status);
            }
            break;
        case Style::none:
        case Style::decimal:
            parser.reset(icu::NumberFormat::createInstance(m_locale.icuLocale(), status));
            break;
    }
    if (U_FAILURE(status) || !parser) {
        return std::nullopt;
    }
    parser->setLenient(false);
    parser->setGroupingUsed(m_usesGrouping);
    const icu::UnicodeString input = icutext::toIcu(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    parser->parse(input, result, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        return std::nullopt;
    }
    const icu::StringPiece digits = result.getDecimalNumber(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return Decimal::parse(std::string_view(digits.data(), static_cast<size_t>(digits.size())));
}

}  // namespace foundation
