#include "ui/AdviceView.h"

#include "core/NamedColors.h"
#include "ui/InterfaceAppearance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

using namespace Qt::Literals::StringLiterals;

class Advice : public ::testing::Test {
protected:
    void TearDown() override { NamedColors::reset(); }

    // Lays the view out at a width, as a window would.
    void layOut(int width) {
        view.show();
        view.resize(width, view.heightForWidth(width) > 0 ? view.heightForWidth(width)
                                                          : view.sizeHint().height());
        view.layout()->activate();
        for (const AdviceItem& item : view.items()) {
            item.view->layout()->activate();
        }
    }

    AdviceView view;
};

TEST_F(Advice, BarsAreReplacedWholesale) {
    const std::vector<AdviceItem> two = {
        AdviceItem::make(AdviceItemStyle::critical, u"Shared read-only"_s),
        AdviceItem::make(AdviceItemStyle::informative, u"Changed elsewhere"_s)};
    view.setItems(two);
    view.setItems(two);
    EXPECT_EQ(view.layout()->count(), 2);

    view.setItems({});
    EXPECT_EQ(view.layout()->count(), 0);
    EXPECT_EQ(view.sizeHint().height(), 0);
    // A dropped bar lives on with its item.
    EXPECT_EQ(two[0].view->parent(), nullptr);
}

TEST_F(Advice, BarsStackInOrderAsWideAsTheView) {
    std::vector<AdviceItem> items;
    for (const QString& title : {u"First"_s, u"Second"_s, u"Third"_s}) {
        items.push_back(AdviceItem::make(AdviceItemStyle::informative, title));
    }
    view.setItems(items);
    layOut(300);
    for (size_t index = 0; index < items.size(); ++index) {
        const QRect bar = items[index].view->geometry();
        EXPECT_EQ(bar.width(), 300);
        if (index > 0) {
            EXPECT_EQ(bar.top(), items[index - 1].view->geometry().bottom() + 1 + 1);
        }
        EXPECT_EQ(view.layout()->itemAt(static_cast<int>(index))->widget(),
                  items[index].view.get());
    }
}

TEST_F(Advice, ALongTitleWrapsAndTheBarGrows) {
    const AdviceItem shortItem = AdviceItem::make(AdviceItemStyle::critical, u"Short"_s);
    const AdviceItem longItem = AdviceItem::make(
        AdviceItemStyle::critical, QString(u"Too long for one line. "_s).repeated(12));
    const int width = 200;
    const int oneLine = shortItem.view->heightForWidth(width);
    const int wrapped = longItem.view->heightForWidth(width);
    EXPECT_GT(wrapped, oneLine * 2);
    view.setItems({longItem});
    layOut(width);
    const QRect label = longItem.view->findChild<QLabel*>()->geometry();
    EXPECT_EQ(label.left(), 10);
    EXPECT_EQ(label.top(), 10);
    EXPECT_EQ(longItem.view->height() - label.bottom() - 1, 10);
}

TEST_F(Advice, BarsTakeTheirStyleColourInBothAppearances) {
    const AdviceItem critical = AdviceItem::make(AdviceItemStyle::critical, u"C"_s);
    const AdviceItem informative = AdviceItem::make(AdviceItemStyle::informative, u"I"_s);
    const QColor orangeLight(0xFF, 0x95, 0x00);
    EXPECT_EQ(critical.view->backgroundColor(),
              *NamedColors::color(NamedColors::redColorName(), Appearance::light));
    EXPECT_EQ(informative.view->backgroundColor(), orangeLight);

    NamedColors::insert(u"AlertBackground"_s, QColor(200, 120, 0), QColor(120, 70, 0));
    EXPECT_EQ(informative.view->backgroundColor(), QColor(200, 120, 0));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    syncAppearanceWithPalette(dark);
    EXPECT_EQ(informative.view->backgroundColor(), QColor(120, 70, 0));
    EXPECT_EQ(critical.view->backgroundColor(),
              *NamedColors::color(NamedColors::redColorName(), Appearance::dark));
}

TEST_F(Advice, BarsFillEveryPixelAtDoubleDensity) {
    const AdviceItem critical = AdviceItem::make(AdviceItemStyle::critical, u"Read only"_s);
    critical.view->resize(120, 40);
    QImage image(240, 80, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    critical.view->render(&image);
    const QColor red = critical.view->backgroundColor();
    for (const QPoint corner : {QPoint(0, 0), QPoint(239, 0), QPoint(0, 79), QPoint(239, 79)}) {
        EXPECT_EQ(image.pixelColor(corner), red) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(critical.view->accessibleName(), u"Read only"_s);
}

}  // namespace
