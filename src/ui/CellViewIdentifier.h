#pragma once

// The cell kinds of the generic tables and outlines. A kind's code is both the
// name of the cell factory ("nib") that makes its cells and the identifier
// under which a table registers that factory; `custom` is the empty code.

#include "core/StoredCode.h"

#include <QString>

#include <optional>

enum class CellViewIdentifier {
    custom,
    outlineNode,
    outlineGeneric,
    outlineOption,
    outlineButton,
    value,
    textView,
    urlTextView,
    textComboBox,
    dateComboBox,
    amountComboBox,
    popUpButton,
    datePicker,
    durationPicker,
    checkbox,
    action,
    separatorSwitch,
    separatorSegmentedControl,
    footnote,
    timeline,
    blobItem,
    person,
    personType,
    header,
    searchLocation,
    editorLocation,
};

template <>
struct StoredCodes<CellViewIdentifier> {
    static constexpr std::string_view typeName = "CellViewIdentifier";
    using C = CellViewIdentifier;
    static constexpr CodeEntry<C> entries[] = {
        {C::custom, "", "custom"},
        {C::outlineNode, "NodeOutlineViewCell", "outlineNode"},
        {C::outlineGeneric, "GenericOutlineViewCell", "outlineGeneric"},
        {C::outlineOption, "OptionOutlineViewCell", "outlineOption"},
        {C::outlineButton, "ButtonOutlineViewCell", "outlineButton"},
        {C::value, "ValueTableViewCell", "value"},
        {C::textView, "TextViewTableViewCell", "textView"},
        {C::urlTextView, "URLTextViewTableViewCell", "urlTextView"},
        {C::textComboBox, "TextComboBoxTableViewCell", "textComboBox"},
        {C::dateComboBox, "DateComboBoxTableViewCell", "dateComboBox"},
        {C::amountComboBox, "AmountComboBoxTableViewCell", "amountComboBox"},
        {C::popUpButton, "PopUpButtonTableViewCell", "popUpButton"},
        {C::datePicker, "DatePickerTableViewCell", "datePicker"},
        {C::durationPicker, "DurationPickerTableViewCell", "durationPicker"},
        {C::checkbox, "CheckboxTableViewCell", "checkbox"},
        {C::action, "ActionTableViewCell", "action"},
        {C::separatorSwitch, "SeparatorSwitchTableViewCell", "separatorSwitch"},
        {C::separatorSegmentedControl, "SeparatorSegmentedControlTableViewCell",
         "separatorSegmentedControl"},
        {C::footnote, "FootnoteTableViewCell", "footnote"},
        {C::timeline, "TimelineTableViewCell", "timeline"},
        {C::blobItem, "BlobItemTableViewCell", "blobItem"},
        {C::person, "PersonTableViewCell", "person"},
        {C::personType, "PersonTypeTableViewCell", "personType"},
        {C::header, "HeaderTableViewCell", "header"},
        {C::searchLocation, "SearchLocationTableViewCell", "searchLocation"},
        {C::editorLocation, "EditorLocationTableViewCell", "editorLocation"},
    };
};

// The kind's code ("ValueTableViewCell").
inline QString rawValue(CellViewIdentifier identifier) { return codeOf(identifier); }

// The kind whose code is exactly `raw`; none for any other text.
inline std::optional<CellViewIdentifier> cellViewIdentifier(QStringView raw) {
    return fromCode<CellViewIdentifier>(raw);
}

// The row height of a kind when its row sets none, in points: outline nodes
// and generic outline rows 17, outline buttons 41, text views 150, switch
// separators 10, everything else 18.
double defaultRowHeight(CellViewIdentifier identifier);
