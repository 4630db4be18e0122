#pragma once

// What one timeline row shows, worked out without widgets: the texts of the
// day column, the title and value, the caregiver badge, the children, the
// times with their places, the notes, the link and the remark badge, with
// their colours as tokens and the parts that are hidden. The row delegate
// resolves the tokens against the view's palette, lays the parts out
// (layoutTimelineRow) and paints them; tests read the presentation directly.
//
// Rows of a multi-day event: the start row shows the up-arrow as its value,
// the start time and place and the remark; the end row shows the length,
// notes, link, thumbnails and the end time and place. A reminder row shows
// the start part and a badge that says when the event is due.

#include "app/timelines/TimelineRows.h"

#include "ui/LocationTitleView.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A colour of a row part, resolved by the painter against the palette of the
// view (light or dark).
struct TimelineColor {
    enum class Token {
        label,           // the text colour
        secondaryLabel,  // the day column on weekdays
        tertiaryLabel,   // the badge of an unknown caregiver
        link,            // the link
        selectedText,    // texts of the selected row
        red,             // overdue, disagreement, weekend days
        green,           // due today
        gray,            // due later, other remarks
        white,
        darkGray,
        named,    // a colour of the named-colour registry (`name`)
        palette,  // a person's palette colour (`color`, alpha 0.5)
    };
    Token token = Token::label;
    QString name;
    QColor color;

    static TimelineColor of(Token token) { return TimelineColor{token, {}, {}}; }
    bool operator==(const TimelineColor&) const = default;
};

struct TimelineRowText {
    QString text;
    TimelineColor color;
    bool strikethrough = false;
    bool hidden = true;
    bool operator==(const TimelineRowText&) const = default;
};

struct TimelineRowBadge {
    QString text;
    TimelineColor tint;
    TimelineColor textColor;
    bool hidden = true;
    bool operator==(const TimelineRowBadge&) const = default;
};

// A time ("FROM 10:00") and the place of that time.
struct TimelineRowDatePart {
    TimelineRowText time;
    LocationTitleState location;
    QString locationText;
    // "Location_9pt" or "Location_9pt_Fill"; none: no pin.
    std::optional<QString> locationIconName;
    bool locationHidden = true;
    bool hidden = true;
};

struct TimelineRowPresentation {
    QString identifier;
    TimelineCellStyle cellStyle = TimelineCellStyle::reminder;
    bool emphasized = false;

    // The day column: the day of month and the weekday or month'year.
    TimelineRowText dayNumber;
    TimelineRowText dayName;

    TimelineRowText title;
    // The duration, days or amount; hidden for memos.
    TimelineRowText value;
    // "Nick:" on the caregiver's colour, or "..." on the tertiary colour; its
    // colours never follow the selection.
    TimelineRowBadge caregiver;
    // The children's nicks joined by ", ", each child once; "..." for none.
    TimelineRowText beneficiaries;
    TimelineRowDatePart from;
    TimelineRowDatePart to;
    TimelineRowText notes;
    TimelineRowText url;
    // The attachments whose thumbnails the row shows (those without a
    // thumbnail are skipped when painting); none on a start row.
    QList<BlobItem> attachments;
    bool attachmentsHidden = true;
    // The deviation, "DISAGREEMENT" or the due text.
    TimelineRowBadge remark;

    // One line for assistive technology: day, title, value, times and
    // places, persons and remark.
    QString accessibleText() const;
};

// The row of the event. The event is read with its attachments (a missing
// container logs "No blobContainer" and shows no thumbnails). Today, the
// calendar and the number and time formats come from the environment.
TimelineRowPresentation presentTimelineRow(const CustodyEvent& event,
                                           const std::vector<CustodyPerson>& designatedPersons,
                                           TimelineCellStyle cellStyle,
                                           CalendarDayStyle calendarDayStyle, bool emphasized);

// The row's accessibleText() for an event as the list holds it (without its
// attachments, which the text does not name).
QString timelineRowAccessibleText(const CustodyEvent& event,
                                  const std::vector<CustodyPerson>& designatedPersons,
                                  TimelineCellStyle cellStyle, CalendarDayStyle calendarDayStyle);

// --- Layout

// Where the parts of a row go in a row of the given width, and the height the
// row needs (at least 90 px). Long texts are cut before they are laid out:
// the title takes at most 2 lines, the notes at most 5 and the link at most
// 3, the last line elided, so that the work per row stays bounded whatever
// the texts hold.
struct TimelineRowLayout {
    static constexpr int minimumHeight = 90;
    static constexpr int thumbnailHeight = 44;
    static constexpr int titleMaximumLines = 2;
    static constexpr int notesMaximumLines = 5;
    static constexpr int urlMaximumLines = 3;

    struct Lines {
        QStringList lines;
        QList<QRect> rects;
        QRect bounds;
    };

    int height = minimumHeight;
    QRect dayNumber;
    QRect dayName;
    Lines title;
    QRect value;
    QRect caregiverBadge;
    QRect beneficiaries;
    QString beneficiariesText;
    QRect remarkBadge;
    QRect fromTime;
    QRect fromPlace;
    QString fromPlaceText;
    QRect toTime;
    QRect toPlace;
    QString toPlaceText;
    // One rectangle per thumbnail size given, in order; those that do not
    // fit the row's width are left out (fewer rectangles than sizes).
    QList<QRect> thumbnails;
    Lines notes;
    Lines url;
};

// The fonts of a row, made from the view's font.
struct TimelineRowFonts {
    QFont title;
    QFont value;
    QFont text;
    QFont small;
    QFont dayNumber;
    QFont badge;

    static TimelineRowFonts fromBase(const QFont& base);
};

// The text elided to the width, or the whole text when it fits (the font
// metrics' own eliding wants a few pixels to spare).
QString elidedToWidth(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode,
                      int width);

// `thumbnailSizes` are the sizes of the thumbnails that decoded, in the order
// of the presentation's attachments.
TimelineRowLayout layoutTimelineRow(const TimelineRowPresentation& presentation,
                                    const QList<QSize>& thumbnailSizes, int width,
                                    const TimelineRowFonts& fonts);

// A row's height from its event as the list holds it, without presenting or
// laying out its texts (a list asks for every row's height whenever it is
// rebuilt): the lines of layoutTimelineRow, a text's lines counted from its
// length at the font's average character width, and no thumbnails. Exact
// for rows whose texts take a line each; the painted layout corrects the
// others.
class TimelineRowHeightEstimate {
public:
    explicit TimelineRowHeightEstimate(const TimelineRowFonts& fonts);

    int height(const CustodyEvent& listed, TimelineCellStyle cellStyle, int width) const;

private:
    int m_titleLine;
    int m_titleCharacter;
    int m_valueLine;
    int m_valueWidth;
    int m_textLine;
    int m_smallLine;
    int m_smallCharacter;
    int m_dayBottom;
};
