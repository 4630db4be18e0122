#pragma once

// The editor's window over the model fixture's store: a presenter with
// recording services (share, file choice, review), a stand-in main window,
// and helpers to find rows and drive them from the keyboard.

#include "EditorModelFixture.h"

#include "app/editor/CustodyEventEditorPresenter.h"
#include "app/editor/EditorShareService.h"
#include "app/editor/EditorToolbar.h"

#include "core/Localization.h"
#include "ui/GenericTableView.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QUndoGroup>

namespace editorfixture {

struct RecordingShareService : EditorShareService {
    std::vector<EditorExportData> shared;
    void share(const EditorExportData& data, QWidget*) override { shared.push_back(data); }
};

class EditorWindowTest : public EditorModelTest {
protected:
    void SetUp() override {
        EditorModelTest::SetUp();
        mainWindow = new QMainWindow;
        mainWindow->resize(800, 600);
        mainWindow->show();
        CustodyEventEditorServices editorServices;
        editorServices.model = services();
        editorServices.share = &share;
        editorServices.undoGroup = &undoGroup;
        editorServices.mainWindow = [this]() -> QWidget* { return mainWindow; };
        editorServices.chooseFiles = [this](QWidget*, BlobItem::Purpose purpose,
                                            std::function<void(const QStringList&)> done) {
            ++fileChoices;
            chosenPurpose = purpose;
            pendingFileChoice = std::move(done);
        };
        presenter = std::make_unique<CustodyEventEditorPresenter>(std::move(editorServices));
    }
    void TearDown() override {
        presenter.reset();
        delete mainWindow;
        settle();
        EditorModelTest::TearDown();
    }

    // Runs what was queued (deferred deletes included).
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Opens the event's editor and makes its window the active one.
    CustodyEventViewController* present(const CustodyEvent& event) {
        EXPECT_TRUE(presenter->beginPresentingInWindow(event, mainWindow));
        CustodyEventViewController* editor = editorOf(event.identifier);
        EXPECT_NE(editor, nullptr);
        if (editor) {
            activate(editor);
        }
        return editor;
    }

    static void activate(CustodyEventViewController* editor) {
        QWidget* window = editor->window();
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }

    static CustodyEventViewController* editorOf(const QString& identifier) {
        for (CustodyEventViewController* editor : CustodyEventViewController::openEditors()) {
            if (editor->model()->custodyEvent().identifier == identifier) {
                return editor;
            }
        }
        return nullptr;
    }

    // The cell of the first row with the identifier (made if needed).
    template <typename Cell>
    static Cell* cellOf(CustodyEventViewController* editor, EditorItemIdentifier identifier,
                        int occurrence = 0) {
        int seen = 0;
        for (size_t row = 0; row < editor->contentArray.size(); ++row) {
            if (editor->contentArray[row]->itemIdentifier != rawValue(identifier)) {
                continue;
            }
            if (seen++ < occurrence) {
                continue;
            }
            editor->tableView()->scrollRowToVisible(static_cast<int>(row));
            return qobject_cast<Cell*>(editor->tableView()->existingView(static_cast<int>(row), 0));
        }
        return nullptr;
    }

    // Types into the focused field of the cell's combo box, without leaving it.
    static void typeInto(ComboBoxTableViewCellBase* cell, const QString& text) {
        cell->valueComboBox->setFocus(Qt::TabFocusReason);
        QLineEdit* edit = cell->valueComboBox->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    static QPushButton* saveButton(CustodyEventViewController* editor) {
        return editor->toolbar()->saveChangesButton();
    }

    // The alert the editor keeps open, or null.
    static QMessageBox* openAlert(CustodyEventViewController* editor) {
        QMessageBox* alert = editor->managedModalAlert();
        return alert && alert->isVisible() ? alert : nullptr;
    }
    static void answer(QMessageBox* alert, const QString& buttonKey) {
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == localized(buttonKey)) {
                button->click();
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no button " << buttonKey.toStdString();
    }

    QMainWindow* mainWindow = nullptr;
    RecordingShareService share;
    QUndoGroup undoGroup;
    int fileChoices = 0;
    BlobItem::Purpose chosenPurpose = BlobItem::Purpose::generic;
    std::function<void(const QStringList&)> pendingFileChoice;
    std::unique_ptr<CustodyEventEditorPresenter> presenter;
};

}  // namespace editorfixture
