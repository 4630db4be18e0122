#include "ui/MenuModelMenu.h"

#include <QPainter>
#include <QPixmap>

namespace {

QIcon swatchIcon(const QColor& color) {
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    return QIcon(pixmap);
}

}  // namespace

void fillMenu(QMenu* menu, const MenuModel& model) {
    menu->clear();
    menu->setTitle(model.title);
    for (const MenuItem& item : model.items) {
        if (item.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        const QString indent(item.indentationLevel * 4, QLatin1Char(' '));
        QAction* action = nullptr;
        if (item.hasSubmenu()) {
            QMenu* submenu = menu->addMenu(indent + item.title);
            fillMenu(submenu, *item.submenu());
            submenu->setTitle(indent + item.title);
            action = submenu->menuAction();
        } else {
            action = menu->addAction(indent + item.title);
            if (item.handler) {
                QObject::connect(action, &QAction::triggered, menu,
                                 [copy = item] { copy.handler(copy); });
            }
        }
        action->setEnabled(item.enabled);
        action->setShortcut(item.keyEquivalent);
        // Qt reads a menu item's visible text to assistive technology; an
        // image-only item offers its accessible name as its tool tip.
        action->setToolTip(item.toolTip.isEmpty() ? item.accessibleName : item.toolTip);
        action->setData(item.representedObject);
        // Qt's actions have no mixed state: a mixed item shows as checked.
        if (item.state != MenuItem::State::off) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.swatchColor) {
            action->setIcon(swatchIcon(*item.swatchColor));
        }
        if (!item.image.isNull()) {
            action->setIcon(QIcon(QPixmap::fromImage(item.image)));
        }
    }
}

QMenu* makeMenu(const MenuModel& model, QWidget* parent) {
    auto* menu = new QMenu(parent);
    fillMenu(menu, model);
    return menu;
}
