#include "app/editor/EditorRowWidgets.h"

#include "ui/MenuModelMenu.h"
#include "ui/PlainTableViewCells.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace editorrows {

namespace {

// Keeps a pop-up's menu model with the pop-up and maps its entries back to
// the menu's items.
class PopUpBinding : public QObject {
public:
    explicit PopUpBinding(QComboBox* popUp) : QObject(popUp) {
        setObjectName(u"EditorPopUpBinding"_s);
        connect(popUp, &QComboBox::activated, this, [this](int index) {
            if (index < 0 || index >= static_cast<int>(entryItems.size())) {
                return;
            }
            const qsizetype item = entryItems[static_cast<size_t>(index)];
            if (item >= 0) {
                // The handler may rebuild the table and with it this pop-up.
                const MenuModel chosen = menu;
                chosen.trigger(item);
            }
        });
    }
    MenuModel menu;
    // The menu item index of each pop-up entry (-1 for separators).
    std::vector<qsizetype> entryItems;
};

}  // namespace

void bindPopUp(QComboBox* popUp, const MenuModel& menu, std::optional<qsizetype> selected) {
    auto* binding =
        popUp->findChild<PopUpBinding*>(u"EditorPopUpBinding"_s, Qt::FindDirectChildrenOnly);
    if (!binding) {
        binding = new PopUpBinding(popUp);
    }
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    binding->menu = menu;
    binding->entryItems.clear();
    int selectedEntry = -1;
    for (qsizetype index = 0; index < menu.items.size(); ++index) {
        const MenuItem& item = menu.items[index];
        if (item.isSeparator()) {
            popUp->insertSeparator(popUp->count());
            binding->entryItems.push_back(-1);
            continue;
        }
        QIcon icon;
        if (!item.image.isNull()) {
            icon = QIcon(QPixmap::fromImage(item.image));
        } else if (item.swatchColor) {
            QPixmap swatch(12, 12);
            swatch.fill(*item.swatchColor);
            icon = QIcon(swatch);
        }
        popUp->addItem(icon, item.title);
        const int entry = popUp->count() - 1;
        if (!item.accessibleName.isEmpty()) {
            popUp->setItemData(entry, item.accessibleName, Qt::AccessibleTextRole);
        }
        if (!item.enabled) {
            popUp->setItemData(entry, 0, Qt::UserRole - 1);
        }
        binding->entryItems.push_back(index);
        if (selected && *selected == index) {
            selectedEntry = entry;
        }
    }
    popUp->setCurrentIndex(selectedEntry);
}

QToolButton* segmentButton(SegmentedControl* control, int segment) {
    const QList<QToolButton*> buttons =
        control->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (segment < 0 || segment >= buttons.size()) {
        return nullptr;
    }
    return buttons[segment];
}

void attachSegmentMenu(SegmentedControl* control, int segment, QMenu* menu) {
    QToolButton* button = segmentButton(control, segment);
    if (!button) {
        delete menu;
        return;
    }
    menu->setParent(button, menu->windowFlags());
    button->setCheckable(false);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void makeMomentary(SegmentedControl* control) {
    for (QToolButton* button :
         control->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        button->setCheckable(false);
    }
}

void applyTitleLook(QLabel* label, const EditorRowPresentation& row) {
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(20);
    font.setStrikeOut(row.titleAttributes.strikethroughStyle.value_or(0) != 0);
    label->setFont(font);
    QPalette palette = label->palette();
    if (row.titleAttributes.foregroundColor) {
        palette.setColor(QPalette::WindowText, *row.titleAttributes.foregroundColor);
    } else {
        palette.setColor(QPalette::WindowText,
                         QApplication::palette(label).color(QPalette::WindowText));
    }
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
}

void applyAlertLook(QLabel* label, bool alert) {
    if (alert) {
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, QColor(255, 59, 48));
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    } else if (label->autoFillBackground()) {
        label->setAutoFillBackground(false);
        label->setPalette(QPalette());
    }
}

QString accessibleNameFor(const std::optional<QString>& label, const QString& fallback) {
    if (!label || label->trimmed().isEmpty()) {
        return fallback;
    }
    QString name = label->trimmed();
    if (name.endsWith(u':')) {
        name.chop(1);
    }
    return name;
}

}  // namespace editorrows
