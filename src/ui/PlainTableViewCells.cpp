#include "ui/PlainTableViewCells.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QPushButton>
#include <QToolButton>

namespace {

const QString configureOperation = QStringLiteral("configure(for:item:)");

void logUnsupportedAlignment() {
    LOG_ERROR(QStringLiteral("Unsupported alignmentStyle"), configureOperation);
}

// Applies a style to a pair of leading and centring constraints; false for a
// style the pair does not support.
bool applyLeadingOrCentred(GenericTableViewCell::AlignmentStyle style,
                           std::optional<LayoutConstraint>& leading,
                           std::optional<LayoutConstraint>& centering) {
    if (!leading || !centering) {
        return true;
    }
    switch (style) {
        case GenericTableViewCell::AlignmentStyle::regularLeadingMargin:
            leading->isActive = true;
            centering->isActive = false;
            return true;
        case GenericTableViewCell::AlignmentStyle::centeredHorizontally:
            leading->isActive = false;
            centering->isActive = true;
            return true;
        case GenericTableViewCell::AlignmentStyle::minimumLeadingMargin:
            break;
    }
    logUnsupportedAlignment();
    return false;
}

void setTextHiddenWhenEmpty(QLabel* field, const std::optional<QString>& text) {
    const QString shown = text.value_or(QString());
    field->setText(shown);
    field->setHidden(shown.isEmpty());
    field->setAccessibleName(shown);
}

QLabel* makeLabel(const QString& accessibleName) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(accessibleName);
    return label;
}

}  // namespace

// MARK: - Controls

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_group(new QButtonGroup(this)) {
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::selectedSegmentChanged);
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE SEGMENTS")));
}

void SegmentedControl::setSegments(const QStringList& titles) {
    for (QAbstractButton* button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    for (qsizetype index = 0; index < titles.size(); ++index) {
        auto* button = new QToolButton;
        button->setText(titles[index]);
        button->setAccessibleName(titles[index]);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::StrongFocus);
        m_group->addButton(button, static_cast<int>(index));
        m_row->addWidget(button);
    }
}

int SegmentedControl::segmentCount() const { return static_cast<int>(m_group->buttons().size()); }

int SegmentedControl::selectedSegment() const { return m_group->checkedId(); }

void SegmentedControl::setSelectedSegment(int index) {
    if (QAbstractButton* button = m_group->button(index)) {
        button->setChecked(true);
    }
}

void SegmentedControl::setLabel(const QString& label, int segment) {
    if (QToolButton* button = segmentButton(segment)) {
        button->setText(label);
        button->setAccessibleName(label);
    }
}

QString SegmentedControl::label(int segment) const {
    const QToolButton* button = segmentButton(segment);
    return button ? button->text() : QString();
}

void SegmentedControl::setMenu(QMenu* menu, int segment) {
    if (QToolButton* button = segmentButton(segment)) {
        button->setMenu(menu);
        button->setPopupMode(menu ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
    }
}

QMenu* SegmentedControl::menu(int segment) const {
    const QToolButton* button = segmentButton(segment);
    return button ? button->menu() : nullptr;
}

void SegmentedControl::setMomentary(bool momentary) {
    m_group->setExclusive(!momentary);
    for (QAbstractButton* button : m_group->buttons()) {
        button->setChecked(false);
        button->setCheckable(!momentary);
    }
}

QToolButton* SegmentedControl::segmentButton(int segment) const {
    return qobject_cast<QToolButton*>(m_group->button(segment));
}

SwitchButton::SwitchButton(QWidget* parent) : QCheckBox(parent) {
    setAccessibleName(localized(QStringLiteral("ACCESSIBLE SWITCH")));
}

AlignedRow::AlignedRow(QHBoxLayout* row)
    : m_row(row),
      m_leading(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)),
      m_trailing(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum)) {
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->insertSpacerItem(0, m_leading);
    m_row->addSpacerItem(m_trailing);
}

void AlignedRow::apply(const LayoutConstraint& leading, const LayoutConstraint* centering) {
    if (centering && centering->isActive) {
        m_leading->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    } else {
        const int width = leading.isActive ? qRound(leading.constant) : 0;
        m_leading->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    m_row->invalidate();
}

Qt::CheckState buttonState(const QAbstractButton* button) {
    if (const auto* box = qobject_cast<const QCheckBox*>(button)) {
        return box->checkState();
    }
    return button->isChecked() ? Qt::Checked : Qt::Unchecked;
}

void setButtonState(QAbstractButton* button, Qt::CheckState state) {
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
        if (state == Qt::PartiallyChecked) {
            box->setTristate(true);
        }
        box->setCheckState(state);
    } else if (button->isCheckable()) {
        button->setChecked(state != Qt::Unchecked);
    }
}

// MARK: - Footnote, value, person type, pop-up

FootnoteTableViewCell::FootnoteTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent),
      containerStackView(new QWidget(this)),
      footnoteTextField(makeLabel(localized(QStringLiteral("ACCESSIBLE FOOTNOTE")))) {
    footnoteTextField->setWordWrap(true);
    QFont font = footnoteTextField->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    footnoteTextField->setFont(font);
    footnoteTextField->setForegroundRole(QPalette::PlaceholderText);
    auto* stack = new QVBoxLayout(containerStackView);
    stack->setContentsMargins(20, 0, 20, 0);
    stack->addWidget(footnoteTextField);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(containerStackView);
}

void FootnoteTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    setTextHiddenWhenEmpty(footnoteTextField, item.title);
    GenericTableViewCell::configure(controller, item);
}

ValueTableViewCell::ValueTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent),
      labelTextField(makeLabel(localized(QStringLiteral("ACCESSIBLE LABEL")))),
      valueTextField(makeLabel(localized(QStringLiteral("ACCESSIBLE VALUE")))),
      m_row(new QHBoxLayout(this)) {
    labelTextField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueTextField->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
    m_row->setSpacing(8);
    m_row->addWidget(labelTextField);
    m_row->addWidget(valueTextField, 1);
    m_row->setContentsMargins(qRound(leadingMarginConstraint->constant), 0, 20, 0);
}

void ValueTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    GenericTableViewCell::configure(controller, item);
    if (!leadingMarginConstraint) {
        return;
    }
    switch (alignmentStyle) {
        case AlignmentStyle::regularLeadingMargin:
            leadingMarginConstraint->constant = 100;
            break;
        case AlignmentStyle::minimumLeadingMargin:
            leadingMarginConstraint->constant = 20;
            break;
        case AlignmentStyle::centeredHorizontally:
            logUnsupportedAlignment();
            return;
    }
    m_row->setContentsMargins(qRound(leadingMarginConstraint->constant), 0, 20, 0);
    labelTextField->setAccessibleName(labelTextField->text());
    valueTextField->setAccessibleName(valueTextField->text());
}

PersonTypeTableViewCell::PersonTypeTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent),
      personTypeTextField(makeLabel(localized(QStringLiteral("ACCESSIBLE HEADER")))) {
    QFont font = personTypeTextField->font();
    font.setBold(true);
    personTypeTextField->setFont(font);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->addWidget(personTypeTextField);
}

PopUpButtonTableViewCell::PopUpButtonTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent),
      labelTextField(makeLabel(localized(QStringLiteral("ACCESSIBLE LABEL")))),
      valuePopUpButton(new QComboBox) {
    valuePopUpButton->setAccessibleName(localized(QStringLiteral("ACCESSIBLE CHOICE")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->addWidget(labelTextField);
    row->addWidget(valuePopUpButton, 1);
}

// MARK: - Segmented control and button

SegmentedControlTableViewCell::SegmentedControlTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent),
      segmentedControl(new SegmentedControl),
      m_row(new QHBoxLayout(this)) {
    m_row.layout()->insertWidget(1, segmentedControl);
    m_row.apply(*leadingMarginConstraint, &*centerHorizontallyConstraint);
}

void SegmentedControlTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    GenericTableViewCell::configure(controller, item);
    if (applyLeadingOrCentred(alignmentStyle, leadingMarginConstraint,
                              centerHorizontallyConstraint) &&
        leadingMarginConstraint && centerHorizontallyConstraint) {
        m_row.apply(*leadingMarginConstraint, &*centerHorizontallyConstraint);
    }
}

ButtonTableViewCell::ButtonTableViewCell(ButtonKind kind, QWidget* parent)
    : GenericTableViewCell(parent), m_row(new QHBoxLayout(this)) {
    QAbstractButton* button = nullptr;
    if (kind == ButtonKind::checkbox) {
        button = new QCheckBox;
    } else {
        button = new QPushButton;
    }
    button->setAccessibleName(localized(QStringLiteral("ACCESSIBLE BUTTON")));
    genericButton = button;
    m_row.layout()->insertWidget(1, button);
    m_row.apply(*leadingMarginConstraint, &*centerHorizontallyConstraint);
}

void ButtonTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    if (!genericButton) {
        LOG_ERROR(QStringLiteral("Unconnected genericButton"), configureOperation);
    }
    if (auto* candidate = dynamic_cast<ButtonTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    if (QAbstractButton* button = genericButton.data()) {
        disconnect(button, &QAbstractButton::clicked, this, nullptr);
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { handleStateChange(button); });
    }
    GenericTableViewCell::configure(controller, item);
    if (genericButton) {
        genericButton->setAccessibleName(genericButton->text().isEmpty()
                                             ? localized(QStringLiteral("ACCESSIBLE BUTTON"))
                                             : genericButton->text());
    }
    if (applyLeadingOrCentred(alignmentStyle, leadingMarginConstraint,
                              centerHorizontallyConstraint) &&
        leadingMarginConstraint && centerHorizontallyConstraint) {
        m_row.apply(*leadingMarginConstraint, &*centerHorizontallyConstraint);
    }
}

void ButtonTableViewCell::handleStateChange(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        LOG_ERROR(QStringLiteral("Unsupported sender class"),
                  QStringLiteral("handleStateChange(_:)"));
        return;
    }
    if (!button->isEnabled()) {
        return;
    }
    if (ButtonTableViewCellDelegate* target = m_delegate.get()) {
        const Qt::CheckState shown = buttonState(button);
        const Qt::CheckState answer = target->buttonTableViewCell(this, shown);
        if (answer != shown) {
            setButtonState(button, answer);
        }
    }
}

// MARK: - Separators

SeparatorTableViewCellBase::SeparatorTableViewCellBase(QWidget* parent)
    : GenericTableViewCell(parent),
      containerStackView(new QWidget(this)),
      horizontalLineBox(new QFrame),
      titleSwitchStackView(new QWidget),
      titleTextField(makeLabel(localized(QStringLiteral("ACCESSIBLE SECTION")))),
      subtitleTextField(makeLabel(localized(QStringLiteral("ACCESSIBLE SECTION DESCRIPTION")))),
      m_titleRow(new QHBoxLayout(titleSwitchStackView)) {
    horizontalLineBox->setFrameShape(QFrame::HLine);
    horizontalLineBox->setFrameShadow(QFrame::Sunken);
    QFont font = titleTextField->font();
    font.setBold(true);
    titleTextField->setFont(font);
    subtitleTextField->setWordWrap(true);
    subtitleTextField->setForegroundRole(QPalette::PlaceholderText);
    m_titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleRow->addWidget(titleTextField, 1);

    auto* stack = new QVBoxLayout(containerStackView);
    stack->setContentsMargins(20, 2, 20, 2);
    stack->setSpacing(4);
    stack->addWidget(horizontalLineBox);
    stack->addWidget(titleSwitchStackView);
    stack->addWidget(subtitleTextField);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(containerStackView);
}

void SeparatorTableViewCellBase::fillSeparator(const GenericTableItem& item) {
    horizontalLineBox->setHidden(madeForRow && *madeForRow == 0);
    setTextHiddenWhenEmpty(titleTextField, item.title);
    setTextHiddenWhenEmpty(subtitleTextField, item.subtitle);
}

SeparatorSwitchTableViewCell::SeparatorSwitchTableViewCell(QWidget* parent)
    : SeparatorTableViewCellBase(parent), switchView(new SwitchButton) {
    m_titleRow->addWidget(switchView);
}

void SeparatorSwitchTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    if (auto* candidate = dynamic_cast<SeparatorSwitchTableViewCellDelegate*>(controller)) {
        m_delegate.reset(candidate);
    }
    fillSeparator(item);
    disconnect(switchView, &QAbstractButton::clicked, this, nullptr);
    connect(switchView, &QAbstractButton::clicked, this,
            [this] { handleSwitchValueChange(switchView); });
    switchView->setHidden(true);
    GenericTableViewCell::configure(controller, item);
    switchView->setAccessibleName(titleTextField->text().isEmpty()
                                      ? localized(QStringLiteral("ACCESSIBLE SWITCH"))
                                      : titleTextField->text());
    titleSwitchStackView->setHidden(titleTextField->isHidden() && switchView->isHidden());
}

void SeparatorSwitchTableViewCell::handleSwitchValueChange(QObject* sender) {
    auto* control = qobject_cast<SwitchButton*>(sender);
    if (!control) {
        LOG_ERROR(QStringLiteral("Unsupported sender class"),
                  QStringLiteral("handleSwitchValueChange(_:)"));
        return;
    }
    if (!control->isEnabled()) {
        return;
    }
    if (SeparatorSwitchTableViewCellDelegate* target = m_delegate.get()) {
        const Qt::CheckState shown = buttonState(control);
        const Qt::CheckState answer = target->separatorSwitchTableViewCell(this, shown);
        if (answer != shown) {
            setButtonState(control, answer);
        }
    }
}

SeparatorSegmentedControlTableViewCell::SeparatorSegmentedControlTableViewCell(QWidget* parent)
    : SeparatorTableViewCellBase(parent), segmentedControl(new SegmentedControl) {
    m_titleRow->addWidget(segmentedControl);
}

void SeparatorSegmentedControlTableViewCell::configure(QObject* controller,
                                                       const GenericTableItem& item) {
    fillSeparator(item);
    segmentedControl->setHidden(true);
    GenericTableViewCell::configure(controller, item);
    titleSwitchStackView->setHidden(titleTextField->isHidden() && segmentedControl->isHidden());
}
