#include "ui/GenericTableView.h"

#include "core/Localization.h"
#include "ui/GenericTableViewCell.h"
#include "ui/GenericTableViewController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

class GenericTableView::Row : public QWidget {
public:
    Row(GenericTableView* table, int index) : QWidget(nullptr), m_table(table), m_index(index) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        setAccessibleName(localized(QStringLiteral("ACCESSIBLE ROW [NUMBER]"),
                                    {{QStringLiteral("[NUMBER]"), QString::number(index + 1)}}));
    }

    int index() const { return m_index; }
    std::vector<QPointer<QWidget>> cells;

    void setSelected(bool selected) {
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
      m_rowsLayout(new QVBoxLayout(m_container)),
      m_reuseHolder(new QWidget(this)) {
    m_reuseHolder->hide();
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_container);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_scroll, 1);
    m_header->hide();
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE TABLE")));
}

GenericTableView::~GenericTableView() = default;

void GenericTableView::setColumns(std::vector<TableColumn> columns) {
    m_columns = columns.empty() ? std::vector<TableColumn>{TableColumn{}} : std::move(columns);
    applyHeader();
}

void GenericTableView::applyHeader() {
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

void GenericTableView::setRowSpacing(int spacing) { m_rowsLayout->setSpacing(spacing); }

void GenericTableView::setContentInsets(int top, int bottom) {
    m_rowsLayout->setContentsMargins(0, top, 0, bottom);
}

void GenericTableView::setController(GenericTableViewController* controller) {
    m_controller = controller;
}

void GenericTableView::registerNib(const CellNib& nib, const QString& identifier) {
    m_nibs.insert(identifier, nib);
}

QWidget* GenericTableView::makeView(const QString& identifier, QObject* owner) {
    QList<QPointer<QWidget>>& queue = m_reuseQueue[identifier];
    while (!queue.isEmpty()) {
        if (QWidget* reused = queue.takeFirst().data()) {
            reused->setParent(nullptr);
            return reused;
        }
    }
    const auto nib = m_nibs.constFind(identifier);
    if (nib == m_nibs.cend() || !*nib) {
        return nullptr;
    }
    QWidget* view = (*nib)(identifier, owner);
    if (auto* cell = qobject_cast<GenericTableViewCell*>(view)) {
        cell->reuseIdentifier = identifier;
    }
    return view;
}

void GenericTableView::retireRows() {
    for (Row* row : m_rows) {
        for (const QPointer<QWidget>& view : row->cells) {
            auto* cell = qobject_cast<GenericTableViewCell*>(view.data());
            if (cell && !cell->reuseIdentifier.isEmpty()) {
                cell->setEmphasized(false);
                cell->setParent(m_reuseHolder);
                m_reuseQueue[cell->reuseIdentifier].append(cell);
            }
        }
        m_rowsLayout->removeWidget(row);
        row->hide();
        // A cell's control may be the sender of the call that reloads.
        row->deleteLater();
    }
    m_rows.clear();
}

void GenericTableView::reloadData() {
    const int previousSelection = m_selectedRow;
    retireRows();
    m_selectedRow = -1;
    GenericTableViewController* controller = m_controller;
    const int count = controller ? controller->numberOfRows() : 0;
    for (int index = 0; index < count; ++index) {
        auto* row = new Row(this, index);
        row->setFixedHeight(qMax(0, qRound(controller->heightOfRow(index))));
        row->setProperty("isGroupRow", controller->isGroupRow(index));
        m_rowsLayout->insertWidget(index, row);
        m_rows.push_back(row);
        for (size_t column = 0; column < m_columns.size(); ++column) {
            const QString& identifier = m_columns[column].identifier;
            QWidget* cell = controller->viewForRow(index, identifier);
            QWidget* slot = cell ? cell : new QWidget;
            slot->setParent(row);
            if (m_columns[column].width > 0) {
                slot->setFixedWidth(m_columns[column].width);
                row->layout()->addWidget(slot);
            } else {
                static_cast<QHBoxLayout*>(row->layout())->addWidget(slot, 1);
            }
            slot->show();
            row->cells.emplace_back(cell);
        }
        row->show();
    }
    if (previousSelection >= 0 && previousSelection < count) {
        m_selectedRow = previousSelection;
        m_rows[static_cast<size_t>(previousSelection)]->setSelected(true);
    }
    m_container->adjustSize();
}

void GenericTableView::selectRow(int row) {
    if (row == m_selectedRow) {
        return;
    }
    if (row < 0) {
        if (!m_allowsEmptySelection) {
            return;
        }
    } else if (row >= numberOfRows() || !m_controller || !m_controller->shouldSelectRow(row)) {
        return;
    }
    if (m_selectedRow >= 0 && m_selectedRow < numberOfRows()) {
        m_rows[static_cast<size_t>(m_selectedRow)]->setSelected(false);
    }
    m_selectedRow = row;
    if (row >= 0) {
        m_rows[static_cast<size_t>(row)]->setSelected(true);
    }
    emit selectionDidChange(row);
}

int GenericTableView::fittingHeight() const {
    const QMargins margins = m_rowsLayout->contentsMargins();
    int height = margins.top() + margins.bottom();
    for (size_t index = 0; index < m_rows.size(); ++index) {
        height += m_rows[index]->height() + (index > 0 ? m_rowsLayout->spacing() : 0);
    }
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
    if (column < 0 || column >= static_cast<int>(holder->cells.size())) {
        return nullptr;
    }
    return holder->cells[static_cast<size_t>(column)].data();
}

int GenericTableView::rowForView(const QWidget* view) const {
    for (const QWidget* widget = view; widget; widget = widget->parentWidget()) {
        if (widget->parentWidget() == m_container) {
            for (const Row* row : m_rows) {
                if (row == widget) {
                    return row->index();
                }
            }
            return -1;
        }
    }
    return -1;
}

std::pair<int, int> GenericTableView::rowsInVisibleRect() const {
    const QRect visible(m_container->mapFrom(m_scroll->viewport(), QPoint(0, 0)),
                        m_scroll->viewport()->size());
    int first = -1;
    int count = 0;
    for (const Row* row : m_rows) {
        if (row->geometry().intersects(visible)) {
            if (first < 0) {
                first = row->index();
            }
            ++count;
        }
    }
    return {qMax(first, 0), count};
}

void GenericTableView::scrollRowToVisible(int row) {
    if (row < 0 || row >= numberOfRows()) {
        return;
    }
    m_scroll->ensureWidgetVisible(m_rows[static_cast<size_t>(row)], 0, 0);
}

QWidget* GenericTableView::firstResponder() const {
    QWidget* focused = window()->focusWidget();
    return focused && focused->window() == window() ? focused : nullptr;
}

void GenericTableView::makeFirstResponderNone() {
    if (QWidget* focused = firstResponder()) {
        focused->clearFocus();
    }
}
