#include "ui/CellNibs.h"

#include "ui/BlobItemTableViewCell.h"
#include "ui/ComboBoxTableViewCells.h"
#include "ui/GenericOutlineViewCell.h"
#include "ui/PersonTableViewCell.h"
#include "ui/PickerTableViewCells.h"
#include "ui/PlainTableViewCells.h"
#include "ui/TextViewTableViewCells.h"

#include <QHash>

namespace {

using Maker = std::function<QWidget*()>;

struct Registry {
    QHash<QString, CellNib> nibs;
    QHash<QString, Maker> sharedMakers;
};

QHash<QString, Maker> builtInSharedMakers() {
    QHash<QString, Maker> makers;
    auto add = [&makers](CellViewIdentifier kind, Maker make) {
        makers.insert(rawValue(kind), std::move(make));
    };
    add(CellViewIdentifier::footnote, [] { return new FootnoteTableViewCell; });
    add(CellViewIdentifier::value, [] { return new ValueTableViewCell; });
    add(CellViewIdentifier::personType, [] { return new PersonTypeTableViewCell; });
    add(CellViewIdentifier::header, [] { return new PersonTypeTableViewCell; });
    add(CellViewIdentifier::popUpButton, [] { return new PopUpButtonTableViewCell; });
    add(CellViewIdentifier::checkbox,
        [] { return new ButtonTableViewCell(ButtonTableViewCell::ButtonKind::checkbox); });
    add(CellViewIdentifier::action,
        [] { return new ButtonTableViewCell(ButtonTableViewCell::ButtonKind::push); });
    add(CellViewIdentifier::separatorSwitch, [] { return new SeparatorSwitchTableViewCell; });
    add(CellViewIdentifier::separatorSegmentedControl,
        [] { return new SeparatorSegmentedControlTableViewCell; });
    add(CellViewIdentifier::outlineNode,
        [] { return new GenericOutlineViewCell(GenericOutlineViewCell::Parts::node); });
    add(CellViewIdentifier::outlineGeneric,
        [] { return new GenericOutlineViewCell(GenericOutlineViewCell::Parts::imageAndText); });
    add(CellViewIdentifier::outlineOption,
        [] { return new GenericOutlineViewCell(GenericOutlineViewCell::Parts::option); });
    add(CellViewIdentifier::outlineButton,
        [] { return new GenericOutlineViewCell(GenericOutlineViewCell::Parts::button); });
    add(CellViewIdentifier::amountComboBox, [] { return new AmountComboBoxTableViewCell; });
    add(CellViewIdentifier::dateComboBox, [] { return new DateComboBoxTableViewCell; });
    add(CellViewIdentifier::textComboBox, [] { return new TextComboBoxTableViewCell; });
    add(CellViewIdentifier::datePicker, [] { return new DatePickerTableViewCell; });
    add(CellViewIdentifier::durationPicker, [] { return new DurationPickerTableViewCell; });
    add(CellViewIdentifier::textView, [] { return new TextViewTableViewCell; });
    add(CellViewIdentifier::urlTextView, [] { return new URLTextViewTableViewCell; });
    add(CellViewIdentifier::person, [] { return new PersonTableViewCell; });
    add(CellViewIdentifier::blobItem, [] { return new BlobItemTableViewCell; });
    return makers;
}

Registry& registry() {
    static Registry shared{{}, builtInSharedMakers()};
    return shared;
}

CellNib sharedNib() {
    return [](const QString& identifier, QObject*) -> QWidget* {
        const Maker make = registry().sharedMakers.value(identifier);
        return make ? make() : nullptr;
    };
}

}  // namespace

namespace cellnibs {

void registerNib(const QString& name, CellNib nib) {
    if (nib) {
        registry().nibs.insert(name, std::move(nib));
    } else {
        registry().nibs.remove(name);
    }
}

std::optional<CellNib> nib(const QString& name) {
    if (name == sharedNibName) {
        return sharedNib();
    }
    const auto found = registry().nibs.constFind(name);
    if (found == registry().nibs.cend()) {
        return std::nullopt;
    }
    return *found;
}

void addToSharedNib(const QString& identifier, std::function<QWidget*()> make) {
    registry().sharedMakers.insert(identifier, std::move(make));
}

std::optional<CellNib> nibFor(CellViewIdentifier identifier) {
    const QString raw = rawValue(identifier);
    if (!raw.isEmpty()) {
        if (auto own = nib(raw)) {
            return own;
        }
    }
    return nib(sharedNibName);
}

void reset() {
    registry().nibs.clear();
    registry().sharedMakers = builtInSharedMakers();
}

}  // namespace cellnibs
