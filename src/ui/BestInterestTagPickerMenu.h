#pragma once

// A pop-up menu in which the user ticks any number of the 27 best-interest
// factors without the menu closing, followed by a separator and the bulk
// commands (select all only for the many-choice style, deselect all always).
// Every change goes at once to the delegate with the selection sorted by
// code. A disabled picker is read-only: neither its check boxes nor its bulk
// commands change anything.

#include "core/BestInterestTag.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <vector>

class BestInterestTagPickerMenu;

class BestInterestTagPickerMenuDelegate {
public:
    virtual ~BestInterestTagPickerMenuDelegate() = default;
    virtual void bestInterestTagPickerMenu(BestInterestTagPickerMenu* picker,
                                           const std::vector<BestInterestTag>& selectedTags) = 0;
};

// The row of one factor: a check box and the factor's title.
class BestInterestTagMenuItemView : public QWidget {
    Q_OBJECT
public:
    BestInterestTagMenuItemView(BestInterestTag tag, BestInterestTagPickerMenu* picker,
                                bool isSelected);

    void handleCheckboxAction();

    const BestInterestTag bestInterestTag;
    QCheckBox* checkbox;
    QLabel* titleTextField;

private:
    QPointer<BestInterestTagPickerMenu> m_picker;
};

class BestInterestTagPickerMenu : public QMenu {
    Q_OBJECT
public:
    enum class PickerStyle { selectFew = 0, selectMany = 1 };

    BestInterestTagPickerMenu(const std::vector<BestInterestTag>& selectedTags, bool isEnabled,
                              PickerStyle style, QWidget* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    PickerStyle style() const { return m_style; }
    void setPickerDelegate(BestInterestTagPickerMenuDelegate* delegate);
    BestInterestTagPickerMenuDelegate* pickerDelegate() const;

    // Ticked (or unticked) rows' tags, sorted by code.
    std::vector<BestInterestTag> selectedTags() const;
    std::vector<BestInterestTag> deselectedTags() const;
    // "All Factors" when every factor is ticked, else "<n> factor(s)".
    QString selectionTitle() const;

    void handleMenuItemSelectAll();
    void handleMenuItemDeselectAll();
    // Tells the delegate the current selection.
    void handleMenuItemView();

    QAction* selectAllAction() const { return m_selectAll; }
    QAction* deselectAllAction() const { return m_deselectAll; }

protected:
    // Space or Return on a factor's row ticks or unticks it; the menu stays
    // open.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setAllCheckboxes(bool on);
    std::vector<BestInterestTagMenuItemView*> rows() const;
    std::vector<BestInterestTag> tagsWithState(bool on) const;

    bool m_isEnabled;
    PickerStyle m_style;
    QPointer<QObject> m_delegateObject;
    BestInterestTagPickerMenuDelegate* m_delegate = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_deselectAll = nullptr;
};
