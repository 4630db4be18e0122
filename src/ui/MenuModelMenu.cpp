#include "ui/MenuModelMenu.h"

#include <QKeyEvent>
#include <QMouseEvent>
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

void applyState(QAction* action, const MenuItem& item) {
    action->setEnabled(item.enabled);
    // Qt's actions have no mixed state: a mixed item shows as checked.
    action->setCheckable(item.state != MenuItem::State::off);
    action->setChecked(item.state != MenuItem::State::off);
}

// Validates the model's items on every aboutToShow; replaced with the model.
void installValidation(QMenu* menu, const MenuModel& model) {
    const QString name = QStringLiteral("menuModelValidation");
    delete menu->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
    if (!model.validateItem) {
        return;
    }
    auto* validation = new QObject(menu);
    validation->setObjectName(name);
    QObject::connect(menu, &QMenu::aboutToShow, validation, [menu, model] {
        const QList<QAction*> actions = menu->actions();
        for (qsizetype index = 0; index < model.items.size() && index < actions.size(); ++index) {
            if (model.items[index].isSeparator()) {
                continue;
            }
            MenuItem item = model.items[index];
            model.validateItem(item);
            applyState(actions[index], item);
        }
    });
}

}  // namespace

void fillMenu(QMenu* menu, const MenuModel& model) {
    installValidation(menu, model);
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
        action->setShortcut(item.keyEquivalent);
        // Qt reads a menu item's visible text to assistive technology; an
        // image-only item offers its accessible name as its tool tip.
        action->setToolTip(item.toolTip.isEmpty() ? item.accessibleName : item.toolTip);
        action->setData(item.representedObject);
        applyState(action, item);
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

KeepOpenMenu::KeepOpenMenu(QWidget* parent) : QMenu(parent) {}

bool KeepOpenMenu::toggle(QAction* action) {
    if (!action || !action->isEnabled() || !action->isCheckable() || action->menu() ||
        action->isSeparator()) {
        return false;
    }
    action->trigger();
    update();
    return true;
}

void KeepOpenMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && toggle(actionAt(event->position().toPoint()))) {
        return;
    }
    QMenu::mouseReleaseEvent(event);
}

void KeepOpenMenu::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        toggle(activeAction())) {
        return;
    }
    QMenu::keyPressEvent(event);
}

namespace {

void fillKeepOpenMenu(KeepOpenMenu* menu, const MenuModel& model) {
    menu->setTitle(model.title);
    for (const MenuItem& item : model.items) {
        if (item.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (item.hasSubmenu()) {
            auto* submenu = new KeepOpenMenu(menu);
            fillKeepOpenMenu(submenu, *item.submenu());
            submenu->setTitle(item.title);
            action = menu->addMenu(submenu);
        } else {
            action = menu->addAction(item.title);
            action->setCheckable(true);
            action->setChecked(item.state != MenuItem::State::off);
            if (item.handler) {
                QObject::connect(action, &QAction::triggered, menu,
                                 [copy = item] { copy.handler(copy); });
            }
        }
        action->setEnabled(item.enabled);
        action->setData(item.representedObject);
        action->setToolTip(item.toolTip.isEmpty() ? item.accessibleName : item.toolTip);
        if (item.swatchColor) {
            action->setIcon(swatchIcon(*item.swatchColor));
        }
    }
}

}  // namespace

KeepOpenMenu* makeKeepOpenMenu(const MenuModel& model, QWidget* parent) {
    auto* menu = new KeepOpenMenu(parent);
    fillKeepOpenMenu(menu, model);
    return menu;
}
