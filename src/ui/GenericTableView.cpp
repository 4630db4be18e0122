/*
 * Implements the generic table widget: a scroll area whose container holds one absolutely placed
 * Row per row near the viewport, each Row laying out its column cells side by side. reloadData
 * asks the controller for the row count and heights, stores cumulative tops in m_rowTops and sizes
 * the container. updateRowViews then makes Rows that come within m_rowViewMargin of the viewport
 * and retires those that leave, keeping a Row that holds focus. Retired cells that have a reuse
 * identifier are parked under the hidden m_reuseHolder and queued, so makeView hands them out
 * before building new ones from a registered nib. m_generation reveals a reload that happens while
 * a Row is being filled.
 */
#include "ui/GenericTableView.h"

#include "core/Localization.h"
#include "ui/GenericTableViewCell.h"
#include "ui/GenericTableViewController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

class GenericTableView::Row : public QWidget {
public:
    // The Row starts without a parent; makeRow places it in the container only after its cells are
    // added. Accessible numbers count from 1.
    Row(GenericTableView* table, int index) : QWidget(nullptr), m_table(table), m_index(index) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        setAccessibleName(localized(QStringLiteral("ACCESSIBLE ROW [NUMBER]"),
                                    {{QStringLiteral("[NUMBER]"), QString::number(index + 1)}}));
    }

    int index() const { return m_index; }
    // One entry per column, null where the controller gave no cell; QPointer turns a deleted cell
    // into null.
    std::vector<QPointer<QWidget>> cells;

    void setSelected(bool selected) {
        // Background fill is on only while selected so the highlight role paints; the cells learn
        // of it through setEmphasized.
        setAutoFillBackground(selected);
        setBackgroundRole(selected ? QPalette::Highlight : QPalette::Window);
        for (const QPointer<QWidget>& view : cells) {
            if (auto* cell = qobject_cast<GenericTableViewCell*>(view.data())) {
                cell->setEmphasized(selected);
            }
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // Only left clicks ask for selection, which selectRow may still refuse; the base
            // handler runs either way.
            m_table->selectRow(m_index);
        }
        QWidget::mousePressEvent(event);
    }

private:
    GenericTableView* m_table;
    int m_index;
};

GenericTableView::GenericTableView(QWidget* parent)
    : QWidget(parent),
      m_header(new QWidget),
      m_scroll(new QScrollArea),
      m_container(new QWidget),
      m_reuseHolder(new QWidget(this)) {
    m_reuseHolder->hide();
    m_scroll->setWidget(m_container);
    // Not resizable: the container size is set by hand in reloadData and on viewport resize.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The filter catches viewport resizes so the rows follow its width.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &GenericTableView::updateRowViews);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_scroll, 1);
    // Stays hidden until applyHeader finds a column title.
    m_header->hide();
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE TABLE")));
}

GenericTableView::~GenericTableView() = default;

void GenericTableView::setColumns(std::vector<TableColumn> columns) {
    // An empty list becomes one default column taking the whole width, so every row has at least
    // one slot.
    m_columns = columns.empty() ? std::vector<TableColumn>{TableColumn{}} : std::move(columns);
    applyHeader();
}

void GenericTableView::applyHeader() {
    // The old layout and labels go first, since the header cannot take a second layout.
    delete m_header->layout();
    for (QWidget* child : m_header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    bool hasTitle = false;
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(0);
    for (const TableColumn& column : m_columns) {
        auto* title = new QLabel(column.title);
        title->setAccessibleName(column.title);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        if (column.width > 0) {
            title->setFixedWidth(column.width);
            row->addWidget(title);
        } else {
            row->addWidget(title, 1);
        }
        hasTitle = hasTitle || !column.title.isEmpty();
    }
    m_header->setVisible(hasTitle);
}

void GenericTableView::setRowSpacing(int spacing) { m_rowSpacing = spacing; }

void GenericTableView::setContentInsets(int top, int bottom) {
    m_insetTop = top;
    m_insetBottom = bottom;
}

void GenericTableView::setController(GenericTableViewController* controller) {
    m_controller = controller;
}

void GenericTableView::registerNib(const CellNib& nib, const QString& identifier) {
    m_nibs.insert(identifier, nib);
}

QWidget* GenericTableView::makeView(const QString& identifier, QObject* owner) {
    // Entries whose cell was deleted read as null and are dropped until a live cell turns up.
    QList<QPointer<QWidget>>& queue = m_reuseQueue[identifier];
    while (!queue.isEmpty()) {
        if (QWidget* reused = queue.takeFirst().data()) {
            reused->setParent(nullptr);
            return reused;
        }
    }
    const auto nib = m_nibs.constFind(identifier);
    // No nib for the identifier, or an empty one, gives null.
    if (nib == m_nibs.cend() || !*nib) {
        return nullptr;
    }
    QWidget* view = (*nib)(identifier, owner);
    if (auto* cell = qobject_cast<GenericTableViewCell*>(view)) {
        // Only cells tagged here can be queued by retireRow; clearing the tag later keeps a cell
        // out of reuse.
        cell->reuseIdentifier = identifier;
    }
    return view;
}

void GenericTableView::retireRow(Row* row) {
    for (const QPointer<QWidget>& view : row->cells) {
        auto* cell = qobject_cast<GenericTableViewCell*>(view.data());
        // Cells without a reuse identifier stay inside the row and are deleted with it.
        if (cell && !cell->reuseIdentifier.isEmpty()) {
            cell->setEmphasized(false);
            cell->setParent(m_reuseHolder);
            m_reuseQueue[cell->reuseIdentifier].append(cell);
        }
    }
    row->hide();
    // A cell's control may be the sender of the call that retires the row.
    row->deleteLater();
}

void GenericTableView::retireRows() {
    for (const QPointer<Row>& row : m_rows) {
        if (row) {
            retireRow(row);
        }
    }
    m_rows.clear();
    m_rowTops.clear();
}

GenericTableView::Row* GenericTableView::makeRow(int index) {
    GenericTableViewController* controller = m_controller;
    auto* row = new Row(this, index);
    row->setProperty("isGroupRow", controller->isGroupRow(index));
    row->setGeometry(rowRect(index));
    for (const TableColumn& column : m_columns) {
        QWidget* cell = controller->viewForRow(index, column.identifier);
        // An empty placeholder keeps the columns aligned where no cell came back, while cells
        // records null so existingView answers null for that slot.
        QWidget* slot = cell ? cell : new QWidget;
        slot->setParent(row);
        if (column.width > 0) {
            slot->setFixedWidth(column.width);
            row->layout()->addWidget(slot);
        } else {
            static_cast<QHBoxLayout*>(row->layout())->addWidget(slot, 1);
        }
        slot->show();
        row->cells.emplace_back(cell);
    }
    row->setParent(m_container);
    // makeRow paints the selection itself, so a row made after selectRow still shows it.
    row->setSelected(index == m_selectedRow);
    row->show();
    return row;
}

void GenericTableView::reloadData() {
    // Raised first so a makeRow running inside updateRowViews notices the reload.
    ++m_generation;
    const int previousSelection = m_selectedRow;
    retireRows();
    GenericTableViewController* controller = m_controller;
    const int count = controller ? controller->numberOfRows() : 0;
    // The selection survives only if its index still exists; e.g. row 5 with 3 rows left becomes
    // -1, without emitting selectionDidChange.
    m_selectedRow = previousSelection < count ? previousSelection : -1;
    int top = m_insetTop;
    for (int index = 0; index < count; ++index) {
        m_rowTops.push_back(top);
        // E.g. inset 10, heights 20 and 30, spacing 4 give tops 10 and 34; negative heights count
        // as 0.
        top += qMax(0, qRound(controller->heightOfRow(index))) + m_rowSpacing;
    }
    // The trailing spacing is taken off, so the example ends at 64; with no rows the end is the
    // top inset alone.
    m_rowTops.push_back(count > 0 ? top - m_rowSpacing : top);
    m_rows.assign(static_cast<size_t>(count), nullptr);
    m_container->resize(m_scroll->viewport()->width(), m_rowTops.back() + m_insetBottom);
    updateRowViews();
}

QRect GenericTableView::rowRect(int row) const {
    const int top = m_rowTops[static_cast<size_t>(row)];
    // Every row but the last loses the spacing before the next top; in the example row 0 spans 10
    // to 30 and row 1 spans 34 to 64.
    const int bottom =
        m_rowTops[static_cast<size_t>(row) + 1] - (row + 1 < numberOfRows() ? m_rowSpacing : 0);
    return QRect(0, top, m_container->width(), bottom - top);
}

QRect GenericTableView::visibleRect() const {
    return QRect(m_container->mapFrom(m_scroll->viewport(), QPoint(0, 0)),
                 m_scroll->viewport()->size());
}

void GenericTableView::updateRowViews() {
    // The flag blocks re-entry, e.g. when making a row scrolls or resizes and calls back here.
    if (m_updatingRowViews || !m_controller) {
        return;
    }
    m_updatingRowViews = true;
    // With the default margin of 600, rows up to 600 points above or below the viewport keep their
    // views.
    const QRect near = visibleRect().adjusted(0, -m_rowViewMargin, 0, m_rowViewMargin);
    QWidget* focused = firstResponder();
    int restarts = 0;
    for (int index = 0; index < numberOfRows(); ++index) {
        const bool isNear = rowRect(index).intersects(near);
        QPointer<Row>& row = m_rows[static_cast<size_t>(index)];
        if (isNear && !row) {
            const quint64 generation = m_generation;
            Row* made = makeRow(index);
            // Filling the cells calls into the controller, which may reload; m_rows was then
            // rebuilt and this Row belongs to the old rows.
            if (generation != m_generation) {
                // Filling the cell reloaded the table: start over, once.
                retireRow(made);
                if (++restarts > 1) {
                    break;
                }
                // -1 so the loop's increment restarts at row 0 over the new rows; a second reload
                // in one pass stops it instead.
                index = -1;
                continue;
            }
            m_rows[static_cast<size_t>(index)] = made;
        } else if (!isNear && row && !(focused && row->isAncestorOf(focused))) {
            // A far row holding the focused widget is kept, so scrolling does not take the focus
            // away.
            Row* far = row;
            row = nullptr;
            retireRow(far);
        }
    }
    m_updatingRowViews = false;
}

bool GenericTableView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        // Only the width follows the viewport; the height stays what reloadData set.
        m_container->resize(m_scroll->viewport()->width(), m_container->height());
        for (int index = 0; index < numberOfRows(); ++index) {
            if (Row* row = m_rows[static_cast<size_t>(index)]) {
                row->setGeometry(rowRect(index));
            }
        }
        updateRowViews();
    }
    return QWidget::eventFilter(watched, event);
}

void GenericTableView::selectRow(int row) {
    if (row == m_selectedRow) {
        return;
    }
    if (row < 0) {
        // Clearing needs empty selection allowed; a real row must be in range and approved by the
        // controller.
        if (!m_allowsEmptySelection) {
            return;
        }
    } else if (row >= numberOfRows() || !m_controller || !m_controller->shouldSelectRow(row)) {
        return;
    }
    if (m_selectedRow >= 0 && m_selectedRow < numberOfRows()) {
        if (Row* previous = m_rows[static_cast<size_t>(m_selectedRow)]) {
            previous->setSelected(false);
        }
    }
    m_selectedRow = row;
    if (row >= 0) {
        if (Row* selected = m_rows[static_cast<size_t>(row)]) {
            selected->setSelected(true);
        }
    }
    // Also emitted with -1 when the selection is cleared.
    emit selectionDidChange(row);
}

int GenericTableView::fittingHeight() const {
    // Before any reload m_rowTops is empty and only the insets count.
    int height = (m_rowTops.empty() ? m_insetTop : m_rowTops.back()) + m_insetBottom;
    if (m_header->isVisible()) {
        height += m_header->sizeHint().height();
    }
    return height;
}

std::optional<QString> GenericTableView::columnIdentifier(int column) const {
    if (column < 0 || column >= static_cast<int>(m_columns.size())) {
        return std::nullopt;
    }
    return m_columns[static_cast<size_t>(column)].identifier;
}

QWidget* GenericTableView::existingView(int row, int column) const {
    if (row < 0 || row >= numberOfRows()) {
        return nullptr;
    }
    const Row* holder = m_rows[static_cast<size_t>(row)];
    if (!holder || column < 0 || column >= static_cast<int>(holder->cells.size())) {
        return nullptr;
    }
    return holder->cells[static_cast<size_t>(column)].data();
}

int GenericTableView::rowForView(const QWidget* view) const {
    // Climbs to the container's direct child, which is a Row, then looks up its index; a view
    // outside the container gives -1.
    for (const QWidget* widget = view; widget; widget = widget->parentWidget()) {
        if (widget->parentWidget() == m_container) {
            for (size_t index = 0; index < m_rows.size(); ++index) {
                if (m_rows[index] == widget) {
                    return static_cast<int>(index);
                }
            }
            return -1;
        }
    }
    return -1;
}

std::pair<int, int> GenericTableView::rowsInVisibleRect() const {
    const QRect visible = visibleRect();
    int first = -1;
    int count = 0;
    for (int index = 0; index < numberOfRows(); ++index) {
        if (rowRect(index).intersects(visible)) {
            if (first < 0) {
                first = index;
            }
            ++count;
        }
    }
    // With no visible row the answer is first 0, count 0.
    return {qMax(first, 0), count};
}

void GenericTableView::scrollRowToVisible(int row) {
    if (row < 0 || row >= numberOfRows()) {
        return;
    }
    const QRect target = rowRect(row);
    const QRect visible = visibleRect();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Scrolls the least distance; e.g. a row spanning 100..129 below a viewport 0..79 sets 129 + 1
    // - 80 = 50.
    if (target.top() < visible.top()) {
        bar->setValue(target.top());
    } else if (target.bottom() > visible.bottom()) {
        bar->setValue(target.bottom() + 1 - visible.height());
    }
    updateRowViews();
}

QWidget* GenericTableView::firstResponder() const {
    QWidget* focused = window()->focusWidget();
    // Focus in another window counts as none.
    return focused && focused->window() == window() ? focused : nullptr;
}

void GenericTableView::makeFirstResponderNone() {
    if (QWidget* focused = firstResponder()) {
        focused->clearFocus();
    }
}
