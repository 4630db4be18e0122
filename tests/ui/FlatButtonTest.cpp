/*
 * Tests the flat button's pure layout function, which places icon, title and container for each
 * image position, and its mouse handling through press, move and release events sent straight to
 * it. The fixture sizes the button to 100 by 26, counts action signals and presses at its centre.
 * Colour getters report what each layer was given, so states are checked without painting.
 */
#include "support/LogCapture.h"
#include "ui/FlatButton.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

using Position = FlatButton::ImagePosition;

// With no image or an overlapping one the title is centred at (100 - 40) / 2 = 30 across and (26 -
// 10) / 2 = 8 down; the 16-point icon sits (26 - 16) / 2 = 5 down, its right-side place mirroring
// the left.
TEST(FlatButtonLayout, PlacesIconTitleAndContainer) {
    const struct {
        QSizeF bounds;
        Position position;
        QPointF icon;
        QPointF title;
    } cases[] = {
        {{100, 26}, Position::imageLeft, {44.0 / 3, 5}, {54, 8}},
        {{100, 26}, Position::imageRight, {100 - 16 - 44.0 / 3, 5}, {2, 8}},
        {{100, 26}, Position::noImage, {0, 0}, {30, 8}},
        {{100, 26}, Position::imageOverlaps, {0, 0}, {30, 8}},
    };
    for (const auto& entry : cases) {
        const FlatButton::Geometry geometry = FlatButton::layout(
            entry.bounds, 26, QSizeF(40, 10), QRectF(0, 0, 16, 16), entry.position);
        EXPECT_NEAR(geometry.icon.x(), entry.icon.x(), 0.01) << int(entry.position);
        EXPECT_NEAR(geometry.icon.y(), entry.icon.y(), 0.01) << int(entry.position);
        EXPECT_EQ(geometry.title.topLeft(), entry.title) << int(entry.position);
        EXPECT_EQ(geometry.title.size(), QSizeF(40, 10));
    }
    // A higher button centres a container of at most 26 points.
    EXPECT_EQ(FlatButton::layout({80, 40}, 26, {}, {}, Position::noImage).container,
              QRectF(0, 7, 80, 26));
    // Lower than 26, the container takes the button's full 20.
    EXPECT_EQ(FlatButton::layout({80, 20}, 26, {}, {}, Position::noImage).container,
              QRectF(0, 0, 80, 20));

    // An image above the title is not supported: layout logs an error and leaves the title at the
    // origin.
    LogCapture log;
    const FlatButton::Geometry above = FlatButton::layout(
        {100, 26}, 26, QSizeF(40, 10), QRectF(0, 0, 16, 16), Position::imageAbove);
    EXPECT_EQ(above.title.topLeft(), QPointF(0, 0));
    EXPECT_EQ(
        log.text(),
        "Error in <FlatButton> positionTitleAndImage() [#203] Unsupported image position\n\n");
}

class FlatButtonMouse : public ::testing::Test {
protected:
    FlatButton button;
    int actions = 0;

    void SetUp() override {
        button.resize(100, 26);
        QObject::connect(&button, &FlatButton::action, [this] { ++actions; });
    }
    void send(QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &event);
    }
    void press() { send(QEvent::MouseButtonPress, {50, 13}); }
    void release() { send(QEvent::MouseButtonRelease, {50, 13}); }
};

TEST_F(FlatButtonMouse, MomentaryIsActiveOnlyWhilePressedAndFiresOnce) {
    EXPECT_FALSE(button.containerColor());  // nothing applied yet
    press();
    EXPECT_EQ(button.state(), 1);
    // With the defaults only the icon changes: gray to black.
    EXPECT_EQ(button.iconLayerColor(), QColor(Qt::black));
    EXPECT_EQ(button.containerColor(), QColor(Qt::white));
    EXPECT_EQ(button.titleColor(), QColor(Qt::gray));
    // Releasing turns it off again, restores the gray icon and fires action exactly once.
    release();
    EXPECT_EQ(button.state(), 0);
    EXPECT_EQ(button.iconLayerColor(), QColor(Qt::gray));
    EXPECT_EQ(actions, 1);
}

// A toggle stays on after its first click and goes off on the second, firing on each.
TEST_F(FlatButtonMouse, ToggleKeepsItsStateUntilTheNextClick) {
    button.setMomentary(false);
    press();
    release();
    EXPECT_EQ(button.state(), 1);
    press();
    release();
    EXPECT_EQ(button.state(), 0);
    EXPECT_EQ(actions, 2);
}

// Dragging out turns the button off and cancels the click; coming back does not turn it on again,
// so the release fires nothing.
TEST_F(FlatButtonMouse, DraggingOutCancelsTheClickEvenAfterComingBack) {
    press();
    send(QEvent::MouseMove, {150, 13});
    EXPECT_EQ(button.state(), 0);
    send(QEvent::MouseMove, {50, 13});
    EXPECT_EQ(button.state(), 0);
    release();
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(button.state(), 0);
}

// Disabling fades the button to half opacity and lets mouse events pass through; even events sent
// straight to it then change nothing.
TEST_F(FlatButtonMouse, DisabledButtonIsFadedAndIgnoresPresses) {
    button.setEnabled(false);
    EXPECT_EQ(button.alphaValue(), 0.5);
    EXPECT_TRUE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
    press();
    release();
    EXPECT_EQ(button.state(), 0);
    EXPECT_EQ(actions, 0);
    button.setEnabled(true);
    EXPECT_EQ(button.alphaValue(), 1.0);
    EXPECT_FALSE(button.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The alternate icon is hidden until the button is active, then takes the active colour while the
// main icon goes transparent.
TEST_F(FlatButtonMouse, AlternateIconShowsOnlyWhileActive) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::black);
    button.setImage(icon);
    button.setAlternateImage(icon);
    button.setActiveIconColor(Qt::red);
    EXPECT_EQ(button.iconLayerColor(), QColor(Qt::gray));
    EXPECT_EQ(button.alternateIconLayerColor(), QColor(Qt::transparent));
    button.setActive(true);
    EXPECT_EQ(button.iconLayerColor(), QColor(Qt::transparent));
    EXPECT_EQ(button.alternateIconLayerColor(), QColor(Qt::red));
}

// Changing the colour animates the container; jumping the animation to its end finishes it, and
// asking for the colour already shown starts no new one.
TEST_F(FlatButtonMouse, SettingTheColourShownStartsNoAnimation) {
    button.setButtonColor(Qt::blue);
    EXPECT_TRUE(button.isAnimatingContainer());
    QVariantAnimation* running = button.findChild<QVariantAnimation*>();
    ASSERT_NE(running, nullptr);
    running->setCurrentTime(running->duration());
    EXPECT_FALSE(button.isAnimatingContainer());
    button.setButtonColor(Qt::blue);
    EXPECT_FALSE(button.isAnimatingContainer());
    EXPECT_EQ(button.containerColor(), QColor(Qt::blue));
}

}  // namespace
