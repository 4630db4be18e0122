// The shared rules, the row lists, the advice lines, the deletion styles and
// the reimbursement, over the real store.

#include "EditorModelFixture.h"

#include "core/Localization.h"

using namespace editorfixture;
using I = EditorItemIdentifier;
using S = CustodyEventStatus;
using T = CustodyEventType;
using D = CustodyDateType;

namespace {
// A heading row as rowNames writes it.
QString H(const char* key) {
    return QStringLiteral("separator:") + localized(QString::fromUtf8(key));
}
}  // namespace

TEST_F(EditorModelTest, DatesAreEditableByStatusAndType) {
    struct Case {
        T type;
        S status;
        bool dateFrom, dateTo, plannedFrom, plannedTo;
    };
    const Case cases[] = {
        {T::care, S::planned, false, false, true, true},
        {T::care, S::actual, true, true, true, true},
        {T::care, S::unscheduled, true, true, false, false},
        {T::care, S::canceled, false, false, true, true},
        {T::call, S::actual, true, true, true, true},
        {T::call, S::planned, false, false, true, true},
        {T::expense, S::actual, true, false, true, false},
        {T::memo, S::unscheduled, true, false, false, false},
        {T::memo, S::virtualSpot, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((codeOf(c.type) + QStringLiteral(" ") + codeOf(c.status)).toStdString());
        CustodyEvent event = newEvent(c.type, c.status);
        auto model = open(event);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->isDateEditable(D::dateFrom), c.dateFrom);
        EXPECT_EQ(model->isDateEditable(D::dateTo), c.dateTo);
        EXPECT_EQ(model->isDateEditable(D::plannedDateFrom), c.plannedFrom);
        EXPECT_EQ(model->isDateEditable(D::plannedDateTo), c.plannedTo);
    }
}

TEST_F(EditorModelTest, StatusSegmentsFollowTheStoredAndTheEditedStatus) {
    CustodyEvent occurrence = newEvent(T::care, S::virtualSpot);
    auto model = open(occurrence);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->statusSegments(), (std::vector<S>{S::virtualSpot, S::actual, S::canceled}));
    model->commitStatusSegment(1);
    EXPECT_EQ(model->custodyEvent().status, S::actual);
    EXPECT_EQ(model->statusSegments(), (std::vector<S>{S::virtualSpot, S::actual, S::canceled}));
    model->commitStatusSegment(0);
    EXPECT_EQ(model->custodyEvent().status, S::virtualSpot);

    auto unscheduled = open(newEvent(T::care, S::unscheduled));
    EXPECT_EQ(unscheduled->statusSegments(),
              (std::vector<S>{S::planned, S::unscheduled, S::canceled}));
}

TEST_F(EditorModelTest, RowListsOfOwnedAndSharedEvents) {
    const CustodyPerson anna = addPerson(CustodyPersonType::child, QStringLiteral("Anna"));
    CustodyEvent memo = newEvent(T::memo, S::actual);
    memo.beneficiaries = {anna.identifier};
    auto owned = open(memo);
    EXPECT_EQ(rowNames(*owned),
              (QStringList{H("MEMO"),          "title",           "separator",
                           "caregiver",        "beneficiary",     H("STATUS"),
                           "status",           H("ACTUAL"),       "dateFrom",
                           "location",         H("SCHEDULE"),     "scheduled",
                           "plannedDateFrom",  "location",
                           "alertRule",        H("REPEAT"),       "recurrenceUnit",
                           H("FLAGS"),         "deviationReason", H("BEST INTERESTS FACTORS"),
                           "bestInterestTags", "notesSeparator",  "notes",
                           "urlTextSeparator", "urlText",         H("PDF DOCUMENTS"),
                           "addDocument",      H("PHOTOS"),       "addImage"}));

    CustodyEvent care = newEvent(T::care);
    care.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    care.recurrenceRule.normalize();
    auto weekly = open(care);
    const QStringList weeklyRows = rowNames(*weekly);
    const qsizetype unit = weeklyRows.indexOf("recurrenceUnit");
    EXPECT_EQ(weeklyRows.mid(unit, 4),
              (QStringList{"recurrenceUnit", "recurrenceStep", "recurrenceRepeatUntilDate",
                           "defaultAlertRule"}));
    weekly->changeRecurrenceUnit(CustodyRecurrenceRule::RuleUnit::weeksOfMonth);
    const QStringList monthlyRows = rowNames(*weekly);
    EXPECT_EQ(monthlyRows.count("recurrenceWeekOfMonth"), 7);
    EXPECT_TRUE(monthlyRows.contains("recurrenceFirstWeekday"));
    EXPECT_FALSE(monthlyRows.contains("recurrenceStep"));

    CustodyEvent canceled = newEvent(T::care, S::canceled);
    canceled.accessLevel = RecordAccessLevel::sharedReadOnly;
    canceled.notes = QStringLiteral("  ");
    EXPECT_EQ(
        rowNames(*open(canceled)),
        (QStringList{"titleReadonly", H("PERSONS"), "caregiverReadonly", "beneficiariesReadonly",
                     H("SCHEDULE"), "plannedDateFromReadonly", "plannedDateToReadonly"}));
    CustodyEvent unscheduled = newEvent(T::call, S::unscheduled);
    unscheduled.accessLevel = RecordAccessLevel::sharedReadOnly;
    unscheduled.deviationReason = CustodyDeviationReason::disagreement;
    unscheduled.urlString = QStringLiteral("https://example.org");
    EXPECT_EQ(
        rowNames(*open(unscheduled)),
        (QStringList{"titleReadonly", H("PERSONS"), "caregiverReadonly", "beneficiariesReadonly",
                     H("ACTUAL"), "dateFromReadonly", "durationReadonly", H("FLAGS"),
                     "deviationReasonReadonly", "urlTextReadonly"}));
}

TEST_F(EditorModelTest, AnOccurrenceOfAStoredSeriesShowsTheRuleInstead) {
    CustodyEvent source = newEvent(T::care);
    source.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    source.recurrenceRule.normalize();
    source = stored(source);
    CustodyEvent occurrence = newEvent(T::care);
    occurrence.recurrenceIdentifier = source.identifier;
    occurrence.recurrenceSpot = QStringLiteral("1797030000");
    auto model = open(occurrence);
    const QStringList rows = rowNames(*model);
    EXPECT_TRUE(rows.contains("footnote"));
    EXPECT_FALSE(rows.contains("recurrenceUnit"));
}

// The date rows propose the times of the day's stored events; the rows are
// rebuilt often, so the store is read again only once it changed.
TEST_F(EditorModelTest, DateProposalsFollowTheStore) {
    const CustodyEvent visit = stored(withPersons(newEvent(T::care, S::actual)));
    auto model = open(visit);
    ASSERT_TRUE(model);
    auto proposes = [&model](Date date) {
        const std::vector<Date> dates = model->proposedDates(D::dateFrom);
        return std::find(dates.begin(), dates.end(), date) != dates.end();
    };
    EXPECT_TRUE(proposes(berlin(2026, 12, 14, 12)));
    EXPECT_FALSE(proposes(berlin(2026, 12, 14, 15)));

    CustodyEvent call = withPersons(newEvent(T::call, S::actual));
    call.plannedDateFrom = call.dateFrom = berlin(2026, 12, 14, 15);
    call.plannedDateTo = call.dateTo = berlin(2026, 12, 14, 15, 30);
    call = stored(call);
    EXPECT_TRUE(proposes(berlin(2026, 12, 14, 15)));
    EXPECT_TRUE(proposes(berlin(2026, 12, 14, 15, 30)));

    ASSERT_TRUE(store().deleteEvent(call, true));
    EXPECT_FALSE(proposes(berlin(2026, 12, 14, 15)));
    EXPECT_TRUE(proposes(berlin(2026, 12, 14, 12)));
}

TEST_F(EditorModelTest, AdviceLinesAtTheirThresholds) {
    auto texts = [](const CustodyEventEditorModel& model) {
        QStringList titles;
        for (const EditorAdvice& advice : model.newAdviceItems()) {
            titles.append(advice.title);
        }
        return titles.join(QStringLiteral("|"));
    };
    CustodyEvent care = newEvent(T::care);
    EXPECT_TRUE(
        texts(*open(care))
            .startsWith(localized(
                "DEFINE PROFILES FOR CAREGIVERS AND CHILDREN BEFORE ATTEMPTING TO CREATE EVENT")));
    addPerson(CustodyPersonType::caregiver, QStringLiteral("Mum"));
    EXPECT_TRUE(
        texts(*open(care))
            .startsWith(localized(
                "DEFINE PROFILE FOR AT LEAST ONE CHILD BEFORE ATTEMPTING TO CREATE EVENT")));
    addPerson(CustodyPersonType::child, QStringLiteral("Anna"));
    EXPECT_EQ(texts(*open(care)), QString());

    // A daily rule from 2026-12-14 10:00: the dates before the end day count.
    CustodyEvent daily = newEvent(T::memo);
    daily.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::days;
    daily.recurrenceRule.step = 1;
    daily.recurrenceRule.repeatUntilDate = berlin(2026, 12, 14, 12) + 433 * 86400.0;
    EXPECT_EQ(daily.recurrenceRule.repetitionDates(daily.plannedDateFrom).size(), 432);
    EXPECT_FALSE(texts(*open(daily))
                     .contains(localized("THE NUMBER OF REPETITIONS EXCEEDS THE LIMIT. PLEASE "
                                         "CHANGE REPETITION FREQUENCY OR END DATE.")));
    daily.recurrenceRule.repeatUntilDate = daily.recurrenceRule.repeatUntilDate + 86400.0;
    EXPECT_TRUE(texts(*open(daily))
                    .contains(localized("THE NUMBER OF REPETITIONS EXCEEDS THE LIMIT. PLEASE "
                                        "CHANGE REPETITION FREQUENCY OR END DATE.")));

    CustodyEvent attached = newEvent(T::memo);
    attached.blobContainer->items = {BlobItem::initWithData(
        QByteArray(5242880, 'x'), "com.adobe.pdf", BlobItem::Purpose::document, "A", false)};
    auto atLimit = open(attached);
    EXPECT_FALSE(texts(*atLimit).contains(localized("TOTAL ATTACHMENT SIZE EXCEEDS THE LIMIT")));
    EXPECT_TRUE(rowNames(*atLimit).contains("addImage"));
    attached.blobContainer->items.front().data.append('x');
    auto overLimit = open(attached);
    EXPECT_TRUE(texts(*overLimit).contains(localized("TOTAL ATTACHMENT SIZE EXCEEDS THE LIMIT")));
    EXPECT_FALSE(rowNames(*overLimit).contains("addImage"));
    EXPECT_FALSE(rowNames(*overLimit).contains("addDocument"));

    CustodyEvent shared = newEvent(T::care);
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    shared.blobContainer->items = attached.blobContainer->items;
    EXPECT_TRUE(open(shared)->newAdviceItems().empty());
}

TEST_F(EditorModelTest, DeletionStyles) {
    CustodyEvent single = stored(newEvent(T::care));
    CustodyEvent source = newEvent(T::care);
    source.recurrenceRule.unit = CustodyRecurrenceRule::RuleUnit::weeks;
    source.recurrenceRule.normalize();
    source = stored(source);
    CustodyEvent occurrence = newEvent(T::care, S::actual);
    occurrence.recurrenceIdentifier = source.identifier;
    occurrence.recurrenceSpot = QStringLiteral("1797030000");
    occurrence.identifier = source.identifier + occurrence.recurrenceSpot;
    occurrence = stored(occurrence);
    CustodyEvent orphan = occurrence;
    orphan.recurrenceIdentifier = QStringLiteral("GONE");
    CustodyEvent shared = single;
    shared.accessLevel = RecordAccessLevel::sharedReadOnly;
    struct Case {
        const char* name;
        CustodyEvent event;
        int style;
        QString message;
    };
    const Case cases[] = {
        {"new", newEvent(T::care), 0, {}},
        {"shared", shared, 0, {}},
        {"single", single, 2, localized("ARE YOU SURE YOU WANT TO DELETE THIS EVENT?")},
        {"source", source, 4, localized("RECURRENCE SOURCE DELETION / MESSAGE")},
        {"occurrence", occurrence, 3, localized("OCCURRENCES DELETION / MESSAGE")},
        {"orphan", orphan, 2, localized("ARE YOU SURE YOU WANT TO DELETE THIS EVENT?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = CustodyEventEditorModel::create(c.event, {}, services());
        if (!model) {
            // An event whose stored copy is gone cannot be opened at all.
            ASSERT_EQ(std::string(c.name), "orphan");
            continue;
        }
        model->load();
        EXPECT_EQ(model->deletionDialogStyle(), c.style);
        EXPECT_EQ(model->deletionDialogMessage(c.style).value_or(QString()), c.message);
    }
    store().setUserInitiatedContentChangesLockDate(foundation::now());
    EXPECT_EQ(open(single)->deletionDialogStyle(), 1);
    LogCapture log;
    EXPECT_FALSE(open(single)->deletionAlert());
    EXPECT_TRUE(log.contains("Deletion not permitted"));
}

TEST_F(EditorModelTest, ReimbursementAvailabilityAndCaregiver) {
    const CustodyPerson a = addPerson(CustodyPersonType::caregiver, "A");
    const CustodyPerson b = addPerson(CustodyPersonType::caregiver, "B");
    const CustodyPerson c = addPerson(CustodyPersonType::child, "C");
    CustodyEvent expense = newEvent(T::expense);
    expense.caregiver = a.identifier;
    expense.beneficiaries = {c.identifier};
    using A = AddReimbursementAvailability;
    auto availability = [this](const CustodyEvent& event) {
        return open(event)->addReimbursementAvailability();
    };
    EXPECT_EQ(availability(newEvent(T::care)), A::unavailable);
    EXPECT_EQ(availability(expense), A::enabled);
    CustodyEvent canceled = expense;
    canceled.status = S::canceled;
    EXPECT_EQ(availability(canceled), A::disabled);
    CustodyEvent zero = expense;
    zero.plannedAmount = zero.amount = foundation::Decimal(0);
    EXPECT_EQ(availability(zero), A::disabled);
    CustodyEvent unknownPayer = expense;
    unknownPayer.caregiver = QStringLiteral("NOBODY");
    EXPECT_EQ(availability(unknownPayer), A::disabled);

    auto model = open(expense);
    const CustodyEvent reimbursement = model->newReimbursementCustodyEvent();
    EXPECT_EQ(reimbursement.caregiver, b.identifier);
    EXPECT_EQ(reimbursement.beneficiaries, QStringList{a.identifier});
    EXPECT_EQ(reimbursement.notes, localized("REIMBURSEMENT"));
    EXPECT_NE(reimbursement.identifier, expense.identifier);
    EXPECT_EQ(availability(reimbursement), A::disabled);

    CustodyEvent paidByB = expense;
    paidByB.caregiver = b.identifier;
    paidByB.notes = QStringLiteral(" books ");
    const CustodyEvent back = open(paidByB)->newReimbursementCustodyEvent();
    EXPECT_EQ(back.caregiver, a.identifier);
    EXPECT_EQ(back.notes, localized("REIMBURSEMENT") + QStringLiteral(":  books "));
}
