#pragma once

// The family window ("PERSONS"): the caregivers and the children of the
// journal in two sections, each under a header with its add button. A click
// on an owned person opens it in the person editor, a sheet over this
// window; a person the other parent shares read-only is first offered for
// tracking ("WOULD YOU LIKE TO TRACK DATA FOR %@?") and on "YES" opens as a
// new owned copy whose nick stays fixed.
//
// Return presses the add button of the kind still missing (caregiver
// first, then child; neither once both exist). Up and Down move a keyboard
// cursor over the persons and Return (or Enter) then opens the one under
// it; Esc clears the cursor.
//
// There is at most one family window; it follows the store's change
// notification and closes with the main window. The window owns its
// controller.

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/common/ShellInterfaces.h"
#include "app/people/PersonEditorStore.h"

#include "core/CustodyPerson.h"
#include "ui/GenericTableViewCell.h"
#include "ui/GenericTableViewController.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/people/CustodyPersonViewController.h"
class FamilyViewController;
class GenericTableView;
class QAbstractButton;
#include <QMessageBox>

// The window of the family controller.
class FamilyWindow : public QWidget, public ClosableWhenMainWindowCloses {
    Q_OBJECT
public:
    explicit FamilyWindow(PersonEditorStore& store);
    FamilyViewController* controller() const { return m_controller; }
    void closeWithMainWindow() override;
    // Closed by the user or the application, and about to go.
    bool isClosed() const { return m_isClosed; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    FamilyViewController* m_controller;
    bool m_isClosed = false;
};

class FamilyViewController : public GenericTableViewController,
                             public TableViewCellDynamicConfigurator {
    Q_OBJECT
public:
    static constexpr double headerRowHeight = 40;
    static constexpr double personRowHeight = 80;

    // Brings the family window to the front, making it when there is none;
    // none only when no window could be made.
    static FamilyViewController* beginPresentingInWindow(
        PersonEditorStore& store = SharedPersonEditorStore::shared());
    // A new window with its controller (not shown).
    static FamilyViewController* newWindow(PersonEditorStore& store);
    // The controllers of the open family windows, in window order.
    static QList<FamilyViewController*> existingControllers();

    FamilyViewController(PersonEditorStore& store, FamilyWindow* window);
    ~FamilyViewController() override;

    FamilyWindow* window() const { return m_window; }
    GenericTableView* familyTableView() const { return m_table; }
    const std::vector<CustodyPerson>& designatedPersons() const { return m_designatedPersons; }

    std::vector<GenericTableItemPtr> newTableItems() override;
    void configureCell(GenericTableViewCell* cell, const GenericTableItem& item) override;
    bool shouldSelectRow(int row) override;
    void tableViewSelectionDidChange(int row);

    // The type whose add button Return presses: caregiver while there is
    // none, then child while there is none; none once both exist.
    std::optional<CustodyPersonType> defaultTypeToAdd() const;
    // A new owned person of the type, in the default colour.
    static CustodyPerson newPerson(CustodyPersonType type);
    // The question asked before a shared person is tracked, the nick put in
    // once as plain text.
    static QString trackDataQuestion(const QString& nick);

    void handleAddPersonButtonPressed(QObject* sender);
    void navigateToPersonViewController(const CustodyPerson& person, bool clone);
    void handleCloudKitStoreDidChange();

    // The keyboard path of the list.
    void moveKeyboardCursor(int step);
    // Opens the row under the keyboard cursor, else presses the default add
    // button; false when neither was there.
    bool pressReturn();
    void clearKeyboardCursor();
    std::optional<int> keyboardCursorRow() const { return m_cursorRow; }

    CustodyPersonViewController* personSheet() const { return m_personSheet; }
    QMessageBox* trackDataAlert() const { return m_trackDataAlert; }
    QAbstractButton* addButton(CustodyPersonType type) const;

private:
    void fetchContent();
    void showKeyboardCursor(bool shown);

    PersonEditorStore& m_store;
    FamilyWindow* m_window;
    GenericTableView* m_table;
    std::optional<QString> m_lastPersistentContentChangeToken;
    std::vector<CustodyPerson> m_designatedPersons;
    std::uint64_t m_observer = 0;
    QPointer<CustodyPersonViewController> m_personSheet;
    QPointer<QMessageBox> m_trackDataAlert;
    QPointer<QAbstractButton> m_defaultAddButton;
    std::optional<int> m_cursorRow;
};

// Opens the family window for the shell (toolbar, menu, welcome window).
class FamilyWindowPresenter : public WindowPresenter {
public:
    bool beginPresentingInWindow(QWidget* parent) override;
};
