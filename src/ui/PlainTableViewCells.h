#pragma once

// The plain cells of the generic tables: each carries at most one control and
// no editing logic of its own (footnote, label and value, person-type header,
// label and pop-up, segmented control, button, and the two section
// separators).

#include "ui/GenericTableViewCell.h"
#include "ui/WeakInterface.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSpacerItem>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

// A layout rule of a cell that the cell switches on and off or moves: its
// constant is a distance in points.
struct LayoutConstraint {
    double constant = 0;
    bool isActive = true;
};

// A row of exclusive segments.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);
    void setSegments(const QStringList& titles);
    int segmentCount() const;
    int selectedSegment() const;
    void setSelectedSegment(int index);

    // A segment's label in place (an open menu of the segment stays open).
    void setLabel(const QString& label, int segment);
    QString label(int segment) const;
    // A menu that a click on the segment (or Space on it) opens below it,
    // with the menu indicator shown; null removes it. Not owned.
    void setMenu(QMenu* menu, int segment);
    QMenu* menu(int segment) const;
    // Momentary segments act without staying selected.
    void setMomentary(bool momentary);
    QToolButton* segmentButton(int segment) const;

signals:
    void selectedSegmentChanged(int index);

private:
    QHBoxLayout* m_row;
    QButtonGroup* m_group;
};

// An on/off switch.
class SwitchButton : public QCheckBox {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);
};

// Keeps a control at a leading margin or centred in a horizontal row, as its
// two constraints say.
class AlignedRow {
public:
    explicit AlignedRow(QHBoxLayout* row);
    void apply(const LayoutConstraint& leading, const LayoutConstraint* centering);
    QHBoxLayout* layout() const { return m_row; }

private:
    QHBoxLayout* m_row;
    QSpacerItem* m_leading;
    QSpacerItem* m_trailing;
};

// The state a button shows: a tri-state check box's state, else checked or
// not.
Qt::CheckState buttonState(const QAbstractButton* button);
void setButtonState(QAbstractButton* button, Qt::CheckState state);

class FootnoteTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit FootnoteTableViewCell(QWidget* parent = nullptr);
    void configure(QObject* controller, const GenericTableItem& item) override;

    QWidget* containerStackView;
    QLabel* footnoteTextField;
};

class ValueTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit ValueTableViewCell(QWidget* parent = nullptr);
    void configure(QObject* controller, const GenericTableItem& item) override;

    QLabel* labelTextField;
    QLabel* valueTextField;
    std::optional<LayoutConstraint> leadingMarginConstraint = LayoutConstraint{100, true};
    AlignmentStyle alignmentStyle = AlignmentStyle::regularLeadingMargin;

private:
    QHBoxLayout* m_row;
};

class PersonTypeTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit PersonTypeTableViewCell(QWidget* parent = nullptr);
    QLabel* personTypeTextField;
};

class PopUpButtonTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit PopUpButtonTableViewCell(QWidget* parent = nullptr);
    QLabel* labelTextField;
    QComboBox* valuePopUpButton;
};

class SegmentedControlTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit SegmentedControlTableViewCell(QWidget* parent = nullptr);
    void configure(QObject* controller, const GenericTableItem& item) override;

    SegmentedControl* segmentedControl;
    std::optional<LayoutConstraint> leadingMarginConstraint = LayoutConstraint{20, true};
    std::optional<LayoutConstraint> centerHorizontallyConstraint = LayoutConstraint{0, false};
    AlignmentStyle alignmentStyle = AlignmentStyle::regularLeadingMargin;

private:
    AlignedRow m_row;
};

class ButtonTableViewCell;

class ButtonTableViewCellDelegate {
public:
    virtual ~ButtonTableViewCellDelegate() = default;
    // The state the button must show after the user changed it to `state`.
    virtual Qt::CheckState buttonTableViewCell(ButtonTableViewCell* cell, Qt::CheckState state) = 0;
};

class ButtonTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    enum class ButtonKind { checkbox, push };
    explicit ButtonTableViewCell(ButtonKind kind = ButtonKind::checkbox, QWidget* parent = nullptr);
    void configure(QObject* controller, const GenericTableItem& item) override;

    // The button's action: asks the delegate to commit the new state.
    void handleStateChange(QObject* sender);

    std::optional<LayoutConstraint> leadingMarginConstraint = LayoutConstraint{20, true};
    std::optional<LayoutConstraint> centerHorizontallyConstraint = LayoutConstraint{0, false};
    AlignmentStyle alignmentStyle = AlignmentStyle::regularLeadingMargin;
    ButtonTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    AlignedRow m_row;
    WeakInterface<ButtonTableViewCellDelegate> m_delegate;
};

class SeparatorSwitchTableViewCell;

class SeparatorSwitchTableViewCellDelegate {
public:
    virtual ~SeparatorSwitchTableViewCellDelegate() = default;
    virtual Qt::CheckState separatorSwitchTableViewCell(SeparatorSwitchTableViewCell* cell,
                                                        Qt::CheckState state) = 0;
};

// The parts both section separators share: a line above a title row with a
// control, and a subtitle.
class SeparatorTableViewCellBase : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit SeparatorTableViewCellBase(QWidget* parent = nullptr);

    QWidget* containerStackView;
    QFrame* horizontalLineBox;
    QWidget* titleSwitchStackView;
    QLabel* titleTextField;
    QLabel* subtitleTextField;

protected:
    // The line, the title and the subtitle for the row.
    void fillSeparator(const GenericTableItem& item);
    QHBoxLayout* m_titleRow;
};

class SeparatorSwitchTableViewCell : public SeparatorTableViewCellBase {
    Q_OBJECT
public:
    explicit SeparatorSwitchTableViewCell(QWidget* parent = nullptr);
    void configure(QObject* controller, const GenericTableItem& item) override;
    void handleSwitchValueChange(QObject* sender);

    SwitchButton* switchView;
    SeparatorSwitchTableViewCellDelegate* delegate() const { return m_delegate.get(); }

private:
    WeakInterface<SeparatorSwitchTableViewCellDelegate> m_delegate;
};

class SeparatorSegmentedControlTableViewCell : public SeparatorTableViewCellBase {
    Q_OBJECT
public:
    explicit SeparatorSegmentedControlTableViewCell(QWidget* parent = nullptr);
    void configure(QObject* controller, const GenericTableItem& item) override;

    SegmentedControl* segmentedControl;
};
