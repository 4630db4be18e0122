// The rows' commits, undo, the date rules and saving as the user types.

#include "EditorModelFixture.h"

#include "core/Localization.h"

using namespace editorfixture;
using I = EditorItemIdentifier;
using S = CustodyEventStatus;
using T = CustodyEventType;
using D = CustodyDateType;

TEST_F(EditorModelTest, DateRulesOfTheRows) {
    CustodyEvent care = newEvent(T::care, S::actual);
    auto model = open(care);
    // For a care event, a start of 11:58 puts the end at 12:03, five minutes later.
    EXPECT_EQ(model->commitDate(I::dateFrom, berlin(2026, 12, 14, 11, 58)),
              berlin(2026, 12, 14, 11, 58));
    EXPECT_EQ(model->custodyEvent().dateTo, berlin(2026, 12, 14, 12, 3));

    CustodyEvent call = newEvent(T::call, S::actual);
    call.dateTo = call.plannedDateTo = berlin(2026, 12, 14, 10, 30);
    auto calling = open(call);
    // Moving this call's end from 10:30 to 20:00 moves the start to 12:00.
    calling->commitDate(I::dateTo, berlin(2026, 12, 14, 20));
    EXPECT_EQ(calling->custodyEvent().dateFrom, berlin(2026, 12, 14, 12));

    CustodyEvent weekly = newEvent(T::care);
    weekly.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    weekly.recurrenceRule.step = 9;
    weekly.recurrenceRule.normalize();
    auto repeating = open(weekly);
    // A repeat-until date of 23:59 is stored at 12:00 on that day.
    EXPECT_EQ(repeating->commitDate(I::recurrenceRepeatUntilDate, berlin(2027, 3, 1, 23, 59)),
              berlin(2027, 3, 1, 12));
    // Step 9 survives the switch from weeks to months; going to years makes it 3, and going back
    // to weeks keeps that 3 rather than the earlier 9.
    repeating->changeRecurrenceUnit(CustodyRecurrenceRule::RuleUnit::months);
    EXPECT_EQ(repeating->custodyEvent().recurrenceRule.step, 9);
    repeating->changeRecurrenceUnit(CustodyRecurrenceRule::RuleUnit::years);
    EXPECT_EQ(repeating->custodyEvent().recurrenceRule.step, 3);
    repeating->changeRecurrenceUnit(CustodyRecurrenceRule::RuleUnit::weeks);
    EXPECT_EQ(repeating->custodyEvent().recurrenceRule.step, 3);
    // The last included week of the month cannot be switched off.
    repeating->changeRecurrenceUnit(CustodyRecurrenceRule::RuleUnit::weeksOfMonth);
    // Switching every position off still leaves six positions excluded.
    for (const auto position : CustodyRecurrenceRule::WeeksOfMonth::allPositions()) {
        repeating->updateWeekOfMonth(position, false);
    }
    EXPECT_EQ(repeating->custodyEvent().recurrenceRule.excludedWeeksOfMonth.positions.size(), 6u);
}

TEST_F(EditorModelTest, UndoStepsAreNamedAndCommitsDuringUndoChangeNothing) {
    auto model = open(stored(newEvent(T::care, S::actual)));
    int rebuilds = 0;
    QObject::connect(model.get(), &CustodyEventEditorModel::refreshRequested,
                     [&](const EditorRefreshMode& mode) {
                         // Only reloadContent refreshes are counted and used to commit the title.
                         if (mode.kind == EditorRefreshMode::Kind::reloadContent) {
                             ++rebuilds;
                             // A row that commits while the rows are rebuilt changes nothing.
                             model->commitTitle(QStringLiteral("During rebuild"));
                         }
                     });
    model->commitTitle(QStringLiteral("Zoo"));
    model->commitStatusSegment(2);
    model->commitNotes(QStringLiteral("  Lunch\tat noon \n"));
    // Notes are trimmed, and the inner run of tab and spaces becomes one space: "  Lunch\tat noon
    // \n" gives "Lunch at noon".
    EXPECT_EQ(model->custodyEvent().notes, QStringLiteral("Lunch at noon"));
    QUndoStack* stack = model->undoStack();
    // Three commits make three undo steps; any title commit made during a rebuild added none.
    ASSERT_EQ(stack->count(), 3);
    EXPECT_EQ(stack->undoText(), localized("CHANGE NOTES"));
    stack->undo();
    EXPECT_EQ(model->custodyEvent().notes, QString());
    EXPECT_EQ(stack->undoText(), localized("CHANGE STATUS"));
    stack->undo();
    EXPECT_EQ(model->custodyEvent().status, S::actual);
    EXPECT_EQ(stack->undoText(), localized("CHANGE TITLE"));
    stack->undo();
    EXPECT_EQ(model->custodyEvent().title, QStringLiteral("Visit"));
    // The three undos caused three reloads, and the title commits inside them changed nothing that
    // was checked.
    EXPECT_EQ(rebuilds, 3);
    stack->redo();
    stack->redo();
    stack->redo();
    EXPECT_EQ(model->custodyEvent().title, QStringLiteral("Zoo"));
    // Segment 2 is the canceled status.
    EXPECT_EQ(model->custodyEvent().status, S::canceled);
    EXPECT_EQ(stack->count(), 3);
    // Committing the value shown records nothing.
    model->commitTitle(QStringLiteral("Zoo"));
    // Committing the title already shown adds no step.
    EXPECT_EQ(stack->count(), 3);
}

TEST_F(EditorModelTest, SaveFollowsTyping) {
    auto model = open(stored(withPersons(newEvent(T::care, S::actual))));
    // An unchanged stored event has nothing to save.
    EXPECT_FALSE(model->canSaveChanges());
    model->setPendingInput(EditorPendingInput{I::title, QString(144, u'a')});
    // 144 characters is the longest title that can be saved; 145 is refused.
    EXPECT_TRUE(model->canSaveChanges());
    model->setPendingInput(EditorPendingInput{I::title, QString(145, u'a')});
    EXPECT_FALSE(model->canSaveChanges());
    model->setPendingInput(EditorPendingInput{I::notes, QString(18001, u'n')});
    EXPECT_FALSE(model->canSaveChanges());
    // Notes of 18001 characters are cut to 18000 on commit, and the pending input is cleared.
    EXPECT_EQ(model->commitNotes(QString(18001, u'n')).size(), 18000);
    EXPECT_FALSE(model->pendingInput().has_value());
    EXPECT_TRUE(model->canSaveChanges());
    model->undoStack()->undo();
    // Undoing the notes brings the stored event back, so there is nothing to save.
    EXPECT_FALSE(model->canSaveChanges());

    // While the content lock date is set, edits cannot be saved; clearing the lock allows saving
    // again.
    store().setUserInitiatedContentChangesLockDate(foundation::now());
    model->commitTitle(QStringLiteral("Other"));
    EXPECT_FALSE(model->canSaveChanges());
    store().setUserInitiatedContentChangesLockDate(std::nullopt);
    EXPECT_TRUE(model->canSaveChanges());

    CustodyEvent shared = stored(newEvent(T::care));
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    auto readOnly = open(shared);
    readOnly->setPendingInput(EditorPendingInput{I::title, QStringLiteral("Changed")});
    // A shared read-only event can't be saved, and closing it asks nothing even with pending text.
    EXPECT_FALSE(readOnly->canSaveChanges());
    EXPECT_FALSE(readOnly->needsCloseQuestion());
}

TEST_F(EditorModelTest, ClosingAsksWheneverTheTextDiffersFromTheStoredEvent) {
    auto model = open(stored(newEvent(T::care, S::actual)));
    EXPECT_FALSE(model->needsCloseQuestion());
    // Notes still being typed count as a change.
    model->setPendingInput(EditorPendingInput{I::notes, QStringLiteral("typing")});
    EXPECT_TRUE(model->needsCloseQuestion());
    // A title that cannot be saved as it stands still holds the other edits.
    model->setPendingInput(std::nullopt);
    // The committed notes are a change even though the pending 145-character title can't be saved.
    model->commitNotes(QStringLiteral("kept"));
    model->setPendingInput(EditorPendingInput{I::title, QString(145, u't')});
    EXPECT_FALSE(model->canSaveChanges());
    EXPECT_TRUE(model->needsCloseQuestion());
    // A date that does not parse, on an otherwise unchanged event.
    auto other = open(stored(newEvent(T::care, S::actual)));
    other->setPendingInput(
        EditorPendingInput{I::dateFrom, QVariant::fromValue(berlin(2026, 12, 14, 10)), true});
    EXPECT_TRUE(other->needsCloseQuestion());
    // An invalid event (an expense amount of 0) is no reason to lose it.
    auto expense = open(stored(withPersons(newEvent(T::expense, S::actual))));
    // An amount of 0 makes the expense invalid, yet it still counts as a change worth asking
    // about.
    expense->commitAmount(I::amount, foundation::Decimal(0));
    EXPECT_FALSE(expense->custodyEvent().isValid());
    EXPECT_TRUE(expense->needsCloseQuestion());
}

TEST_F(EditorModelTest, AmountsAreStoredRounded) {
    auto model = open(stored(withPersons(newEvent(T::expense, S::actual))));
    const auto parse = [](const char* text) { return *foundation::Decimal::parse(text); };
    // Amounts are stored to two places: 12.345 becomes 12.34 and 12.355 becomes 12.36, which fits
    // rounding half to even.
    EXPECT_EQ(model->commitAmount(I::amount, parse("12.345")), parse("12.34"));
    EXPECT_EQ(model->custodyEvent().amount, parse("12.34"));
    EXPECT_EQ(model->commitAmount(I::plannedAmount, parse("12.355")), parse("12.36"));
    EXPECT_EQ(beeps, 0);
    // Out of range: stored (rounded), with a beep, and the event is invalid.
    EXPECT_EQ(model->commitAmount(I::amount, parse("10000000")), parse("10000000"));
    // 10000000 is kept as entered but beeps and makes the event unsaveable; 1e30 beeps once more.
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(model->canSaveChanges());
    model->commitAmount(I::amount, parse("1e30"));
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(model->custodyEvent().isValid());
    const GenericTableItem readOnly(CellViewIdentifier::value, std::nullopt,
                                    rawValue(I::amountReadonly));
    // The read-only amount row still presents.
    EXPECT_TRUE(model->present(readOnly).configured);
}

TEST_F(EditorModelTest, ChecksAndMenusOfTheRows) {
    const CustodyPerson mum = addPerson(CustodyPersonType::caregiver, "Mum");
    const CustodyPerson anna = addPerson(CustodyPersonType::child, "Anna");
    const CustodyPerson ben = addPerson(CustodyPersonType::child, "Ben");
    CustodyEvent care = newEvent(T::care, S::actual);
    care.beneficiaries = {anna.identifier};
    auto model = open(care);
    // With Anna already chosen, the add menu has three entries, Ben first, and index 2 selected.
    // Adding Ben leaves no child to add, so the row goes away.
    const EditorRowPresentation add = model->present(*row(*model, I::addBeneficiary));
    ASSERT_TRUE(add.configured && add.menu);
    ASSERT_EQ(add.menu->count(), 3);
    EXPECT_EQ(add.menu->items[0].title, QStringLiteral("Ben"));
    EXPECT_EQ(add.selectedIndex, 2);
    EXPECT_TRUE(add.menu->trigger(0));
    EXPECT_EQ(model->undoStack()->undoText(), localized("CHANGE CHILD"));
    EXPECT_EQ(model->beneficiaryPersons().size(), 2u);
    EXPECT_FALSE(row(*model, I::addBeneficiary));

    const EditorRowPresentation caregiver = model->present(*row(*model, I::caregiver));
    ASSERT_TRUE(caregiver.menu);
    // With no caregiver set, the selected entry is "NONE"; entry 0 is Mum.
    EXPECT_EQ(caregiver.menu->items[caregiver.selectedIndex.value()].title, localized("NONE"));
    caregiver.menu->trigger(0);
    EXPECT_EQ(model->custodyEvent().caregiver, mum.identifier);
    EXPECT_EQ(model->undoStack()->undoText(), localized("CHANGE CAREGIVER"));

    // Choosing "NEVER" on an empty list is a change.
    ASSERT_TRUE(model->custodyEvent().alertRules.empty() ||
                model->custodyEvent().alertRules.front() != AlertRule::none);
    // An event stored with an empty alert list: choosing "NEVER" adds one undo step, asks for no
    // authorization and can be saved.
    CustodyEvent silent = newEvent(T::care);
    silent.caregiver = mum.identifier;
    silent.beneficiaries = {anna.identifier};
    silent.alertRules.clear();
    auto alerts = open(stored(silent));
    const int before = alerts->undoStack()->count();
    alerts->changeAlertRule(AlertRule::none);
    EXPECT_EQ(alerts->undoStack()->count(), before + 1);
    EXPECT_EQ(authorizationRequests, 0);
    EXPECT_TRUE(alerts->canSaveChanges());

    // The off state on an event that cannot be unscheduled springs back.
    LogCapture log;
    // Turning the scheduled box off on a planned event answers 1 and logs the refusal. On the
    // actual event it answers 0 and sets the status to unscheduled.
    const GenericTableItem scheduled(CellViewIdentifier::checkbox, std::nullopt,
                                     rawValue(I::scheduled));
    auto planned = open(newEvent(T::care, S::planned));
    EXPECT_EQ(planned->commitCheckbox(scheduled, 0), 1);
    EXPECT_TRUE(log.contains("Can not be unscheduled"));
    EXPECT_EQ(model->commitCheckbox(scheduled, 0), 0);
    EXPECT_EQ(model->custodyEvent().status, S::unscheduled);

    // A step beyond its unit's range selects nothing.
    CustodyEvent odd = newEvent(T::care);
    // A step of 25 days is outside the menu of the unit: the row is not configured, and "No
    // menuItem" is logged. A row identifier "nope" is not configured either.
    odd.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::days;
    odd.recurrenceRule.step = 25;
    auto damaged = open(odd);
    const EditorRowPresentation step = damaged->present(*row(*damaged, I::recurrenceStep));
    EXPECT_FALSE(step.configured);
    EXPECT_TRUE(log.contains("No menuItem"));
    EXPECT_FALSE(damaged
                     ->present(GenericTableItem(CellViewIdentifier::value, std::nullopt,
                                                QStringLiteral("nope")))
                     .configured);
}

TEST_F(EditorModelTest, PersonsAreListedOnce) {
    const CustodyPerson anna = addPerson(CustodyPersonType::child, "Anna");
    // The other parent's shared copy of Anna names her own record too.
    CustodyPerson copy = CustodyPerson::initNew(CustodyPersonType::child);
    // The shared copy names Anna's owned record among its counterparts, so the two collapse into
    // one designated person, the owned one.
    copy.nick = QStringLiteral("Anna");
    copy.accessLevel = RecordAccessLevel::sharedReadOnly;
    copy.counterpartIdentifiers = QStringList{copy.identifier, anna.identifier};
    // Puts the shared copy ahead of the persons stored in the fixture.
    struct TwoAnnas : TestEditorStore {
        CustodyPerson shared;
        std::vector<CustodyPerson> persons() override {
            std::vector<CustodyPerson> list{shared};
            for (const CustodyPerson& person : TestEditorStore::persons()) {
                list.push_back(person);
            }
            return list;
        }
    } twoAnnas;
    twoAnnas.shared = copy;
    CustodyEvent shared = newEvent(T::care);
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    shared.beneficiaries = {copy.identifier, anna.identifier};
    auto services = this->services();
    services.store = &twoAnnas;
    // Built with the substitute store in place of the fixture's, and loaded before it is
    // presented.
    auto model = CustodyEventEditorModel::create(shared, {}, services);
    model->load();
    ASSERT_EQ(model->designatedPersons().size(), 1u);
    EXPECT_EQ(model->designatedPersons().front().accessLevel, RecordAccessLevel::owned);
    EXPECT_EQ(model->present(*row(*model, I::beneficiariesReadonly)).value, QStringLiteral("Anna"));
}

TEST_F(EditorModelTest, TitleAndAmountRowsProposeWhatEarlierEventsOfTheTypeHold) {
    const auto parse = [](const char* text) { return *foundation::Decimal::parse(text); };
    const auto expense = [&](const QString& title, const char* planned, const char* actual) {
        CustodyEvent event = newEvent(T::expense, S::actual);
        event.title = title;
        event.plannedAmount = parse(planned);
        event.amount = parse(actual);
        stored(event);
    };
    expense("Dentist", "30", "30");
    expense("Books", "12.5", "7");
    expense("Books", "12.5", "3.25");
    expense("Apples", "1", "2");
    CustodyEvent care = newEvent(T::care, S::actual);
    care.title = "Weekend";
    stored(care);

    CustodyEvent edited = newEvent(T::expense, S::actual);
    edited.title = "Books";
    auto model = open(edited);
    const EditorRowPresentation title = model->present(*row(*model, I::title));
    // Titles come only from expense events, each once and sorted; the care event's "Weekend" is
    // left out.
    EXPECT_EQ(title.proposedTexts, (QStringList{"Apples", "Books", "Dentist"}));
    // For "Books", the actual amounts 7 and 3.25 and the planned 12.5 (stored twice) give 3.25, 7,
    // 12.5: distinct and ascending.
    EXPECT_EQ(model->amountConfiguration(I::amount).proposedAmounts,
              (std::vector<foundation::Decimal>{parse("3.25"), parse("7"), parse("12.5")}));
    // A new title brings the amounts of its events.
    model->commitTitle("Dentist");
    // Dentist's planned and actual amounts are both 30, so 30 is proposed once.
    EXPECT_EQ(model->amountConfiguration(I::plannedAmount).proposedAmounts,
              (std::vector<foundation::Decimal>{parse("30")}));

    auto caring = open(newEvent(T::care));
    EXPECT_EQ(caring->present(*row(*caring, I::title)).proposedTexts, (QStringList{"Weekend"}));
}

TEST_F(EditorModelTest, AnUndoStepAlwaysChangesSomething) {
    // Aligning clears a disagreement on a planned event: nothing to undo.
    auto planned = open(newEvent(T::care, S::planned));
    // On a planned event, the disagreement box clears itself, answers 0 and adds no step. On an
    // actual event it answers 1 and adds a named step.
    const GenericTableItem disagreement(CellViewIdentifier::checkbox, std::nullopt,
                                        rawValue(I::deviationReason));
    EXPECT_EQ(planned->commitCheckbox(disagreement, 1), 0);
    EXPECT_EQ(planned->undoStack()->count(), 0);
    EXPECT_EQ(planned->custodyEvent().deviationReason, CustodyDeviationReason::none);

    auto actual = open(newEvent(T::care, S::actual));
    EXPECT_EQ(actual->commitCheckbox(disagreement, 1), 1);
    EXPECT_EQ(actual->undoStack()->undoText(), localized("CHANGE DISAGREEMENT"));
}

TEST_F(EditorModelTest, TheStoredTitleLeftAsItStandsIsNoEditHoweverLong) {
    CustodyEvent event = newEvent(T::care, S::actual);
    event.title = QString(100000, u'a');
    // The stored title is far over the 144-character limit. Leaving it as it is raises no close
    // question and adds no undo step.
    auto model = open(stored(event));
    const QString title = model->custodyEvent().title;
    ASSERT_EQ(title.size(), 100000);
    model->setPendingInput(EditorPendingInput{I::title, title});
    EXPECT_FALSE(model->needsCloseQuestion());
    EXPECT_EQ(model->commitTitle(title), title);
    EXPECT_EQ(model->undoStack()->count(), 0);
    // Any other text is one.
    model->setPendingInput(EditorPendingInput{I::title, title + u'b'});
    // One extra character makes it an edit.
    EXPECT_TRUE(model->needsCloseQuestion());
}

TEST_F(EditorModelTest, AlertMenusLogUnderTheirOwnAction) {
    auto model = open(newEvent(T::care));
    for (const auto& [identifier, function] :
         {std::pair{I::alertRule, "handleMenuItemAlertRule(_:)"},
          std::pair{I::defaultAlertRule, "handleMenuItemDefaultAlertRule(_:)"}}) {
        SCOPED_TRACE(function);
        const EditorRowPresentation presented = model->present(
            GenericTableItem(CellViewIdentifier::popUpButton, std::nullopt, rawValue(identifier)));
        ASSERT_TRUE(presented.menu);
        MenuModel menu = *presented.menu;
        // An entry that names no known rule is triggered for each alert menu. It logs "No
        // alertRule" under its own action's name and adds no step.
        menu.items[0].representedObject = QStringLiteral("BEFORE-DAYS-1");
        LogCapture log;
        menu.trigger(0);
        EXPECT_NE(log.entries().find(std::string("> ") + function + " [#] No alertRule"),
                  std::string::npos)
            << log.text();
        EXPECT_EQ(model->undoStack()->count(), 0);
    }
}
