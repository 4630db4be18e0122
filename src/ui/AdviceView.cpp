/*
 * Shows a vertical stack of advice bars, one for each item that carries a view; each bar paints
 * its own background, red for critical advice and otherwise a named alert color or an orange with
 * a dark-appearance variant. The view only borrows the bars. setItems swaps the item list,
 * detaches every bar and adds the new ones, and the destructor detaches them too, so the bars stay
 * with their items. After a swap the view and its parent's layout are recomputed so the height
 * follows the bars.
 */
#include "ui/AdviceView.h"

#include "core/Localization.h"
#include "core/NamedColors.h"
#include "ui/InterfaceAppearance.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

const QString alertBackgroundName = QStringLiteral("AlertBackground");

QColor systemOrange() {
    return NamedColors::currentAppearance() == Appearance::dark ? QColor(0xFF, 0x9F, 0x0A)
                                                                : QColor(0xFF, 0x95, 0x00);
}

}  // namespace

AdviceItemView::AdviceItemView(AdviceItemStyle style, const QString& title)
    : QWidget(nullptr), m_style(style), m_label(new QLabel(title)) {
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAccessibleName(title);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    m_label->setPalette(palette);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(0);
    row->addWidget(m_label);

    // The background comes only from paintEvent, so the style's own background drawing is turned
    // off.
    setAttribute(Qt::WA_StyledBackground, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setAccessibleName(title);
    setAccessibleDescription(style == AdviceItemStyle::critical
                                 ? localized(QStringLiteral("ACCESSIBLE CRITICAL ADVICE"))
                                 : localized(QStringLiteral("ACCESSIBLE INFORMATIVE ADVICE")));
}

AdviceItemView::~AdviceItemView() = default;

QString AdviceItemView::title() const { return m_label->text(); }

QColor AdviceItemView::backgroundColor() const {
    if (m_style == AdviceItemStyle::critical) {
        return NamedColors::colorOr(NamedColors::redColorName(), NamedColors::redColorName());
    }
    return NamedColors::color(alertBackgroundName).value_or(systemOrange());
}

void AdviceItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
}

void AdviceItemView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The shared appearance is synced again before the repaint, so backgroundColor picks the
        // variant for the new palette.
        syncAppearanceWithPalette(QApplication::palette());
        update();
    }
    QWidget::changeEvent(event);
}

AdviceView::AdviceView(QWidget* parent) : QWidget(parent), m_stack(new QVBoxLayout(this)) {
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE ADVICE")));
}

AdviceView::~AdviceView() {
    // The bars belong to their items, not to this view.
    detachBars();
}

void AdviceView::detachBars() {
    // takeAt(0) returns null once the layout is empty, which ends the loop; each layout entry is
    // deleted, while its widget is only hidden and unparented.
    while (QLayoutItem* entry = m_stack->takeAt(0)) {
        if (QWidget* bar = entry->widget()) {
            bar->hide();
            bar->setParent(nullptr);
        }
        delete entry;
    }
}

void AdviceView::setItems(std::vector<AdviceItem> items) {
    // Keep the old bars alive until the new ones are in, as the same bar may
    // come back.
    std::vector<AdviceItem> previous = std::move(m_items);
    m_items = std::move(items);
    detachBars();
    for (const AdviceItem& item : m_items) {
        // An item without a view takes no place in the stack.
        if (!item.view) {
            continue;
        }
        m_stack->addWidget(item.view.get());
        item.view->show();
    }
    updateGeometry();
    // Activating the parent's layout now lets the parent take the new height at once.
    if (parentWidget() && parentWidget()->layout()) {
        parentWidget()->layout()->activate();
    }
}
