// Saving, following the store, deleting, and the last-used values and rating
// that saving updates.

#include "EditorModelFixture.h"

#include "core/LastUsedValues.h"

#include "app/common/AppRatingSettings.h"

using namespace editorfixture;
using I = EditorItemIdentifier;
using S = CustodyEventStatus;
using T = CustodyEventType;

TEST_F(EditorModelTest, SavingStoresClosesAndRemembersTheChoices) {
    CustodyEvent event = withPersons(newEvent(T::care, S::actual));
    const CustodyPerson dad = addPerson(CustodyPersonType::caregiver, QStringLiteral("Dad"));
    // A damaged record is read as empty and replaced by the save.
    defaults.set(foundation::PlistValue(QByteArray("not a property list")),
                 LastUsedValues::userDefaultsKey());
    auto model = open(event);
    int failures = 0;
    QObject::connect(model.get(), &CustodyEventEditorModel::saveFailed, [&] { ++failures; });
    model->changeCaregiver(dad);
    model->changeAlertRule(AlertRule::hoursBefore1);
    EXPECT_EQ(authorizationRequests, 1);
    model->setPendingInput(EditorPendingInput{I::title, QStringLiteral("Typed")});
    // The window commits the focused row when asked to end editing.
    QObject::connect(model.get(), &CustodyEventEditorModel::endEditingRequested, [&] {
        if (model->pendingInput()) {
            model->commitTitle(model->pendingInput()->value.toString());
        }
    });
    EXPECT_EQ(model->save(), CustodyEventEditorModel::SaveResult::saved);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(failures, 0);
    const std::optional<CustodyEvent> saved = store().event(event.identifier, true);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, QStringLiteral("Typed"));
    const LastUsedValues lastUsed = LastUsedValues::load(SettingsStore(defaults));
    EXPECT_EQ(lastUsed.lastCaregiverNick, QStringLiteral("Dad"));
    EXPECT_FALSE(lastUsed.lastBeneficiariesNicks);
    ASSERT_TRUE(lastUsed.rawAlertRulesByType);
    EXPECT_EQ(lastUsed.rawAlertRulesByType->at(T::care), QStringLiteral("BEFORE-HOURS-1"));
    // Neither a photo nor a factor: no rating request, ever.
    QCoreApplication::processEvents();
    clock.advance(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(reviews.requests, 0);
}

TEST_F(EditorModelTest, ARichEventAsksForARatingThreeSecondsLater) {
    AppRatingSettings rating;
    rating.appInstallDate = foundation::now() - 30 * 86400.0;
    rating.appInstallVersion = QStringLiteral("1.0");
    SettingsStore(defaults).setCodableValue(rating, AppRatingSettings::userDefaultsKey());
    CustodyEvent event = withPersons(newEvent(T::care, S::actual));
    event.bestInterestTags = {allBestInterestTags().front()};
    if (!AppRatingSettings::shouldPromptForRating(
            AppRatingSettings::InteractionType::requestStoreReview,
            [] { return std::int64_t(100); }, SettingsStore(defaults))) {
        GTEST_SKIP() << "the rating rule refuses in this set-up";
    }
    EXPECT_EQ(open(event)->save(), CustodyEventEditorModel::SaveResult::saved);
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.pendingCount(), 1u);
    clock.advance(2.9);
    QCoreApplication::processEvents();
    EXPECT_EQ(reviews.requests, 0);
    clock.advance(0.2);
    QCoreApplication::processEvents();
    EXPECT_EQ(reviews.requests, 1);
}

TEST_F(EditorModelTest, AFailedWriteKeepsTheEditsAndFollowsTheStoreAgain) {
    CustodyEvent event = stored(withPersons(newEvent(T::care, S::actual)));
    event.bestInterestTags = {allBestInterestTags().front()};
    auto model = open(event);
    model->commitNotes(QStringLiteral("mine"));
    int failures = 0;
    QObject::connect(model.get(), &CustodyEventEditorModel::saveFailed, [&] { ++failures; });
    editorStore.failsWrites = true;
    LogCapture log;
    EXPECT_EQ(model->save(), CustodyEventEditorModel::SaveResult::failed);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(model->custodyEvent().notes, QStringLiteral("mine"));
    EXPECT_TRUE(model->canSaveChanges());
    EXPECT_FALSE(LastUsedValues::load(SettingsStore(defaults)).lastCaregiverNick);
    QCoreApplication::processEvents();
    clock.advance(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(reviews.requests, 0);
    // The editor still follows the store: a removal elsewhere closes it.
    editorStore.failsWrites = false;
    ASSERT_TRUE(store().deleteEvent(event, true));
    EXPECT_EQ(closes, 1);
}

TEST_F(EditorModelTest, FollowingChangesMadeElsewhere) {
    CustodyEvent event = stored(withPersons(newEvent(T::care, S::actual)));
    auto clean = open(event);
    auto edited = open(event);
    edited->commitNotes(QStringLiteral("pending"));
    clean->commitTitle(QStringLiteral("undone"));
    clean->undoStack()->undo();
    ASSERT_EQ(clean->undoStack()->count(), 1);

    CustodyEvent elsewhere = event;
    elsewhere.title = QStringLiteral("From the other device");
    // While a pass transfers records nothing reloads.
    store().setUserInitiatedContentChangesLockDate(foundation::now());
    ASSERT_TRUE(store().updateOrInsertEvent(elsewhere, true, 0));
    EXPECT_EQ(clean->custodyEvent().title, QStringLiteral("Visit"));
    store().setUserInitiatedContentChangesLockDate(std::nullopt);
    store().savePersistentContentChangesPostingNotification(true);

    EXPECT_EQ(clean->custodyEvent().title, QStringLiteral("From the other device"));
    EXPECT_EQ(clean->undoStack()->count(), 0);
    EXPECT_FALSE(clean->uneditedHasChanged());
    EXPECT_EQ(edited->custodyEvent().title, QStringLiteral("Visit"));
    EXPECT_EQ(edited->custodyEvent().notes, QStringLiteral("pending"));
    EXPECT_TRUE(edited->uneditedHasChanged());
    EXPECT_EQ(edited->uneditedCustodyEvent().title, QStringLiteral("From the other device"));
    EXPECT_FALSE(edited->needsCloseQuestion());
    ASSERT_FALSE(edited->newAdviceItems().empty());
    EXPECT_EQ(edited->newAdviceItems().front().style, EditorAdvice::Style::informative);

    // Removed elsewhere: both close, edits or not.
    ASSERT_TRUE(store().deleteEvent(event, true));
    EXPECT_EQ(closes, 2);
}

namespace {

struct Series {
    CustodyEvent source;
    CustodyEvent occurrence;
};

}  // namespace

class EditorDeletionTest : public EditorModelTest {
protected:
    // A weekly series from 2026-12-14 to 2027-03-01 and its stored occurrence
    // of 2027-01-11.
    Series series() {
        CustodyEvent source = withPersons(newEvent(T::care));
        source.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
        source.recurrenceRule.step = 1;
        source.recurrenceRule.repeatUntilDate = berlin(2027, 3, 1, 12);
        source = stored(source);
        std::optional<CustodyEvent> occurrence;
        for (const CustodyEvent& event :
             store().events(EventScope::all,
                            foundation::DateInterval(berlin(2027, 1, 11), berlin(2027, 1, 12)),
                            std::nullopt, std::nullopt, std::nullopt)) {
            if (event.recurrenceIdentifier == source.identifier) {
                occurrence = event;
            }
        }
        EXPECT_TRUE(occurrence);
        CustodyEvent actual = occurrence.value_or(source);
        actual.status = S::actual;
        actual.alignRelatedProperties();
        return {source, stored(actual)};
    }
    int occurrencesAfter(const CustodyEvent& source, foundation::Date date) {
        int count = 0;
        for (const CustodyEvent& event :
             store().events(EventScope::all, foundation::DateInterval(date, berlin(2027, 6, 1)),
                            std::nullopt, std::nullopt, std::nullopt)) {
            count += event.recurrenceIdentifier == source.identifier ? 1 : 0;
        }
        return count;
    }
};

TEST_F(EditorDeletionTest, TheAnswersOfTheAlert) {
    const Series s = series();
    auto model = open(s.occurrence);
    const std::optional<DeletionAlert> alert = model->deletionAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->buttonTitles.size(), 3);
    // "CANCEL" changes nothing.
    EXPECT_FALSE(model->answerDeletionAlert(*alert, 2));
    EXPECT_TRUE(store().event(s.occurrence.identifier, false));
    EXPECT_EQ(closes, 0);
    // "DELETE THIS AND FUTURE EVENTS" cuts at the stored occurrence's midday,
    // even when its planned start was moved without saving.
    model->commitDate(I::plannedDateFrom, berlin(2027, 2, 15, 10));
    EXPECT_EQ(model->answerDeletionAlert(*alert, 1),
              CustodyEventEditorModel::DeletionResult::deleted);
    EXPECT_EQ(closes, 1);
    const std::optional<CustodyEvent> source = store().event(s.source.identifier, false);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->recurrenceRule.repeatUntilDate, berlin(2027, 1, 11, 12));
    EXPECT_EQ(occurrencesAfter(s.source, berlin(2027, 1, 12)), 0);
}

TEST_F(EditorDeletionTest, DeletingOneOccurrenceKeepsTheSeries) {
    const Series s = series();
    auto model = open(s.occurrence);
    const int later = occurrencesAfter(s.source, berlin(2027, 1, 12));
    EXPECT_EQ(model->answerDeletionAlert(*model->deletionAlert(), 0),
              CustodyEventEditorModel::DeletionResult::deleted);
    EXPECT_EQ(occurrencesAfter(s.source, berlin(2027, 1, 12)), later);
    EXPECT_EQ(store().event(s.source.identifier, false)->recurrenceRule.repeatUntilDate,
              berlin(2027, 3, 1, 12));
}

TEST_F(EditorDeletionTest, AFailedOccurrenceDeletionStopsEverything) {
    const Series s = series();
    auto model = open(s.occurrence);
    int failures = 0;
    QObject::connect(model.get(), &CustodyEventEditorModel::deletionFailed, [&] { ++failures; });
    editorStore.failsDeletes = true;
    LogCapture log;
    EXPECT_EQ(model->answerDeletionAlert(*model->deletionAlert(), 1),
              CustodyEventEditorModel::DeletionResult::failed);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(log.contains("Unable to delete occurrence"));
    EXPECT_EQ(store().event(s.source.identifier, false)->recurrenceRule.repeatUntilDate,
              berlin(2027, 3, 1, 12));
    // Still following the store: the other device's deletion reaches it.
    editorStore.failsDeletes = false;
    ASSERT_TRUE(store().deleteEvent(s.occurrence, true));
    EXPECT_EQ(model->uneditedCustodyEvent().status, S::removedSpot);
}

TEST_F(EditorDeletionTest, ALockTakenWhileTheAlertIsOpenDeletesNothing) {
    const CustodyEvent single = stored(withPersons(newEvent(T::care)));
    auto model = open(single);
    const std::optional<DeletionAlert> alert = model->deletionAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->buttonTitles.size(), 2);
    store().setUserInitiatedContentChangesLockDate(foundation::now());
    LogCapture log;
    EXPECT_EQ(model->answerDeletionAlert(*alert, 0),
              CustodyEventEditorModel::DeletionResult::styleChanged);
    EXPECT_TRUE(log.contains("Deletion style did change"));
    EXPECT_TRUE(store().event(single.identifier, false));
    EXPECT_EQ(closes, 0);
}
