#include "app/mainwindow/TimelineViewController.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

void TimelineViewController::scrollToFirstRow() {
    QAbstractItemView* view = timelineTableView();
    if (!view || !view->model() || view->model()->rowCount() < 1) {
        return;
    }
    view->scrollTo(view->model()->index(0, 0), QAbstractItemView::PositionAtTop);
}

EmptyTimelineViewController::EmptyTimelineViewController(DetailsContentMode content,
                                                         QWidget* parent)
    : TimelineViewController(parent), m_content(content), m_list(new QListView(this)) {
    m_list->setModel(new QStandardItemModel(m_list));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

QAbstractItemView* EmptyTimelineViewController::timelineTableView() const { return m_list; }
