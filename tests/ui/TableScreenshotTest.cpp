// Draws a sample details table, light and dark, and saves both side by side
// as one picture for a reviewer. Under Xvfb (see CMakeLists.txt) the windows
// run on a real X server at device pixel ratio 2.

#include "core/NamedColors.h"
#include "ui/DetailsTableViewController.h"
#include "ui/InterfaceAppearance.h"
#include "ui/PlainTableViewCells.h"

#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QStyleFactory>
#include <QTest>

#include <iostream>

namespace {

using namespace Qt::Literals::StringLiterals;

// An event editor's first rows.
class SampleEditor : public DetailsTableViewController,
                     public TableViewCellDynamicConfigurator,
                     public ButtonTableViewCellDelegate,
                     public SeparatorSwitchTableViewCellDelegate {
public:
    QSize contentSize() const override { return {420, 800}; }
    QString columnIdentifier() const override { return u"SampleEditor.Column"_s; }

    std::vector<GenericTableItemPtr> newTableItems() override {
        using K = CellViewIdentifier;
        return {
            makeTableItem(K::separatorSwitch, 44.0, u"people"_s, {}, u"People"_s),
            makeTableItem(K::value, 24.0, u"caregiver"_s, u"Mum"_s, u"Caregiver"_s),
            makeTableItem(K::value, 24.0, u"children"_s, u"Anna, Ben"_s, u"Children"_s),
            makeTableItem(K::popUpButton, 30.0, u"status"_s, {}, u"Status"_s),
            makeTableItem(K::separatorSwitch, 54.0, u"alerts"_s, {}, u"Alerts"_s,
                          u"Reminders for this event"_s),
            makeTableItem(K::checkbox, 26.0, u"allDay"_s, {}, u"All day"_s),
            makeTableItem(K::action, 34.0, u"share"_s, {}, u"Share…"_s),
            makeTableItem(K::footnote, 40.0, u"note"_s, {},
                          u"Shared events can only be changed by their owner."_s),
        };
    }
    std::vector<AdviceItem> newAdviceItems() override {
        return {AdviceItem::make(AdviceItemStyle::critical, u"This event is shared read-only."_s),
                AdviceItem::make(AdviceItemStyle::informative,
                                 u"The event was changed on another device."_s)};
    }
    void configureCell(GenericTableViewCell* cell, const GenericTableItem& item) override {
        if (auto* value = qobject_cast<ValueTableViewCell*>(cell)) {
            value->labelTextField->setText(item.title.value_or(QString()));
            value->valueTextField->setText(item.context.toString());
        } else if (auto* popUp = qobject_cast<PopUpButtonTableViewCell*>(cell)) {
            popUp->labelTextField->setText(*item.title);
            popUp->labelTextField->setAccessibleName(*item.title);
            popUp->valuePopUpButton->clear();
            popUp->valuePopUpButton->addItems({u"Planned"_s, u"Actual"_s, u"Canceled"_s});
            popUp->valuePopUpButton->setAccessibleName(*item.title);
        } else if (auto* separator = qobject_cast<SeparatorSwitchTableViewCell*>(cell)) {
            separator->switchView->setHidden(item.itemIdentifier != u"alerts"_s);
            separator->switchView->setChecked(true);
        } else if (auto* button = qobject_cast<ButtonTableViewCell*>(cell)) {
            button->genericButton->setText(*item.title);
        }
    }
    Qt::CheckState buttonTableViewCell(ButtonTableViewCell*, Qt::CheckState state) override {
        return state;
    }
    Qt::CheckState separatorSwitchTableViewCell(SeparatorSwitchTableViewCell*,
                                                Qt::CheckState state) override {
        return state;
    }

    void load() {
        loadView();
        registerCellViews({CellViewIdentifier::separatorSwitch, CellViewIdentifier::value,
                           CellViewIdentifier::popUpButton, CellViewIdentifier::checkbox,
                           CellViewIdentifier::action, CellViewIdentifier::footnote});
        viewDidLoad();
        reloadContent(false);
        adjustViewHeight();
    }
};

// Shows the sample editor in a window and grabs it.
QImage grabSample(const QPalette& palette) {
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(palette);
    syncAppearanceWithPalette(palette);
    SampleEditor editor;
    editor.load();
    QWidget* view = editor.view();
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    const QPixmap picture = view->grab();
    view->hide();
    QApplication::setPalette(previous);
    NamedColors::reset();
    return picture.toImage();
}

TEST(TableScreenshot, TheSampleTableDrawsLightAndDark) {
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    const QImage light = grabSample(QApplication::style()->standardPalette());
    const QImage dark = grabSample(testscreenshots::darkPalette());
    ASSERT_FALSE(light.isNull());
    ASSERT_EQ(light.size(), dark.size());

    const qreal ratio = qApp->devicePixelRatio();
    EXPECT_EQ(light.devicePixelRatio(), ratio);
    EXPECT_EQ(light.width(), qRound(420 * ratio));
    // The last row's background follows the palette.
    const QPoint background(light.width() / 2, light.height() - qRound(5 * ratio));
    EXPECT_GT(qGray(light.pixel(background)), 150);
    EXPECT_LT(qGray(dark.pixel(background)), 100);

    QImage both(light.width() * 2 + 20, light.height(), QImage::Format_ARGB32);
    both.fill(Qt::gray);
    QPainter painter(&both);
    painter.drawImage(QRect(QPoint(0, 0), light.size()), light);
    painter.drawImage(QRect(QPoint(light.width() + 20, 0), dark.size()), dark);
    painter.end();
    const QByteArray configured = qgetenv("CORVINTA_SCREENSHOT_DIR");
    const QString folder =
        configured.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(configured);
    QDir().mkpath(folder);
    const QString path = folder + u"/sample-table.png"_s;
    ASSERT_TRUE(both.save(path));
    std::cout << "Screenshot (" << QGuiApplication::platformName().toStdString()
              << ", device pixel ratio " << ratio << "): " << path.toStdString() << std::endl;
}

TEST(TableScreenshot, EveryControlHasAnAccessibleName) {
    SampleEditor editor;
    editor.load();
    QStringList unnamed;
    for (QWidget* widget : editor.view()->findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QAbstractButton*>(widget) ||
                               qobject_cast<QComboBox*>(widget) || qobject_cast<QLabel*>(widget);
        if (isControl && widget->isVisibleTo(editor.view()) && widget->accessibleName().isEmpty()) {
            unnamed.append(QString::fromLatin1(widget->metaObject()->className()));
        }
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", "_s).toStdString();
}

}  // namespace
