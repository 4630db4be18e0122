// The editor window as a person uses it: typing, choosing, saving with
// Ctrl+S, undoing, closing, and the store changing underneath.

#include "EditorWindowFixture.h"

#include "support/LogCapture.h"

#include "core/ApplicationFolders.h"
#include "core/LastUsedValues.h"

#include "app/common/ClosableWhenMainWindowCloses.h"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace editorfixture {
namespace {

class EditorWindowBehaviour : public EditorWindowTest {
protected:
    // A stored care event with a caregiver and a child, unchanged.
    CustodyEvent storedCareEvent() { return stored(withPersons(newEvent(CustodyEventType::care))); }

    // Changes the title through its row, leaving it (one committed edit).
    static void editTitle(CustodyEventViewController* editor, const QString& title) {
        auto* cell = cellOf<TextComboBoxTableViewCell>(editor, EditorItemIdentifier::title);
        ASSERT_NE(cell, nullptr);
        typeInto(cell, title);
        editor->endEditing();
    }
};

TEST_F(EditorWindowBehaviour, NewCareEventIsTypedChosenAndSavedWithControlS) {
    addPerson(CustodyPersonType::caregiver, u"Mum"_s);
    addPerson(CustodyPersonType::caregiver, u"Dad"_s);
    addPerson(CustodyPersonType::child, u"Anna"_s);
    addPerson(CustodyPersonType::child, u"Ben"_s);
    const std::vector<CustodyPerson> persons = store().persons(PersonScope::primary);
    ASSERT_EQ(persons.size(), 4u);
    // "Add event" fills the defaults from an empty last-used record: the
    // first caregiver and the first child.
    CustodyEvent fresh =
        CustodyEvent::initNew(CustodyEventType::care, CustodyEvent::newIdentifier());
    fresh = applyingLastUsedValues(fresh, LastUsedValues{}, persons);
    EXPECT_EQ(fresh.caregiver, persons[0].identifier);
    EXPECT_EQ(fresh.beneficiaries, QStringList{persons[2].identifier});
    const CustodyPerson other = persons[3];

    CustodyEventViewController* editor = present(fresh);
    ASSERT_NE(editor, nullptr);
    CustodyEventWindow* window = editor->window();
    EXPECT_EQ(window->width(), 340);
    EXPECT_EQ(window->parentWidget(), mainWindow);
    EXPECT_TRUE(window->isWindow());
    ASSERT_NE(window->findChild<QToolBar*>(u"CustodyEventViewController.Toolbar"_s), nullptr);

    // The title, typed.
    auto* title = cellOf<TextComboBoxTableViewCell>(editor, EditorItemIdentifier::title);
    ASSERT_NE(title, nullptr);
    typeInto(title, u"Weekend with Mum"_s);
    EXPECT_EQ(window->windowTitle(), fresh.title);  // not committed yet
    // A second child, chosen from the keyboard in the add row.
    auto* add = cellOf<PopUpButtonTableViewCell>(editor, EditorItemIdentifier::addBeneficiary);
    ASSERT_NE(add, nullptr);
    add->valuePopUpButton->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(window->windowTitle(), u"Weekend with Mum"_s);  // committed on leaving
    // The placeholder is the last entry; the other child is above it.
    QTest::keyClick(add->valuePopUpButton, Qt::Key_Up);
    settle();
    EXPECT_EQ(editor->model()->custodyEvent().beneficiaries.size(), 2);
    EXPECT_TRUE(editor->model()->custodyEvent().beneficiaries.contains(other.identifier));
    // The planned dates, typed.
    auto* from = cellOf<DateComboBoxTableViewCell>(editor, EditorItemIdentifier::plannedDateFrom);
    ASSERT_NE(from, nullptr);
    typeInto(from, u"12/19/26, 9:00 AM"_s);
    auto* to = cellOf<DateComboBoxTableViewCell>(editor, EditorItemIdentifier::plannedDateTo);
    ASSERT_NE(to, nullptr);
    typeInto(to, u"12/20/26, 6:00 PM"_s);
    ASSERT_TRUE(saveButton(editor)->isEnabled());

    const QString identifier = fresh.identifier;
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(editorOf(identifier), nullptr);
    const std::optional<CustodyEvent> saved = store().event(identifier, true);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, u"Weekend with Mum"_s);
    EXPECT_EQ(saved->plannedDateFrom, berlin(2026, 12, 19, 9));
    EXPECT_EQ(saved->plannedDateTo, berlin(2026, 12, 20, 18));
    EXPECT_EQ(saved->beneficiaries.size(), 2);

    // The last-used record, read back as the property list tool sees it.
    QProcess plistutil;
    plistutil.start(u"plistutil"_s,
                    {u"-i"_s, folder.filePath(u"defaults.plist"_s), u"-f"_s, u"xml"_s});
    ASSERT_TRUE(plistutil.waitForFinished(10000));
    const QString xml = QString::fromUtf8(plistutil.readAllStandardOutput());
    EXPECT_TRUE(xml.contains(LastUsedValues::userDefaultsKey())) << xml.toStdString();
}

TEST_F(EditorWindowBehaviour, OneWindowPerEventPlacedAtTheFreeOriginAndCentred) {
    const CustodyEvent event = storedCareEvent();
    CustodyEventViewController* first = present(event);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(presenter->beginPresentingInWindow(event, mainWindow));
    EXPECT_EQ(CustodyEventViewController::openEditors().size(), 1);
    const QRect visible = mainWindow->screen()->availableGeometry();
    EXPECT_EQ(first->window()->x(), visible.x() + 80);
    EXPECT_EQ(first->contentSize().height(), static_cast<int>(visible.height() * 0.8));
    EXPECT_EQ(first->window()->y(), DetailsTableViewController::centeredWindowOriginY(
                                        visible, first->window()->height()));
    // A second event's editor goes 400 points further.
    CustodyEventViewController* second =
        present(stored(withPersons(newEvent(CustodyEventType::call))));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CustodyEventViewController::openEditors().size(), 2);
    if (visible.width() > 80 + 400 + 340 + 80) {
        EXPECT_EQ(second->window()->x(), visible.x() + 480);
    }
}

TEST_F(EditorWindowBehaviour, ClosingAsksOnlyWhenTheEventOrItsTypingDiffers) {
    struct Case {
        const char* name;
        std::function<void(CustodyEventViewController*)> edit;
        bool asks;
    };
    const Case cases[] = {
        {"unchanged", [](CustodyEventViewController*) {}, false},
        {"committed title", [](CustodyEventViewController* e) { editTitle(e, u"Changed"_s); },
         true},
        {"notes still being typed",
         [](CustodyEventViewController* e) {
             auto* notes = cellOf<TextViewTableViewCell>(e, EditorItemIdentifier::notes);
             ASSERT_NE(notes, nullptr);
             notes->valueTextView->setFocus(Qt::TabFocusReason);
             QTest::keyClicks(notes->valueTextView, u"Picked up late"_s);
         },
         true},
        // A title too long to store is still the user's work.
        {"invalid title being typed",
         [](CustodyEventViewController* e) {
             auto* title = cellOf<TextComboBoxTableViewCell>(e, EditorItemIdentifier::title);
             ASSERT_NE(title, nullptr);
             typeInto(title, QString(145, u'x'));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CustodyEvent event = storedCareEvent();
        CustodyEventViewController* editor = present(event);
        ASSERT_NE(editor, nullptr);
        c.edit(editor);
        QPointer<CustodyEventWindow> window = editor->window();
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        settle();
        if (!c.asks) {
            EXPECT_TRUE(window.isNull());
            continue;
        }
        ASSERT_FALSE(window.isNull());
        QMessageBox* alert = openAlert(editor);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        const CustodyEvent edited = editor->model()->custodyEvent();
        answer(alert, u"RETURN TO EDITING"_s);
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(editor->model()->custodyEvent().hasSameContent(edited));
        window->close();
        settle();
        alert = openAlert(editor);
        ASSERT_NE(alert, nullptr);
        answer(alert, u"DISCARD CHANGES"_s);
        EXPECT_TRUE(window.isNull());
        // Nothing was stored.
        EXPECT_TRUE(store().event(event.identifier, true)->hasSameContent(event));
    }
}

TEST_F(EditorWindowBehaviour, MainWindowClosingAsksChangedEditorsAndClosesTheOthers) {
    const CustodyEvent plain = storedCareEvent();
    const CustodyEvent changed = stored(withPersons(newEvent(CustodyEventType::memo)));
    CustodyEventViewController* quiet = present(plain);
    ASSERT_NE(quiet, nullptr);
    // Exported twice: two folders of its own.
    quiet->handleExportButtonPress(quiet->toolbar()->exportButton());
    quiet->handleExportButtonPress(quiet->toolbar()->exportButton());
    ASSERT_EQ(share.shared.size(), 2u);
    const QString exportRoot =
        ApplicationFolders::customDirectoryURL(CustomDirectory::activityControllerItems)
            ->toLocalFile();
    const QString ownFolder =
        QDir(exportRoot).filePath(quiet->model()->temporaryActivityItemsSubdirectory());
    QDir(exportRoot).mkpath(u"someone-else"_s);

    CustodyEventViewController* busy = present(changed);
    ASSERT_NE(busy, nullptr);
    editTitle(busy, u"Changed memo"_s);
    QPointer<CustodyEventWindow> quietWindow = quiet->window();
    QPointer<CustodyEventWindow> busyWindow = busy->window();

    // "RETURN TO EDITING" keeps the main window open and every editor too.
    QTimer::singleShot(0, [&] {
        if (QMessageBox* alert = openAlert(busy)) answer(alert, u"RETURN TO EDITING"_s);
    });
    EXPECT_FALSE(ClosableWhenMainWindowCloses::closeAll(mainWindow));
    settle();
    EXPECT_FALSE(quietWindow.isNull());
    EXPECT_FALSE(busyWindow.isNull());

    QTimer::singleShot(0, [&] {
        if (QMessageBox* alert = openAlert(busy)) answer(alert, u"DISCARD CHANGES"_s);
    });
    EXPECT_TRUE(ClosableWhenMainWindowCloses::closeAll(mainWindow));
    settle();
    EXPECT_TRUE(quietWindow.isNull());
    EXPECT_TRUE(busyWindow.isNull());
    EXPECT_FALSE(QDir(ownFolder).exists());
    EXPECT_TRUE(QDir(exportRoot).exists(u"someone-else"_s));
}

TEST_F(EditorWindowBehaviour, StepsAreUndoneAndRedoneByNameWithTheKeys) {
    CustodyEventViewController* editor = present(storedCareEvent());
    ASSERT_NE(editor, nullptr);
    CustodyEventWindow* window = editor->window();
    editTitle(editor, u"First"_s);
    editTitle(editor, u"Second"_s);
    auto* notes = cellOf<TextViewTableViewCell>(editor, EditorItemIdentifier::notes);
    ASSERT_NE(notes, nullptr);
    notes->valueTextView->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(notes->valueTextView, u"Lunch"_s);
    // Ctrl+Z while typing: the typing is the step undone.
    EXPECT_EQ(editor->model()->undoStack()->count(), 2);
    QTest::keyClick(notes->valueTextView, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(editor->model()->custodyEvent().notes, QString());
    EXPECT_EQ(editor->model()->custodyEvent().title, u"Second"_s);
    EXPECT_EQ(
        editor->redoAction()->text(),
        localized(u"REDO [ACTION]"_s, {{u"[ACTION]"_s, editor->model()->undoStack()->redoText()}}));
    EXPECT_FALSE(editor->model()->undoStack()->redoText().isEmpty());
    const QString titleStep = editor->model()->undoStack()->undoText();
    EXPECT_EQ(editor->undoAction()->text(),
              localized(u"UNDO [ACTION]"_s, {{u"[ACTION]"_s, titleStep}}));
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->model()->custodyEvent().title, u"First"_s);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->model()->custodyEvent().title, u"Visit"_s);
    EXPECT_FALSE(saveButton(editor)->isEnabled());  // back to the stored content
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor->model()->custodyEvent().title, u"Second"_s);
    EXPECT_TRUE(saveButton(editor)->isEnabled());
    // The application's group knows the stack.
    EXPECT_TRUE(undoGroup.stacks().contains(editor->model()->undoStack()));
}

// On a desktop whose icon theme lacks the toolbar's symbols, the bundled
// drawings stand in: every button has an icon and nothing is logged.
TEST_F(EditorWindowBehaviour, TheToolbarFallsBackToBundledSymbolsSilently) {
    LogCapture log;
    CustodyEventViewController* editor = present(storedCareEvent());
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(log.contains("NSImage.systemSymbolName")) << log.text();
    EditorToolbar* toolbar = editor->toolbar();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(toolbar->deleteButton()),
                                    static_cast<QAbstractButton*>(toolbar->toolsButton()),
                                    static_cast<QAbstractButton*>(toolbar->exportButton())}) {
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull()) << button->accessibleName().toStdString();
    }
}

// Redo answers Ctrl+Shift+Z and Ctrl+Y, whatever the platform's keyboard
// scheme lists (under X11, Ctrl+Shift+Z is its own redo key); no key of the
// window belongs to two shortcuts, which would make both do nothing.
TEST_F(EditorWindowBehaviour, RedoAnswersBothKeysAndNoKeyIsAmbiguous) {
    CustodyEventViewController* editor = present(storedCareEvent());
    ASSERT_NE(editor, nullptr);
    CustodyEventWindow* window = editor->window();
    QStringList keys;
    for (const QAction* action : window->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            keys << key.toString(QKeySequence::PortableText);
        }
    }
    for (const QString& key : keys) {
        EXPECT_EQ(keys.count(key), 1) << key.toStdString();
    }
    const QKeySequence undo(Qt::CTRL | Qt::Key_Z);
    for (const QKeySequence& redo :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
        SCOPED_TRACE(redo.toString().toStdString());
        editTitle(editor, u"Changed"_s);
        QTest::keySequence(window, undo);
        EXPECT_EQ(editor->model()->custodyEvent().title, u"Visit"_s);
        QTest::keySequence(window, redo);
        EXPECT_EQ(editor->model()->custodyEvent().title, u"Changed"_s);
        QTest::keySequence(window, undo);
    }
}

// An undone step that changes values only keeps the shown rows' views and
// fills them again; one that changes the rows shows what a rebuild shows.
TEST_F(EditorWindowBehaviour, AnUndoFillsTheShownRowsAgainAndRebuildsOnlyChangedRows) {
    CustodyEventViewController* editor = present(storedCareEvent());
    ASSERT_NE(editor, nullptr);
    TableView* table = editor->tableView();
    const auto shownViews = [&] {
        std::vector<QWidget*> views;
        for (int row = 0; row < table->numberOfRows(); ++row) {
            views.push_back(table->existingView(row, 0));
        }
        return views;
    };
    // Each shown cell was made or filled for the row it stands in.
    const auto cellsMatchRows = [&] {
        for (int row = 0; row < table->numberOfRows(); ++row) {
            auto* cell = qobject_cast<GenericTableViewCell*>(table->existingView(row, 0));
            if (cell && cell->itemIdentifier !=
                            editor->contentArray[static_cast<size_t>(row)]->itemIdentifier) {
                return false;
            }
        }
        return true;
    };
    editTitle(editor, u"First"_s);
    settle();
    const std::vector<QWidget*> before = shownViews();
    ASSERT_GT(std::count_if(before.begin(), before.end(), [](QWidget* view) { return view; }), 3);

    editor->undoAction()->trigger();
    settle();
    EXPECT_EQ(editor->model()->custodyEvent().title, u"Visit"_s);
    EXPECT_EQ(shownViews(), before);
    auto* title = cellOf<TextComboBoxTableViewCell>(editor, EditorItemIdentifier::title);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->valueComboBox->currentText(), u"Visit"_s);
    editor->redoAction()->trigger();
    settle();
    EXPECT_EQ(title->valueComboBox->currentText(), u"First"_s);
    EXPECT_EQ(shownViews(), before);

    // A status whose rows differ: undoing it brings the rows back.
    const std::vector<std::shared_ptr<GenericTableItem>> rowsBefore = editor->contentArray;
    editor->model()->commitStatusSegment(2);
    settle();
    const std::size_t changedCount = editor->contentArray.size();
    editor->undoAction()->trigger();
    settle();
    ASSERT_EQ(editor->contentArray.size(), rowsBefore.size());
    for (std::size_t row = 0; row < rowsBefore.size(); ++row) {
        EXPECT_EQ(editor->contentArray[row]->itemIdentifier, rowsBefore[row]->itemIdentifier);
    }
    EXPECT_TRUE(cellsMatchRows());
    editor->redoAction()->trigger();
    settle();
    EXPECT_EQ(editor->contentArray.size(), changedCount);
    EXPECT_TRUE(cellsMatchRows());
}

TEST_F(EditorWindowBehaviour, SaveFollowsTypingBeforeTheRowIsLeft) {
    CustodyEventViewController* editor = present(storedCareEvent());
    ASSERT_NE(editor, nullptr);
    auto* title = cellOf<TextComboBoxTableViewCell>(editor, EditorItemIdentifier::title);
    ASSERT_NE(title, nullptr);
    typeInto(title, QString(144, u'a'));
    EXPECT_TRUE(saveButton(editor)->isEnabled());
    QTest::keyClick(title->valueComboBox->lineEdit(), Qt::Key_B);
    EXPECT_FALSE(saveButton(editor)->isEnabled());
    QTest::keyClick(title->valueComboBox->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(saveButton(editor)->isEnabled());

    auto* notes = cellOf<TextViewTableViewCell>(editor, EditorItemIdentifier::notes);
    ASSERT_NE(notes, nullptr);
    notes->valueTextView->setFocus(Qt::TabFocusReason);
    notes->valueTextView->setPlainText(QString(18001, u'n'));
    EXPECT_FALSE(saveButton(editor)->isEnabled());
    editor->endEditing();
    EXPECT_EQ(editor->model()->custodyEvent().notes.size(), 18000);
    EXPECT_TRUE(saveButton(editor)->isEnabled());
}

TEST_F(EditorWindowBehaviour, SharedEventsAreReadOnlyWithTheToolsMenuAlone) {
    // As the other parent's copy reaches the editor.
    CustodyEvent shared = withPersons(newEvent(CustodyEventType::care));
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    shared.sharingUserName = u"other"_s;
    CustodyEventViewController* editor = present(shared);
    ASSERT_NE(editor, nullptr);
    EditorToolbar* toolbar = editor->toolbar();
    EXPECT_EQ(toolbar->saveChangesButton(), nullptr);
    EXPECT_EQ(toolbar->deleteButton(), nullptr);
    EXPECT_EQ(toolbar->exportButton(), nullptr);
    ASSERT_NE(toolbar->toolsButton(), nullptr);
    EXPECT_EQ(cellOf<TextComboBoxTableViewCell>(editor, EditorItemIdentifier::title), nullptr);
    EXPECT_NE(cellOf<SeparatorSwitchTableViewCell>(editor, EditorItemIdentifier::titleReadonly),
              nullptr);
}

TEST_F(EditorWindowBehaviour, AFailedSaveKeepsTheWindowAndTheEditsAndSaysSo) {
    CustodyEvent event = storedCareEvent();
    event.bestInterestTags = {allBestInterestTags().front()};
    event = stored(event);
    CustodyEventViewController* editor = present(event);
    ASSERT_NE(editor, nullptr);
    editTitle(editor, u"Not stored"_s);
    editorStore.failsWrites = true;
    QPointer<CustodyEventWindow> window = editor->window();
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(editor->model()->custodyEvent().title, u"Not stored"_s);
    QMessageBox* alert = openAlert(editor);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), localized(u"UNABLE TO SAVE EVENT"_s));
    clock.advance(5);
    EXPECT_EQ(reviews.requests, 0);
    answer(alert, u"OK"_s);
    // Once the store writes again, Save works.
    editorStore.failsWrites = false;
    activate(editor);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(store().event(event.identifier, true)->title, u"Not stored"_s);
}

TEST_F(EditorWindowBehaviour, AnotherDeviceChangingOrDeletingTheEvent) {
    // Changed without edits: the new copy, with an empty history.
    const CustodyEvent event = storedCareEvent();
    CustodyEventViewController* editor = present(event);
    ASSERT_NE(editor, nullptr);
    CustodyEvent elsewhere = *store().event(event.identifier, true);
    elsewhere.title = u"Changed elsewhere"_s;
    ASSERT_TRUE(store().updateOrInsertEvent(elsewhere, true, 0));
    settle();
    EXPECT_EQ(editor->model()->custodyEvent().title, u"Changed elsewhere"_s);
    EXPECT_EQ(editor->window()->windowTitle(), u"Changed elsewhere"_s);
    EXPECT_EQ(editor->model()->undoStack()->count(), 0);

    // Deleted while the delete alert is open, or while a file dialog is.
    for (const bool withFileDialog : {false, true}) {
        SCOPED_TRACE(withFileDialog ? "file dialog" : "delete alert");
        const CustodyEvent doomed = storedCareEvent();
        CustodyEventViewController* open = present(doomed);
        ASSERT_NE(open, nullptr);
        QPointer<QWidget> modal;
        if (withFileDialog) {
            auto* dialog = new QFileDialog(open->window());
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            open->setManagedModalWindow(dialog);
            dialog->open();
            modal = dialog;
        } else {
            open->handleDeleteButtonPress();
            modal = openAlert(open);
        }
        ASSERT_FALSE(modal.isNull());
        ASSERT_TRUE(modal->isVisible());
        QPointer<CustodyEventWindow> window = open->window();
        ASSERT_TRUE(store().deleteEvent(*store().event(doomed.identifier, true), true));
        settle();
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(modal.isNull() || !modal->isVisible());
    }
}

TEST_F(EditorWindowBehaviour, DeletingFromTheToolbarAsksAndCancelKeepsEverything) {
    const CustodyEvent event = storedCareEvent();
    CustodyEventViewController* editor = present(event);
    ASSERT_NE(editor, nullptr);
    QPointer<CustodyEventWindow> window = editor->window();
    ASSERT_TRUE(editor->toolbar()->deleteButton()->isEnabled());
    editor->toolbar()->deleteButton()->click();
    QMessageBox* alert = openAlert(editor);
    ASSERT_NE(alert, nullptr);
    answer(alert, u"CANCEL"_s);
    EXPECT_FALSE(window.isNull());
    EXPECT_TRUE(store().event(event.identifier, true).has_value());
    editor->toolbar()->deleteButton()->click();
    alert = openAlert(editor);
    ASSERT_NE(alert, nullptr);
    answer(alert, u"DELETE"_s);
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(store().event(event.identifier, true).has_value());
}

TEST_F(EditorWindowBehaviour, ToolsMenuDuplicatesIntoANewWindowAndShowsTheLastChange) {
    const CustodyEvent event = storedCareEvent();
    CustodyEventViewController* editor = present(event);
    ASSERT_NE(editor, nullptr);
    EditorToolbar* toolbar = editor->toolbar();
    EXPECT_NE(toolbar->lastModifiedAction(), nullptr);
    EXPECT_FALSE(toolbar->showRecurringEventAction()->isEnabled());
    // Typing a title removes the line before the row is left.
    auto* title = cellOf<TextComboBoxTableViewCell>(editor, EditorItemIdentifier::title);
    typeInto(title, u"Other"_s);
    EXPECT_EQ(toolbar->lastModifiedAction(), nullptr);
    // The tools menu opens from the keyboard.
    toolbar->toolsButton()->setFocus(Qt::TabFocusReason);
    QTimer::singleShot(0, [toolbar] {
        EXPECT_TRUE(toolbar->toolsMenu()->isVisible());
        toolbar->toolsMenu()->close();
    });
    QTest::keyClick(toolbar->toolsButton(), Qt::Key_Space);
    settle();
    toolbar->duplicateAction()->trigger();
    settle();
    EXPECT_EQ(CustodyEventViewController::openEditors().size(), 2);
    EXPECT_EQ(editor->model()->custodyEvent().title, u"Other"_s);  // committed first
}

// A refused attachment file is heard and named in an alert on the window.
TEST_F(EditorWindowBehaviour, RefusedAttachmentFilesAreNamedInAnAlert) {
    CustodyEventViewController* editor = present(storedCareEvent());
    ASSERT_NE(editor, nullptr);
    const QString fake = folder.filePath(u"fake.pdf"_s);
    {
        QFile file(fake);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    editor->model()->addDocumentFiles({fake, folder.filePath(u"missing.pdf"_s)});
    settle();
    EXPECT_EQ(beeps, 2);
    QMessageBox* alert = openAlert(editor);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), localized(u"SOME FILES WERE NOT ADDED"_s));
    EXPECT_EQ(alert->informativeText(),
              localized(u"[FILE] IS NOT A PDF DOCUMENT"_s).replace(u"[FILE]"_s, u"fake.pdf"_s) +
                  u'\n' +
                  localized(u"[FILE] IS NOT A FILE THAT CAN BE READ"_s)
                      .replace(u"[FILE]"_s, u"missing.pdf"_s));
    answer(alert, u"OK"_s);
    EXPECT_EQ(openAlert(editor), nullptr);
}

}  // namespace
}  // namespace editorfixture
