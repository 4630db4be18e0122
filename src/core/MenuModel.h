#pragma once

// A toolkit-neutral menu: what the model types build for their pop-up menus
// (weekdays, recurrence units and steps, alert rules, map links, people,
// tags). The interface layer turns a MenuModel into a QMenu (or a pop-up
// button's items) and calls an item's handler when the user chooses it.
//
// Menus are values: copying a menu copies its items and their submenus.

#include <QColor>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class MenuModel;

class MenuItem {
public:
    enum class State { off, on, mixed };
    using Handler = std::function<void(const MenuItem&)>;

    MenuItem();
    explicit MenuItem(const QString& title, const QVariant& representedObject = {},
                      const QString& action = {});
    static MenuItem separator();

    MenuItem(const MenuItem& other);
    MenuItem& operator=(const MenuItem& other);
    MenuItem(MenuItem&&) noexcept;
    MenuItem& operator=(MenuItem&&) noexcept;
    ~MenuItem();

    bool isSeparator() const { return m_separator; }

    QString title;
    // The shortcut shown with the item; empty for none.
    QKeySequence keyEquivalent;
    // The value the item stands for: a number, a code text or a registered
    // value type; read back by the menus' item lookups.
    QVariant representedObject;
    // The name of the operation the item starts, such as
    // "handleOpenAppleMapsLocationURL(_:)"; informational.
    QString action;
    // Called with the item when the user chooses it.
    Handler handler;
    bool enabled = true;
    State state = State::off;
    int indentationLevel = 0;
    // A named image shown before the title; empty for none.
    QString imageName;
    // A colour swatch shown before the title.
    std::optional<QColor> swatchColor;
    // A ready image shown before the title; null for none.
    QImage image;
    // What assistive technology reads for the item when its title is empty
    // or does not say enough (an image-only item); empty: the title.
    QString accessibleName;
    QString toolTip;
    int tag = 0;

    // The represented object when it holds an integer (not a text, a
    // floating-point number or a Boolean).
    std::optional<qint64> representedInteger() const;
    // The represented object when it holds a text.
    std::optional<QString> representedText() const;

    bool hasSubmenu() const { return m_submenu != nullptr; }
    const MenuModel* submenu() const { return m_submenu.get(); }
    MenuModel* submenu() { return m_submenu.get(); }
    void setSubmenu(const MenuModel& submenu);
    void removeSubmenu();

private:
    bool m_separator = false;
    std::unique_ptr<MenuModel> m_submenu;
};

class MenuModel {
public:
    MenuModel() = default;
    explicit MenuModel(const QString& title) : title(title) {}

    QString title;
    // Whether the interface layer may enable items by itself; the model
    // types' menus switch it off and set each item's `enabled`.
    bool autoenablesItems = true;
    QList<MenuItem> items;
    // Called for each item (separators and submenu holders included) each
    // time the menu is about to show; it sets the item's `enabled` and
    // `state` from what holds at that moment. None keeps them as built.
    std::function<void(MenuItem&)> validateItem;

    qsizetype count() const { return items.size(); }
    bool isEmpty() const { return items.isEmpty(); }

    MenuItem& addItem(const MenuItem& item);
    MenuItem& addItem(const QString& title, const QVariant& representedObject = {},
                      const QString& action = {});
    void addSeparator();

    // The index of the first item that matches, or absent.
    std::optional<qsizetype> indexOf(const std::function<bool(const MenuItem&)>& matches) const;
    std::optional<qsizetype> indexOfRepresentedObject(const QVariant& value) const;

    // Sets the state of one item to on and of every other item to off, as a
    // pop-up's selection shows.
    void setOnlyStateOn(qsizetype index);

    // Calls the handler of an enabled, non-separator item; false when nothing
    // was called.
    bool trigger(qsizetype index) const;
};
