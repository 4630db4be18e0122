#include "app/mainwindow/MainSplitViewController.h"

#include "app/common/UserActionsCoordinator.h"

#include "platform/foundation/Log.h"

#include <QSet>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr int sourceListWidth = 240;
constexpr int detailsWidth = 340;
constexpr int calendarMinimumWidth = 360;

}  // namespace

MainSplitViewController::MainSplitViewController(QWidget* sourceList, MainCalendarItem* calendar,
                                                 QWidget* statusBar,
                                                 MainDetailsViewControler* details, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_calendar(calendar) {
    setChildrenCollapsible(true);
    m_sourceListItem = sourceList ? sourceList : new QWidget;
    m_sourceListItem->setObjectName(QStringLiteral("sourceListPane"));

    auto* calendarPane = new QWidget;
    calendarPane->setObjectName(QStringLiteral("calendarPane"));
    auto* layout = new QVBoxLayout(calendarPane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The pane is never narrower than its content needs (the month title and
    // the navigation beside it), nor than the floor: no fixed minimum, which
    // would let the splitter squeeze the title.
    layout->addItem(
        new QSpacerItem(calendarMinimumWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    if (calendar && calendar->calendarPane()) {
        layout->addWidget(calendar->calendarPane(), 1);
    } else {
        layout->addStretch(1);
    }
    if (statusBar) {
        layout->addWidget(statusBar);
    }
    m_calendarItem = calendarPane;
    auto* detailsPane = details ? details : new MainDetailsViewControler;
    m_detailsItem = detailsPane;
    // A tab chosen in the pane itself is a change of the details' content too.
    m_detailsTabConnection = connect(detailsPane, &QTabWidget::currentChanged, this, [this] {
        if (m_delegate) {
            m_delegate->detailsContentModeDidChange();
        }
    });

    addWidget(m_sourceListItem);
    addWidget(m_calendarItem);
    addWidget(m_detailsItem);
    setCollapsible(0, true);
    setCollapsible(1, false);
    setCollapsible(2, true);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setStretchFactor(2, 0);
    m_expandedSizes.insert(m_sourceListItem, sourceListWidth);
    m_expandedSizes.insert(m_detailsItem, detailsWidth);
    setSizes({sourceListWidth, 2 * sourceListWidth, detailsWidth});

    connect(this, &QSplitter::splitterMoved, this, [this] { splitViewDidResizeSubviews(); });
    recordCollapsedItems();
    UserActionsCoordinator::shared().setMainSplitViewController(this);
}

MainSplitViewController::~MainSplitViewController() {
    // The tabs go with the pane after this: their changes reach no delegate.
    disconnect(m_detailsTabConnection);
    if (UserActionsCoordinator::shared().mainSplitViewController() == this) {
        UserActionsCoordinator::shared().setMainSplitViewController(nullptr);
    }
}

QList<QWidget*> MainSplitViewController::lastCollapsedItems() const {
    QList<QWidget*> items;
    for (const QPointer<QWidget>& item : m_lastCollapsedItems) {
        if (item) {
            items << item.data();
        }
    }
    return items;
}

bool MainSplitViewController::isCollapsed(QWidget* pane) const {
    const int index = pane ? indexOf(pane) : -1;
    if (index < 0) {
        return false;
    }
    return sizes().value(index) == 0;
}

void MainSplitViewController::setCollapsed(QWidget* pane, bool collapsed) {
    const int index = pane ? indexOf(pane) : -1;
    if (index < 0 || !isCollapsible(index) || isCollapsed(pane) == collapsed) {
        return;
    }
    QList<int> current = sizes();
    const int calendarIndex = indexOf(m_calendarItem);
    if (collapsed) {
        m_expandedSizes.insert(pane, current[index]);
        current[calendarIndex] += current[index];
        current[index] = 0;
    } else {
        const int wanted =
            std::max(m_expandedSizes.value(pane, sourceListWidth), pane->minimumSizeHint().width());
        const int available =
            std::max(0, current[calendarIndex] - m_calendarItem->minimumSizeHint().width());
        const int given = std::max(1, std::min(wanted, std::max(available, wanted / 2)));
        current[index] = given;
        current[calendarIndex] = std::max(0, current[calendarIndex] - given);
    }
    setSizes(current);
}

QList<QWidget*> MainSplitViewController::collapsedItems() const {
    QList<QWidget*> items;
    const QList<int> current = sizes();
    for (int index = 0; index < count(); ++index) {
        if (current.value(index) == 0) {
            items << widget(index);
        }
    }
    return items;
}

void MainSplitViewController::recordCollapsedItems() {
    m_lastCollapsedItems.clear();
    for (QWidget* item : collapsedItems()) {
        m_lastCollapsedItems << item;
    }
}

void MainSplitViewController::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    splitViewDidResizeSubviews();
}

void MainSplitViewController::splitViewDidResizeSubviews() {
    const QList<QWidget*> now = collapsedItems();
    const QList<QWidget*> last = lastCollapsedItems();
    if (QSet<QWidget*>(now.begin(), now.end()) == QSet<QWidget*>(last.begin(), last.end())) {
        return;
    }
    recordCollapsedItems();
    if (m_delegate) {
        m_delegate->collapsedItemsDidChange();
    }
}

void MainSplitViewController::handleToggleSourceList() {
    if (!m_sourceListItem) {
        LOG_ERROR(QStringLiteral("No sourceListItem"),
                  QStringLiteral("handleToggleSourceList(_:)"));
        return;
    }
    setCollapsed(m_sourceListItem, !isCollapsed(m_sourceListItem));
    recordCollapsedItems();
}

bool MainSplitViewController::isSourceListExpanded() const {
    if (!m_sourceListItem) {
        LOG_ERROR(QStringLiteral("No sourceListItem"), QStringLiteral("isSourceListExpanded"));
        return false;
    }
    return !isCollapsed(m_sourceListItem);
}

MainCalendarItem* MainSplitViewController::mainCalendarViewController() const {
    if (!m_calendarItem) {
        LOG_ERROR(QStringLiteral("No calendarItem"), QStringLiteral("mainCalendarViewController"));
        return nullptr;
    }
    if (!m_calendar) {
        LOG_ERROR(QStringLiteral("No calendarViewController"),
                  QStringLiteral("mainCalendarViewController"));
    }
    return m_calendar;
}

MainDetailsViewControler* MainSplitViewController::detailsController(
    const QString& function) const {
    if (!m_detailsItem) {
        LOG_ERROR(QStringLiteral("No detailsItem"), function);
        return nullptr;
    }
    auto* details = qobject_cast<MainDetailsViewControler*>(m_detailsItem.data());
    if (!details) {
        LOG_ERROR(QStringLiteral("No MainDetailsVC"), function);
    }
    return details;
}

DetailsContentMode MainSplitViewController::detailsContentMode() const {
    if (!m_detailsItem) {
        LOG_ERROR(QStringLiteral("No detailsItem"), QStringLiteral("detailsContentMode"));
        return DetailsContentMode::none;
    }
    if (isCollapsed(m_detailsItem)) {
        return DetailsContentMode::hidden;
    }
    MainDetailsViewControler* details = detailsController(QStringLiteral("detailsContentMode"));
    return details ? details->selectedContentItem() : DetailsContentMode::none;
}

void MainSplitViewController::setDetailsContentMode(DetailsContentMode mode) {
    MainDetailsViewControler* details = detailsController(QStringLiteral("detailsContentMode"));
    if (!details) {
        return;
    }
    switch (mode) {
        case DetailsContentMode::diary:
        case DetailsContentMode::reminders:
            setCollapsed(m_detailsItem, false);
            details->setSelectedContentItem(mode);
            break;
        case DetailsContentMode::hidden:
            setCollapsed(m_detailsItem, true);
            break;
        case DetailsContentMode::none:
            LOG_ERROR(QStringLiteral("Invalid mode"), QStringLiteral("detailsContentMode"));
            break;
    }
    recordCollapsedItems();
    if (m_delegate) {
        m_delegate->detailsContentModeDidChange();
    }
}

void MainSplitViewController::scrollSelectedDetailsContentToTop() {
    if (MainDetailsViewControler* details =
            detailsController(QStringLiteral("scrollSelectedDetailsContentToTop()"))) {
        details->scrollSelectedTabViewContentToTop();
    }
}

void MainSplitViewController::modifiedCustodyEventsDidChange() {
    if (!m_calendarItem) {
        LOG_ERROR(QStringLiteral("No calendarItem"),
                  QStringLiteral("modifiedCustodyEventsDidChange()"));
        return;
    }
    if (!m_calendar) {
        LOG_ERROR(QStringLiteral("No MainCalendarViewController"),
                  QStringLiteral("modifiedCustodyEventsDidChange()"));
        return;
    }
    m_calendar->modifiedCustodyEventsDidChange();
}

void MainSplitViewController::handleAppMenuShowPreviousMonth() {
    if (!m_calendarItem) {
        LOG_ERROR(QStringLiteral("No calendarItem"),
                  QStringLiteral("handleAppMenuShowPreviousMonth(_:)"));
        return;
    }
    if (!m_calendar) {
        LOG_ERROR(QStringLiteral("No NavigableCalendarController"),
                  QStringLiteral("handleAppMenuShowPreviousMonth(_:)"));
        return;
    }
    m_calendar->handleAppMenuShowPreviousMonth();
}

void MainSplitViewController::handleAppMenuShowNextMonth() {
    if (!m_calendarItem) {
        LOG_ERROR(QStringLiteral("No calendarItem"),
                  QStringLiteral("handleAppMenuShowNextMonth(_:)"));
        return;
    }
    if (!m_calendar) {
        LOG_ERROR(QStringLiteral("No NavigableCalendarController"),
                  QStringLiteral("handleAppMenuShowNextMonth(_:)"));
        return;
    }
    m_calendar->handleAppMenuShowNextMonth();
}
