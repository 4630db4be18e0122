#include "app/timelines/TimelineStandInDelegate.h"

#include "core/DateHelpers.h"
#include "platform/foundation/DateFormatter.h"

#include <QApplication>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

TimelineStandInDelegate::TimelineStandInDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize TimelineStandInDelegate::sizeHint(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    const int width = option.rect.width();
    if (index.data(TimelineRole::isHeader).toBool()) {
        return {width, option.fontMetrics.height() + 12};
    }
    return {width, 90};
}

void TimelineStandInDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    painter->save();
    const QPalette& palette = option.palette;
    const QRect rect = option.rect;
    if (index.data(TimelineRole::isHeader).toBool()) {
        painter->fillRect(rect, palette.window());
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::WindowText));
        painter->drawText(rect.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(rect, selected ? palette.highlight() : palette.base());
    painter->setPen(palette.color(QPalette::Mid));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const auto context = index.data(TimelineRole::rowContext).value<TimelineRowContext>();
    const auto dayStyle =
        static_cast<CalendarDayStyle>(index.data(TimelineRole::calendarDayStyle).toInt());
    painter->setPen(text);
    if (dayStyle != CalendarDayStyle::none) {
        QFont big = option.font;
        big.setPointSizeF(big.pointSizeF() * 1.6);
        painter->setFont(big);
        painter->drawText(QRect(rect.left(), rect.top() + 10, 56, 30), Qt::AlignCenter,
                          QString::number(day(context.keyDate).value_or(0)));
        painter->setFont(option.font);
        const QString below = dayStyle == CalendarDayStyle::weekday
                                  ? shortWeekdaySymbol(context.keyDate)
                                  : shortMonthSymbol(context.keyDate) + u"'"_s +
                                        QString::number(year(context.keyDate).value_or(0)).right(2);
        painter->drawText(QRect(rect.left(), rect.top() + 42, 56, 20), Qt::AlignCenter, below);
    }
    QFont titleFont = option.font;
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleFont.setWeight(QFont::Medium);
    painter->setFont(titleFont);
    const QRect textRect = rect.adjusted(64, 10, -12, -10);
    painter->drawText(textRect, Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                      QFontMetrics(titleFont).elidedText(context.custodyEvent.title, Qt::ElideRight,
                                                         textRect.width()));
    painter->setFont(option.font);
    const QString times = foundation::DateFormatter::localizedString(
        context.keyDate, foundation::DateFormatter::Style::noStyle,
        foundation::DateFormatter::Style::shortStyle);
    painter->drawText(textRect, Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine, times);
    painter->restore();
}
