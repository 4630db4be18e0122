#include "app/common/PaletteColorMenu.h"

#include "core/NamedColors.h"
#include "ui/MenuModelMenu.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(PaletteColorMenu, FifteenImageItemsCarryTheirColourAndAName) {
    std::optional<ColorEncoded> picked;
    const MenuModel menu = paletteColorMenu(
        [&picked](const MenuItem& item) { picked = representedColorEncoded(item); },
        QStringLiteral("handlePersonColor(_:)"));
    ASSERT_EQ(menu.count(), 15);
    QStringList names;
    for (qsizetype index = 0; index < menu.count(); ++index) {
        const MenuItem& item = menu.items[index];
        SCOPED_TRACE(index);
        EXPECT_TRUE(item.title.isEmpty());
        EXPECT_EQ(item.action, QStringLiteral("handlePersonColor(_:)"));
        const std::optional<ColorEncoded> color = representedColorEncoded(item);
        ASSERT_TRUE(color);
        EXPECT_EQ(color->index, index);
        EXPECT_EQ(color->version, QStringLiteral("183"));
        // The swatch keeps its shape and takes the colour, fully opaque.
        ASSERT_FALSE(item.image.isNull());
        EXPECT_EQ(centre(item.image).rgb(), color->color().rgb());
        EXPECT_EQ(centre(item.image).alpha(), 255);
        EXPECT_EQ(item.image.pixelColor(0, 0).alpha(), 0);
        EXPECT_FALSE(item.accessibleName.isEmpty());
        EXPECT_FALSE(item.accessibleName.startsWith(QStringLiteral("COLOR")));
        names << item.accessibleName;
    }
    EXPECT_EQ(names.removeDuplicates(), 0);
    EXPECT_EQ(names[9], QStringLiteral("Soft blue"));
    ASSERT_TRUE(menu.trigger(10));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->index, 10);

    // As a Qt menu: image-only actions whose tool tips name the colours.
    const std::unique_ptr<QMenu> qmenu(makeMenu(menu));
    ASSERT_EQ(qmenu->actions().size(), 15);
    EXPECT_TRUE(qmenu->actions()[3]->text().isEmpty());
    EXPECT_FALSE(qmenu->actions()[3]->icon().isNull());
    EXPECT_EQ(qmenu->actions()[3]->toolTip(), names[3]);
}

TEST(PaletteColorMenu, AMissingColourIsRedAndAMissingSwatchGivesEmptyImages) {
    NamedColors::remove(QStringLiteral("PersonProfile.SoftBlue"));
    const MenuModel menu = paletteColorMenu();
    NamedColors::reset();
    const QColor red = NamedColors::color(NamedColors::redColorName()).value();
    EXPECT_EQ(centre(menu.items[9].image).rgb(), red.rgb());
    EXPECT_EQ(representedColorEncoded(menu.items[9])->index, 9);
    EXPECT_NE(centre(menu.items[8].image).rgb(), red.rgb());

    const MenuModel withoutSwatch = paletteColorMenu(QImage(), {}, {});
    ASSERT_EQ(withoutSwatch.count(), 15);
    for (const MenuItem& item : withoutSwatch.items) {
        EXPECT_TRUE(item.image.isNull());
        EXPECT_EQ(item.image.size(), QSize(0, 0));
        EXPECT_TRUE(representedColorEncoded(item));
    }
}

}  // namespace
