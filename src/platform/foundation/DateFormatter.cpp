#include "platform/foundation/DateFormatter.h"

#include "platform/foundation/IcuText.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <vector>

namespace foundation {

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
        case DateFormatter::Style::noStyle: return icu::DateFormat::kNone;
        case DateFormatter::Style::shortStyle: return icu::DateFormat::kShort;
        case DateFormatter::Style::mediumStyle: return icu::DateFormat::kMedium;
        case DateFormatter::Style::longStyle: return icu::DateFormat::kLong;
        case DateFormatter::Style::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

UDisplayContext icuContext(DateFormatter::Context context) {
    switch (context) {
        case DateFormatter::Context::unknown: return UDISPCTX_CAPITALIZATION_NONE;
        case DateFormatter::Context::standalone: return UDISPCTX_CAPITALIZATION_FOR_STANDALONE;
        case DateFormatter::Context::listItem: return UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU;
        case DateFormatter::Context::beginningOfSentence:
            return UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE;
        case DateFormatter::Context::middleOfSentence:
            return UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE;
    }
    return UDISPCTX_CAPITALIZATION_NONE;
}

}  // namespace

// The ICU format of one set of settings, built on first use; the mutex also
// serialises its use, as ICU formats are not meant to be shared unguarded.
struct DateFormatter::Cache {
    QString pattern;
    Locale locale;
    TimeZone timeZone;
    Calendar calendar;
    Context context = Context::unknown;
    bool lenient = false;

    bool sameSettings(const Cache& other) const {
        return pattern == other.pattern && locale == other.locale && timeZone == other.timeZone &&
               calendar == other.calendar && context == other.context && lenient == other.lenient;
    }

    std::mutex mutex;
    bool built = false;
    std::unique_ptr<icu::SimpleDateFormat> format;

    icu::SimpleDateFormat* formatLocked() {
        if (built) {
            return format.get();
        }
        built = true;
        if (pattern.isEmpty()) {
            return nullptr;
        }
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(icutext::toIcu(pattern),
                                                            icutext::gregorianLocale(locale), status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        if (std::unique_ptr<icu::Calendar> cal = calendar.makeIcuCalendar()) {
            made->adoptCalendar(cal.release());
        }
        made->setTimeZone(timeZone.icuTimeZone());
        made->setLenient(lenient);
        made->setContext(icuContext(context), status);
        format = std::move(made);
        return format.get();
    }
};

DateFormatter::DateFormatter()
    : m_locale(Locale::current()),
      m_timeZone(TimeZone::current()),
      m_calendar(Calendar::current()) {
    invalidate();
}

void DateFormatter::setDateStyle(Style style) {
    m_dateStyle = style;
    m_usesStyles = true;
    patternFromStyles();
}

void DateFormatter::setTimeStyle(Style style) {
    m_timeStyle = style;
    m_usesStyles = true;
    patternFromStyles();
}

void DateFormatter::setDateFormat(const QString& pattern) {
    m_usesStyles = false;
    m_pattern = pattern;
    invalidate();
}

void DateFormatter::setLocalizedDateFormatFromTemplate(const QString& dateTemplate) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icutext::gregorianLocale(m_locale), status));
    if (U_FAILURE(status) || !generator) {
        return;
    }
    const icu::UnicodeString pattern =
        generator->getBestPattern(icutext::toIcu(dateTemplate), status);
    if (U_FAILURE(status)) {
        return;
    }
    setDateFormat(icutext::fromIcu(pattern));
}

void DateFormatter::setLocale(const Locale& locale) {
    m_locale = locale;
    if (m_usesStyles) {
        patternFromStyles();
    } else {
        invalidate();
    }
}

void DateFormatter::setTimeZone(const TimeZone& timeZone) {
    m_timeZone = timeZone;
    invalidate();
}

void DateFormatter::setCalendar(const Calendar& calendar) {
    m_calendar = calendar;
    invalidate();
}

void DateFormatter::setFormattingContext(Context context) {
    m_context = context;
    invalidate();
}

void DateFormatter::setLenient(bool lenient) {
    m_lenient = lenient;
    invalidate();
}

void DateFormatter::patternFromStyles() {
    m_pattern.clear();
    if (m_dateStyle != Style::noStyle || m_timeStyle != Style::noStyle) {
        // Asking ICU for a style's pattern builds a whole format, so each
        // locale's patterns are asked once.
        static std::mutex mutex;
        static QHash<QString, QString> patterns;
        const QString key = QString::number(static_cast<int>(m_dateStyle)) + u'/' +
                            QString::number(static_cast<int>(m_timeStyle)) + u'/' +
                            m_locale.identifier();
        std::lock_guard lock(mutex);
        const auto known = patterns.constFind(key);
        if (known != patterns.constEnd()) {
            m_pattern = *known;
        } else {
            std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
                icuStyle(m_dateStyle), icuStyle(m_timeStyle), icutext::gregorianLocale(m_locale)));
            if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get())) {
                icu::UnicodeString pattern;
                simple->toPattern(pattern);
                m_pattern = icutext::fromIcu(pattern);
            }
            patterns.insert(key, m_pattern);
        }
    }
    invalidate();
}

void DateFormatter::invalidate() {
    auto cache = std::make_shared<Cache>();
    cache->pattern = m_pattern;
    cache->locale = m_locale;
    cache->timeZone = m_timeZone;
    cache->calendar = m_calendar;
    cache->context = m_context;
    cache->lenient = m_lenient;

    // Formatters with the same settings share one ICU format (building one
    // costs far more than a text formatted with it), so a formatter made for
    // a single text is cheap. The most recent few dozen settings are kept.
    static std::mutex mutex;
    static std::vector<std::shared_ptr<Cache>> recent;
    constexpr std::size_t kept = 48;
    std::lock_guard lock(mutex);
    const auto same = std::find_if(recent.begin(), recent.end(), [&cache](const auto& known) {
        return known->sameSettings(*cache);
    });
    if (same != recent.end()) {
        std::rotate(same, same + 1, recent.end());
        m_cache = recent.back();
        return;
    }
    if (recent.size() == kept) {
        recent.erase(recent.begin());
    }
    recent.push_back(cache);
    m_cache = std::move(cache);
}

std::shared_ptr<DateFormatter::Cache> DateFormatter::cache() const { return m_cache; }

QString DateFormatter::string(Date date) const {
    if (!date.isFinite()) {
        return {};
    }
    const std::shared_ptr<Cache> cache = this->cache();
    std::lock_guard lock(cache->mutex);
    icu::SimpleDateFormat* format = cache->formatLocked();
    if (format == nullptr) {
        return {};
    }
    icu::UnicodeString text;
    format->format(date.udate(), text);
    return icutext::fromIcu(text);
}

std::optional<Date> DateFormatter::date(const QString& text) const {
    const std::shared_ptr<Cache> cache = this->cache();
    std::lock_guard lock(cache->mutex);
    icu::SimpleDateFormat* format = cache->formatLocked();
    if (format == nullptr || text.isEmpty()) {
        return std::nullopt;
    }
    std::unique_ptr<icu::Calendar> cal(format->getCalendar()->clone());
    cal->clear();
    cal->set(2000, UCAL_JANUARY, 1, 0, 0, 0);
    const icu::UnicodeString input = icutext::toIcu(text);
    icu::ParsePosition position(0);
    format->parse(input, *cal, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = cal->getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return Date::fromUDate(millis);
}

QString DateFormatter::localizedString(Date date, Style dateStyle, Style timeStyle) {
    DateFormatter formatter;
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(timeStyle);
    return formatter.string(date);
}

}  // namespace foundation
