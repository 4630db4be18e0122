#include "app/sidebar/MainSourceListView.h"

#include "ui/GenericOutlineView.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QVBoxLayout>

MainSourceListView::MainSourceListView(MainSourceListServices services, QWidget* parent)
    : QWidget(parent),
      m_outlineView(new GenericOutlineView(this)),
      m_controller(new MainSourceListViewController(std::move(services), this)) {
    setObjectName(QStringLiteral("mainSourceList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outlineView);
    // The option images stand in for the check box and radio indicators.
    m_outlineView->setStyleSheet(
        QStringLiteral("QCheckBox::indicator { width: 0px; height: 0px; }"));
    m_outlineView->installEventFilter(this);
    // A palette change reaches this widget before its children.
    m_controller->setPaletteSource(this);
    m_controller->loadView(m_outlineView);
}

MainSourceListView::~MainSourceListView() = default;

void MainSourceListView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_controller->handlePaletteDidChange();
    }
}

bool MainSourceListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_outlineView || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    GenericOutlineItemModel* model = m_outlineView->outlineModel();
    const QModelIndex current = m_outlineView->currentIndex();
    const GenericOutlineItem* item = model->itemForIndex(current);
    auto buttonOf = [this](const QModelIndex& index) -> QAbstractButton* {
        auto* cell = qobject_cast<GenericOutlineViewCell*>(m_outlineView->indexWidget(index));
        return cell ? cell->genericButton.data() : nullptr;
    };
    switch (key->key()) {
        case Qt::Key_Space:
            if (item && item->cellViewIdentifier == CellViewIdentifier::outlineOption) {
                if (QAbstractButton* button = buttonOf(current)) {
                    button->click();
                }
                return true;
            }
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            if (item && item->selectionEnabled) {
                m_outlineView->selectionModel()->select(
                    current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return true;
            }
            const GenericOutlineItemPtr setup =
                m_controller->reusableItemsByIdentifier.value(QStringLiteral("setupPersons"));
            if (setup) {
                if (QAbstractButton* button = buttonOf(model->indexForItem(setup.get()))) {
                    button->click();
                    return true;
                }
            }
            return false;
        }
        default:
            return false;
    }
}
