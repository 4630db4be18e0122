#include "app/common/TimelinePane.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

void TimelinePane::scrollToFirstRow() {
    QAbstractItemView* view = timelineTableView();
    if (!view || !view->model() || view->model()->rowCount() < 1) {
        return;
    }
    view->scrollTo(view->model()->index(0, 0), QAbstractItemView::PositionAtTop);
}

EmptyTimelinePane::EmptyTimelinePane(DetailsContentMode content, QWidget* parent)
    : TimelinePane(parent), m_content(content), m_list(new QListView(this)) {
    m_list->setModel(new QStandardItemModel(m_list));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

QAbstractItemView* EmptyTimelinePane::timelineTableView() const { return m_list; }
