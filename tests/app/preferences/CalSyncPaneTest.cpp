/*
 * Tests for the calendar-export preferences pane: each test builds a CalSyncPrefsViewController
 * over the fixture's services, shows its view, then checks the table rows, the hide-in-app box,
 * the Add Rule button and the rule editors it opens. The fixture's rules, persons, calendars and
 * access flags are set before makePane, so the pane reads them when it is built. Editors are found
 * afterwards through CalSyncExportRuleViewController::openControllers. The last test sets the
 * fixture's calendar callbacks to null so the pane goes through the device event store and the
 * access prompt, and a scope guard undoes the global hooks it installs.
 */
#include "ExportRuleFixture.h"

#include "app/preferences/CalSyncExportRuleViewController.h"
#include "app/preferences/CalSyncPrefsViewController.h"
#include "app/preferences/PrefsTableCells.h"

#include "app/common/DeviceCalendarAccessPrompt.h"
#include "devicecalendars/DeviceEventStore.h"
#include "platform/devicecalendar/EventStore.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <QKeyEvent>

namespace {

using namespace Qt::Literals::StringLiterals;

class CalSyncPaneTest : public ExportRuleFixture {
protected:
    // Builds the pane, keeps its controller in `controller` for the helpers and returns its view;
    // the test must hold the returned pointer for as long as it uses `controller`, since the view
    // is deleted when that pointer goes out of scope.
    std::unique_ptr<QWidget> makePane() {
        auto* pane = new CalSyncPrefsViewController(services());
        std::unique_ptr<QWidget> view(pane->view());
        view->resize(640, 340);
        view->show();
        controller = pane;
        return view;
    }
    // Answers "(no cell)" when the view at that row and column is absent or is not a text cell, so
    // a failed expectation prints a readable value instead of crashing.
    QString cellText(int row, int column) {
        auto* cell =
            qobject_cast<PrefsTextCellView*>(controller->table()->existingView(row, column));
        return cell ? cell->text() : u"(no cell)"_s;
    }
    // The last entry of openControllers, or null when no editor is open.
    CalSyncExportRuleViewController* openEditor() {
        const auto editors = CalSyncExportRuleViewController::openControllers();
        return editors.isEmpty() ? nullptr : editors.back();
    }
    CalSyncPrefsViewController* controller = nullptr;
};

// With no stored visibility setting the box starts ticked. Storing showExportedEvents true and
// reloading unticks it, and one click writes false back and posts one change notification.
TEST_F(CalSyncPaneTest, WithoutSettingsTheTableIsEmptyAndTheBoxTicked) {
    auto view = makePane();
    EXPECT_TRUE(controller->contentArray.empty());
    EXPECT_TRUE(controller->hideInAppButton()->isChecked());
    // The one expected post comes from the click; the direct setCodableValue write before the
    // reload adds none.
    int posts = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        CalSyncVisibilitySettings::changeNotificationName(), [&posts](const auto&) { ++posts; });
    SettingsStore::standard().setCodableValue(CalSyncVisibilitySettings{true},
                                              CalSyncVisibilitySettings::userDefaultsKey());
    // The stored setting reaches the box only through this reload.
    controller->reloadContent(false);
    EXPECT_FALSE(controller->hideInAppButton()->isChecked());
    controller->hideInAppButton()->click();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(
        SettingsStore::standard()
            .codableValue<CalSyncVisibilitySettings>(CalSyncVisibilitySettings::userDefaultsKey())
            ->showExportedEvents,
        false);
}

// Three rules: r1 fully resolved, r2 on calendar home/r, r3 on home/b with a caregiver and one
// beneficiary that match no person. Row 0 is expected to show calendar, account, caregiver and
// child names, row 1 the unknown labels, and row 2 the cleaned title, "NONE" as caregiver and only
// the remaining child.
TEST_F(CalSyncPaneTest, RowsNameTheCalendarAndThePersonsThatAreLeft) {
    CalSyncExportRule readOnly = rule(u"r2"_s, u"home/r"_s);
    CalSyncExportRule gone = rule(u"r3"_s, u"home/b"_s);
    // One known child and one identifier that matches no person; the row lists only the known one.
    gone.beneficiaries = QStringList{persons[1].identifier, u"vanished"_s};
    gone.caregiver = u"vanished"_s;
    storeRules({rule(u"r1"_s), readOnly, gone});
    // The title holds a newline and a tab, and the row is expected to show each as one space:
    // "Line\nbreak\tand tab" gives "Line break and tab".
    calendars[1] = calendar(u"home/b"_s, u"Line\nbreak\tand tab"_s, true);
    auto view = makePane();
    ASSERT_EQ(controller->contentArray.size(), 3u);
    EXPECT_EQ(cellText(0, 0), u"Family"_s);
    EXPECT_EQ(cellText(0, 1), u"home"_s);
    EXPECT_EQ(cellText(0, 2), u"Alex"_s);
    EXPECT_EQ(cellText(0, 3), u"Anna"_s);
    EXPECT_EQ(cellText(1, 0), localized(u"UNKNOWN / CALENDAR"_s)) << "read-only";
    EXPECT_EQ(cellText(1, 1), localized(u"UNKNOWN / ACCOUNT"_s));
    EXPECT_EQ(cellText(2, 0), u"Line break and tab"_s);
    EXPECT_EQ(cellText(2, 2), localized(u"NONE"_s));
    EXPECT_EQ(cellText(2, 3), u"Anna"_s) << "one of two children left";
}

// With access refused, the Add Rule click still asks once and still opens an editor. With one
// caregiver and one child the new rule takes both; after a second caregiver is added, the next
// rule gets no caregiver but still the only child.
TEST_F(CalSyncPaneTest, NewRulesTakeTheOnlyCaregiverAndTheOnlyChild) {
    calendarAccess = false;
    auto view = makePane();
    controller->addRuleButton()->click();
    EXPECT_EQ(calendarAccessRequests, 1) << "asked for access, and still opened";
    CalSyncExportRuleViewController* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const CalSyncExportRule& added = editor->editing.exportRule;
    EXPECT_EQ(added.caregiver, persons[0].identifier);
    EXPECT_EQ(added.beneficiaries, QStringList{persons[1].identifier});
    // The calendar identifier is empty: no calendar is chosen for a new rule.
    EXPECT_FALSE(added.calendarIdentifier);
    EXPECT_EQ(added.excludeCanceled, true);

    // Two caregivers and one child: that child and no caregiver.
    const QString first = added.identifier;
    // A second entry for the same caregiver is enough to give the pane two caregivers.
    controller->designatedPersons.push_back(persons[0]);
    controller->addRuleButton()->click();
    const auto editors = CalSyncExportRuleViewController::openControllers();
    ASSERT_EQ(editors.size(), 2);
    // The first editor stays open, so it is skipped by identifier and only the new rule is
    // checked.
    for (CalSyncExportRuleViewController* other : editors) {
        if (other->editing.exportRule.identifier != first) {
            EXPECT_FALSE(other->editing.exportRule.caregiver);
            EXPECT_EQ(other->editing.exportRule.beneficiaries, QStringList{persons[1].identifier});
        }
    }
}

// Down is expected to select the row of r2 and the first Return to open its editor; the second
// Return must neither open another editor nor beep.
TEST_F(CalSyncPaneTest, EnterOnARowOpensItsEditorOnce) {
    storeRules({rule(u"r1"_s), rule(u"r2"_s)});
    auto view = makePane();
    controller->table()->setFocus();
    for (int key : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(controller->table(), &press);
    }
    const auto editors = CalSyncExportRuleViewController::openControllers();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.front()->editing.unmodifiedExportRule.identifier, u"r2"_s);
    EXPECT_EQ(beeps, 0);
}

// After the pane has handled one store-change notification, a second one with no new content
// leaves reloadCount as it was; a save that posts a notification reloads once; a CalSync settings
// change rereads the stored rules.
TEST_F(CalSyncPaneTest, OnlyANewTokenReloads) {
    auto view = makePane();
    // The first post may reload, so the baseline is taken after it and only later posts count.
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    const int reloads = controller->reloadCount;
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    EXPECT_EQ(controller->reloadCount, reloads);
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    EXPECT_EQ(controller->reloadCount, reloads + 1);
    // The new rule list is checked after the settings change notification is posted.
    storeRules({rule(u"r1"_s)});
    foundation::NotificationCenter::defaultCenter().post(CalSyncSettings::changeNotificationName());
    EXPECT_EQ(controller->contentArray.size(), 1u);
}

// Add Rule without access reaches the program's question; once allowed, the
// new rule's calendar menu offers the calendars of the folder.
TEST_F(CalSyncPaneTest, AddRuleAsksTheUserAndTheEditorThenOffersTheCalendars) {
    using devicecalendar::AuthorizationStatus;
    using devicecalendar::EventStore;
    // Builds a calendar folder root/x whose displayname file holds "Shared", then points the
    // device calendars root path default at root.
    const QString root = folder.filePath(u"calendars"_s);
    ASSERT_TRUE(QDir().mkpath(root + u"/x"_s));
    QFile name(root + u"/x/displayname"_s);
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("Shared");
    name.close();
    foundation::UserDefaults::standard().set(foundation::PlistValue(root),
                                             u"tovquel.deviceCalendarsRootPath"_s);
    // An undetermined status and a fresh shared store make the click go through the access
    // question.
    EventStore::setAuthorizationStatus(AuthorizationStatus::notDetermined);
    DeviceEventStore::resetSharedForTesting();
    DeviceCalendarAccessPrompt::install();
    // Clears the global hooks and the shared store even when an ASSERT returns early, so later
    // tests do not inherit them.
    const auto restore = qScopeGuard([] {
        DeviceCalendarAccessPrompt::setQuestionObserverForTesting({});
        EventStore::setAccessPrompt({});
        EventStore::setAccessSettingsOpener({});
        DeviceEventStore::resetSharedForTesting();
    });
    QStringList questions;
    // Records each question's informative text and answers it by clicking the button titled with
    // the localized Allow text.
    DeviceCalendarAccessPrompt::setQuestionObserverForTesting([&questions](QMessageBox* question) {
        questions << question->informativeText();
        for (QAbstractButton* answer : question->buttons()) {
            if (answer->text() == localized(u"ALLOW"_s)) {
                answer->click();
            }
        }
    });
    // With these three callbacks null, the pane uses the device event store and its prompt rather
    // than the fixture's calendars and access flags.
    PreferencesServices real = services();
    real.calendars = nullptr;
    real.calendarAccessGranted = nullptr;
    real.requestCalendarAccess = nullptr;
    auto* pane = new CalSyncPrefsViewController(real);
    std::unique_ptr<QWidget> view(pane->view());
    view->show();

    pane->addRuleButton()->click();
    ASSERT_EQ(questions.size(), 1);
    // The question names the calendar folder, written with native separators.
    EXPECT_TRUE(questions[0].contains(QDir::toNativeSeparators(root)));
    EXPECT_EQ(EventStore::authorizationStatus(), AuthorizationStatus::fullAccess);
    CalSyncExportRuleViewController* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // The editor's writable calendars fill in later; events are pumped at most 50 times until the
    // list is no longer empty.
    for (int i = 0; i < 50 && editor->editing.writableCalendars.empty(); ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(editor->editing.writableCalendars.size(), 1u);
    EXPECT_EQ(editor->editing.writableCalendars[0]->title, u"Shared"_s);
}

}  // namespace
