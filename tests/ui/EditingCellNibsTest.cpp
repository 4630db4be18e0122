/*
 * Checks that the shared cell factory has a maker for each editing cell kind, and that calling it
 * with the kind's raw code builds a widget of the matching class, compared by its Qt meta-object
 * class name.
 */
#include "ui/BlobItemTableViewCell.h"
#include "ui/CellNibs.h"
#include "ui/ComboBoxTableViewCells.h"
#include "ui/PersonTableViewCell.h"
#include "ui/PickerTableViewCells.h"
#include "ui/TextViewTableViewCells.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(EditingCellNibs, TheSharedNibMakesEveryEditingCell) {
    const struct {
        CellViewIdentifier kind;
        const char* className;
    } cases[] = {
        {CellViewIdentifier::amountComboBox, "AmountComboBoxTableViewCell"},
        {CellViewIdentifier::dateComboBox, "DateComboBoxTableViewCell"},
        {CellViewIdentifier::textComboBox, "TextComboBoxTableViewCell"},
        {CellViewIdentifier::datePicker, "DatePickerTableViewCell"},
        {CellViewIdentifier::durationPicker, "DurationPickerTableViewCell"},
        {CellViewIdentifier::textView, "TextViewTableViewCell"},
        {CellViewIdentifier::urlTextView, "URLTextViewTableViewCell"},
        {CellViewIdentifier::person, "PersonTableViewCell"},
        {CellViewIdentifier::blobItem, "BlobItemTableViewCell"},
    };
    for (const auto& entry : cases) {
        // ASSERT stops the test at the first kind without a maker.
        const std::optional<CellNib> nib = cellnibs::nibFor(entry.kind);
        ASSERT_TRUE(nib) << entry.className;
        // Made without a parent, the widget is owned by the unique_ptr and deleted at the end of
        // each pass.
        const std::unique_ptr<QWidget> cell((*nib)(rawValue(entry.kind), nullptr));
        ASSERT_NE(cell, nullptr) << entry.className;
        EXPECT_STREQ(cell->metaObject()->className(), entry.className);
    }
}

}  // namespace
