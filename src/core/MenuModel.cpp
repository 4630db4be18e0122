#include "core/MenuModel.h"

#include <limits>

MenuItem::MenuItem() = default;

MenuItem::MenuItem(const QString& title, const QVariant& representedObject, const QString& action)
    : title(title), representedObject(representedObject), action(action) {}

MenuItem MenuItem::separator() {
    MenuItem item;
    item.m_separator = true;
    item.enabled = false;
    return item;
}

MenuItem::MenuItem(const MenuItem& other)
    : title(other.title),
      keyEquivalent(other.keyEquivalent),
      representedObject(other.representedObject),
      action(other.action),
      handler(other.handler),
      enabled(other.enabled),
      state(other.state),
      indentationLevel(other.indentationLevel),
      imageName(other.imageName),
      swatchColor(other.swatchColor),
      image(other.image),
      accessibleName(other.accessibleName),
      toolTip(other.toolTip),
      tag(other.tag),
      m_separator(other.m_separator),
      m_submenu(other.m_submenu ? std::make_unique<MenuModel>(*other.m_submenu) : nullptr) {}

MenuItem& MenuItem::operator=(const MenuItem& other) {
    if (this != &other) {
        MenuItem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MenuItem::MenuItem(MenuItem&&) noexcept = default;
MenuItem& MenuItem::operator=(MenuItem&&) noexcept = default;
MenuItem::~MenuItem() = default;

std::optional<qint64> MenuItem::representedInteger() const {
    switch (representedObject.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::ULong:
            return representedObject.toLongLong();
        case QMetaType::ULongLong: {
            const qulonglong value = representedObject.toULongLong();
            if (value > qulonglong(std::numeric_limits<qint64>::max())) {
                return std::nullopt;
            }
            return qint64(value);
        }
        default:
            return std::nullopt;
    }
}

std::optional<QString> MenuItem::representedText() const {
    if (representedObject.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return representedObject.toString();
}

void MenuItem::setSubmenu(const MenuModel& submenu) {
    m_submenu = std::make_unique<MenuModel>(submenu);
}

void MenuItem::removeSubmenu() { m_submenu.reset(); }

MenuItem& MenuModel::addItem(const MenuItem& item) {
    items.append(item);
    return items.last();
}

MenuItem& MenuModel::addItem(const QString& title, const QVariant& representedObject,
                             const QString& action) {
    return addItem(MenuItem(title, representedObject, action));
}

void MenuModel::addSeparator() { items.append(MenuItem::separator()); }

std::optional<qsizetype> MenuModel::indexOf(
    const std::function<bool(const MenuItem&)>& matches) const {
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (matches(items[i])) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<qsizetype> MenuModel::indexOfRepresentedObject(const QVariant& value) const {
    return indexOf([&value](const MenuItem& item) {
        return !item.isSeparator() && item.representedObject.isValid() &&
               item.representedObject == value;
    });
}

void MenuModel::setOnlyStateOn(qsizetype index) {
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i].state = i == index ? MenuItem::State::on : MenuItem::State::off;
    }
}

bool MenuModel::trigger(qsizetype index) const {
    if (index < 0 || index >= items.size()) {
        return false;
    }
    const MenuItem& item = items[index];
    if (item.isSeparator() || !item.enabled || !item.handler) {
        return false;
    }
    item.handler(item);
    return true;
}
