#include "TableFixtures.h"

#include "support/LogCapture.h"
#include "ui/GenericTableView.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace Qt::Literals::StringLiterals;

// Receives the date picker's end-of-editing action.
class PickerTarget : public QObject {
    Q_OBJECT
public:
    int received = 0;
    Q_INVOKABLE void dateDidEndEditing(GenericDatePicker*) { ++received; }
};

bool showAndActivate(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// A shown window with a real table of eight 40-point rows, editable in rows
// 1, 4 and 6, of which only the first three rows fit.
class TableTabLoop : public ::testing::Test {
protected:
    void SetUp() override {
        cellnibs::registerNib(rawValue(CellViewIdentifier::textView), recordingNib());
        table = new GenericTableView(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(table);
        window.resize(300, 120);
        controller.setTableView(table);
        controller.viewDidLoad();
        controller.registerCellViews({CellViewIdentifier::textView});
        for (int row = 0; row < 8; ++row) {
            controller.items.push_back(makeTableItem(CellViewIdentifier::textView, 40.0,
                                                     u"r%1"_s.arg(row),
                                                     QVariant(row == 1 || row == 4 || row == 6)));
        }
        controller.reloadContent(false);
        ASSERT_TRUE(showAndActivate(window));
    }
    void TearDown() override { cellnibs::reset(); }

    GenericTextView* control(int row) {
        return static_cast<RecordingCell*>(table->existingView(row, 0))->control;
    }
    bool rowIsVisible(int row) {
        const auto [first, count] = table->rowsInVisibleRect();
        return row >= first && row < first + count;
    }

    QWidget window;
    GenericTableView* table = nullptr;
    SampleTableController controller;
};

TEST_F(TableTabLoop, TabWrapsFromTheLastEditableRowAndScrollsItIn) {
    control(6)->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(control(6)->hasFocus());
    EXPECT_TRUE(rowIsVisible(6));
    EXPECT_FALSE(rowIsVisible(1));

    QTest::keyClick(control(6), Qt::Key_Tab);
    EXPECT_TRUE(control(1)->hasFocus());
    EXPECT_TRUE(rowIsVisible(1));

    const int scrolled = table->scrollArea()->verticalScrollBar()->value();
    QTest::keyClick(control(1), Qt::Key_Tab);
    EXPECT_TRUE(control(4)->hasFocus());
    QTest::keyClick(control(4), Qt::Key_Backtab);
    EXPECT_TRUE(control(1)->hasFocus());
    // Row 1 was in sight: focusing it again did not scroll.
    EXPECT_TRUE(rowIsVisible(1));
    EXPECT_LE(table->scrollArea()->verticalScrollBar()->value(), scrolled);

    QTest::keyClick(control(1), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(control(6)->hasFocus());
    EXPECT_TRUE(rowIsVisible(6));
}

TEST_F(TableTabLoop, TabStaysWhenNoOtherControlIsEditable) {
    control(1)->setReadOnly(true);
    control(4)->setReadOnly(true);
    control(6)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(control(6), Qt::Key_Tab);
    EXPECT_TRUE(control(6)->hasFocus());
    EXPECT_EQ(control(6)->toPlainText(), QString());
}

TEST_F(TableTabLoop, RowsAreNeverSelectedByTheBase) {
    QTest::mouseClick(table->existingView(2, 0), Qt::LeftButton);
    EXPECT_EQ(table->selectedRow(), -1);
}

TEST(KeyViewLoopControls, WithoutAControllerTheWindowsFocusChainIsUsed) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* text = new GenericTextView;
    auto* combo = new GenericComboBox;
    combo->setEditable(true);
    auto* after = new QLineEdit;
    for (QWidget* widget : {static_cast<QWidget*>(before), static_cast<QWidget*>(text),
                            static_cast<QWidget*>(combo), static_cast<QWidget*>(after)}) {
        layout->addWidget(widget);
    }
    ASSERT_TRUE(showAndActivate(window));
    text->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_TRUE(combo->hasFocus());
    QTest::keyClick(combo, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    text->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(text, Qt::Key_Backtab);
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(text->toPlainText(), QString());

    // A controller that has gone leaves a plain control.
    {
        SampleTableController controller;
        text->setDynamicKeyViewLoopController(&controller);
        EXPECT_EQ(text->dynamicKeyViewLoopController(), &controller);
    }
    EXPECT_EQ(text->dynamicKeyViewLoopController(), nullptr);
}

TEST(KeyViewLoopControls, ReturnInADatePickerMovesOnAndEndsTheEdit) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* picker = new GenericDatePicker;
    auto* next = new QLineEdit;
    layout->addWidget(picker);
    layout->addWidget(next);
    PickerTarget target;
    picker->target = &target;
    picker->didEndEditingAction = "dateDidEndEditing";
    ASSERT_TRUE(showAndActivate(window));
    picker->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(target.received, 1);
}

TEST(KeyViewLoopControls, AnActionNobodyPerformsIsLogged) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* picker = new GenericDatePicker;
    auto* next = new QLineEdit;
    layout->addWidget(picker);
    layout->addWidget(next);
    QObject parent;
    PickerTarget target;
    target.setParent(&parent);
    picker->target = &parent;  // found on no object up the chain
    picker->didEndEditingAction = "unknownAction";
    ASSERT_TRUE(showAndActivate(window));
    picker->setFocus(Qt::OtherFocusReason);
    LogCapture log;
    next->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(log.contains("> resignFirstResponder() [#"));
    EXPECT_TRUE(log.contains("] Unable to perform didEndEditingAction action\n"));
    EXPECT_TRUE(next->hasFocus());
    target.setParent(nullptr);
}

}  // namespace

#include "KeyViewLoopControlsTest.moc"
