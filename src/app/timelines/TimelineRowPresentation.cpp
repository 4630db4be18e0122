#include "app/timelines/TimelineRowPresentation.h"

#include "core/AmountText.h"
#include "core/BeneficiariesNamedOnce.h"
#include "core/CustodyEventStatus.h"
#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/NamedColors.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"

#include <QFontMetrics>
#include <QPalette>
#include <QTextLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using Token = TimelineColor::Token;

namespace {

constexpr const char* kFile = "TimelineTableViewCell";

TimelineColor color(Token token) { return TimelineColor::of(token); }

// The status colour and strikethrough of title and value; the selected text
// colour replaces the colour on an emphasized row.
TimelineRowText statusText(const QString& text, CustodyEventStatus status, bool emphasized) {
    TimelineRowText result;
    result.text = text;
    result.hidden = false;
    const TextAttributes attributes = screenTextAttributes(status);
    result.strikethrough = attributes.strikethroughStyle.value_or(0) != 0;
    if (emphasized) {
        result.color = color(Token::selectedText);
    } else if (status == CustodyEventStatus::planned) {
        result.color = TimelineColor{Token::named, u"PlannedCustodyEvent_Screen"_s, {}};
    } else if (status == CustodyEventStatus::virtualSpot) {
        result.color = TimelineColor{Token::named, u"VirtualCustodyEvent_Screen"_s, {}};
    } else {
        result.color = color(Token::label);
    }
    return result;
}

QString valueText(const CustodyEvent& event, TimelineCellStyle cellStyle) {
    switch (event.type) {
        case CustodyEventType::care:
            if (cellStyle == TimelineCellStyle::multidayEventStart) {
                return QString(QChar(0x21A5));
            }
            if (const std::optional<QString> days = daysOrDurationText(event.dateInterval())) {
                return *days;
            }
            return hoursAndMinutesTextOrZero(event.dateInterval());
        case CustodyEventType::call:
            return hoursAndMinutesTextOrZero(event.dateInterval());
        case CustodyEventType::expense: {
            const std::optional<QString> text = amountText(event.amount);
            return text && !text->isEmpty() ? *text : u"0"_s;
        }
        case CustodyEventType::memo:
            return {};
    }
    return {};
}

TimelineRowBadge caregiverBadge(const CustodyEvent& event,
                                const std::vector<CustodyPerson>& persons) {
    TimelineRowBadge badge;
    badge.hidden = false;
    badge.textColor = color(Token::label);
    const auto found = std::find_if(persons.cbegin(), persons.cend(), [&event](const auto& person) {
        return person.hasCommonIdentifiers(QStringList{event.caregiver});
    });
    if (found != persons.cend()) {
        badge.text = found->nick + u':';
        QColor tint = found->colorEncoded.color();
        tint.setAlphaF(0.5);
        badge.tint = TimelineColor{Token::palette, {}, tint};
    } else {
        badge.text = u"..."_s;
        badge.tint = color(Token::tertiaryLabel);
    }
    return badge;
}

TimelineRowText beneficiariesText(const CustodyEvent& event,
                                  const std::vector<CustodyPerson>& persons) {
    QStringList nicks;
    for (const CustodyPerson& person : beneficiaryPersonsNamedOnce(event, persons)) {
        nicks.append(person.nick);
    }
    TimelineRowText text;
    text.text = nicks.isEmpty() ? u"..."_s : nicks.join(u", "_s);
    text.color = color(Token::label);
    text.hidden = false;
    return text;
}

void setLocation(TimelineRowDatePart& part, const std::optional<CustodyDateLocation>& dateLocation,
                 bool emphasized) {
    LocationTitleState state;
    state.allowsPlaceholder = false;
    state.allowsPlannedStatusIndication = true;
    state.emphasized = emphasized;
    if (dateLocation) {
        state.location = dateLocation->location;
        state.planned = dateLocation->dateType == CustodyDateType::plannedDateFrom ||
                        dateLocation->dateType == CustodyDateType::plannedDateTo;
        state.confirmed = dateLocation->confirmed;
    } else {
        state.location = CustodyLocation::defaultLocation(foundation::now());
    }
    const LocationTitlePresentation shown = presentLocationTitle(state, QPalette());
    part.location = state;
    part.locationText = shown.text;
    part.locationIconName = shown.iconName;
    part.locationHidden = state.location.type == CustodyLocation::LocationType::unknown;
}

void hide(TimelineRowDatePart& part, bool emphasized) {
    part = TimelineRowDatePart{};
    part.location.allowsPlaceholder = false;
    part.location.allowsPlannedStatusIndication = true;
    part.location.emphasized = emphasized;
}

TimelineRowText timeText(const QString& text, bool emphasized) {
    TimelineRowText result;
    result.text = text;
    result.color = color(emphasized ? Token::selectedText : Token::label);
    result.hidden = false;
    return result;
}

void presentDateParts(TimelineRowPresentation& row, const CustodyEvent& event) {
    foundation::DateFormatter formatter;
    formatter.setDateStyle(foundation::DateFormatter::Style::noStyle);
    formatter.setTimeStyle(foundation::DateFormatter::Style::shortStyle);
    const bool care = event.type == CustodyEventType::care;

    if (row.cellStyle == TimelineCellStyle::multidayEventEnd) {
        hide(row.from, row.emphasized);
    } else {
        const QString time = formatter.string(event.dateFrom);
        const QString text =
            replacingPlaceholders(localized(care ? u"FROM [TIME_FROM]"_s : u"AT [TIME]"_s),
                                  {{u"[TIME]"_s, time}, {u"[TIME_FROM]"_s, time}});
        row.from.hidden = false;
        row.from.time = timeText(text, row.emphasized);
        setLocation(row.from, event.dateLocationFrom(), row.emphasized);
    }

    if (care && (row.cellStyle == TimelineCellStyle::singleDayEvent ||
                 row.cellStyle == TimelineCellStyle::multidayEventEnd)) {
        const QString text =
            localized(u"TO [TIME_TO]"_s, {{u"[TIME_TO]"_s, formatter.string(event.dateTo)}});
        row.to.hidden = false;
        row.to.time = timeText(text, row.emphasized);
        setLocation(row.to, event.dateLocationTo(), row.emphasized);
    } else {
        hide(row.to, row.emphasized);
    }
}

TimelineRowBadge remarkBadge(const CustodyEvent& event, TimelineCellStyle cellStyle,
                             bool emphasized) {
    TimelineRowBadge badge;
    switch (cellStyle) {
        case TimelineCellStyle::singleDayEvent:
        case TimelineCellStyle::multidayEventStart: {
            QString text = event.deviationText(false, false, true, false, foundation::Decimal(1))
                               .value_or(QString());
            const bool disagreement = event.deviationReason == CustodyDeviationReason::disagreement;
            if (text.isEmpty() && disagreement) {
                text = localized(u"DISAGREEMENT"_s);
            }
            if (!text.isEmpty()) {
                badge.text = text;
                badge.hidden = false;
                badge.tint = color(disagreement ? Token::red : Token::gray);
                badge.textColor = color(Token::white);
            }
            break;
        }
        case TimelineCellStyle::reminder: {
            badge.text = event.dueText();
            badge.hidden = false;
            const foundation::Calendar calendar = foundation::Calendar::current();
            const foundation::Date now = foundation::now();
            const foundation::Date today = calendar.startOfDay(now).value_or(now);
            const foundation::Date due =
                calendar.startOfDay(event.plannedDateFrom).value_or(event.plannedDateFrom);
            badge.textColor = color(Token::white);
            if (due < today) {
                badge.tint = color(Token::red);
            } else if (due == today) {
                badge.tint = color(emphasized ? Token::white : Token::green);
                badge.textColor = color(emphasized ? Token::darkGray : Token::white);
            } else {
                badge.tint = color(Token::gray);
            }
            break;
        }
        case TimelineCellStyle::multidayEventEnd:
            break;
    }
    return badge;
}

void presentDayColumn(TimelineRowPresentation& row, const CustodyEvent& event,
                      CalendarDayStyle dayStyle) {
    const foundation::Date keyDate =
        row.cellStyle == TimelineCellStyle::multidayEventEnd ? event.dateTo : event.dateFrom;
    const TimelineColor dayColor =
        color(row.emphasized                                        ? Token::selectedText
              : isWeekend(keyDate, foundation::Calendar::current()) ? Token::red
                                                                    : Token::secondaryLabel);
    row.dayNumber.color = dayColor;
    row.dayName.color = dayColor;
    const std::optional<int> dayOfMonth = day(keyDate);
    row.dayNumber.text = dayOfMonth ? QString::number(*dayOfMonth) : QString();
    switch (dayStyle) {
        case CalendarDayStyle::none:
            row.dayName.text.clear();
            row.dayNumber.hidden = true;
            row.dayName.hidden = true;
            break;
        case CalendarDayStyle::weekday:
            row.dayName.text = shortWeekdaySymbol(keyDate);
            row.dayNumber.hidden = false;
            row.dayName.hidden = false;
            break;
        case CalendarDayStyle::monthYear: {
            const std::optional<int> yearNumber = year(keyDate);
            const QString yearText = yearNumber ? QString::number(*yearNumber) : QString();
            row.dayName.text = shortMonthSymbol(keyDate) + u'\'' + yearText.right(2);
            row.dayNumber.hidden = false;
            row.dayName.hidden = false;
            break;
        }
    }
}

}  // namespace

TimelineRowPresentation presentTimelineRow(const CustodyEvent& event,
                                           const std::vector<CustodyPerson>& designatedPersons,
                                           TimelineCellStyle cellStyle,
                                           CalendarDayStyle calendarDayStyle, bool emphasized) {
    TimelineRowPresentation row;
    row.identifier = event.identifier;
    row.cellStyle = cellStyle;
    row.emphasized = emphasized;

    row.title = statusText(event.title, event.status, emphasized);
    row.value = statusText(valueText(event, cellStyle), event.status, emphasized);
    row.value.hidden = row.value.text.isEmpty();
    row.caregiver = caregiverBadge(event, designatedPersons);
    row.beneficiaries = beneficiariesText(event, designatedPersons);
    if (emphasized) {
        row.beneficiaries.color = color(Token::selectedText);
    }

    if (cellStyle != TimelineCellStyle::multidayEventStart) {
        if (!event.blobContainer) {
            LOG_ERROR_IN(kFile, u"No blobContainer"_s, u"blobBrowserItems()"_s);
        } else {
            for (const BlobItem& item : event.blobContainer->items) {
                row.attachments.append(item);
            }
        }
    }
    row.attachmentsHidden = row.attachments.isEmpty();

    const bool start = cellStyle == TimelineCellStyle::multidayEventStart;
    row.notes.text = start ? QString() : event.notes;
    row.notes.color = color(emphasized ? Token::selectedText : Token::label);
    row.notes.hidden = row.notes.text.isEmpty();
    row.url.text = start ? QString() : event.urlString;
    row.url.color = color(emphasized ? Token::selectedText : Token::link);
    row.url.hidden = row.url.text.isEmpty();

    presentDateParts(row, event);
    row.remark = remarkBadge(event, cellStyle, emphasized);
    presentDayColumn(row, event, calendarDayStyle);
    return row;
}

QString TimelineRowPresentation::accessibleText() const {
    QStringList parts;
    const auto add = [&parts](const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) {
            parts.append(trimmed.left(200));
        }
    };
    if (!dayNumber.hidden) {
        add(dayNumber.text + u' ' + dayName.text);
    }
    add(title.text);
    if (!value.hidden) {
        add(value.text);
    }
    for (const TimelineRowDatePart* part : {&from, &to}) {
        if (!part->hidden) {
            add(part->locationHidden ? part->time.text
                                     : part->time.text + u' ' + part->locationText);
        }
    }
    if (!caregiver.hidden) {
        add(caregiver.text + u' ' + beneficiaries.text);
    }
    if (!remark.hidden) {
        add(remark.text);
    }
    return parts.join(u", "_s);
}

QString timelineRowAccessibleText(const CustodyEvent& event,
                                  const std::vector<CustodyPerson>& designatedPersons,
                                  TimelineCellStyle cellStyle, CalendarDayStyle calendarDayStyle) {
    CustodyEvent listed = event;
    if (!listed.blobContainer) {
        listed.blobContainer = BlobContainer{};
    }
    return presentTimelineRow(listed, designatedPersons, cellStyle, calendarDayStyle, false)
        .accessibleText();
}

// --- Layout

namespace {

constexpr int padding = 8;
constexpr int dayColumnWidth = 40;
constexpr int contentLeft = padding + dayColumnWidth + 8;
constexpr int spacing = 4;
constexpr int badgeHeight = 18;
constexpr int badgePadding = 6;
// No line of a row holds more characters than this; longer texts are cut
// before they are laid out.
constexpr qsizetype charactersPerLine = 400;

// The text laid out in lines of the width, at most `maximumLines`, the last
// elided when the text goes on; the text is cut first so that the work does
// not grow with its length.
TimelineRowLayout::Lines wrappedLines(const QString& text, const QFont& font, int left, int top,
                                      int width, int maximumLines) {
    TimelineRowLayout::Lines result;
    if (text.isEmpty() || width <= 0) {
        return result;
    }
    const qsizetype limit = charactersPerLine * maximumLines;
    QString cut = text.left(limit);
    cut.replace(u"\r\n"_s, QString(QChar::LineSeparator));
    cut.replace(QChar(u'\n'), QChar::LineSeparator);
    cut.replace(QChar(u'\r'), QChar::LineSeparator);
    cut.replace(QChar(u'\t'), QChar(u' '));
    QTextLayout layout(cut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    int y = top;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        if (result.lines.size() == maximumLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        QString lineText = cut.mid(line.textStart(), line.textLength());
        lineText.remove(QChar::LineSeparator);
        result.lines.append(lineText);
        result.rects.append(QRect(left, y, std::min(width, int(std::ceil(line.naturalTextWidth()))),
                                  metrics.height()));
        y += metrics.height();
    }
    layout.endLayout();
    if (!result.lines.isEmpty() && (more || text.size() > limit)) {
        result.lines.last() =
            elidedToWidth(metrics, result.lines.last() + QChar(0x2026), Qt::ElideRight, width);
        result.rects.last().setWidth(
            std::min(width, metrics.horizontalAdvance(result.lines.last())));
    }
    for (const QRect& rect : result.rects) {
        result.bounds = result.bounds.united(rect);
    }
    return result;
}

int badgeWidth(const QString& text, const QFont& font, int maximum) {
    const QFontMetrics metrics(font);
    return std::min(maximum,
                    metrics.horizontalAdvance(text.left(charactersPerLine)) + 2 * badgePadding);
}

}  // namespace

QString elidedToWidth(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode,
                      int width) {
    const QString cut = text.left(charactersPerLine);
    if (cut.size() == text.size() && metrics.horizontalAdvance(cut) <= width) {
        return cut;
    }
    return metrics.elidedText(cut, mode, width);
}

TimelineRowFonts TimelineRowFonts::fromBase(const QFont& base) {
    TimelineRowFonts fonts;
    fonts.title = base;
    fonts.title.setPixelSize(15);
    fonts.title.setWeight(QFont::Medium);
    fonts.value = base;
    fonts.value.setPixelSize(15);
    fonts.value.setWeight(QFont::Normal);
    fonts.text = base;
    fonts.text.setPixelSize(13);
    fonts.small = base;
    fonts.small.setPixelSize(12);
    fonts.dayNumber = base;
    fonts.dayNumber.setPixelSize(20);
    fonts.dayNumber.setWeight(QFont::DemiBold);
    fonts.badge = base;
    fonts.badge.setPixelSize(11);
    fonts.badge.setWeight(QFont::Medium);
    return fonts;
}

TimelineRowLayout layoutTimelineRow(const TimelineRowPresentation& row,
                                    const QList<QSize>& thumbnailSizes, int width,
                                    const TimelineRowFonts& fonts) {
    TimelineRowLayout layout;
    const int right = std::max(contentLeft + 40, width - padding);
    const int contentWidth = right - contentLeft;

    // Day column.
    const QFontMetrics dayMetrics(fonts.dayNumber);
    const QFontMetrics smallMetrics(fonts.small);
    if (!row.dayNumber.hidden) {
        layout.dayNumber = QRect(padding, padding, dayColumnWidth, dayMetrics.height());
    }
    if (!row.dayName.hidden) {
        layout.dayName =
            QRect(padding, padding + dayMetrics.height(), dayColumnWidth, smallMetrics.height());
    }

    // Title and value on the first line.
    int y = padding;
    const QFontMetrics valueMetrics(fonts.value);
    int titleRight = right;
    if (!row.value.hidden) {
        const int valueWidth =
            std::min(contentWidth / 2, valueMetrics.horizontalAdvance(row.value.text.left(64)));
        layout.value = QRect(right - valueWidth, y, valueWidth, valueMetrics.height());
        titleRight = layout.value.left() - 8;
    }
    layout.title =
        wrappedLines(row.title.text, fonts.title, contentLeft, y,
                     std::max(20, titleRight - contentLeft), TimelineRowLayout::titleMaximumLines);
    const QFontMetrics titleMetrics(fonts.title);
    y += std::max(titleMetrics.height(),
                  std::max(layout.title.bounds.height(), layout.value.height())) +
         spacing;

    // Caregiver badge, children and the remark badge on the second line.
    const QFontMetrics textMetrics(fonts.text);
    const int personsHeight = std::max(badgeHeight, textMetrics.height());
    int x = contentLeft;
    int personsRight = right;
    if (!row.remark.hidden) {
        const int remarkWidth = badgeWidth(row.remark.text, fonts.badge, contentWidth / 2);
        layout.remarkBadge = QRect(right - remarkWidth, y + (personsHeight - badgeHeight) / 2,
                                   remarkWidth, badgeHeight);
        personsRight = layout.remarkBadge.left() - 8;
    }
    if (!row.caregiver.hidden) {
        const int caregiverWidth =
            badgeWidth(row.caregiver.text, fonts.badge, std::max(24, (personsRight - x) / 2));
        layout.caregiverBadge =
            QRect(x, y + (personsHeight - badgeHeight) / 2, caregiverWidth, badgeHeight);
        x = layout.caregiverBadge.right() + 1 + 6;
    }
    if (!row.beneficiaries.hidden && personsRight > x) {
        layout.beneficiaries = QRect(x, y, personsRight - x, personsHeight);
        layout.beneficiariesText =
            elidedToWidth(textMetrics, row.beneficiaries.text, Qt::ElideRight, personsRight - x);
    }
    y += personsHeight + spacing;

    // The times with their places.
    const auto placeLine = [&](const TimelineRowDatePart& part, QRect& timeRect, QRect& placeRect,
                               QString& placeText) {
        if (part.hidden) {
            return;
        }
        const int timeWidth = std::min(
            contentWidth, textMetrics.horizontalAdvance(part.time.text.left(charactersPerLine)));
        timeRect = QRect(contentLeft, y, timeWidth, textMetrics.height());
        if (!part.locationHidden && !part.locationText.isEmpty()) {
            const int placeLeft = timeRect.right() + 1 + 6;
            const int iconRoom = part.locationIconName ? 14 : 0;
            if (right - placeLeft - iconRoom > 20) {
                placeRect = QRect(placeLeft, y, right - placeLeft, textMetrics.height());
                placeText = elidedToWidth(textMetrics, part.locationText, Qt::ElideRight,
                                          right - placeLeft - iconRoom);
            }
        }
        y += textMetrics.height() + spacing;
    };
    placeLine(row.from, layout.fromTime, layout.fromPlace, layout.fromPlaceText);
    placeLine(row.to, layout.toTime, layout.toPlace, layout.toPlaceText);

    // Thumbnails.
    if (!row.attachmentsHidden && !thumbnailSizes.isEmpty()) {
        int thumbnailX = contentLeft;
        for (const QSize& size : thumbnailSizes) {
            const int height = TimelineRowLayout::thumbnailHeight;
            const int thumbnailWidth =
                size.height() > 0 ? std::clamp(size.width() * height / size.height(), 8, 4 * height)
                                  : height;
            if (thumbnailX + thumbnailWidth > right) {
                break;
            }
            layout.thumbnails.append(QRect(thumbnailX, y, thumbnailWidth, height));
            thumbnailX += thumbnailWidth + 6;
        }
        if (!layout.thumbnails.isEmpty()) {
            y += TimelineRowLayout::thumbnailHeight + spacing;
        }
    }

    // Notes and link.
    if (!row.notes.hidden) {
        layout.notes = wrappedLines(row.notes.text, fonts.small, contentLeft, y, contentWidth,
                                    TimelineRowLayout::notesMaximumLines);
        if (!layout.notes.lines.isEmpty()) {
            y += layout.notes.bounds.height() + spacing;
        }
    }
    if (!row.url.hidden) {
        layout.url = wrappedLines(row.url.text, fonts.small, contentLeft, y, contentWidth,
                                  TimelineRowLayout::urlMaximumLines);
        if (!layout.url.lines.isEmpty()) {
            y += layout.url.bounds.height() + spacing;
        }
    }

    const int dayBottom =
        std::max(layout.dayNumber.bottom(), layout.dayName.bottom()) + 1 + padding;
    layout.height = std::max({TimelineRowLayout::minimumHeight, y - spacing + padding, dayBottom});
    return layout;
}

// --- Height estimate

namespace {

// The lines a text would take at `perLine` characters a line, each line
// break starting a line, at most `maximum`.
int estimatedLines(const QString& text, qsizetype perLine, int maximum) {
    if (text.isEmpty()) {
        return 0;
    }
    perLine = std::max<qsizetype>(1, perLine);
    const qsizetype limit = std::min<qsizetype>(text.size(), charactersPerLine * maximum);
    int lines = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < limit && lines < maximum; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r') {
            lines += 1 + static_cast<int>(std::max<qsizetype>(run - 1, 0) / perLine);
            run = 0;
            if (c == u'\r' && i + 1 < limit && text.at(i + 1) == u'\n') {
                ++i;
            }
        } else {
            ++run;
        }
    }
    lines += 1 + static_cast<int>(std::max<qsizetype>(run - 1, 0) / perLine);
    return std::min(lines, maximum);
}

}  // namespace

TimelineRowHeightEstimate::TimelineRowHeightEstimate(const TimelineRowFonts& fonts) {
    const QFontMetrics title(fonts.title);
    const QFontMetrics value(fonts.value);
    const QFontMetrics text(fonts.text);
    const QFontMetrics small(fonts.small);
    const QFontMetrics dayNumber(fonts.dayNumber);
    m_titleLine = title.height();
    m_titleCharacter = std::max(1, title.averageCharWidth());
    m_valueLine = value.height();
    // "3 days", "12.50", "1:30".
    m_valueWidth = value.horizontalAdvance(u"12 days"_s);
    m_textLine = text.height();
    m_smallLine = small.height();
    m_smallCharacter = std::max(1, small.averageCharWidth());
    m_dayBottom = padding + dayNumber.height() + small.height() + padding;
}

int TimelineRowHeightEstimate::height(const CustodyEvent& listed, TimelineCellStyle cellStyle,
                                      int width) const {
    const int right = std::max(contentLeft + 40, width - padding);
    const int contentWidth = right - contentLeft;
    const bool start = cellStyle == TimelineCellStyle::multidayEventStart;
    const bool care = listed.type == CustodyEventType::care;

    int y = padding;
    const bool hasValue = listed.type != CustodyEventType::memo;
    const int titleWidth = std::max(
        20, hasValue ? contentWidth - std::min(contentWidth / 2, m_valueWidth) - 8 : contentWidth);
    const int titleLines = estimatedLines(listed.title, titleWidth / m_titleCharacter,
                                          TimelineRowLayout::titleMaximumLines);
    y += std::max({m_titleLine, titleLines * m_titleLine, hasValue ? m_valueLine : 0}) + spacing;
    y += std::max(badgeHeight, m_textLine) + spacing;
    if (cellStyle != TimelineCellStyle::multidayEventEnd) {
        y += m_textLine + spacing;
    }
    if (care && (cellStyle == TimelineCellStyle::singleDayEvent ||
                 cellStyle == TimelineCellStyle::multidayEventEnd)) {
        y += m_textLine + spacing;
    }
    if (!start) {
        const qsizetype perLine = contentWidth / m_smallCharacter;
        for (const auto& [text, maximum] :
             {std::pair{&listed.notes, TimelineRowLayout::notesMaximumLines},
              std::pair{&listed.urlString, TimelineRowLayout::urlMaximumLines}}) {
            if (const int lines = estimatedLines(*text, perLine, maximum)) {
                y += lines * m_smallLine + spacing;
            }
        }
    }
    return std::max({TimelineRowLayout::minimumHeight, y - spacing + padding, m_dayBottom});
}
