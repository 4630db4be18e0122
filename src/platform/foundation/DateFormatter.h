#pragma once

// Dates to texts and back over ICU's date formats: by date and time style,
// by a fixed pattern ("yyyy-MM-dd HH:mm"), or by a template that the locale
// turns into its own pattern ("MMMd" gives "Dec 13" in en_US, "13. Dez." in
// de_DE). A new formatter uses the environment's locale, time zone and
// calendar; with both styles none and no pattern it formats to empty text.
// Formatting and parsing are safe from several threads.

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

#include <QString>

#include <memory>
#include <optional>

namespace foundation {

class DateFormatter {
public:
    enum class Style { noStyle, shortStyle, mediumStyle, longStyle, fullStyle };
    // Capitalisation of names by where the text stands.
    enum class Context { unknown, standalone, listItem, beginningOfSentence, middleOfSentence };

    DateFormatter();

    Style dateStyle() const { return m_dateStyle; }
    Style timeStyle() const { return m_timeStyle; }
    // Setting a style replaces a pattern or template set before.
    void setDateStyle(Style style);
    void setTimeStyle(Style style);

    // The pattern in use (the styles' pattern when styles are in use).
    QString dateFormat() const { return m_pattern; }
    void setDateFormat(const QString& pattern);
    // The locale's best pattern for the template's fields, taken once: a later
    // locale change does not redo it.
    void setLocalizedDateFormatFromTemplate(const QString& dateTemplate);

    const Locale& locale() const { return m_locale; }
    void setLocale(const Locale& locale);
    const TimeZone& timeZone() const { return m_timeZone; }
    void setTimeZone(const TimeZone& timeZone);
    const Calendar& calendar() const { return m_calendar; }
    void setCalendar(const Calendar& calendar);
    Context formattingContext() const { return m_context; }
    void setFormattingContext(Context context);
    // Off by default: parsing refuses invalid dates ("31.02.2026").
    bool isLenient() const { return m_lenient; }
    void setLenient(bool lenient);

    // Empty text for a non-finite date.
    QString string(Date date) const;
    // The whole text must match the pattern; fields it lacks default to
    // 2000-01-01 00:00:00 in the formatter's time zone. Absent on failure.
    std::optional<Date> date(const QString& text) const;

    // A text in the environment's locale and time zone.
    static QString localizedString(Date date, Style dateStyle, Style timeStyle);

private:
    struct Cache;

    void patternFromStyles();
    void invalidate();
    std::shared_ptr<Cache> cache() const;

    Style m_dateStyle = Style::noStyle;
    Style m_timeStyle = Style::noStyle;
    bool m_usesStyles = true;
    QString m_pattern;
    Locale m_locale;
    TimeZone m_timeZone;
    Calendar m_calendar;
    Context m_context = Context::unknown;
    bool m_lenient = false;
    mutable std::shared_ptr<Cache> m_cache;
};

}  // namespace foundation
