/*
 * Builds a details editor's view in code, sizes it to its content and picks free window positions
 * on a screen, and for record lists turns a table column into a cell view. `loadView` creates the
 * root view, the advice area and the single-column table, and keeps them in guarded pointers.
 * `adjustViewHeight` reads those pointers, so it does nothing until `loadView` has run. The
 * destructor frees a root view that no window has adopted.
 */
#include "ui/DetailsTableViewController.h"

#include "platform/foundation/Log.h"
#include "ui/GenericTableViewCell.h"

#include <QApplication>
#include <QVBoxLayout>

DetailsRootView::DetailsRootView(DetailsTableViewController* controller)
    : QWidget(nullptr), m_controller(controller) {}

DetailsTableViewController::DetailsTableViewController(QObject* parent)
    : GenericTableViewController(parent) {}

// The guarded pointer is null once the view has been deleted elsewhere. A view that has a parent
// belongs to that parent and is left to it.
DetailsTableViewController::~DetailsTableViewController() {
    // A view that no window has taken goes with its controller.
    if (m_view && !m_view->parent()) {
        delete m_view.data();
    }
}

void DetailsTableViewController::loadView() {
    // A repeated call keeps the existing view, so the view is built only once.
    if (m_view) {
        return;
    }
    const QSize size = contentSize();
    auto* root = new DetailsRootView(this);
    root->resize(size);
    root->setAccessibleName(columnIdentifier());

    auto* advice = new AdviceView(root);
    auto* table = new GenericTableView(root);
    table->setColumns({TableColumn{columnIdentifier(), 0, {}}});
    table->setRowSpacing(2);
    table->setContentInsets(10, 10);
    table->setFixedWidth(size.width());
    table->setMinimumHeight(200);
    table->scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->scrollArea()->setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(advice);
    // Stretch 1 gives the table all the height left over after the advice area's natural height.
    layout->addWidget(table, 1);

    m_view = root;
    m_table = table;
    setAdviceView(advice);
    setTableView(table);
}

void DetailsTableViewController::adjustViewHeight() {
    if (!m_view || !m_table) {
        return;
    }
    // Activating the layout first makes the size hints below reflect the current rows and advice
    // text.
    m_view->layout()->activate();
    const int adviceHeight = adviceView() ? adviceView()->sizeHint().height() : 0;
    // For example, a fitting height of 300 and an advice area of 40 give 370. That is capped at
    // `contentSize().height()` (800 by default) and then raised to the root's minimum size hint.
    // The width stays as it is.
    int height = m_table->fittingHeight() + adviceHeight + 30;
    height = qMin(height, contentSize().height());
    height = qMax(height, m_view->minimumSizeHint().height());
    m_view->resize(m_view->width(), height);
}

std::optional<int> DetailsTableViewController::freeWindowOriginX(
    const QRect& visibleFrame, const QList<QPoint>& detailsWindowOrigins, int width) {
    const int right = visibleFrame.x() + visibleFrame.width();
    int x = visibleFrame.x() + 80;
    // Candidates step by 400 from 80 past the left edge, and the first one at least 400 away from
    // every given origin wins. With a frame at x 0 and 1440 wide, an origin at x 100 and width
    // 400: 80 and 480 lie within 400 of it, and 880 is free. The loop ends because x grows until
    // the right-edge check returns none.
    while (true) {
        const bool free =
            std::none_of(detailsWindowOrigins.cbegin(), detailsWindowOrigins.cend(),
                         [x](const QPoint& origin) { return std::abs(origin.x() - x) < 400; });
        if (free) {
            return x;
        }
        x += 400;
        if (x + width + 80 >= right) {
            return std::nullopt;
        }
    }
}

std::optional<int> DetailsTableViewController::freeWindowOriginX(QScreen* screen, int width) {
    // A null screen gives no position.
    if (!screen) {
        return std::nullopt;
    }
    QList<QPoint> origins;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->screen() != screen) {
            continue;
        }
        // Only the window's own view counts: details windows that stay above
        // another window are its children, not its content.
        const QList<DetailsRootView*> views = window->findChildren<DetailsRootView*>();
        // A window counts when it is a details root view itself, or when it holds one whose
        // top-level window is this window.
        const bool showsDetails =
            qobject_cast<DetailsRootView*>(window) ||
            std::any_of(views.cbegin(), views.cend(),
                        [window](const DetailsRootView* view) { return view->window() == window; });
        if (showsDetails) {
            origins.append(window->frameGeometry().topLeft());
        }
    }
    return freeWindowOriginX(screen->availableGeometry(), origins, width);
}

int DetailsTableViewController::centeredWindowOriginY(const QRect& visibleFrame, int viewHeight) {
    // Integer division; a frame at y 0 and 900 high with a 500-high view gives 200.
    return visibleFrame.y() + (visibleFrame.height() - viewHeight) / 2;
}

RecordTableViewController::RecordTableViewController(QObject* parent)
    : GenericTableViewController(parent) {}

std::optional<QString> RecordTableViewController::cellViewIdentifier(const QString&) const {
    // Without an override, `makeCellView` logs and returns null for every column.
    return std::nullopt;
}

GenericTableViewCell* RecordTableViewController::makeCellView(
    TableView* table, const GenericTableItem&, const std::optional<QString>& tableColumn) {
    const QString operation = QStringLiteral("makeCellView(_:viewFor:tableColumn:)");
    if (!tableColumn) {
        LOG_ERROR(QStringLiteral("Unknown tableColumn"), operation);
        return nullptr;
    }
    const std::optional<QString> identifier = cellViewIdentifier(*tableColumn);
    if (!identifier) {
        LOG_ERROR(QStringLiteral("No cellViewIdentifier"), operation);
        return nullptr;
    }
    // A view that is not a `GenericTableViewCell` is deleted here, so the rejected view does not
    // outlive this call.
    QWidget* view = table->makeView(*identifier, this);
    auto* cell = qobject_cast<GenericTableViewCell*>(view);
    if (!cell) {
        delete view;
        LOG_ERROR(QStringLiteral("Unable to make cell view"), operation);
        return nullptr;
    }
    // The cell leaves with its column recorded and with no reuse identifier.
    cell->columnIdentifier = tableColumn;
    cell->reuseIdentifier.clear();
    return cell;
}
