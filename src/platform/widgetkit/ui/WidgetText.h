#pragma once

// Texts of widget views, sized in points (Qt logical pixels) as the views'
// layouts give them:
//
// - widgetFont(size, weight): the system font at that many points;
// - ElidedText: a one-line text that gives way first when room is short
//   (it shrinks to nothing and shows "…" at its end);
// - fixedText(): a one-line label that never shrinks below its text (counts,
//   times and amounts).

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

namespace widgetkit {

QFont widgetFont(qreal points, QFont::Weight weight);

class ElidedText : public QWidget {
    Q_OBJECT
public:
    ElidedText(QString text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

QLabel* fixedText(const QString& text, const QFont& font, const QColor& color,
                  QWidget* parent = nullptr);

}  // namespace widgetkit
