// The family window over a real journal: rows, the add buttons and Return,
// shared persons, following the store, the keyboard.

#include "support/PeopleFixture.h"

#include "app/people/CustodyPersonViewController.h"
#include "app/people/FamilyViewController.h"

#include "core/Localization.h"
#include "ui/GenericTableView.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Drives the family window through its controller and checks the rows it lists, the per-type add
// buttons, Return and Enter, the question asked before tracking a shared person, and closing along
// with the main window. Each test opens the window with openFamily, then acts through key presses,
// button clicks or the person sheet, and reads the result back through rows. rows flattens
// contentArray into group headers marked "# " followed by the nicks of that group's persons.
// Persons added to the journal with addPerson before opening appear in the list the window builds.
class FamilyViewControllerTest : public PeopleFixture {
protected:
    // Pending events are flushed after presenting so the window and its table exist before a test
    // reads rows or view heights; a second call hands back the controller already open.
    FamilyViewController* openFamily() {
        FamilyViewController* family = FamilyViewController::beginPresentingInWindow();
        EXPECT_NE(family, nullptr);
        QCoreApplication::processEvents();
        return family;
    }

    // Sends only a key press, with no release, straight to the widget; the window's Return, Enter
    // and arrow handling must react to the press alone.
    static void press(QWidget* widget, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
    }

    // Fills the open sheet and presses its done button.
    static void create(FamilyViewController* family, const QString& nick) {
        CustodyPersonViewController* sheet = family->personSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->nickValueTextField->setText(nick);
        // The name field takes the focus before it is edited, and the focus moves back to the nick
        // afterwards, so each field is left as a user tabbing through would leave it.
        sheet->nameValueTextField->setFocus();
        sheet->nameValueTextField->setText(nick + QStringLiteral(" Example"));
        // setText does not emit textEdited, so the signal is emitted by hand to reach the sheet's
        // edit handling as typing would.
        emit sheet->nameValueTextField->textEdited(sheet->nameValueTextField->text());
        sheet->nickValueTextField->setFocus();
        sheet->doneActionButton->click();
        // Runs deferred deletions so the sheet closed by the done button is gone and personSheet
        // reads null before the next step.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QStringList rows(FamilyViewController* family) {
        QStringList result;
        // Group rows carry a CustodyPersonType in context and person rows a CustodyPerson, so one
        // caregiver under its header reads {"# caregiver", "Alex", "# child"}.
        for (const GenericTableItemPtr& item : family->contentArray) {
            if (item->isGroupRow) {
                result << QStringLiteral("# ") + codeOf(item->context.value<CustodyPersonType>());
            } else {
                result << item->context.value<CustodyPerson>().nick;
            }
        }
        return result;
    }
};

TEST_F(FamilyViewControllerTest, ReturnAddsACaregiverThenAChildThenNothing) {
    FamilyViewController* family = openFamily();
    // An empty journal still shows both type headers, each a 40-pixel row.
    EXPECT_EQ(family->window()->windowTitle(), "PERSONS");
    EXPECT_EQ(rows(family), QStringList({"# caregiver", "# child"}));
    EXPECT_EQ(family->familyTableView()->existingView(0, 0)->height(), 40);

    // With no caregiver yet, Return opens a sheet for a new caregiver that has no nick, no stored
    // object ID and a preset colour.
    press(family->window(), Qt::Key_Return);
    ASSERT_NE(family->personSheet(), nullptr);
    const CustodyPerson caregiver = family->personSheet()->session().custodyPerson();
    EXPECT_EQ(caregiver.type, CustodyPersonType::caregiver);
    EXPECT_EQ(caregiver.colorEncoded.rawValue(),
              (ColorEncoded{QStringLiteral("183"), 7}).rawValue());
    EXPECT_TRUE(caregiver.nick.isEmpty());
    EXPECT_FALSE(caregiver.managedObjectID.has_value());
    create(family, QStringLiteral("Alex"));
    EXPECT_EQ(rows(family), QStringList({"# caregiver", "Alex", "# child"}));
    // A person row is twice the header height: 80 against 40.
    EXPECT_EQ(family->familyTableView()->existingView(1, 0)->height(), 80);

    // Once a caregiver exists, Return moves on to the child type.
    press(family->window(), Qt::Key_Return);
    ASSERT_NE(family->personSheet(), nullptr);
    EXPECT_EQ(family->personSheet()->session().custodyPerson().type, CustodyPersonType::child);
    create(family, QStringLiteral("Mia"));
    EXPECT_EQ(rows(family), QStringList({"# caregiver", "Alex", "# child", "Mia"}));

    // With one person of each type, no default type is left, so pressReturn reports false and
    // opens no sheet.
    EXPECT_FALSE(family->defaultTypeToAdd().has_value());
    EXPECT_FALSE(family->pressReturn());
    EXPECT_EQ(family->personSheet(), nullptr);
}

TEST_F(FamilyViewControllerTest, OpeningAgainBringsTheOneWindowForward) {
    FamilyViewController* first = openFamily();
    EXPECT_EQ(openFamily(), first);
    // Opening twice keeps one controller in existingControllers, and presenting through a
    // FamilyWindowPresenter with no parent succeeds without adding a second.
    EXPECT_EQ(FamilyViewController::existingControllers().size(), 1);
    FamilyWindowPresenter presenter;
    EXPECT_TRUE(presenter.beginPresentingInWindow(nullptr));
    EXPECT_EQ(FamilyViewController::existingControllers().size(), 1);
}

TEST_F(FamilyViewControllerTest, AHeaderCannotBeSelectedButItsButtonWorks) {
    FamilyViewController* family = openFamily();
    // Selecting a header row leaves no row selected and opens no sheet.
    family->familyTableView()->selectRow(0);
    EXPECT_EQ(family->familyTableView()->selectedRow(), -1);
    EXPECT_EQ(family->personSheet(), nullptr);
    // Each header carries its own add button whose text and accessible name are the same title;
    // clicking it opens a sheet of that type.
    QAbstractButton* addChild = family->addButton(CustodyPersonType::child);
    ASSERT_NE(addChild, nullptr);
    EXPECT_EQ(addChild->text(), "ADD CHILD");
    EXPECT_EQ(addChild->accessibleName(), "ADD CHILD");
    addChild->click();
    ASSERT_NE(family->personSheet(), nullptr);
    EXPECT_EQ(family->personSheet()->session().custodyPerson().type, CustodyPersonType::child);
}

TEST_F(FamilyViewControllerTest, ASharedPersonIsTrackedAsAnOwnedCopyOnlyAfterYes) {
    // Kim is stored shared read-only with colour index 12, so the list shows it under the child
    // header at row 2.
    CustodyPerson shared = addPerson(QStringLiteral("Kim"), CustodyPersonType::child,
                                     RecordAccessLevel::sharedReadOnly, 12);
    FamilyViewController* family = openFamily();
    ASSERT_EQ(rows(family), QStringList({"# caregiver", "# child", "Kim"}));

    // Selecting a shared row asks first and clears the selection at once, so the same row can be
    // selected again after Cancel.
    family->familyTableView()->selectRow(2);
    QPointer<QMessageBox> alert = family->trackDataAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("WOULD YOU LIKE TO TRACK DATA FOR Kim?"));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(family->familyTableView()->selectedRow(), -1);
    alert->buttons().at(1)->click();  // CANCEL
    EXPECT_EQ(family->personSheet(), nullptr);

    family->familyTableView()->selectRow(2);
    alert = family->trackDataAlert();
    ASSERT_TRUE(alert);
    // Yes opens a create sheet over an owned copy: a new identifier, the shared nick shown but
    // locked, the colour index kept, and done enabled at once.
    alert->buttons().at(0)->click();  // YES
    CustodyPersonViewController* sheet = family->personSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->doneActionButton->text(), "CREATE");
    EXPECT_FALSE(sheet->nickValueTextField->isEnabled());
    EXPECT_EQ(sheet->nickValueTextField->text(), "Kim");
    EXPECT_EQ(sheet->nameValueTextField->text(), "Kim Example");
    const CustodyPerson copy = sheet->session().custodyPerson();
    EXPECT_NE(copy.identifier, shared.identifier);
    EXPECT_EQ(copy.accessLevel, RecordAccessLevel::owned);
    EXPECT_EQ(copy.colorEncoded.index, 12);
    EXPECT_TRUE(sheet->doneActionButton->isEnabled());
}

// The shared nick is put into the question once, as plain text.
TEST_F(FamilyViewControllerTest, TheSharedNickIsShownAsTyped) {
    // The English table is made active so the question text can be compared literally.
    Localization::setActiveTable(Localization::tableForLanguage(QStringLiteral("en")));
    // Format markers and markup in the nick come through unchanged, which shows the nick is put in
    // once and not formatted again.
    EXPECT_EQ(FamilyViewController::trackDataQuestion(QStringLiteral("%1 [DATE] %@ <b>x</b>")),
              QStringLiteral("Would you like to track data for %1 [DATE] %@ <b>x</b>?"));
    // A nick with a line break, a right-to-left override and 1000 letters comes back under 120
    // characters, ending in an ellipsis before the question mark, without line breaks and without
    // U+2068 or U+2069 isolate characters.
    const QString cleaned = FamilyViewController::trackDataQuestion(
        QStringLiteral("Line\nbreak\u202E") + QString(1000, QLatin1Char('k')));
    EXPECT_FALSE(cleaned.contains(QLatin1Char('\n')));
    EXPECT_LT(cleaned.size(), 120);
    EXPECT_TRUE(cleaned.endsWith(QStringLiteral("\u2026?")));
    EXPECT_FALSE(cleaned.contains(QChar(0x2068)) || cleaned.contains(QChar(0x2069)));
}

TEST_F(FamilyViewControllerTest, SavingOrDeletingInTheSheetUpdatesTheList) {
    // Alex and Mia are stored before opening; Sam is then added through the caregiver button and
    // listed after Alex in the caregiver group.
    addPerson(QStringLiteral("Alex"), CustodyPersonType::caregiver);
    addPerson(QStringLiteral("Mia"), CustodyPersonType::child);
    FamilyViewController* family = openFamily();
    family->addButton(CustodyPersonType::caregiver)->click();
    create(family, QStringLiteral("Sam"));
    EXPECT_EQ(rows(family), QStringList({"# caregiver", "Alex", "Sam", "# child", "Mia"}));

    // Down, Down, Enter opens the second caregiver.
    press(family->window(), Qt::Key_Down);
    press(family->window(), Qt::Key_Down);
    // After two Down presses the keyboard cursor is on row 2, Sam, since row 0 is the caregiver
    // header.
    EXPECT_EQ(family->keyboardCursorRow(), 2);
    press(family->window(), Qt::Key_Enter);
    CustodyPersonViewController* sheet = family->personSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->session().custodyPerson().nick, "Sam");
    // Deleting through the session writes to the journal, and the open window follows the store
    // and drops Sam without being reopened.
    EXPECT_EQ(sheet->session().commitPersonDeletion(), PersonEditorSession::CommitOutcome::written);
    EXPECT_EQ(rows(family), QStringList({"# caregiver", "Alex", "# child", "Mia"}));
}

TEST_F(FamilyViewControllerTest, ClosesWithTheMainWindow) {
    FamilyViewController* family = openFamily();
    QPointer<FamilyWindow> window = family->window();
    // The family window is registered to close with the main window, with itself as the content;
    // after closeAll and the deferred deletions the QPointer is null.
    EXPECT_EQ(ClosableWhenMainWindowCloses::contentOf(window), window.data());
    EXPECT_TRUE(ClosableWhenMainWindowCloses::closeAll());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

}  // namespace
