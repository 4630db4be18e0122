#include "support/LogCapture.h"
#include "ui/PlainTableViewCells.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace {

using namespace Qt::Literals::StringLiterals;

GenericTableItemPtr item(CellViewIdentifier kind, std::optional<QString> title = std::nullopt,
                         std::optional<QString> subtitle = std::nullopt) {
    return makeTableItem(kind, std::nullopt, u"row"_s, QVariant(), std::move(title),
                         std::move(subtitle));
}

// A controller that fills the cells as a screen would and answers the cells'
// delegate questions with a fixed state.
class CellController : public QObject,
                       public TableViewCellDynamicConfigurator,
                       public ButtonTableViewCellDelegate,
                       public SeparatorSwitchTableViewCellDelegate {
public:
    bool showSwitch = false;
    std::optional<GenericTableViewCell::AlignmentStyle> alignment;
    std::optional<Qt::CheckState> answer;
    std::vector<Qt::CheckState> asked;

    void configureCell(GenericTableViewCell* cell, const GenericTableItem&) override {
        if (auto* separator = qobject_cast<SeparatorSwitchTableViewCell*>(cell)) {
            separator->switchView->setHidden(!showSwitch);
        }
        if (alignment) {
            if (auto* value = qobject_cast<ValueTableViewCell*>(cell)) {
                value->alignmentStyle = *alignment;
            }
            if (auto* segmented = qobject_cast<SegmentedControlTableViewCell*>(cell)) {
                segmented->alignmentStyle = *alignment;
            }
        }
    }
    Qt::CheckState buttonTableViewCell(ButtonTableViewCell*, Qt::CheckState state) override {
        asked.push_back(state);
        return answer.value_or(state);
    }
    Qt::CheckState separatorSwitchTableViewCell(SeparatorSwitchTableViewCell*,
                                                Qt::CheckState state) override {
        asked.push_back(state);
        return answer.value_or(state);
    }
};

TEST(FootnoteCell, AnEmptyOrMissingTitleHidesTheText) {
    CellController controller;
    FootnoteTableViewCell cell;
    const struct {
        std::optional<QString> title;
        bool hidden;
    } cases[] = {{std::nullopt, true}, {u""_s, true}, {u"Shared read-only"_s, false}};
    for (const auto& entry : cases) {
        cell.configure(&controller, *item(CellViewIdentifier::footnote, entry.title));
        EXPECT_EQ(cell.footnoteTextField->isHidden(), entry.hidden);
        EXPECT_EQ(cell.footnoteTextField->text(), entry.title.value_or(QString()));
    }
}

TEST(SeparatorCell, TheFirstRowHasNoLine) {
    CellController controller;
    const struct {
        std::optional<int> row;
        bool lineHidden;
    } cases[] = {{0, true}, {5, false}, {std::nullopt, false}};
    for (const auto& entry : cases) {
        SeparatorSwitchTableViewCell cell;
        cell.madeForRow = entry.row;
        cell.configure(&controller, *item(CellViewIdentifier::separatorSwitch, u"Alerts"_s));
        EXPECT_EQ(cell.horizontalLineBox->isHidden(), entry.lineHidden);
    }
}

TEST(SeparatorCell, TheTitleRowShowsWhenItHasATitleOrASwitch) {
    CellController controller;
    const struct {
        std::optional<QString> title;
        bool showSwitch;
        bool rowHidden;
        bool switchHidden;
    } cases[] = {
        {std::nullopt, false, true, true},
        {u"Alerts"_s, false, false, true},
        {std::nullopt, true, false, false},
    };
    SeparatorSwitchTableViewCell cell;
    for (const auto& entry : cases) {
        // The same cell, refilled: every pass starts afresh.
        controller.showSwitch = entry.showSwitch;
        cell.configure(&controller,
                       *item(CellViewIdentifier::separatorSwitch, entry.title, u"More"_s));
        EXPECT_EQ(cell.titleSwitchStackView->isHidden(), entry.rowHidden);
        EXPECT_EQ(cell.switchView->isHidden(), entry.switchHidden);
        EXPECT_FALSE(cell.subtitleTextField->isHidden());
    }

    SeparatorSegmentedControlTableViewCell segmented;
    segmented.configure(&controller, *item(CellViewIdentifier::separatorSegmentedControl));
    EXPECT_TRUE(segmented.titleSwitchStackView->isHidden());
    EXPECT_TRUE(segmented.subtitleTextField->isHidden());
}

TEST(ButtonCell, TheDelegateDecidesTheStateTheButtonShows) {
    CellController controller;
    ButtonTableViewCell cell(ButtonTableViewCell::ButtonKind::checkbox);
    cell.configure(&controller, *item(CellViewIdentifier::checkbox));
    ASSERT_EQ(cell.delegate(), &controller);

    controller.answer = Qt::Unchecked;  // refuses
    cell.genericButton->click();
    EXPECT_EQ(controller.asked, std::vector<Qt::CheckState>{Qt::Checked});
    EXPECT_EQ(buttonState(cell.genericButton), Qt::Unchecked);

    controller.answer.reset();  // accepts
    cell.genericButton->click();
    EXPECT_EQ(buttonState(cell.genericButton), Qt::Checked);

    // Refilling wires the button once, not once per pass.
    cell.configure(&controller, *item(CellViewIdentifier::checkbox));
    controller.asked.clear();
    cell.genericButton->click();
    EXPECT_EQ(controller.asked.size(), 1u);
}

TEST(ButtonCell, DisabledButtonsAndOtherSendersReachNoDelegate) {
    CellController controller;
    ButtonTableViewCell cell(ButtonTableViewCell::ButtonKind::push);
    cell.configure(&controller, *item(CellViewIdentifier::action));
    cell.genericButton->setEnabled(false);
    cell.handleStateChange(cell.genericButton);
    EXPECT_TRUE(controller.asked.empty());

    LogCapture log;
    QObject other;
    cell.handleStateChange(&other);
    EXPECT_TRUE(log.contains("> handleStateChange(_:) [#"));
    EXPECT_TRUE(log.contains("] Unsupported sender class\n"));

    SeparatorSwitchTableViewCell separator;
    separator.configure(&controller, *item(CellViewIdentifier::separatorSwitch));
    separator.handleSwitchValueChange(cell.genericButton);
    EXPECT_TRUE(log.contains("> handleSwitchValueChange(_:) [#"));
    EXPECT_TRUE(controller.asked.empty());
}

TEST(ButtonCell, AMissingButtonIsLoggedAndTheRestFilled) {
    CellController controller;
    ButtonTableViewCell cell;
    delete cell.genericButton.data();
    LogCapture log;
    cell.configure(&controller, *item(CellViewIdentifier::checkbox));
    EXPECT_TRUE(log.contains("] Unconnected genericButton\n"));
}

TEST(SeparatorSwitchCell, TheDelegateCanRefuseTheSwitch) {
    CellController controller;
    controller.showSwitch = true;
    controller.answer = Qt::Unchecked;
    SeparatorSwitchTableViewCell cell;
    cell.configure(&controller, *item(CellViewIdentifier::separatorSwitch, u"Alerts"_s));
    cell.switchView->click();
    EXPECT_EQ(controller.asked, std::vector<Qt::CheckState>{Qt::Checked});
    EXPECT_EQ(cell.switchView->checkState(), Qt::Unchecked);
}

TEST(AlignedCells, EachCellAppliesOnlyTheStylesItSupports) {
    CellController controller;
    ValueTableViewCell value;
    controller.alignment = GenericTableViewCell::AlignmentStyle::minimumLeadingMargin;
    value.configure(&controller, *item(CellViewIdentifier::value));
    EXPECT_EQ(value.leadingMarginConstraint->constant, 20);
    EXPECT_EQ(value.layout()->contentsMargins().left(), 20);

    LogCapture log;
    controller.alignment = GenericTableViewCell::AlignmentStyle::centeredHorizontally;
    value.configure(&controller, *item(CellViewIdentifier::value));
    EXPECT_TRUE(log.contains("> configure(for:item:) [#"));
    EXPECT_TRUE(log.contains("] Unsupported alignmentStyle\n"));
    EXPECT_EQ(value.leadingMarginConstraint->constant, 20);

    SegmentedControlTableViewCell segmented;
    segmented.configure(&controller, *item(CellViewIdentifier::custom));
    EXPECT_TRUE(segmented.centerHorizontallyConstraint->isActive);
    EXPECT_FALSE(segmented.leadingMarginConstraint->isActive);

    log.clear();
    controller.alignment = GenericTableViewCell::AlignmentStyle::minimumLeadingMargin;
    segmented.configure(&controller, *item(CellViewIdentifier::custom));
    EXPECT_TRUE(log.contains("] Unsupported alignmentStyle\n"));
    EXPECT_TRUE(segmented.centerHorizontallyConstraint->isActive);
    EXPECT_FALSE(segmented.leadingMarginConstraint->isActive);
}

TEST(AlignedCells, ACentredSegmentedControlSitsInTheMiddle) {
    CellController controller;
    controller.alignment = GenericTableViewCell::AlignmentStyle::centeredHorizontally;
    SegmentedControlTableViewCell cell;
    cell.segmentedControl->setSegments({u"Day"_s, u"Week"_s});
    cell.configure(&controller, *item(CellViewIdentifier::custom));
    cell.resize(400, 30);
    cell.layout()->activate();
    const QRect control = cell.segmentedControl->geometry();
    EXPECT_NEAR(control.center().x(), 200, 2);

    controller.alignment = GenericTableViewCell::AlignmentStyle::regularLeadingMargin;
    cell.configure(&controller, *item(CellViewIdentifier::custom));
    cell.layout()->activate();
    EXPECT_EQ(cell.segmentedControl->geometry().left(), 20);
}

}  // namespace
