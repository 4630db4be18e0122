#include "ui/MenuModelMenu.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Qt::Literals::StringLiterals;

TEST(MenuModelMenu, TheMenuShowsTheModelAndCallsItsHandlers) {
    QString chosen;
    MenuModel model(u"Repeat"_s);
    MenuItem& weekly = model.addItem(u"Weekly"_s, u"WEEK"_s);
    weekly.state = MenuItem::State::on;
    weekly.keyEquivalent = QKeySequence(u"Ctrl+W"_s);
    weekly.handler = [&chosen](const MenuItem& item) { chosen = *item.representedText(); };
    MenuItem& never = model.addItem(u"Never"_s, u"NEVER"_s);
    never.enabled = false;
    never.handler = [&chosen](const MenuItem&) { chosen = u"never"_s; };
    model.addSeparator();
    MenuModel steps(u"Every"_s);
    steps.addItem(u"2 weeks"_s, 2).swatchColor = QColor(Qt::blue);
    MenuItem more(u"Every"_s);
    more.setSubmenu(steps);
    model.addItem(more);

    std::unique_ptr<QMenu> menu(makeMenu(model));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(menu->title(), u"Repeat"_s);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(u"Ctrl+W"_s));
    EXPECT_EQ(actions[0]->data(), u"WEEK"_s);
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    ASSERT_NE(actions[3]->menu(), nullptr);
    EXPECT_EQ(actions[3]->menu()->actions().at(0)->text(), u"2 weeks"_s);
    EXPECT_FALSE(actions[3]->menu()->actions().at(0)->icon().isNull());

    actions[0]->trigger();
    EXPECT_EQ(chosen, u"WEEK"_s);
    actions[1]->trigger();  // disabled: nothing happens
    EXPECT_EQ(chosen, u"WEEK"_s);

    // Refilling replaces what was there.
    fillMenu(menu.get(), MenuModel(u"Empty"_s));
    EXPECT_TRUE(menu->actions().isEmpty());
}

}  // namespace
