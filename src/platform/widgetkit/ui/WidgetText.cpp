#include "platform/widgetkit/ui/WidgetText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace widgetkit {

QFont widgetFont(qreal points, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setWeight(weight);
    return font;
}

ElidedText::ElidedText(QString text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_color(color) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

QString ElidedText::shownText() const {
    // Line breaks would make a second line: the text stays on one.
    QString line = m_text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(font()).elidedText(line, Qt::ElideRight, width());
}

QSize ElidedText::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Past a few hundred points nobody sees more: keep the hint bounded.
    const qreal width = metrics.horizontalAdvance(m_text.left(200));
    return QSize(int(std::ceil(width)) + 1, int(std::ceil(metrics.height())));
}

QSize ElidedText::minimumSizeHint() const { return QSize(0, fontMetrics().height()); }

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

QLabel* fixedText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace widgetkit
