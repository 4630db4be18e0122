#include "ui/BestInterestTagPickerMenu.h"

#include "core/Localization.h"
#include "core/LocalizedFormat.h"
#include "platform/foundation/Log.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

BestInterestTagMenuItemView::BestInterestTagMenuItemView(BestInterestTag tag,
                                                         BestInterestTagPickerMenu* picker,
                                                         bool isSelected)
    : bestInterestTag(tag),
      checkbox(new QCheckBox),
      titleTextField(new QLabel(title(tag))),
      m_picker(picker) {
    checkbox->setChecked(isSelected);
    checkbox->setEnabled(picker && picker->isEnabled());
    checkbox->setAccessibleName(title(tag));
    titleTextField->setTextFormat(Qt::PlainText);
    titleTextField->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(titleTextField, 0, Qt::AlignLeft);
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(10, 5, 10, 5);
    stack->setSpacing(5);
    stack->addWidget(checkbox, 0, Qt::AlignVCenter);
    stack->addLayout(text, 1);
    connect(checkbox, &QCheckBox::clicked, this, [this] { handleCheckboxAction(); });
}

void BestInterestTagMenuItemView::handleCheckboxAction() {
    if (!m_picker) {
        logError(QStringLiteral("No picker"), QStringLiteral("handleCheckboxAction(_:)"),
                 "BestInterestTag", 320);
        return;
    }
    m_picker->handleMenuItemView();
}

BestInterestTagPickerMenu::BestInterestTagPickerMenu(
    const std::vector<BestInterestTag>& selectedTags, bool isEnabled, PickerStyle style,
    QWidget* parent)
    : QMenu(parent), m_isEnabled(isEnabled), m_style(style) {
    setTitle(localized(QStringLiteral("BEST INTERESTS FACTORS")));
    for (const BestInterestTag tag : allBestInterestTags()) {
        const bool selected =
            std::find(selectedTags.cbegin(), selectedTags.cend(), tag) != selectedTags.cend();
        auto* item = new QWidgetAction(this);
        item->setDefaultWidget(new BestInterestTagMenuItemView(tag, this, selected));
        item->setText(::title(tag));
        item->setData(QVariant::fromValue(codeOf(tag)));
        addAction(item);
    }
    addSeparator();
    if (style == PickerStyle::selectMany) {
        m_selectAll = addAction(localized(QStringLiteral("SELECT ALL / BEST INTEREST FACTORS")),
                                this, [this] { handleMenuItemSelectAll(); });
        m_selectAll->setEnabled(isEnabled);
    }
    m_deselectAll = addAction(localized(QStringLiteral("DESELECT ALL / BEST INTEREST FACTORS")),
                              this, [this] { handleMenuItemDeselectAll(); });
    m_deselectAll->setEnabled(isEnabled);
}

void BestInterestTagPickerMenu::setPickerDelegate(BestInterestTagPickerMenuDelegate* delegate) {
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
}

BestInterestTagPickerMenuDelegate* BestInterestTagPickerMenu::pickerDelegate() const {
    if (dynamic_cast<QObject*>(m_delegate) && !m_delegateObject) {
        return nullptr;
    }
    return m_delegate;
}

std::vector<BestInterestTagMenuItemView*> BestInterestTagPickerMenu::rows() const {
    std::vector<BestInterestTagMenuItemView*> found;
    for (QAction* action : actions()) {
        if (auto* item = qobject_cast<QWidgetAction*>(action)) {
            if (auto* row = qobject_cast<BestInterestTagMenuItemView*>(item->defaultWidget())) {
                found.push_back(row);
            }
        }
    }
    return found;
}

std::vector<BestInterestTag> BestInterestTagPickerMenu::tagsWithState(bool on) const {
    std::vector<BestInterestTag> tags;
    for (const BestInterestTagMenuItemView* row : rows()) {
        if (row->checkbox->isChecked() == on) {
            tags.push_back(row->bestInterestTag);
        }
    }
    std::sort(tags.begin(), tags.end());
    return tags;
}

std::vector<BestInterestTag> BestInterestTagPickerMenu::selectedTags() const {
    return tagsWithState(true);
}

std::vector<BestInterestTag> BestInterestTagPickerMenu::deselectedTags() const {
    return tagsWithState(false);
}

QString BestInterestTagPickerMenu::selectionTitle() const {
    const auto count = static_cast<std::int64_t>(selectedTags().size());
    if (count == static_cast<std::int64_t>(allBestInterestTags().size())) {
        return localized(QStringLiteral("ALL FACTORS / BEST INTERESTS FACTORS"));
    }
    return localizedStringWithFormat(localized(QStringLiteral("%d FACTOR(S)")), {count});
}

void BestInterestTagPickerMenu::handleMenuItemSelectAll() { setAllCheckboxes(true); }

void BestInterestTagPickerMenu::handleMenuItemDeselectAll() { setAllCheckboxes(false); }

void BestInterestTagPickerMenu::handleMenuItemView() {
    if (BestInterestTagPickerMenuDelegate* delegate = pickerDelegate()) {
        delegate->bestInterestTagPickerMenu(this, selectedTags());
    }
}

void BestInterestTagPickerMenu::setAllCheckboxes(bool on) {
    // A read-only picker (a shared event's tags) keeps its selection.
    if (!m_isEnabled) {
        return;
    }
    for (BestInterestTagMenuItemView* row : rows()) {
        row->checkbox->setChecked(on);
    }
    handleMenuItemView();
}

void BestInterestTagPickerMenu::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (auto* item = qobject_cast<QWidgetAction*>(activeAction())) {
            if (auto* row = qobject_cast<BestInterestTagMenuItemView*>(item->defaultWidget())) {
                if (row->checkbox->isEnabled()) {
                    row->checkbox->click();
                }
                return;
            }
        }
    }
    QMenu::keyPressEvent(event);
}
