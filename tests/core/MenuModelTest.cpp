/*
 * Tests MenuModel and MenuItem, the data behind pop-up menus. It covers represented values, lookup
 * by value, item state, calling handlers on trigger and deep copying of submenus.
 */
#include "core/MenuModel.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;

TEST(MenuModel, ItemsCarryWhatThePopUpsNeed) {
    MenuModel menu;
    menu.autoenablesItems = false;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        menu.addItem(u"Day %1"_s.arg(weekday), weekday, u"selectWeekday(_:)"_s);
    }
    menu.addSeparator();
    MenuItem& never = menu.addItem(u"NEVER"_s, u"NEVER"_s);
    never.keyEquivalent = QKeySequence(u"Ctrl+N"_s);
    never.state = MenuItem::State::mixed;
    never.indentationLevel = 1;
    never.swatchColor = QColor(Qt::red);
    never.imageName = u"person"_s;

    // Seven day items, a separator and NEVER make nine items, and the separator at index 7 is
    // disabled.
    ASSERT_EQ(menu.count(), 9);
    EXPECT_TRUE(menu.items[7].isSeparator());
    EXPECT_FALSE(menu.items[7].enabled);
    EXPECT_EQ(menu.items[0].representedInteger(), 1);
    EXPECT_EQ(menu.items[0].action, u"selectWeekday(_:)"_s);
    EXPECT_EQ(menu.items[8].representedInteger(), std::nullopt);
    EXPECT_EQ(menu.items[8].representedText(), u"NEVER"_s);
    // representedInteger answers only for integer values. A double or a bool gives nullopt even
    // where the value could be converted, while qlonglong 3 gives 3.
    EXPECT_EQ(MenuItem(u"x"_s, 2.0).representedInteger(), std::nullopt);
    EXPECT_EQ(MenuItem(u"x"_s, true).representedInteger(), std::nullopt);
    EXPECT_EQ(MenuItem(u"x"_s, qlonglong(3)).representedInteger(), 3);

    // Lookup compares represented values: 7 is the seventh day, at index 6. 8 was never added, and
    // a null QVariant matches no item.
    EXPECT_EQ(menu.indexOfRepresentedObject(7), 6);
    EXPECT_EQ(menu.indexOfRepresentedObject(u"NEVER"_s), 8);
    EXPECT_EQ(menu.indexOfRepresentedObject(8), std::nullopt);
    EXPECT_EQ(menu.indexOfRepresentedObject(QVariant()), std::nullopt);

    // setOnlyStateOn turns item 2 on and every other item off, including the mixed NEVER.
    menu.setOnlyStateOn(2);
    EXPECT_EQ(menu.items[2].state, MenuItem::State::on);
    EXPECT_EQ(menu.items[8].state, MenuItem::State::off);
}

TEST(MenuModel, TriggerCallsEnabledHandlersOnly) {
    MenuModel menu;
    QVariant chosen;
    const auto handler = [&chosen](const MenuItem& item) { chosen = item.representedObject; };
    menu.addItem(u"a"_s, 1).handler = handler;
    MenuItem& disabled = menu.addItem(u"b"_s, 2);
    disabled.handler = handler;
    disabled.enabled = false;
    menu.addSeparator();
    menu.addItem(u"no handler"_s, 4);

    EXPECT_TRUE(menu.trigger(0));
    EXPECT_EQ(chosen, QVariant(1));
    // Index 1 is disabled, 2 is the separator and 3 has no handler, while 4 and -1 are out of
    // range. Each returns false and leaves chosen as item 0 set it.
    for (const qsizetype index : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(4),
                                  qsizetype(-1)}) {
        EXPECT_FALSE(menu.trigger(index)) << index;
    }
    EXPECT_EQ(chosen, QVariant(1));
}

TEST(MenuModel, CopiesAreDeep) {
    MenuModel sub(u"People"_s);
    sub.addItem(u"Anna"_s, u"A"_s);
    MenuModel menu;
    menu.addItem(u"Add"_s).setSubmenu(sub);

    // A copy must own its submenu. Renaming the copy's first item and adding Ben leaves the
    // original with its single Anna item.
    MenuModel copy = menu;
    ASSERT_TRUE(copy.items[0].hasSubmenu());
    copy.items[0].submenu()->items[0].title = u"Changed"_s;
    copy.items[0].submenu()->addItem(u"Ben"_s);
    EXPECT_EQ(menu.items[0].submenu()->items[0].title, u"Anna"_s);
    EXPECT_EQ(menu.items[0].submenu()->count(), 1);
    EXPECT_EQ(copy.items[0].submenu()->title, u"People"_s);

    // Assignment also copies deeply. After it, removing the submenu from menu leaves the submenu
    // of copy in place.
    menu = copy;
    EXPECT_EQ(menu.items[0].submenu()->count(), 2);
    menu.items[0].removeSubmenu();
    EXPECT_FALSE(menu.items[0].hasSubmenu());
    EXPECT_TRUE(copy.items[0].hasSubmenu());
}

}  // namespace
