#pragma once

// Options offered in pop-up menus: every stored enumeration with a `title`
// overload. The menu holds one item per case in declaration order, titled
// with the case's title and representing its stored code; automatic item
// enabling is off.

#include "core/MenuModel.h"
#include "core/StoredCode.h"

#include <QString>
#include <QVariant>

#include <concepts>
#include <optional>

template <class E>
concept Pickable = HasStoredCodes<E> && requires(E value) {
    { title(value) } -> std::convertible_to<QString>;
};

template <Pickable E>
MenuModel pickerMenu(const MenuItem::Handler& handler = {}, const QString& action = {}) {
    MenuModel menu;
    menu.autoenablesItems = false;
    for (E value : allCases<E>()) {
        MenuItem& item = menu.addItem(title(value), QVariant(codeOf(value)), action);
        item.handler = handler;
    }
    return menu;
}

// The case an item of a picker menu stands for; none for other items.
template <Pickable E>
std::optional<E> pickedValue(const MenuItem& item) {
    const std::optional<QString> code = item.representedText();
    return code ? fromCode<E>(*code) : std::nullopt;
}

// The index of the item that stands for the case, or none.
template <Pickable E>
std::optional<qsizetype> pickerMenuItem(E value, const MenuModel& menu) {
    for (qsizetype index = 0; index < menu.count(); ++index) {
        if (pickedValue<E>(menu.items.at(index)) == value) {
            return index;
        }
    }
    return std::nullopt;
}
