#include "ExportRuleFixture.h"

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/preferences/CalSyncExportRuleViewController.h"
#include "devicecalendars/DeviceEventStore.h"
#include "support/LogCapture.h"
#include "ui/PlainTableViewCells.h"

#include <QToolBar>

namespace {

using namespace Qt::Literals::StringLiterals;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

class ExportRuleWindowTest : public ExportRuleFixture {
protected:
    void SetUp() override {
        ExportRuleFixture::SetUp();
        anchor.show();
        observer = foundation::NotificationCenter::defaultCenter().addObserver(
            CalSyncSettings::changeNotificationName(), [this](const auto&) { ++posts; });
    }

    CalSyncExportRuleWindow* open(const CalSyncExportRule& opened, bool isNew) {
        EXPECT_TRUE(CalSyncExportRuleViewController::beginPresentingInWindow(opened, isNew, &anchor,
                                                                             services()));
        for (CalSyncExportRuleViewController* editor :
             CalSyncExportRuleViewController::openControllers()) {
            if (editor->editing.unmodifiedExportRule.identifier == opened.identifier) {
                return qobject_cast<CalSyncExportRuleWindow*>(editor->view()->window());
            }
        }
        return nullptr;
    }
    static int rowOf(CalSyncExportRuleViewController* editor, const QString& identifier,
                     int nth = 0) {
        for (size_t index = 0; index < editor->contentArray.size(); ++index) {
            if (editor->contentArray[index]->itemIdentifier == identifier && nth-- == 0) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }
    static QAbstractButton* box(CalSyncExportRuleViewController* editor, const QString& identifier,
                                int nth = 0) {
        auto* cell = qobject_cast<GenericTableViewCell*>(
            editor->tableView()->existingView(rowOf(editor, identifier, nth), 0));
        return cell ? cell->genericButton.data() : nullptr;
    }
    static bool isOpen(const QString& identifier) {
        for (auto* editor : CalSyncExportRuleViewController::openControllers()) {
            if (editor->editing.unmodifiedExportRule.identifier == identifier) return true;
        }
        return false;
    }

    QWidget anchor;
    int posts = 0;
    foundation::NotificationCenter::ObserverToken observer = 0;
};

TEST_F(ExportRuleWindowTest, OneEditorPerRuleKeepsItsEdits) {
    storeRules({rule(u"r1"_s)});
    CalSyncExportRuleWindow* window = open(rule(u"r1"_s), false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), localized(u"RULE"_s));
    EXPECT_EQ(window->width(), 350);
    EXPECT_NE(window->deleteAction(), nullptr);
    window->editor()->editing.exportRule.calendarIdentifier = u"home/b"_s;
    CalSyncExportRule other = rule(u"r1"_s);
    other.caregiver.reset();
    EXPECT_EQ(open(other, false), window);
    EXPECT_EQ(CalSyncExportRuleViewController::openControllers().size(), 1);
    EXPECT_EQ(window->editor()->editing.exportRule.calendarIdentifier, u"home/b"_s);
    EXPECT_EQ(window->editor()->editing.exportRule.caregiver, persons[0].identifier);

    CalSyncExportRuleWindow* fresh = open(rule(u"new"_s, std::nullopt), true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, window);
    EXPECT_EQ(fresh->deleteAction(), nullptr) << "a new rule has no Delete";
    EXPECT_FALSE(fresh->saveButton()->isEnabled()) << "no calendar yet";
}

TEST_F(ExportRuleWindowTest, SavingQueuesTheRemovalFromTheFormerCalendar) {
    storeRules({rule(u"r1"_s), rule(u"r2"_s)});
    CalSyncExportRuleWindow* window = open(rule(u"r1"_s), false);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->saveButton()->isEnabled()) << "unchanged";
    window->editor()->calendarPickerMenuDidChoose(*calendars[1]);
    ASSERT_TRUE(window->saveButton()->isEnabled());
    window->saveButton()->click();
    const auto stored = storedRules();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].calendarIdentifier, u"home/b"_s) << "replaced in place";
    EXPECT_EQ(stored[1].identifier, u"r2"_s);
    ASSERT_EQ(deletionRequests().size(), 1u);
    EXPECT_EQ(deletionRequests()[0].exportRule, rule(u"r1"_s)) << "the rule as opened";
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(isOpen(u"r1"_s));

    // A new rule queues one without calendar: the export removes nothing.
    CalSyncExportRuleWindow* fresh = open(rule(u"new"_s, std::nullopt), true);
    fresh->editor()->calendarPickerMenuDidChoose(*calendars[0]);
    fresh->saveButton()->click();
    EXPECT_EQ(storedRules().size(), 3u);
    ASSERT_EQ(deletionRequests().size(), 2u);
    EXPECT_FALSE(deletionRequests()[1].exportRule.calendarIdentifier);
}

TEST_F(ExportRuleWindowTest, CtrlSSavesOnlyWhenSaveIsEnabled) {
    storeRules({rule(u"r1"_s)});
    CalSyncExportRuleWindow* window = open(rule(u"r1"_s), false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->saveButton()->shortcut(), QKeySequence(QKeySequence::Save));
    window->saveButton()->animateClick();
    QApplication::processEvents();
    EXPECT_EQ(posts, 0);
}

TEST_F(ExportRuleWindowTest, DeletingKeepsOrQueuesTheExportedEvents) {
    const struct {
        QString answer;
        size_t rules;
        size_t requests;
        bool open;
    } cases[] = {
        {localized(u"CANCEL"_s), 2, 0, true},
        {localized(u"KEEP EXPORTED EVENTS"_s), 1, 0, false},
        {localized(u"DELETE EXPORTED EVENTS"_s), 1, 1, false},
    };
    for (const auto& entry : cases) {
        BackgroundServiceStore::resetSharedForTesting();
        storeRules({rule(u"r1"_s), rule(u"r2"_s)});
        CalSyncExportRuleWindow* window = open(rule(u"r1"_s), false);
        ASSERT_NE(window, nullptr);
        answerNextAlert(entry.answer);
        window->deleteAction()->trigger();
        EXPECT_EQ(storedRules().size(), entry.rules) << entry.answer.toStdString();
        EXPECT_EQ(deletionRequests().size(), entry.requests) << entry.answer.toStdString();
        EXPECT_EQ(isOpen(u"r1"_s), entry.open) << entry.answer.toStdString();
        if (entry.open) {
            window->closeFromCode();
        }
    }
    EXPECT_EQ(storedRules().front().identifier, u"r2"_s);
}

TEST_F(ExportRuleWindowTest, DeletingWithoutStoredRulesKeepsTheWindow) {
    CalSyncExportRuleWindow* window = open(rule(u"r1"_s), false);
    ASSERT_NE(window, nullptr);
    LogCapture log;
    window->commitRuleDeletion(true);
    EXPECT_TRUE(log.contains("No export rules"));
    EXPECT_TRUE(isOpen(u"r1"_s));
    EXPECT_TRUE(deletionRequests().empty());
}

TEST_F(ExportRuleWindowTest, SaveAndDeleteNeverDropRulesTheyCouldNotRead) {
    // The second stored rule comes from a newer version: it does not decode.
    const PlistValue unknown(
        PlistDictionary{{u"identifier"_s, PlistValue(u"future"_s)},
                        {u"titleComponents"_s, PlistValue(PlistArray{PlistValue(u"XYZ"_s)})}});
    const PlistValue record(PlistDictionary{
        {u"exportRules"_s, PlistValue(PlistArray{*rule(u"r1"_s).toPropertyList(), unknown,
                                                 *rule(u"r2"_s).toPropertyList()})}});
    const auto storeRecord = [&record] {
        foundation::UserDefaults::standard().set(
            PlistValue(*foundation::PropertyListSerialization::encode(record)),
            CalSyncSettings::userDefaultsKey());
    };
    const auto storedEntries = [] {
        const auto bytes =
            foundation::UserDefaults::standard().data(CalSyncSettings::userDefaultsKey());
        const auto value = foundation::PropertyListSerialization::decode(*bytes);
        return *value->value(u"exportRules"_s)->array();
    };
    storeRecord();
    CalSyncExportRuleWindow* window = open(rule(u"r1"_s), false);
    window->editor()->calendarPickerMenuDidChoose(*calendars[1]);
    window->saveButton()->click();
    PlistArray entries = storedEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], unknown) << "kept as stored, in its place";
    EXPECT_EQ(CalSyncExportRule::fromPropertyList(entries[0])->calendarIdentifier, u"home/b"_s);

    storeRecord();
    window = open(rule(u"r2"_s), false);
    answerNextAlert(localized(u"KEEP EXPORTED EVENTS"_s));
    window->deleteAction()->trigger();
    entries = storedEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], unknown);

    // A record that cannot be read at all: nothing is written, the window
    // stays with its edits, and the user is told.
    foundation::UserDefaults::standard().set(PlistValue(QByteArray("not a property list")),
                                             CalSyncSettings::userDefaultsKey());
    window = open(rule(u"r1"_s), false);
    window->editor()->calendarPickerMenuDidChoose(*calendars[1]);
    LogCapture log;
    answerNextAlert(localized(u"OK"_s));
    window->saveButton()->click();
    EXPECT_EQ(alertMessages.back(), localized(u"EXPORT RULES COULD NOT BE READ"_s));
    EXPECT_TRUE(log.contains("Unable to read the stored export rules"));
    EXPECT_EQ(*foundation::UserDefaults::standard().data(CalSyncSettings::userDefaultsKey()),
              QByteArray("not a property list"));
    EXPECT_TRUE(isOpen(u"r1"_s));
    EXPECT_EQ(window->editor()->editing.exportRule.calendarIdentifier, u"home/b"_s);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(deletionRequests().size(), 1u) << "only the first save's";
}

TEST_F(ExportRuleWindowTest, ClosingAsksOnlyForASavableCopy) {
    storeRules({rule(u"r1"_s)});
    CalSyncExportRuleWindow* window = open(rule(u"r1"_s), false);
    window->editor()->calendarPickerMenuDidChoose(*calendars[1]);
    window->close();
    answerNextAlert(localized(u"RETURN TO EDITING"_s));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(isOpen(u"r1"_s));
    EXPECT_EQ(alertMessages.back(),
              localized(u"THERE ARE UNSAVED CHANGES. ARE YOU SURE YOU WANT TO CANCEL?"_s));
    window->close();
    answerNextAlert(localized(u"DISCARD CHANGES"_s));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(isOpen(u"r1"_s));
    EXPECT_EQ(storedRules().front(), rule(u"r1"_s));

    // An incomplete copy closes without a question.
    window = open(rule(u"r1"_s), false);
    window->editor()->editing.chooseCaregiver(std::nullopt);
    const size_t asked = alertMessages.size();
    window->close();
    QApplication::processEvents();
    EXPECT_FALSE(isOpen(u"r1"_s));
    EXPECT_EQ(alertMessages.size(), asked);
}

TEST_F(ExportRuleWindowTest, TheMainWindowClosesEveryEditorWithoutAQuestion) {
    storeRules({rule(u"r1"_s)});
    CalSyncExportRuleWindow* window = open(rule(u"r1"_s), false);
    window->editor()->calendarPickerMenuDidChoose(*calendars[1]);
    open(rule(u"new"_s), true);
    EXPECT_TRUE(ClosableWhenMainWindowCloses::closeAll(&anchor));
    QApplication::processEvents();
    EXPECT_TRUE(CalSyncExportRuleViewController::openControllers().isEmpty());
    EXPECT_TRUE(alertMessages.empty());
}

TEST_F(ExportRuleWindowTest, RowsShowTheRuleAndEveryPersonRowFollowsAClick) {
    // The child also appears as a shared copy that names the same person.
    CustodyPerson copy = persons[1];
    copy.identifier = u"copy-of-anna"_s;
    CalSyncExportRule opened = rule(u"r1"_s);
    opened.beneficiaries.reset();
    CalSyncExportRuleWindow* window = open(opened, false);
    CalSyncExportRuleViewController* editor = window->editor();
    editor->editing.designatedPersons.push_back(copy);
    editor->reloadContent(false);
    QApplication::processEvents();

    auto* calendarCell = qobject_cast<CalendarButtonTableViewCell*>(
        editor->tableView()->existingView(rowOf(editor, u"calendar"_s), 0));
    ASSERT_NE(calendarCell, nullptr);
    EXPECT_EQ(calendarCell->calendarButton->text(), u"Family"_s);
    EXPECT_EQ(calendarCell->calendarButton->accessibleName(),
              localized(u"CALENDAR"_s) + u": Family"_s);
    ASSERT_NE(calendarCell->calendarButton->menu(), nullptr);

    QAbstractButton* anna = box(editor, u"beneficiary"_s, 1);
    QAbstractButton* annaCopy = box(editor, u"beneficiary"_s, 2);
    ASSERT_TRUE(anna && annaCopy);
    EXPECT_EQ(anna->text(), u"Anna Doe"_s);
    anna->click();
    EXPECT_TRUE(anna->isChecked());
    EXPECT_TRUE(annaCopy->isChecked()) << "the copy's box shows the stored list too";
    annaCopy->click();
    EXPECT_FALSE(anna->isChecked());
    EXPECT_FALSE(annaCopy->isChecked());
    EXPECT_TRUE(editor->editing.exportRule.beneficiaries->isEmpty());

    // Statuses: a ticked box exports the status.
    QAbstractButton* planned = box(editor, u"excludePlanned"_s);
    EXPECT_TRUE(planned->isChecked());
    planned->click();
    EXPECT_EQ(editor->editing.exportRule.excludePlanned, true);
    for (size_t index = 0; index < editor->contentArray.size(); ++index) {
        auto* cell = qobject_cast<GenericTableViewCell*>(
            editor->tableView()->existingView(static_cast<int>(index), 0));
        if (cell && cell->genericButton) {
            EXPECT_FALSE(cell->genericButton->accessibleName().isEmpty());
        }
    }
}

// Without calendar access the calendar button asks for it; once the device
// store says the calendars changed, the button offers them.
TEST_F(ExportRuleWindowTest, WithoutAccessTheCalendarButtonAsksForIt) {
    calendarAccess = false;
    std::vector<DeviceCalendarPointer> granted = calendars;
    calendars.clear();
    CalSyncExportRuleWindow* window = open(rule(u"r1"_s, std::nullopt), true);
    ASSERT_NE(window, nullptr);
    CalSyncExportRuleViewController* editor = window->editor();
    auto calendarButton = [&] {
        auto* cell = qobject_cast<CalendarButtonTableViewCell*>(
            editor->tableView()->existingView(rowOf(editor, u"calendar"_s), 0));
        return cell ? cell->calendarButton : nullptr;
    };
    ASSERT_NE(calendarButton(), nullptr);
    EXPECT_EQ(calendarButton()->text(), localized(u"NONE"_s));
    EXPECT_EQ(calendarButton()->menu(), nullptr);
    calendarButton()->click();
    EXPECT_EQ(calendarAccessRequests, 1);

    calendarAccess = true;
    calendars = granted;
    foundation::NotificationCenter::defaultCenter().post(DeviceEventStore::didChangeNotification());
    QApplication::processEvents();
    ASSERT_NE(calendarButton(), nullptr);
    EXPECT_NE(calendarButton()->menu(), nullptr);
}

TEST_F(ExportRuleWindowTest, AStoreChangeWithATokenSeenChangesNothing) {
    CalSyncExportRuleWindow* window = open(rule(u"r1"_s), false);
    CalSyncExportRuleViewController* editor = window->editor();
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    const GenericTableItemPtr first = editor->contentArray.front();
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    EXPECT_EQ(editor->contentArray.front(), first) << "same token: no reload";
    ASSERT_TRUE(store().savePersistentContentChangesPostingNotification(true));
    EXPECT_NE(editor->contentArray.front(), first) << "a new token rebuilds the rows";
}

}  // namespace
