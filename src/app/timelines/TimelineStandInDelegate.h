#pragma once

// A plain painter of the timeline rows: the header text, and for a timeline
// row the day column, the title and the times. It stands in until the row
// delegate with thumbnails and badges is wired.

#include "app/timelines/TimelineRows.h"

#include <QStyledItemDelegate>

class TimelineStandInDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TimelineStandInDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
