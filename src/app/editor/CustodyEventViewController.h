#pragma once

// The event editor's window: one custody event in a top-level window of its
// own (CustodyEventWindow), transient for the main window, showing the
// model's rows in the toolkit's cells, its advice lines above them and a
// toolbar with Delete, the tools menu, Export and Save.
//
// The controller only applies the model's presentations and passes what the
// user does back to the model (CustodyEventEditorModel). Every action that
// reads the whole event first ends editing: the focused row commits what it
// holds. The focused row reports its typing as the model's pending input, so
// Save, the close question and the last-modified line follow the typing
// before the row is left. A commit that arrives while the rows are rebuilt
// or while the window closes itself is swallowed.
//
// Modal pieces (the unsaved-changes and delete alerts, the file dialogs) are
// window-modal, opened with open() and kept in managedModalWindow /
// managedModalAlert, so that a removal elsewhere or the main window closing
// can end them.

#include "app/editor/CustodyEventEditorModel.h"
#include "app/editor/EditorLocationTableViewCell.h"
#include "app/editor/LocationPickerViewController.h"
#include "app/editor/PlaceServices.h"

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/common/ShellInterfaces.h"

#include "ui/BestInterestTagPickerMenu.h"
#include "ui/BlobItemTableViewCell.h"
#include "ui/ComboBoxTableViewCells.h"
#include "ui/DetailsTableViewController.h"
#include "ui/GenericTableViewCell.h"
#include "ui/PickerTableViewCells.h"
#include "ui/PlainTableViewCells.h"
#include "ui/PreviewPanel.h"
#include "ui/TextViewTableViewCells.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class CustodyEventViewController;
class EditorShareService;
class EditorToolbar;
class QAction;
class QUndoGroup;

// The editor's top-level window; closes with the main window.
class CustodyEventWindow : public QMainWindow, public ClosableWhenMainWindowCloses {
    Q_OBJECT
public:
    explicit CustodyEventWindow(CustodyEventViewController* controller, QWidget* parent);
    ~CustodyEventWindow() override;

    CustodyEventViewController* controller() const { return m_controller; }

    bool mayCloseWithMainWindow() override;
    void closeWithMainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<CustodyEventViewController> m_controller;
};

// What the editor needs besides its model's services.
struct CustodyEventEditorServices {
    CustodyEventEditorModel::Services model;
    // Opens the duplicate, the series source and the reimbursement.
    CustodyEventPresenter* presenter = nullptr;
    EditorShareService* share = nullptr;
    // The main window the editors stay above; null for none.
    std::function<QWidget*()> mainWindow;
    // The application's undo group (applicationUndoGroup() when null).
    QUndoGroup* undoGroup = nullptr;
    // Chooses files for the add rows; empty: a window-modal QFileDialog.
    std::function<void(QWidget* window, BlobItem::Purpose purpose,
                       std::function<void(const QStringList&)> done)>
        chooseFiles;
    // The location picker's and map's services (PlaceServices::shared(),
    // with the model's link opener, when null).
    const PlaceServices* places = nullptr;
};

class CustodyEventViewController : public DetailsTableViewController,
                                   public TableViewCellDynamicConfigurator,
                                   public TextComboBoxTableViewCellDelegate,
                                   public DateComboBoxTableViewCellDelegate,
                                   public AmountComboBoxTableViewCellDelegate,
                                   public DurationPickerTableViewCellDelegate,
                                   public ButtonTableViewCellDelegate,
                                   public TextViewTableViewCellDelegate,
                                   public URLTextViewTableViewCellDelegate,
                                   public BlobItemTableViewCellDelegate,
                                   public BestInterestTagPickerMenuDelegate,
                                   public PreviewPanelDataSource,
                                   public EditorLocationTableViewCellDelegate,
                                   public LocationPickerDelegate {
    Q_OBJECT
public:
    using StartupOption = CustodyEventPresenter::StartupOption;

    CustodyEventViewController(std::unique_ptr<CustodyEventEditorModel> model,
                               CustodyEventEditorServices services, int defaultHeight);
    ~CustodyEventViewController() override;

    // All editors whose windows are open, in the application's window order.
    static QList<CustodyEventViewController*> openEditors();
    // Finds or makes the editor of the event and brings it to the front;
    // false, with a line, when no window could be shown.
    static bool beginPresentingInWindow(const CustodyEvent& event, QWidget* parent,
                                        const QList<StartupOption>& options,
                                        const CustodyEventEditorServices& services);
    // A new editor window (not shown yet); null, with a line, when none.
    static CustodyEventWindow* newWindow(const CustodyEvent& event, QWidget* parent,
                                         const QList<StartupOption>& options,
                                         const CustodyEventEditorServices& services);

    CustodyEventEditorModel* model() const { return m_model.get(); }
    CustodyEventWindow* window() const { return m_window; }
    EditorToolbar* toolbar() const { return m_toolbar; }
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }
    QAction* saveAction() const { return m_saveAction; }
    QAction* closeAction() const { return m_closeAction; }

    QSize contentSize() const override { return {340, m_defaultHeight}; }
    QString columnIdentifier() const override {
        return QStringLiteral("CustodyEventViewController.Column");
    }
    std::vector<GenericTableItemPtr> newTableItems() override;
    std::vector<AdviceItem> newAdviceItems() override;
    void configureCell(GenericTableViewCell* cell, const GenericTableItem& item) override;

    // The focused row commits what it holds (the window's first responder
    // becomes none).
    void endEditing();
    // The cell of the focused row, or null.
    GenericTableViewCell* firstResponderCell() const;

    // Toolbar commands.
    void handleSaveChangesButtonPress();
    void handleDeleteButtonPress();
    void handleExportButtonPress(QWidget* anchor);
    void handleMenuItemDuplicateCustodyEvent();
    void handleMenuItemShowRecurringEvent();
    void handleMenuItemAddReimbursement();
    // Save, Delete and the tools menu follow the model.
    void updateButtons();

    // Closing: the user's request (Ctrl+W, the title bar).
    bool windowShouldClose();
    void presentUnsavedChangesAlert(std::function<void(bool discard)> answered = {});
    // Closes the window without a question, swallowing the rows' commits.
    void closeProgrammatically();
    // Ends the alerts, dialogs and the preview the editor has open.
    void dismissManagedModals();
    QWidget* managedModalWindow() const { return m_managedModalWindow; }
    QMessageBox* managedModalAlert() const { return m_managedModalAlert; }
    void setManagedModalWindow(QWidget* window) { m_managedModalWindow = window; }

    // The attachments' preview (PreviewPanelDataSource).
    void presentBlobItemPreviewPanel(const BlobItem& item);
    int numberOfPreviewItems(PreviewPanel* panel) override;
    QUrl previewItemURL(PreviewPanel* panel, int index) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;

    // Cell delegates.
    void textComboBoxTableViewCellDidChangeText(TextComboBoxTableViewCell* cell,
                                                const QString& text) override;
    QString textComboBoxTableViewCellCommitTextChange(TextComboBoxTableViewCell* cell,
                                                      const QString& text) override;
    void dateComboBoxTableViewCellDidChangeDate(DateComboBoxTableViewCell* cell,
                                                foundation::Date date) override;
    foundation::Date dateComboBoxTableViewCellCommitDateChange(DateComboBoxTableViewCell* cell,
                                                               foundation::Date date) override;
    AmountInputCellConfiguration amountComboBoxTableViewCellConfiguration(
        AmountComboBoxTableViewCell* cell) override;
    foundation::Decimal amountComboBoxTableViewCell(AmountComboBoxTableViewCell* cell,
                                                    const foundation::Decimal& amount) override;
    void amountComboBoxTableViewCellDidChangeAmount(AmountComboBoxTableViewCell* cell) override;
    double durationPickerTableViewCell(DurationPickerTableViewCell* cell, double duration) override;
    Qt::CheckState buttonTableViewCell(ButtonTableViewCell* cell, Qt::CheckState state) override;
    void textViewTableViewCellDidChangeText(TextViewTableViewCell* cell,
                                            const QString& text) override;
    QString textViewTableViewCellCommitTextChange(TextViewTableViewCell* cell,
                                                  const QString& text) override;
    void urlTextViewTableViewCellDidChangeURLText(URLTextViewTableViewCell* cell,
                                                  const QString& text) override;
    QString urlTextViewTableViewCellCommitURLTextChange(URLTextViewTableViewCell* cell,
                                                        const QString& text) override;
    void blobItemTableViewCellCommitOpen(BlobItemTableViewCell* cell,
                                         const BlobItem& item) override;
    void blobItemTableViewCellCommitRemove(BlobItemTableViewCell* cell,
                                           const BlobItem& item) override;
    void bestInterestTagPickerMenu(BestInterestTagPickerMenu* picker,
                                   const std::vector<BestInterestTag>& selectedTags) override;

    // The location rows (CustodyEventViewControllerLocations.cpp): the
    // picker for an owned event, the read-only map otherwise, window-modal
    // and held in managedModalWindow while open.
    void editorLocationTableViewCell(EditorLocationTableViewCell* cell,
                                     CustodyDateType dateType) override;
    void locationPicker(LocationPickerViewController* picker,
                        const CustodyLocation& location) override;

private:
    friend class CustodyEventWindow;
    void configureLocationCell(EditorLocationTableViewCell* cell, const EditorRowPresentation& row);
    void buildWindow(QWidget* mainWindow);
    void connectModel();
    void applyRefresh(const EditorRefreshMode& mode);
    void applyStartupOptions();
    // Whether the rows' reports must be ignored now.
    bool ignoresCommits() const;
    // The row a cell names; none, with "No itemIdentifier" logged under the
    // delegate function, when it names none.
    std::optional<EditorItemIdentifier> identifierOf(const GenericTableViewCell* cell,
                                                     const QString& function) const;
    // The item of the cell's row in the list; null without a row in range.
    const GenericTableItem* itemOf(const GenericTableViewCell* cell) const;
    // The commit of a text row's cell, which must name that row.
    QString commitCellText(const GenericTableViewCell* cell, EditorItemIdentifier row,
                           const QString& text, const QString& function,
                           QString (CustodyEventEditorModel::*commit)(const QString&));
    void reportPendingInput(EditorItemIdentifier identifier, const QVariant& value, bool invalid);
    void chooseAttachmentFiles(BlobItem::Purpose purpose);
    void pasteAttachments(BlobItem::Purpose purpose);
    void presentDeletionAlert(const DeletionAlert& alert);
    void presentSaveFailedAlert();
    // Chosen files were refused: a window-modal alert naming each and why.
    void presentAttachmentsRefusedAlert(const QStringList& reasons);
    void windowWillClose();
    void beep();

    std::unique_ptr<CustodyEventEditorModel> m_model;
    CustodyEventEditorServices m_services;
    int m_defaultHeight;
    QPointer<CustodyEventWindow> m_window;
    EditorToolbar* m_toolbar = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_closeAction = nullptr;
    QPointer<QWidget> m_managedModalWindow;
    QPointer<QMessageBox> m_managedModalAlert;
    std::optional<BlobItem> m_lastBlobItemToOpen;
    // Set once the window may close without asking (discarded, saved, removed).
    bool m_closeConfirmed = false;
    bool m_closed = false;
};
