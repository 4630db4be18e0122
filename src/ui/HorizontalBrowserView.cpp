/*
 * Lays out a sideways-scrolling strip of item views inside a scroll area whose document widget is
 * sized to the items' total width. Setting items only stores them; layoutItems, run on each
 * resize, sizes the document, unparents the old children and places each item view at its computed
 * frame. Clicks are mapped into document coordinates, hit-tested against the same frames and
 * offered to the delegate. The cursor tracks the emphasis of the nearest enclosing
 * GenericTableViewCell, which is looked up again whenever the strip changes parent.
 */
#include "ui/HorizontalBrowserView.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "ui/GenericTableViewCell.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Logs the missing document widget, tagged with the operation that needed it.
void logNoDocumentView(const char* operation) {
    LOG_ERROR(QStringLiteral("No documentView"), QString::fromLatin1(operation));
}

}  // namespace

HorizontalBrowserScrollView::HorizontalBrowserScrollView(QWidget* parent) : QScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // The document is not resized with the viewport, so it keeps the full width set by
    // setTotalWidthOfDocumentContent and the scroll bar can range over it.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    setWidget(document);
    setFocusPolicy(Qt::NoFocus);
}

void HorizontalBrowserScrollView::wheelEvent(QWheelEvent* event) {
    const Qt::ScrollPhase phase = event->phase();
    // The direction is judged once per gesture, at its start or for a wheel event without phases,
    // and later events of the gesture follow that decision. Pixel deltas are preferred over angle
    // deltas. A delta of (30, 10) counts as horizontal, so the strip scrolls; equal components
    // count as vertical.
    if (phase == Qt::ScrollBegin || phase == Qt::NoScrollPhase) {
        const QPoint delta =
            event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
        currentScrollMatches = std::abs(delta.y()) < std::abs(delta.x());
    }
    if (currentScrollMatches) {
        QScrollArea::wheelEvent(event);
        event->accept();
    } else {
        // The table around scrolls.
        event->ignore();
    }
}

HorizontalBrowserView::HorizontalBrowserView(QWidget* parent)
    : QWidget(parent), m_scrollView(new HorizontalBrowserScrollView(this)) {
    m_scrollView->setGeometry(rect());
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE ATTACHMENTS")));
    followEnclosingCell();
}

HorizontalBrowserView::~HorizontalBrowserView() {
    // Item views belong to their items.
    detachItemViews();
}

// Hides and unparents every direct child of the document, so Qt neither shows nor deletes views
// that the items keep through their shared pointers.
void HorizontalBrowserView::detachItemViews() {
    QWidget* document = m_scrollView ? m_scrollView->widget() : nullptr;
    if (!document) {
        return;
    }
    for (QWidget* child : document->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
}

void HorizontalBrowserView::setContentArray(std::vector<HorizontalBrowserItemPtr> items) {
    m_items = std::move(items);
}

QRectF HorizontalBrowserView::frameForItem(qsizetype index) const {
    if (index < 0 || index >= static_cast<qsizetype>(m_items.size())) {
        LOG_ERROR(QStringLiteral("Invalid index"), QStringLiteral("frameForItem(atIndex:)"));
        return {};
    }
    // Each item starts after the widths of all earlier items plus one gap each: widths 100 and 50
    // with the gap of 4 put item 2 at x = 158.
    double x = 0;
    for (qsizetype before = 0; before < index; ++before) {
        x += m_items[static_cast<size_t>(before)]->view->width() + horizontalPadding;
    }
    return QRectF(x, 0, m_items[static_cast<size_t>(index)]->view->width(), height());
}

void HorizontalBrowserView::setTotalWidthOfDocumentContent() {
    QWidget* document = m_scrollView ? m_scrollView->widget() : nullptr;
    if (!document) {
        logNoDocumentView("setTotalWidthOfDocumentContent()");
        return;
    }
    double width = 0;
    for (const HorizontalBrowserItemPtr& item : m_items) {
        width += item->view->width();
    }
    // N items have N - 1 gaps, so widths 100, 50 and 80 give 230 + 8 = 238; with no items the
    // document has zero width.
    if (!m_items.empty()) {
        width += horizontalPadding * static_cast<double>(m_items.size() - 1);
    }
    document->setGeometry(0, 0, qRound(width), height());
}

void HorizontalBrowserView::layoutItems() {
    QWidget* document = m_scrollView ? m_scrollView->widget() : nullptr;
    if (!document) {
        logNoDocumentView("layout()");
        return;
    }
    m_scrollView->setGeometry(rect());
    setTotalWidthOfDocumentContent();
    // Detaching first removes the views of items no longer in the array before the current ones
    // are reparented.
    detachItemViews();
    for (size_t index = 0; index < m_items.size(); ++index) {
        QWidget* view = m_items[index]->view.get();
        view->setParent(document);
        view->setGeometry(frameForItem(static_cast<qsizetype>(index)).toRect());
        view->show();
    }
    resetCursorRects();
}

std::optional<qsizetype> HorizontalBrowserView::indexOfItem(QPointF point) const {
    // A linear scan over the frames; points in a gap or past the last item give no index.
    for (qsizetype index = 0; index < static_cast<qsizetype>(m_items.size()); ++index) {
        if (frameForItem(index).contains(point)) {
            return index;
        }
    }
    return std::nullopt;
}

bool HorizontalBrowserView::handleClick(QPoint point) {
    QWidget* document = m_scrollView ? m_scrollView->widget() : nullptr;
    if (!document) {
        logNoDocumentView("mouseDown(with:)");
        return false;
    }
    // Mapping into the document accounts for the scroll offset, so the point matches the item
    // frames.
    const QPoint inDocument = document->mapFrom(this, point);
    const std::optional<qsizetype> index = indexOfItem(inDocument);
    HorizontalBrowserViewDelegate* target = m_delegate.get();
    if (index && target) {
        // Held while the delegate runs, which may replace the items.
        const HorizontalBrowserItemPtr item = m_items[static_cast<size_t>(*index)];
        // The delegate hears of the click only when it accepts it; otherwise the click is passed
        // on.
        if (target->horizontalBrowserView(this, *item)) {
            target->horizontalBrowserViewDidClickItem(this, *item);
            return true;
        }
    }
    return false;
}

void HorizontalBrowserView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && handleClick(event->position().toPoint())) {
        event->accept();
        return;
    }
    // The cell and the table around see the click.
    event->ignore();
}

void HorizontalBrowserView::resetCursorRects() {
    // Only the nearest enclosing cell decides; without one the default cursor returns.
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* cell = qobject_cast<GenericTableViewCell*>(parent)) {
            if (cell->isEmphasized()) {
                setCursor(Qt::PointingHandCursor);
            } else {
                unsetCursor();
            }
            return;
        }
    }
    unsetCursor();
}

void HorizontalBrowserView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutItems();
}

void HorizontalBrowserView::followEnclosingCell() {
    // The cursor follows the highlight of the cell that holds the strip.
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* cell = qobject_cast<GenericTableViewCell*>(parent)) {
            connect(cell, &GenericTableViewCell::emphasisChanged, this,
                    &HorizontalBrowserView::resetCursorRects, Qt::UniqueConnection);
            return;
        }
    }
}

bool HorizontalBrowserView::event(QEvent* event) {
    // At construction the strip may not be inside a cell yet, so the cell is searched again each
    // time the parent changes.
    if (event->type() == QEvent::ParentChange) {
        followEnclosingCell();
    }
    return QWidget::event(event);
}
