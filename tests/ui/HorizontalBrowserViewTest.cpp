/*
 * Checks `HorizontalBrowserView`, a strip that lays item views out left to right and reports item
 * clicks to a delegate. The strip also decides whether to keep horizontal wheel gestures and sets
 * a pointing-hand cursor when its row is emphasized. Items are plain widgets of a chosen width.
 * `Recorder` logs every delegate query and click. `ClickSink` counts presses that fall through the
 * browser to the widget around it. Wheel events are sent straight to the strip's viewport, and
 * their accepted flag shows whether the strip kept them.
 */
#include "support/LogCapture.h"
#include "ui/GenericTableViewCell.h"
#include "ui/HorizontalBrowserView.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using namespace Qt::Literals::StringLiterals;

HorizontalBrowserItemPtr itemOfWidth(const QString& identifier, int width) {
    // The item view is 30 high, but layout resizes it to the browser's height.
    auto view = std::make_shared<QWidget>();
    view->resize(width, 30);
    return std::make_shared<HorizontalBrowserItem>(identifier, QVariant(), view);
}

class Recorder : public QObject, public HorizontalBrowserViewDelegate {
public:
    bool accepts = true;
    QStringList asked;
    QStringList clicked;
    // Records each item the browser asks about and answers with `accepts`, so a false answer lets
    // the click through.
    bool horizontalBrowserView(HorizontalBrowserView*, const HorizontalBrowserItem& item) override {
        asked.append(item.identifier);
        return accepts;
    }
    void horizontalBrowserViewDidClickItem(HorizontalBrowserView*,
                                           const HorizontalBrowserItem& item) override {
        clicked.append(item.identifier);
    }
};

// A widget that records the clicks that reach it.
class ClickSink : public QWidget {
public:
    int clicks = 0;

protected:
    // Accepting the press stops it here, so `clicks` counts each press that reached this widget.
    void mousePressEvent(QMouseEvent* event) override {
        ++clicks;
        event->accept();
    }
};

TEST(HorizontalBrowser, ItemsSitLeftToRightWithTheGap) {
    const struct {
        std::vector<int> widths;
        std::vector<int> xs;
        int documentWidth;
    } cases[] = {
        {{60, 80, 40}, {0, 64, 148}, 188},
        {{60}, {0}, 60},
        {{}, {}, 0},
    };
    for (const auto& entry : cases) {
        HorizontalBrowserView browser;
        browser.resize(300, 40);
        std::vector<HorizontalBrowserItemPtr> items;
        for (int width : entry.widths) {
            items.push_back(itemOfWidth(u"i"_s, width));
        }
        browser.setContentArray(items);
        browser.layoutItems();
        for (size_t index = 0; index < items.size(); ++index) {
            // Each item is stretched to the browser's 40-pixel height.
            EXPECT_EQ(items[index]->view->geometry(),
                      QRect(entry.xs[index], 0, entry.widths[index], 40));
        }
        EXPECT_EQ(browser.scrollView()->widget()->width(), entry.documentWidth);
        EXPECT_EQ(browser.scrollView()->widget()->height(), 40);
    }
}

TEST(HorizontalBrowser, AnIndexPastTheItemsHasNoFrame) {
    HorizontalBrowserView browser;
    browser.setContentArray({itemOfWidth(u"a"_s, 60)});
    LogCapture log;
    // With one item, index 1 is past the end: the result is an empty rect and a logged message.
    EXPECT_EQ(browser.frameForItem(1), QRectF());
    EXPECT_TRUE(log.contains("> frameForItem(atIndex:) [#"));
    EXPECT_TRUE(log.contains("] Invalid index\n"));
}

class BrowserClicks : public ::testing::Test {
protected:
    void SetUp() override {
        // Zero margins make the browser cover the sink exactly, so points on the browser map to
        // the same points on the sink.
        auto* layout = new QVBoxLayout(&cell);
        layout->setContentsMargins(0, 0, 0, 0);
        browser = new HorizontalBrowserView;
        layout->addWidget(browser);
        cell.resize(300, 40);
        browser->setDelegate(&recorder);
        browser->setContentArray({itemOfWidth(u"a"_s, 60), itemOfWidth(u"b"_s, 80)});
        cell.show();
        browser->layoutItems();
    }

    ClickSink cell;
    HorizontalBrowserView* browser = nullptr;
    Recorder recorder;
};

TEST_F(BrowserClicks, AClickOnAnItemGoesToTheDelegate) {
    // Item "b" spans x 64 to 143, so x 70 hits it. The delegate accepts, and the press goes no
    // further.
    QTest::mouseClick(browser, Qt::LeftButton, {}, QPoint(70, 10));
    EXPECT_EQ(recorder.asked, QStringList{u"b"_s});
    EXPECT_EQ(recorder.clicked, QStringList{u"b"_s});
    EXPECT_EQ(cell.clicks, 0);
}

TEST_F(BrowserClicks, OtherClicksReachTheWidgetsAround) {
    // x 62 falls in the gap between "a" (0 to 59) and "b", so no delegate is asked and the press
    // reaches the sink.
    QTest::mouseClick(browser, Qt::LeftButton, {}, QPoint(62, 10));  // the gap
    EXPECT_TRUE(recorder.asked.isEmpty());
    EXPECT_EQ(cell.clicks, 1);

    recorder.accepts = false;
    // The delegate is asked about "a" but declines, so the press passes through to the sink.
    QTest::mouseClick(browser, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(recorder.asked, QStringList{u"a"_s});
    EXPECT_TRUE(recorder.clicked.isEmpty());
    EXPECT_EQ(cell.clicks, 2);
}

TEST_F(BrowserClicks, ADelegateThatHasGoneTakesNoClicks) {
    {
        Recorder shortLived;
        // The delegate is destroyed at the end of this block, and the browser must not call it
        // afterwards.
        browser->setDelegate(&shortLived);
    }
    EXPECT_FALSE(browser->handleClick(QPoint(10, 10)));
}

// Sends one wheel event to the strip and tells whether the strip kept it.
bool stripTakes(HorizontalBrowserScrollView* strip, QPoint pixelDelta, Qt::ScrollPhase phase) {
    // Pixel and angle deltas are both set to `pixelDelta`, at local point (5, 5) on the viewport.
    QWheelEvent event(QPointF(5, 5), strip->mapToGlobal(QPointF(5, 5)), pixelDelta, pixelDelta,
                      Qt::NoButton, Qt::NoModifier, phase, false);
    QCoreApplication::sendEvent(strip->viewport(), &event);
    return event.isAccepted();
}

TEST(HorizontalBrowserScroll, TheGestureDecidesAtItsStart) {
    HorizontalBrowserView browser;
    browser.resize(100, 40);
    std::vector<HorizontalBrowserItemPtr> items;
    // Five items of 80 with gaps make a 416-wide document inside a 100-wide view, so there is room
    // to scroll sideways.
    for (int index = 0; index < 5; ++index) items.push_back(itemOfWidth(u"i"_s, 80));
    browser.setContentArray(items);
    browser.show();
    browser.layoutItems();
    HorizontalBrowserScrollView* strip = browser.scrollView();

    const struct {
        const char* name;
        std::vector<std::pair<QPoint, Qt::ScrollPhase>> events;
        bool stripScrolls;
    } cases[] = {
        {"mostly sideways, momentum included",
         {{{-30, 4}, Qt::ScrollBegin}, {{-2, 20}, Qt::ScrollUpdate}, {{-5, 0}, Qt::ScrollMomentum}},
         true},
        {"mostly vertical, drifting sideways later",
         {{{2, -30}, Qt::ScrollBegin}, {{-40, 0}, Qt::ScrollUpdate}},
         false},
        {"a mouse wheel", {{{0, -120}, Qt::NoScrollPhase}}, false},
    };
    for (const auto& entry : cases) {
        for (const auto& [delta, phase] : entry.events) {
            EXPECT_EQ(stripTakes(strip, delta, phase), entry.stripScrolls) << entry.name;
        }
    }
    // The sideways gesture in the first case actually moved the strip.
    EXPECT_GT(strip->horizontalScrollBar()->value(), 0);
}

TEST(HorizontalBrowserCursor, ThePointingHandShowsOnlyOnAHighlightedRow) {
    GenericTableViewCell cell;
    auto* browser = new HorizontalBrowserView(&cell);
    browser->layoutItems();
    // Before the row is emphasized, the browser sets no cursor of its own.
    EXPECT_FALSE(browser->testAttribute(Qt::WA_SetCursor));
    cell.setEmphasized(true);
    EXPECT_EQ(browser->cursor().shape(), Qt::PointingHandCursor);
    // Clearing the emphasis removes the cursor again rather than leaving the pointing hand.
    cell.setEmphasized(false);
    EXPECT_FALSE(browser->testAttribute(Qt::WA_SetCursor));
}

}  // namespace
