#include "widgets/reminders/views/WidgetCounterView.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "widgets/shared/WidgetAppearance.h"

#include "platform/widgetkit/ui/WidgetText.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

using widgetkit::ElidedText;
using widgetkit::fixedText;
using widgetkit::widgetFont;

namespace {

QColor white() { return QColor(Qt::white); }

QHBoxLayout* row(QWidget* parent, int spacing = -1) {
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) {
        layout->setSpacing(spacing);
    }
    return layout;
}

}  // namespace

// --- WidgetSymbol

WidgetSymbol::WidgetSymbol(const QString& name, qreal pointSize, std::optional<qreal> frameWidth,
                           QWidget* parent)
    : QWidget(parent), m_name(name), m_pointSize(pointSize), m_frameWidth(frameWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(name);
}

QSize WidgetSymbol::sizeHint() const {
    const int side = int(std::ceil(m_pointSize));
    return QSize(m_frameWidth ? int(std::ceil(*m_frameWidth)) : side, side);
}

void WidgetSymbol::paintEvent(QPaintEvent*) {
    const QImage image = widgetappearance::symbolImage(m_name, m_pointSize, devicePixelRatioF());
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    const QSizeF size = image.deviceIndependentSize();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), image);
}

// --- WidgetColoredBox

WidgetColoredBox::WidgetColoredBox(const QColor& color, qreal cornerRadius, QWidget* parent)
    : QWidget(parent), m_color(color), m_cornerRadius(cornerRadius) {}

void WidgetColoredBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, m_color);
}

// --- WidgetCounterView

QString WidgetCounterView::symbolName(CounterStyle style) {
    return style == CounterStyle::overdue ? QStringLiteral("flame.fill")
                                          : QStringLiteral("bell.fill");
}

QString WidgetCounterView::title(CounterStyle style) {
    return localized(style == CounterStyle::overdue ? QStringLiteral("OVERDUE")
                                                    : QStringLiteral("TODAY"));
}

QColor WidgetCounterView::backgroundColor(CounterStyle style) {
    return style == CounterStyle::overdue ? widgetappearance::systemRed()
                                          : widgetappearance::systemGreen();
}

std::optional<QColor> WidgetCounterView::drawnBackground() const {
    if (m_layout == CounterLayout::vertical || m_layout == CounterLayout::horizontal) {
        return backgroundColor(m_style);
    }
    return std::nullopt;
}

WidgetCounterView::WidgetCounterView(CounterLayout layout, CounterStyle style, qint64 count,
                                     QWidget* parent)
    : QWidget(parent), m_layout(layout), m_style(style), m_count(count) {
    const QString countText = QString::number(count);
    setAccessibleName(title(style) + QLatin1Char(' ') + countText);
    switch (layout) {
        case CounterLayout::accessoryCircular: {
            QHBoxLayout* box = row(this, 1);
            box->addWidget(new WidgetSymbol(symbolName(style), 12, 16, this));
            box->addWidget(fixedText(countText, font(), white(), this));
            break;
        }
        case CounterLayout::accessoryRectangular: {
            QHBoxLayout* box = row(this);
            box->addWidget(new WidgetSymbol(symbolName(style), 12, 16, this));
            box->addWidget(new ElidedText(title(style), font(), white(), this), 1);
            box->addStretch(0);
            QFont bold = font();
            bold.setBold(true);
            box->addWidget(fixedText(countText, bold, white(), this));
            break;
        }
        case CounterLayout::vertical: {
            QHBoxLayout* box = row(this);
            box->setContentsMargins(8, 8, 8, 8);
            box->addWidget(
                new ElidedText(title(style), widgetFont(14, QFont::Normal), white(), this), 1);
            box->addStretch(0);
            box->addWidget(fixedText(countText, widgetFont(18, QFont::ExtraBold), white(), this));
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            setMinimumSize(0, 0);
            break;
        }
        case CounterLayout::horizontal: {
            // The 30 points hold a 16-point count: the padding above and
            // below gives way, never the digits.
            QHBoxLayout* box = row(this);
            box->setContentsMargins(8, 0, 8, 0);
            box->addWidget(new WidgetSymbol(symbolName(style), 14, std::nullopt, this));
            box->addWidget(
                new ElidedText(title(style), widgetFont(14, QFont::Normal), white(), this), 1);
            box->addStretch(0);
            QLabel* number = fixedText(countText, widgetFont(16, QFont::ExtraBold), white(), this);
            number->setContentsMargins(4, 0, 4, 0);
            box->addWidget(number);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            setFixedHeight(30);
            break;
        }
    }
}

void WidgetCounterView::paintEvent(QPaintEvent*) {
    const std::optional<QColor> background = drawnBackground();
    if (!background) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, *background);
}

// --- the small family

QWidget* makeDateHeader(foundation::Date date, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    const std::optional<int> dayNumber = day(date);
    column->addWidget(
        fixedText(weekdaySymbol(date).toUpper(), widgetFont(10, QFont::DemiBold), white(), header));
    column->addWidget(fixedText(dayNumber ? QString::number(*dayNumber) : QString(),
                                widgetFont(18, QFont::DemiBold), white(), header));
    return header;
}

qreal RemindersFlexibleSmallContentView::backgroundOpacity(widgetkit::WidgetRenderingMode mode) {
    return mode == widgetkit::WidgetRenderingMode::vibrant ? 0.2 : 1.0;
}

RemindersFlexibleSmallContentView::RemindersFlexibleSmallContentView(
    foundation::Date date, qint64 overdueCount, qint64 todayCount,
    widgetkit::WidgetRenderingMode widgetRenderingMode, QWidget* parent)
    : QWidget(parent), m_mode(widgetRenderingMode) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(makeDateHeader(date, this), 0, Qt::AlignLeft);
    using Style = WidgetCounterView::CounterStyle;
    for (const auto& [style, count] :
         {std::pair(Style::overdue, overdueCount), std::pair(Style::today, todayCount)}) {
        QColor color = WidgetCounterView::backgroundColor(style);
        color.setAlphaF(float(backgroundOpacity()));
        auto* box = new WidgetColoredBox(color, 8, this);
        box->setAccessibleName(WidgetCounterView::title(style) + QLatin1Char(' ') +
                               QString::number(count));
        QHBoxLayout* line = row(box, 4);
        line->setContentsMargins(6, 6, 6, 6);
        line->addWidget(new WidgetSymbol(WidgetCounterView::symbolName(style), 14, 16, box));
        line->addWidget(new ElidedText(WidgetCounterView::title(style),
                                       widgetFont(14, QFont::Normal), white(), box),
                        1);
        line->addStretch(0);
        QLabel* number =
            fixedText(QString::number(count), widgetFont(14, QFont::ExtraBold), white(), box);
        number->setContentsMargins(4, 4, 4, 4);
        line->addWidget(number);
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        column->addWidget(box);
    }
    column->addStretch(1);
}
