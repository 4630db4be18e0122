// The person sheet against a real journal: input rules, undo, the writes,
// deletion rules, following the store, and the keyboard.

#include "support/PeopleFixture.h"

#include "app/people/CustodyPersonViewController.h"
#include "app/people/PersonEditorSession.h"

#include "support/LogCapture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

// Exercises the person sheet against the journal: which nick and name values enable the done
// button, what create and update write, when deletion is refused, undo and redo of a colour, how
// the sheet follows changes made to the store elsewhere, failed writes, focus rules and accessible
// names. Each test opens a sheet with openSheet on a parent window kept in parent, acts by typing,
// key and mouse events or direct calls on the session, and reads back the fields, the buttons, the
// session's person and the store.
class PersonEditorTest : public PeopleFixture {
protected:
    void TearDown() override {
        // The parent and any sheet on it are destroyed before the fixture tears down the journal
        // the sheet observes.
        parent.reset();
        PeopleFixture::TearDown();
    }

    // The sheet on a window of its own, shown and active.
    CustodyPersonViewController* openSheet(const CustodyPerson& person, bool clone = false) {
        // Replacing parent destroys the previous window and any sheet on it, so a test that opens
        // several sheets keeps only the last one alive.
        parent = std::make_unique<QWidget>();
        parent->resize(400, 400);
        parent->show();
        auto* sheet = CustodyPersonViewController::instantiate(person, clone, parent.get());
        sheet->open();
        // The sheet is made the active window with the nick focused so key events and focus moves
        // behave as for a user.
        QApplication::setActiveWindow(sheet);
        sheet->nickValueTextField->setFocus();
        QCoreApplication::processEvents();
        return sheet;
    }

    // Types into the field, which takes the focus first (committing the
    // field that had it).
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->setText(text);
        // setText does not emit textEdited, so the signal is emitted by hand to reach the sheet's
        // edit handling.
        emit field->textEdited(text);
    }

    // Sends press then release, both straight to the widget, so shortcuts such as Ctrl+Z and
    // Return see a whole keystroke.
    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(widget, &up);
    }

    // Presses and releases the left button at the widget's centre, with local and global
    // positions, to see whether a click can take the focus.
    static void click(QWidget* widget) {
        const QPointF centre = QRectF(widget->rect()).center();
        QMouseEvent down(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &up);
    }

    // Owns the window the current sheet sits on; replaced by each openSheet and reset in TearDown.
    std::unique_ptr<QWidget> parent;
};

TEST_F(PersonEditorTest, NickAndNameRules) {
    // Sam is an owned caregiver and Kim a shared one, to show that only the nicks of owned persons
    // count as taken.
    addPerson(QStringLiteral("Sam"), CustodyPersonType::caregiver);
    addPerson(QStringLiteral("Kim"), CustodyPersonType::caregiver,
              RecordAccessLevel::sharedReadOnly);
    CustodyPersonViewController* sheet =
        openSheet(CustodyPerson::initNew(CustodyPersonType::child));
    // Each case types a nick then a name; the cases set the limits at 12 characters for a nick and
    // 72 for a name, and refuse an empty nick, a blank name and a nick another owned person
    // already has.
    const struct {
        QString nick;
        QString name;
        bool valid;
    } cases[] = {
        {"Twelve chars", "Anna", true},
        {"Thirteen char", "Anna", false},
        {"  Mia  ", "Anna", true},
        {"Kim", "Anna", true},   // the nick of a shared person
        {"Sam", "Anna", false},  // the nick of another owned person
        {"", "Anna", false},
        {"Mia", QString(72, QLatin1Char('n')), true},
        {"Mia", QString(73, QLatin1Char('n')), false},
        {"Mia", "   ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick.toStdString() + " / " + c.name.toStdString());
        type(sheet->nickValueTextField, c.nick);
        // Typing the name moves the focus off the nick field, committing it, before the done
        // button is checked.
        type(sheet->nameValueTextField, c.name);
        EXPECT_EQ(sheet->doneActionButton->isEnabled(), c.valid);
    }
}

TEST_F(PersonEditorTest, CreateStoresTheCleanedPersonAndClosesTheSheet) {
    CustodyPersonViewController* sheet =
        openSheet(CustodyPerson::initNew(CustodyPersonType::caregiver));
    QPointer<CustodyPersonViewController> alive(sheet);
    EXPECT_EQ(sheet->doneActionButton->text(), "CREATE");
    EXPECT_FALSE(sheet->deleteDialogButton->isEnabled());  // a new person
    // The nick has surrounding spaces and the name a tab; the stored person has the spaces trimmed
    // and the tab turned into a space.
    type(sheet->nickValueTextField, QStringLiteral("  Alex "));
    type(sheet->nameValueTextField, QStringLiteral("Alex\tRiver"));
    press(sheet->nameValueTextField, Qt::Key_Return);  // Enter presses "CREATE"
    // The sheet closes by deferred deletion, so the QPointer is null only after those events are
    // sent.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    // Exactly one person is stored in the primary scope.
    const std::vector<CustodyPerson> persons = store().persons(PersonScope::primary);
    ASSERT_EQ(persons.size(), 1u);
    EXPECT_EQ(persons[0].nick, "Alex");
    EXPECT_EQ(persons[0].name, "Alex River");
}

TEST_F(PersonEditorTest, UpdateWithoutAChangeWritesNothing) {
    const CustodyPerson sam = addPerson(QStringLiteral("Sam"), CustodyPersonType::caregiver);
    CustodyPersonViewController* sheet = openSheet(sam);
    EXPECT_EQ(sheet->doneActionButton->text(), "UPDATE");
    // The change token is read before the commit; an update with nothing changed returns unchanged
    // and leaves the token as it was, so no save took place.
    const QString token = store().persistentContentChangeToken();
    EXPECT_EQ(sheet->session().commitPersonUpdate(), PersonEditorSession::CommitOutcome::unchanged);
    EXPECT_EQ(store().persistentContentChangeToken(), token);
}

TEST_F(PersonEditorTest, DeletionIsRefusedForNewPersonsPersonsNamedByEventsAndWhileLocked) {
    const CustodyPerson named = addPerson(QStringLiteral("Sam"), CustodyPersonType::caregiver);
    // An event naming Sam blocks his deletion; Kai, named by none, can be deleted.
    addEventNaming(named);
    const CustodyPerson free = addPerson(QStringLiteral("Kai"), CustodyPersonType::caregiver);
    using Cause = PersonEditorSession::DeletionDisabledCause;

    // A new person reports only isNewPerson, and a person named by an event only hasCustodyEvents.
    EXPECT_EQ(openSheet(CustodyPerson::initNew(CustodyPersonType::child))
                  ->session()
                  .deletionDisabledCauses(),
              QList<Cause>{Cause::isNewPerson});
    EXPECT_EQ(openSheet(named)->session().deletionDisabledCauses(),
              QList<Cause>{Cause::hasCustodyEvents});
    CustodyPersonViewController* sheet = openSheet(free);
    EXPECT_TRUE(sheet->deleteDialogButton->isEnabled());
    // Setting a content-change lock and saving disables both delete and done in the open sheet,
    // and a deletion attempted anyway returns refused and logs Deletion disabled.
    store().setUserInitiatedContentChangesLockDate(foundation::now());
    store().savePersistentContentChangesPostingNotification(false);
    EXPECT_FALSE(sheet->deleteDialogButton->isEnabled());
    EXPECT_FALSE(sheet->doneActionButton->isEnabled());
    {
        LogCapture log;
        EXPECT_EQ(sheet->session().commitPersonDeletion(),
                  PersonEditorSession::CommitOutcome::refused);
        EXPECT_TRUE(log.contains("Deletion disabled"));
    }
    // The first notification after the lock ends enables them again.
    store().setUserInitiatedContentChangesLockDate(std::nullopt);
    store().savePersistentContentChangesPostingNotification(false);
    EXPECT_TRUE(sheet->deleteDialogButton->isEnabled());
    EXPECT_TRUE(sheet->doneActionButton->isEnabled());
}

TEST_F(PersonEditorTest, UndoAndRedoOfAColourChange) {
    // Sam is stored with colour index 3 so undo has a distinct value to return to.
    const CustodyPerson sam =
        addPerson(QStringLiteral("Sam"), CustodyPersonType::caregiver, RecordAccessLevel::owned, 3);
    CustodyPersonViewController* sheet = openSheet(sam);
    const MenuModel colors = sheet->colorMenuModel();
    // The colour menu has 15 entries; triggering entry 11 sets index 11 and pushes one undo step
    // titled CHANGE COLOR.
    ASSERT_EQ(colors.count(), 15);
    ASSERT_TRUE(colors.trigger(11));
    EXPECT_EQ(sheet->session().custodyPerson().colorEncoded.index, 11);
    EXPECT_EQ(sheet->session().undoStack().undoText(), "CHANGE COLOR");
    // The button's accessible description is kept to check that it changes on undo and comes back
    // on redo.
    const QString chosen = sheet->colorPopUpButton->accessibleDescription();

    // Ctrl+Z undoes and Ctrl+Shift+Z redoes, both sent to the sheet itself.
    press(sheet, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sheet->session().custodyPerson().colorEncoded.index, 3);
    EXPECT_NE(sheet->colorPopUpButton->accessibleDescription(), chosen);
    EXPECT_EQ(sheet->session().undoStack().redoText(), "CHANGE COLOR");
    press(sheet, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(sheet->session().custodyPerson().colorEncoded.index, 11);
    EXPECT_EQ(sheet->colorPopUpButton->accessibleDescription(), chosen);
}

TEST_F(PersonEditorTest, AChangeElsewhereResetsTheSheetAndADeletionElsewhereClosesIt) {
    const CustodyPerson sam = addPerson(QStringLiteral("Sam"), CustodyPersonType::caregiver);
    CustodyPersonViewController* sheet = openSheet(sam);
    // Ending editing puts the unsaved name edit on the undo stack as one step.
    type(sheet->nameValueTextField, QStringLiteral("Unsaved"));
    sheet->endEditing();
    ASSERT_EQ(sheet->session().undoStack().count(), 1);

    CustodyPerson changed = sam;
    changed.name = QStringLiteral("Samuel Elsewhere");
    // A save made straight to the store replaces the sheet's fields with the stored values and
    // empties its undo stack, dropping the unsaved edit.
    ASSERT_TRUE(store().updateOrInsertPerson(changed, sam, true));
    EXPECT_EQ(sheet->nameValueTextField->text(), "Samuel Elsewhere");
    EXPECT_EQ(sheet->session().undoStack().count(), 0);

    QPointer<CustodyPersonViewController> alive(sheet);
    // With the delete question open, deleting the person in the store closes both the question and
    // the sheet.
    sheet->handleDeleteButtonPress();
    QPointer<QMessageBox> alert = sheet->managedModalAlert;
    ASSERT_TRUE(alert);
    ASSERT_TRUE(store().deletePerson(*stored(sam.identifier), true));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alert);
    EXPECT_FALSE(alive);
}

// A save the journal cannot write keeps the sheet open with the user's
// values, says why, and leaves nothing behind for a later save.
TEST_F(PersonEditorTest, AFailedSaveKeepsTheSheetAndWritesNothingHalf) {
    const CustodyPerson sam = addPerson(QStringLiteral("Sam"), CustodyPersonType::caregiver);
    CustodyPersonViewController* sheet = openSheet(sam);
    QPointer<CustodyPersonViewController> alive(sheet);
    type(sheet->nameValueTextField, QStringLiteral("Samuel"));
    // The next saves fail until the write hook is cleared further down.
    failSaves();
    sheet->doneActionButton->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the failure the sheet stays open with the typed name, shows the failure text and still
    // follows the store.
    ASSERT_TRUE(alive);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->nameValueTextField->text(), "Samuel");
    EXPECT_FALSE(sheet->failureTextField->isHidden());
    EXPECT_EQ(sheet->failureTextField->text(), "UNABLE TO SAVE PERSON / SENTENCE");
    EXPECT_TRUE(sheet->session().isObservingStore());
    store().persistentContainer()->setWriteHook({});
    // Another save stores nothing of the failed one.
    addPerson(QStringLiteral("Kai"), CustodyPersonType::child);
    // Sam keeps the stored name Sam Example, so the failed save left nothing pending for the save
    // of Kai to write.
    EXPECT_EQ(stored(sam.identifier)->name, "Sam Example");

    // Pressed again once the journal can be written, it saves and closes.
    sheet->doneActionButton->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(stored(sam.identifier)->name, "Samuel");
}

TEST_F(PersonEditorTest, AFailedDeletionKeepsTheSheetAndThePerson) {
    const CustodyPerson sam = addPerson(QStringLiteral("Sam"), CustodyPersonType::caregiver);
    CustodyPersonViewController* sheet = openSheet(sam);
    failSaves();
    // A deletion while writes fail returns failed; once writes work and another person is saved,
    // Sam is still stored.
    EXPECT_EQ(sheet->session().commitPersonDeletion(), PersonEditorSession::CommitOutcome::failed);
    store().persistentContainer()->setWriteHook({});
    addPerson(QStringLiteral("Kai"), CustodyPersonType::child);
    EXPECT_TRUE(stored(sam.identifier).has_value());
}

TEST_F(PersonEditorTest, AnInvalidNickKeepsTheFocusButCancelStillWorks) {
    addPerson(QStringLiteral("Sam"), CustodyPersonType::caregiver);
    CustodyPersonViewController* sheet =
        openSheet(CustodyPerson::initNew(CustodyPersonType::caregiver));
    QPointer<CustodyPersonViewController> alive(sheet);
    // Sam is taken by another owned caregiver, so Tab, a click on the name field and a click on
    // the colour button all leave the focus on the nick, and the session's nick stays empty.
    type(sheet->nickValueTextField, QStringLiteral("Sam"));
    press(sheet->nickValueTextField, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->nickValueTextField);
    click(sheet->nameValueTextField);
    EXPECT_EQ(QApplication::focusWidget(), sheet->nickValueTextField);
    click(sheet->colorPopUpButton);
    EXPECT_EQ(QApplication::focusWidget(), sheet->nickValueTextField);
    EXPECT_EQ(sheet->session().custodyPerson().nick, "");

    // A valid nick lets Tab go on through name, colour and the buttons.
    type(sheet->nickValueTextField, QStringLiteral("Alex"));
    press(sheet->nickValueTextField, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->nameValueTextField);
    EXPECT_EQ(sheet->session().custodyPerson().nick, "Alex");
    press(sheet->nameValueTextField, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->colorPopUpButton);

    // Escape from the colour button closes the sheet without writing: only the Sam added at the
    // start is stored.
    press(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(store().persons(PersonScope::primary).size(), 1u);  // nothing written
}

TEST_F(PersonEditorTest, EveryControlHasAnAccessibleName) {
    CustodyPersonViewController* sheet =
        openSheet(CustodyPerson::initNew(CustodyPersonType::caregiver));
    // Each child that can take the focus and would be shown with the sheet needs an accessible
    // name; a failure names the widget's class.
    for (QWidget* control : sheet->findChildren<QWidget*>()) {
        if (control->focusPolicy() != Qt::NoFocus && control->isVisibleTo(sheet)) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        }
    }
}

}  // namespace
