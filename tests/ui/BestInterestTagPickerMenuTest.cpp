#include "support/LogCapture.h"
#include "ui/BestInterestTagPickerMenu.h"

#include <gtest/gtest.h>

#include <QWidgetAction>

namespace {

using namespace Qt::Literals::StringLiterals;
using Style = BestInterestTagPickerMenu::PickerStyle;

class Recorder : public QObject, public BestInterestTagPickerMenuDelegate {
public:
    std::vector<std::vector<BestInterestTag>> reports;
    void bestInterestTagPickerMenu(BestInterestTagPickerMenu*,
                                   const std::vector<BestInterestTag>& tags) override {
        reports.push_back(tags);
    }
};

BestInterestTagMenuItemView* rowOf(BestInterestTagPickerMenu& menu, BestInterestTag tag) {
    for (QAction* action : menu.actions()) {
        if (auto* item = qobject_cast<QWidgetAction*>(action)) {
            auto* row = static_cast<BestInterestTagMenuItemView*>(item->defaultWidget());
            if (row->bestInterestTag == tag) {
                return row;
            }
        }
    }
    return nullptr;
}

TEST(BestInterestTagPicker, ItemsFollowTheStyle) {
    const struct {
        Style style;
        qsizetype count;
        QStringList commands;
    } cases[] = {
        {Style::selectFew, 29, {u"Deselect All"_s}},
        {Style::selectMany, 30, {u"Select All"_s, u"Deselect All"_s}},
    };
    for (const auto& entry : cases) {
        BestInterestTagPickerMenu menu({}, true, entry.style);
        const QList<QAction*> items = menu.actions();
        ASSERT_EQ(items.size(), entry.count);
        EXPECT_EQ(items.at(0)->text(), u"Child's Condition"_s);
        EXPECT_EQ(items.at(13)->data().toString(), u"BIT-ACH"_s);  // declaration order
        EXPECT_TRUE(items.at(27)->isSeparator());
        QStringList commands;
        for (qsizetype index = 28; index < items.size(); ++index) {
            commands.append(items.at(index)->text());
        }
        EXPECT_EQ(commands, entry.commands);
        EXPECT_EQ(menu.title(), u"Best Interests Factors"_s);
    }
}

TEST(BestInterestTagPicker, ReportsTheSelectionSortedByCode) {
    Recorder recorder;
    BestInterestTagPickerMenu menu({BestInterestTag::childCondition}, true, Style::selectMany);
    menu.setPickerDelegate(&recorder);
    for (BestInterestTag tag : {BestInterestTag::careArrangements, BestInterestTag::childNeglect}) {
        rowOf(menu, tag)->checkbox->click();
    }
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports.back(),
              (std::vector<BestInterestTag>{BestInterestTag::childNeglect,       // BIT-ACH
                                            BestInterestTag::careArrangements,   // BIT-CAR
                                            BestInterestTag::childCondition}));  // BIT-CCH
    EXPECT_EQ(menu.selectedTags().size() + menu.deselectedTags().size(), 27u);
    EXPECT_EQ(menu.selectionTitle(), u"3 factor(s)"_s);

    menu.selectAllAction()->trigger();
    EXPECT_EQ(recorder.reports.back().size(), 27u);
    EXPECT_EQ(menu.selectionTitle(), u"All Factors"_s);
    menu.deselectAllAction()->trigger();
    EXPECT_TRUE(recorder.reports.back().empty());
    EXPECT_EQ(menu.selectionTitle(), u"0 factor(s)"_s);
}

TEST(BestInterestTagPicker, DisabledPickerChangesNothing) {
    Recorder recorder;
    BestInterestTagPickerMenu menu({BestInterestTag::childCondition, BestInterestTag::cooperation},
                                   false, Style::selectMany);
    menu.setPickerDelegate(&recorder);
    EXPECT_FALSE(rowOf(menu, BestInterestTag::cooperation)->checkbox->isEnabled());
    EXPECT_FALSE(menu.selectAllAction()->isEnabled());
    EXPECT_FALSE(menu.deselectAllAction()->isEnabled());
    menu.handleMenuItemDeselectAll();
    menu.handleMenuItemSelectAll();
    EXPECT_EQ(menu.selectedTags().size(), 2u);
    EXPECT_TRUE(recorder.reports.empty());
}

TEST(BestInterestTagPicker, RowWithoutPickerLogs) {
    LogCapture log;
    BestInterestTagMenuItemView row(BestInterestTag::cooperation, nullptr, false);
    row.handleCheckboxAction();
    EXPECT_EQ(log.text(),
              "Error in <BestInterestTag> handleCheckboxAction(_:) [#320] No picker\n\n");
}

}  // namespace
