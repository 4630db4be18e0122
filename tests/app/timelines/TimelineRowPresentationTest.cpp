#include "app/timelines/TimelineRowPresentation.h"

#include "TimelineRowFixture.h"
#include "support/LogCapture.h"

#include "platform/foundation/DateFormatter.h"

#include <QApplication>

namespace {

using namespace timelinefixture;
using Token = TimelineColor::Token;
using Style = TimelineCellStyle;

QString shortTime(foundation::Date date) {
    foundation::DateFormatter formatter;
    formatter.setDateStyle(foundation::DateFormatter::Style::noStyle);
    formatter.setTimeStyle(foundation::DateFormatter::Style::shortStyle);
    return formatter.string(date);
}

CustodyLocation place(const QString& title) {
    CustodyLocation location = CustodyLocation::defaultLocation(foundation::now());
    location.type = CustodyLocation::LocationType::userSpecified;
    location.title = title;
    return location;
}

class TimelineRowPresentationTest : public Fixture {
protected:
    TimelineRowPresentation present(const CustodyEvent& event, Style style,
                                    CalendarDayStyle dayStyle = CalendarDayStyle::weekday,
                                    bool emphasized = false) {
        return presentTimelineRow(event, persons, style, dayStyle, emphasized);
    }

    // A canceled care event from Thursday 10 December 18:00 to Saturday
    // 12 December 10:00, with places, notes, a link and a photo.
    CustodyEvent multiday() {
        CustodyEvent care = event(CustodyEventType::care, berlin(2026, 12, 10, 18),
                                  berlin(2026, 12, 12, 10), CustodyEventStatus::canceled);
        care.locationFrom = care.plannedLocationFrom = place(u"School"_s);
        care.locationTo = care.plannedLocationTo = place(u"Station"_s);
        care.notes = u"Bring the violin"_s;
        care.urlString = u"https://example.org/plan"_s;
        care.blobContainer->items.push_back(photo(u"P1"_s));
        return care;
    }

    std::vector<CustodyPerson> persons = family();
};

TEST_F(TimelineRowPresentationTest, MultidayStartAndEndRowsSplitTheParts) {
    const CustodyEvent care = multiday();
    const TimelineRowPresentation start = present(care, Style::multidayEventStart);
    EXPECT_EQ(start.value.text, QString(QChar(0x21A5)));
    EXPECT_FALSE(start.from.hidden);
    EXPECT_EQ(start.from.time.text, u"FROM "_s + shortTime(care.dateFrom));
    EXPECT_FALSE(start.from.locationHidden);
    EXPECT_EQ(start.from.locationText, u"School"_s);
    EXPECT_TRUE(start.to.hidden);
    EXPECT_TRUE(start.notes.hidden);
    EXPECT_TRUE(start.url.hidden);
    EXPECT_TRUE(start.attachmentsHidden);
    EXPECT_FALSE(start.remark.hidden);
    EXPECT_EQ(start.remark.text, u"CANCELED"_s);
    EXPECT_EQ(start.remark.tint, TimelineColor::of(Token::gray));
    EXPECT_EQ(start.dayNumber.text, u"10"_s);
    EXPECT_TRUE(start.title.strikethrough);

    const TimelineRowPresentation end = present(care, Style::multidayEventEnd);
    EXPECT_EQ(end.value.text, u"3 DAY(S)"_s);
    EXPECT_TRUE(end.from.hidden);
    EXPECT_FALSE(end.to.hidden);
    EXPECT_EQ(end.to.time.text, u"TO "_s + shortTime(care.dateTo));
    EXPECT_EQ(end.to.locationText, u"Station"_s);
    EXPECT_EQ(end.notes.text, u"Bring the violin"_s);
    EXPECT_EQ(end.url.text, u"https://example.org/plan"_s);
    EXPECT_FALSE(end.attachmentsHidden);
    ASSERT_EQ(end.attachments.size(), 1);
    EXPECT_EQ(end.attachments[0].identifier, u"P1"_s);
    EXPECT_TRUE(end.remark.hidden);
    // The day column shows the end date, a Saturday.
    EXPECT_EQ(end.dayNumber.text, u"12"_s);
    EXPECT_EQ(end.dayNumber.color, TimelineColor::of(Token::red));
}

TEST_F(TimelineRowPresentationTest, ValueByEventType) {
    const struct {
        const char* name;
        CustodyEventType type;
        foundation::Date from;
        foundation::Date to;
        Style style;
        QString expected;
    } cases[] = {
        {"care within a day", CustodyEventType::care, berlin(2026, 12, 14, 10),
         berlin(2026, 12, 14, 12, 30), Style::singleDayEvent, u"2h 30'"_s},
        {"care start row", CustodyEventType::care, berlin(2026, 12, 14, 22),
         berlin(2026, 12, 15, 2), Style::multidayEventStart, QString(QChar(0x21A5))},
        {"call over midnight", CustodyEventType::call, berlin(2026, 12, 14, 23, 50),
         berlin(2026, 12, 15, 0, 5), Style::singleDayEvent, u"15'"_s},
        {"call of no length", CustodyEventType::call, berlin(2026, 12, 14, 9),
         berlin(2026, 12, 14, 9), Style::singleDayEvent, u"0'"_s},
        {"memo", CustodyEventType::memo, berlin(2026, 12, 14, 9), berlin(2026, 12, 14, 9),
         Style::singleDayEvent, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineRowPresentation row = present(event(c.type, c.from, c.to), c.style);
        EXPECT_EQ(row.value.text, c.expected);
        EXPECT_EQ(row.value.hidden, c.expected.isEmpty());
    }
}

TEST_F(TimelineRowPresentationTest, ExpenseShowsTwoDecimalsInTheUsersFormat) {
    CustodyEvent expense =
        event(CustodyEventType::expense, berlin(2026, 12, 14, 9), berlin(2026, 12, 14, 9));
    expense.amount = expense.plannedAmount = foundation::Decimal(1250, -2);
    EXPECT_EQ(present(expense, Style::singleDayEvent).value.text, u"12.50"_s);
    environment.setLocale(foundation::Locale(u"de_DE"_s));
    EXPECT_EQ(present(expense, Style::singleDayEvent).value.text, u"12,50"_s);
    expense.amount = foundation::Decimal(1234567, 0);
    EXPECT_EQ(present(expense, Style::singleDayEvent).value.text, u"1.234.567,00"_s);
}

TEST_F(TimelineRowPresentationTest, PersonsAndTheirBadge) {
    CustodyEvent care =
        event(CustodyEventType::care, berlin(2026, 12, 14, 10), berlin(2026, 12, 14, 12));
    // Anna named by her own record and by the shared copy, and Ben.
    care.beneficiaries = {u"ANNA"_s, u"ANNA-S"_s, u"BEN"_s};
    TimelineRowPresentation row = present(care, Style::singleDayEvent);
    EXPECT_EQ(row.caregiver.text, u"Mum:"_s);
    EXPECT_EQ(row.caregiver.tint.token, Token::palette);
    EXPECT_NEAR(row.caregiver.tint.color.alphaF(), 0.5, 0.001);
    QColor opaque = row.caregiver.tint.color;
    opaque.setAlphaF(1.0);
    EXPECT_EQ(opaque, persons[0].colorEncoded.color());
    EXPECT_EQ(row.beneficiaries.text, u"Anna, Ben"_s);

    care.caregiver = u"SOMEONE"_s;
    care.beneficiaries = {u"NOBODY"_s};
    row = present(care, Style::singleDayEvent);
    EXPECT_EQ(row.caregiver.text, u"..."_s);
    EXPECT_EQ(row.caregiver.tint, TimelineColor::of(Token::tertiaryLabel));
    EXPECT_EQ(row.beneficiaries.text, u"..."_s);
}

TEST_F(TimelineRowPresentationTest, TimesReadFromAtAndTo) {
    const foundation::Date from = berlin(2026, 12, 14, 10);
    const foundation::Date to = berlin(2026, 12, 14, 12);
    const struct {
        const char* name;
        CustodyEventType type;
        Style style;
        QString fromText;  // empty: hidden
        QString toText;
    } cases[] = {
        {"care day", CustodyEventType::care, Style::singleDayEvent, u"FROM "_s + shortTime(from),
         u"TO "_s + shortTime(to)},
        {"care reminder", CustodyEventType::care, Style::reminder, u"FROM "_s + shortTime(from),
         QString()},
        {"call", CustodyEventType::call, Style::singleDayEvent, u"AT "_s + shortTime(from),
         QString()},
        {"expense reminder", CustodyEventType::expense, Style::reminder, u"AT "_s + shortTime(from),
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CustodyEvent shown = event(
            c.type, from, c.type == CustodyEventType::care ? to : from,
            c.style == Style::reminder ? CustodyEventStatus::planned : CustodyEventStatus::actual);
        const TimelineRowPresentation row = present(shown, c.style);
        EXPECT_EQ(row.from.hidden, c.fromText.isEmpty());
        EXPECT_EQ(row.from.time.text, c.fromText);
        EXPECT_EQ(row.to.hidden, c.toText.isEmpty());
        EXPECT_EQ(row.to.time.text, c.toText);
        // Without places the place titles are hidden.
        EXPECT_TRUE(row.from.locationHidden);
        EXPECT_TRUE(row.to.locationHidden);
    }
}

TEST_F(TimelineRowPresentationTest, RemarkOfConcludedRows) {
    const struct {
        const char* name;
        CustodyEventStatus status;
        CustodyDeviationReason reason;
        QString text;  // empty: hidden
        Token tint;
    } cases[] = {
        {"canceled", CustodyEventStatus::canceled, CustodyDeviationReason::none, u"CANCELED"_s,
         Token::gray},
        {"as scheduled", CustodyEventStatus::actual, CustodyDeviationReason::none, QString(),
         Token::label},
        {"unscheduled", CustodyEventStatus::unscheduled, CustodyDeviationReason::none, QString(),
         Token::label},
        {"disagreement", CustodyEventStatus::actual, CustodyDeviationReason::disagreement,
         u"DISAGREEMENT"_s, Token::red},
        {"canceled in disagreement", CustodyEventStatus::canceled,
         CustodyDeviationReason::disagreement, u"CANCELED"_s, Token::red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustodyEvent care = event(CustodyEventType::care, berlin(2026, 12, 14, 10),
                                  berlin(2026, 12, 14, 12), c.status);
        care.deviationReason = c.reason;
        const TimelineRowPresentation row = present(care, Style::singleDayEvent);
        EXPECT_EQ(row.remark.hidden, c.text.isEmpty());
        EXPECT_EQ(row.remark.text, c.text);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(row.remark.tint.token, c.tint);
            EXPECT_EQ(row.remark.textColor, TimelineColor::of(Token::white));
        }
    }
}

TEST_F(TimelineRowPresentationTest, ReminderBadgeSaysWhenItIsDue) {
    const struct {
        const char* name;
        foundation::Date from;
        bool emphasized;
        Token tint;
        Token text;
    } cases[] = {
        {"overdue", berlin(2026, 12, 12, 23), false, Token::red, Token::white},
        {"today", berlin(2026, 12, 13, 23), false, Token::green, Token::white},
        {"today, selected", berlin(2026, 12, 13, 8), true, Token::white, Token::darkGray},
        {"later", berlin(2026, 12, 14, 0, 30), false, Token::gray, Token::white},
        {"overdue, selected", berlin(2026, 12, 1, 9), true, Token::red, Token::white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CustodyEvent planned =
            event(CustodyEventType::care, c.from, c.from + 3600.0, CustodyEventStatus::planned);
        const TimelineRowPresentation row =
            present(planned, Style::reminder, CalendarDayStyle::weekday, c.emphasized);
        EXPECT_FALSE(row.remark.hidden);
        EXPECT_EQ(row.remark.text, planned.dueText());
        EXPECT_EQ(row.remark.tint.token, c.tint);
        EXPECT_EQ(row.remark.textColor.token, c.text);
        EXPECT_EQ(row.title.color,
                  c.emphasized ? TimelineColor::of(Token::selectedText)
                               : TimelineColor(Token::named, u"PlannedCustodyEvent_Screen"_s, {}));
    }
}

TEST_F(TimelineRowPresentationTest, DayColumn) {
    const struct {
        const char* name;
        foundation::Date from;
        CalendarDayStyle style;
        bool emphasized;
        QString number;
        QString name_;
        bool hidden;
        Token color;
    } cases[] = {
        {"Monday, weekday", berlin(2026, 12, 14, 10), CalendarDayStyle::weekday, false, u"14"_s,
         u"Mon"_s, false, Token::secondaryLabel},
        {"Sunday is red", berlin(2026, 12, 13, 10), CalendarDayStyle::weekday, false, u"13"_s,
         u"Sun"_s, false, Token::red},
        {"month and year", berlin(2026, 12, 14, 10), CalendarDayStyle::monthYear, false, u"14"_s,
         u"Dec'26"_s, false, Token::secondaryLabel},
        {"selected Sunday", berlin(2026, 12, 13, 10), CalendarDayStyle::weekday, true, u"13"_s,
         u"Sun"_s, false, Token::selectedText},
        {"none", berlin(2026, 12, 14, 10), CalendarDayStyle::none, false, u"14"_s, QString(), true,
         Token::secondaryLabel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TimelineRowPresentation row =
            present(event(CustodyEventType::care, c.from, c.from + 3600.0), Style::singleDayEvent,
                    c.style, c.emphasized);
        EXPECT_EQ(row.dayNumber.text, c.number);
        EXPECT_EQ(row.dayName.text, c.name_);
        EXPECT_EQ(row.dayNumber.hidden, c.hidden);
        EXPECT_EQ(row.dayName.hidden, c.hidden);
        EXPECT_EQ(row.dayNumber.color.token, c.color);
        EXPECT_EQ(row.dayName.color.token, c.color);
    }
}

TEST_F(TimelineRowPresentationTest, SelectionRecoloursTextsButNotBadges) {
    CustodyEvent care = multiday();
    care.status = CustodyEventStatus::actual;
    care.deviationReason = CustodyDeviationReason::disagreement;
    const TimelineRowPresentation plain = present(care, Style::singleDayEvent);
    const TimelineRowPresentation selected =
        present(care, Style::singleDayEvent, CalendarDayStyle::weekday, true);
    const TimelineColor selection = TimelineColor::of(Token::selectedText);
    for (const TimelineRowText* text :
         {&selected.title, &selected.value, &selected.url, &selected.notes, &selected.beneficiaries,
          &selected.dayNumber, &selected.dayName, &selected.from.time, &selected.to.time}) {
        EXPECT_EQ(text->color, selection);
    }
    EXPECT_EQ(plain.url.color, TimelineColor::of(Token::link));
    EXPECT_TRUE(selected.from.location.emphasized);
    EXPECT_EQ(selected.caregiver, plain.caregiver);
    EXPECT_EQ(selected.remark, plain.remark);
    EXPECT_EQ(selected.remark.text, u"DISAGREEMENT"_s);
}

TEST_F(TimelineRowPresentationTest, AccessibleTextNamesDayTitleTimesPersonsAndRemark) {
    CustodyEvent care = multiday();
    const QString text = present(care, Style::multidayEventStart).accessibleText();
    for (const QString& part : {u"10 Thu"_s, u"Weekend"_s, u"School"_s, u"Mum: Anna"_s,
                                u"CANCELED"_s, u"FROM "_s + shortTime(care.dateFrom)}) {
        EXPECT_TRUE(text.contains(part)) << text.toStdString() << " lacks " << part.toStdString();
    }
}

TEST_F(TimelineRowPresentationTest, AccessibleTextOfTheListedEventLogsNothing) {
    CustodyEvent listed = multiday();
    listed.blobContainer.reset();
    LogCapture log;
    EXPECT_EQ(timelineRowAccessibleText(listed, persons, Style::multidayEventStart,
                                        CalendarDayStyle::weekday),
              present(multiday(), Style::multidayEventStart).accessibleText());
    EXPECT_EQ(log.text(), "");
}

TEST_F(TimelineRowPresentationTest, MissingAttachmentContainerIsLogged) {
    CustodyEvent care = multiday();
    care.blobContainer.reset();
    LogCapture log;
    const TimelineRowPresentation row = present(care, Style::multidayEventEnd);
    EXPECT_TRUE(row.attachmentsHidden);
    EXPECT_TRUE(log.contains("No blobContainer")) << log.text();
}

// --- Layout

class TimelineRowLayoutTest : public TimelineRowPresentationTest {
protected:
    TimelineRowLayout layout(const CustodyEvent& shown, Style style,
                             const QList<QSize>& thumbnails = {}, int width = 480) {
        return layoutTimelineRow(present(shown, style), thumbnails, width,
                                 TimelineRowFonts::fromBase(QApplication::font()));
    }
};

TEST_F(TimelineRowLayoutTest, RowsAreAtLeast90PixelsAndGrowWithTheirContent) {
    CustodyEvent care =
        event(CustodyEventType::care, berlin(2026, 12, 14, 10), berlin(2026, 12, 14, 12));
    const int plain = layout(care, Style::singleDayEvent).height;
    EXPECT_GE(plain, TimelineRowLayout::minimumHeight);

    care.notes = u"One line\nTwo lines\nThree lines"_s;
    care.urlString = u"https://example.org"_s;
    care.blobContainer->items.push_back(photo(u"P1"_s));
    const TimelineRowLayout full = layout(care, Style::singleDayEvent, {QSize(80, 60)});
    EXPECT_GT(full.height, plain);
    EXPECT_EQ(full.notes.lines.size(), 3);
    ASSERT_EQ(full.thumbnails.size(), 1);
    EXPECT_EQ(full.thumbnails[0].height(), TimelineRowLayout::thumbnailHeight);
    EXPECT_TRUE(full.url.bounds.top() >= full.notes.bounds.bottom());
    EXPECT_LE(full.url.bounds.bottom(), full.height);
}

TEST_F(TimelineRowLayoutTest, LongTextsTakeBoundedLines) {
    CustodyEvent care =
        event(CustodyEventType::care, berlin(2026, 12, 14, 10), berlin(2026, 12, 14, 12));
    care.title = QString(100000, u'W');
    care.notes = QString(18000, u'n');
    for (int i = 100; i < 18000; i += 100) {
        care.notes[i] = u'\n';
    }
    care.urlString = u"https://example.org/"_s + QString(2028, u'a');
    const TimelineRowLayout row = layout(care, Style::singleDayEvent);
    EXPECT_EQ(row.title.lines.size(), TimelineRowLayout::titleMaximumLines);
    EXPECT_TRUE(row.title.lines.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(row.notes.lines.size(), TimelineRowLayout::notesMaximumLines);
    EXPECT_EQ(row.url.lines.size(), TimelineRowLayout::urlMaximumLines);
    EXPECT_LT(row.height, 400);
    for (const QRect& rect : row.url.rects) {
        EXPECT_LE(rect.right(), 480);
    }
}

TEST_F(TimelineRowLayoutTest, ThumbnailsThatDoNotFitAreLeftOut) {
    CustodyEvent care =
        event(CustodyEventType::care, berlin(2026, 12, 14, 10), berlin(2026, 12, 14, 12));
    for (int i = 0; i < 20; ++i) {
        care.blobContainer->items.push_back(photo(u"P"_s + QString::number(i)));
    }
    const QList<QSize> sizes(20, QSize(80, 60));
    const TimelineRowLayout row = layout(care, Style::singleDayEvent, sizes, 400);
    EXPECT_GT(row.thumbnails.size(), 0);
    EXPECT_LT(row.thumbnails.size(), 20);
    EXPECT_LE(row.thumbnails.last().right(), 400);
}

// The list asks each row's height before painting it: the estimate from the
// listed event is the laid-out height for rows whose texts take a line each,
// and for texts of several lines it counts their lines the same way.
TEST_F(TimelineRowLayoutTest, EstimatedHeightIsTheLayoutsForRowsOfWholeLines) {
    const TimelineRowHeightEstimate estimate(TimelineRowFonts::fromBase(QApplication::font()));
    const CustodyEvent care =
        event(CustodyEventType::care, berlin(2026, 12, 14, 10), berlin(2026, 12, 14, 12));
    CustodyEvent call = care;
    call.type = CustodyEventType::call;
    CustodyEvent expense = care;
    expense.type = CustodyEventType::expense;
    expense.amount = foundation::Decimal(1250, -2);
    CustodyEvent memo = care;
    memo.type = CustodyEventType::memo;
    CustodyEvent noted = care;
    noted.notes = u"Bring the violin"_s;
    noted.urlString = u"https://example.org/plan"_s;
    CustodyEvent lines = care;
    lines.notes = u"One\nTwo\r\nThree"_s;
    CustodyEvent emptyLines = memo;
    emptyLines.notes = u"Before\n\nAfter"_s;
    const struct {
        const char* name;
        const CustodyEvent& event;
        Style style;
    } cases[] = {
        {"care", care, Style::singleDayEvent},
        {"care start", care, Style::multidayEventStart},
        {"care end", care, Style::multidayEventEnd},
        {"reminder", care, Style::reminder},
        {"call", call, Style::singleDayEvent},
        {"expense", expense, Style::singleDayEvent},
        {"memo", memo, Style::singleDayEvent},
        {"notes and link", noted, Style::singleDayEvent},
        {"notes and link on a start row", noted, Style::multidayEventStart},
        {"three lines of notes", lines, Style::multidayEventEnd},
        {"an empty line", emptyLines, Style::singleDayEvent},
    };
    for (const auto& row : cases) {
        for (const int width : {320, 480}) {
            EXPECT_EQ(estimate.height(row.event, row.style, width),
                      layout(row.event, row.style, {}, width).height)
                << row.name << " at " << width;
        }
    }
}

TEST_F(TimelineRowLayoutTest, EstimatedHeightOfLongTextsIsBoundedLikeTheLayout) {
    const TimelineRowHeightEstimate estimate(TimelineRowFonts::fromBase(QApplication::font()));
    CustodyEvent care =
        event(CustodyEventType::care, berlin(2026, 12, 14, 10), berlin(2026, 12, 14, 12));
    care.title = QString(100000, u'W');
    care.notes = QString(18000, u'n');
    care.urlString = u"https://example.org/"_s + QString(2028, u'a');
    EXPECT_EQ(estimate.height(care, Style::singleDayEvent, 480),
              layout(care, Style::singleDayEvent).height);
}

}  // namespace
