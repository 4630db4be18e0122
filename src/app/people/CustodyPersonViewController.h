#pragma once

// The person editor: a window-modal sheet over the family window in which
// one caregiver or child is created, changed or deleted (nick, full name,
// palette colour and portrait photo). The logic lives in PersonEditorSession;
// this class shows it and reports the user's input.
//
// An invalid nick keeps the keyboard focus: neither Tab nor a click into the
// name field or the colour button takes it away, while "CANCEL", Esc and
// closing the window always work and discard every edit without asking.
// Ctrl+Z and Ctrl+Shift+Z undo and redo the nick, name and colour changes of
// this sheet; photo changes are not undoable. A write the store cannot make
// keeps the sheet open with the user's values and says why.
//
// Every dialog the sheet runs (the delete confirmation, the file chooser,
// the camera) is window-modal and opened with open(), so a change of the
// store can end it when it resets or closes the sheet.

#include "app/people/PersonEditorSession.h"
#include "app/people/PersonEditorStore.h"

#include "core/PictureReading.h"

#include "core/MenuModel.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QMenu;
#include <QMessageBox>
class QPushButton;
class QToolButton;

class CustodyPersonViewController : public QDialog {
    Q_OBJECT
public:
    // The sheet for the person on the parent window, not yet shown (the
    // caller opens it with open()).
    static CustodyPersonViewController* instantiate(
        const CustodyPerson& person, bool usesPersonCloningLayout, QWidget* parent,
        PersonEditorStore& store = SharedPersonEditorStore::shared());

    ~CustodyPersonViewController() override;

    PersonEditorSession& session() { return *m_session; }

    QToolButton* photoView;
    QLabel* nickLabel;
    QLineEdit* nickValueTextField;
    QLabel* nameLabel;
    QLineEdit* nameValueTextField;
    QLabel* colorLabel;
    QToolButton* colorPopUpButton;
    QPushButton* doneActionButton;
    QPushButton* cancelActionButton;
    QPushButton* deleteDialogButton;
    // Why the last write failed; hidden while there is nothing to say.
    QLabel* failureTextField;

    // The file chooser or the camera while it runs; the delete confirmation.
    QPointer<QWidget> managedModalWindow;
    QPointer<QMessageBox> managedModalAlert;

    // Writes the edited person into the controls.
    void updateContent();
    // Done and delete buttons from the input and the store.
    void refreshEnablement();
    // Makes the focus none, committing a text edit in progress (and, when
    // asked, text put into a field without the focus).
    void endEditing(bool includingUnfocusedFields = true);

    // The photo menu for the person as it is now.
    MenuModel photoMenuModel();
    // The colour menu (the palette), its items calling handleColorMenuItem.
    MenuModel colorMenuModel();

    void handleTakePhotoFromCamera();
    void handlePickPhotoFromFile();
    void handlePickPhotoFromClipboard();
    void commitDeletePhotos();
    // Makes the picture in the file the portrait. The file is read off the
    // main thread, scaled while reading to the portrait's size; a refused
    // file is named with the reason in the sheet's message, with a sound.
    // photoFileRead tells whether it became the portrait.
    void addPhotoFromFile(const QString& path);
    bool isReadingPhotoFile() const { return m_photoFileReads > 0; }

    void handleDoneButtonPress();
    void handleCancelButtonPress();
    void handleDeleteButtonPress();
    void handleColorMenuItem(const MenuItem& item);

    // Ends the running dialog, if any.
    void abortManagedModalRun();
    // Ends the sheet (dialogs first); nothing is written.
    void closeSheet();

    void reject() override;

signals:
    void sheetDidClose();
    void photoFileRead(bool added);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CustodyPersonViewController(PersonEditorStore& store, const CustodyPerson& person,
                                bool usesPersonCloningLayout, QWidget* parent);
    // controlTextDidEndEditing for one of the two fields.
    void commitField(QLineEdit* field);
    // Whether the field may lose the focus (control(_:isValidObject:)).
    bool fieldMayEndEditing(QLineEdit* field) const;
    void showColor();
    void showFailure();
    void handleFocusChange(QWidget* old, QWidget* now);
    void showPhotoMenu();
    // The end of addPhotoFromFile, on the main thread.
    void finishPhotoFileRead(const PictureReading& reading, qreal devicePixelRatio);

    PersonEditorSession* m_session;
    QMenu* m_colorMenu;
    bool m_closing = false;
    int m_photoFileReads = 0;
};
