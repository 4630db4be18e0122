// The editor's shared rules, the deletion styles and the deletion itself, and
// the reimbursement of an expense.

#include "app/editor/CustodyEventEditorModel.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/Environment.h"

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kFile = "CustodyEventViewController";

// Like CustodyPerson::hasCommonIdentifiers, but a person without counterpart
// identifiers is passed over silently where the caller prints the line.
bool sharesIdentifier(const CustodyPerson& person, const QStringList& identifiers) {
    return person.hasCommonIdentifiers(identifiers);
}

}  // namespace

foundation::Decimal CustodyEventEditorModel::storedAmount(const foundation::Decimal& amount) {
    if (amount.isNaN()) {
        return amount;
    }
    return amount.rounded(2, foundation::Decimal::RoundingMode::bankers);
}

bool CustodyEventEditorModel::isEventEditable() const {
    return m_custodyEvent.accessLevel == RecordAccessLevel::owned;
}

bool CustodyEventEditorModel::isDateEditable(CustodyDateType dateType) const {
    const CustodyEventType type = m_custodyEvent.type;
    const bool isEnd =
        dateType == CustodyDateType::dateTo || dateType == CustodyDateType::plannedDateTo;
    if ((type == CustodyEventType::expense || type == CustodyEventType::memo) && isEnd) {
        return false;
    }
    if (dateType == CustodyDateType::dateFrom || dateType == CustodyDateType::dateTo) {
        return m_custodyEvent.status == CustodyEventStatus::actual ||
               m_custodyEvent.status == CustodyEventStatus::unscheduled;
    }
    return m_custodyEvent.status != CustodyEventStatus::unscheduled;
}

std::vector<CustodyEventStatus> CustodyEventEditorModel::statusSegments() const {
    return {m_uneditedCustodyEvent.status == CustodyEventStatus::virtualSpot
                ? CustodyEventStatus::virtualSpot
                : CustodyEventStatus::planned,
            m_custodyEvent.status == CustodyEventStatus::unscheduled
                ? CustodyEventStatus::unscheduled
                : CustodyEventStatus::actual,
            CustodyEventStatus::canceled};
}

std::optional<CustodyPerson> CustodyEventEditorModel::caregiverPerson() const {
    for (const CustodyPerson& person : m_designatedPersons) {
        if (!person.counterpartIdentifiers) {
            printLine(u"CustodyPerson.hasCommonIdentifiers: No counterpartIdentifiers"_s);
            continue;
        }
        if (person.counterpartIdentifiers->contains(m_custodyEvent.caregiver)) {
            return person;
        }
    }
    return std::nullopt;
}

std::vector<CustodyPerson> CustodyEventEditorModel::beneficiaryPersons() const {
    return beneficiaryPersons(m_designatedPersons);
}

std::vector<CustodyPerson> CustodyEventEditorModel::beneficiaryPersons(
    const std::vector<CustodyPerson>& persons) const {
    std::vector<CustodyPerson> result;
    for (const CustodyPerson& person : persons) {
        if (sharesIdentifier(person, m_custodyEvent.beneficiaries)) {
            result.push_back(person);
        }
    }
    return result;
}

static std::optional<QString> lastSpot(const CustodyEvent& source) {
    const QList<foundation::Date> dates =
        source.recurrenceRule.repetitionDates(source.plannedDateFrom);
    if (dates.isEmpty()) {
        return std::nullopt;
    }
    return source.recurrenceRule.spot(dates.last());
}

bool CustodyEventEditorModel::isLastOccurrence() const {
    if (!m_recurrenceEvent) {
        return false;
    }
    const std::optional<QString> spot = lastSpot(*m_recurrenceEvent);
    return spot && *spot == m_custodyEvent.recurrenceSpot;
}

bool CustodyEventEditorModel::isOrphanedOccurrence() const {
    if (m_custodyEvent.recurrenceSpot.isEmpty()) {
        return false;
    }
    if (!m_recurrenceEvent) {
        return true;
    }
    return m_recurrenceEvent->recurrenceRule.unit == CustodyRecurrenceRule::RuleUnit::none;
}

// --- Deletion styles

int CustodyEventEditorModel::deletionDialogStyle() const {
    if (!m_custodyEvent.managedObjectID) {
        return 0;
    }
    if (m_custodyEvent.accessLevel != RecordAccessLevel::owned) {
        return 0;
    }
    if (m_services.store->userInitiatedContentChangesLockDate()) {
        return 1;
    }
    if (m_custodyEvent.recurrenceRule.unit != CustodyRecurrenceRule::RuleUnit::none) {
        return 4;
    }
    if (!m_custodyEvent.recurrenceSpot.isEmpty() && m_recurrenceEvent &&
        m_recurrenceEvent->recurrenceRule.unit != CustodyRecurrenceRule::RuleUnit::none) {
        return 3;
    }
    return 2;
}

std::optional<QString> CustodyEventEditorModel::deletionDialogMessage(int style) const {
    switch (style) {
        case 2:
            return localized(u"ARE YOU SURE YOU WANT TO DELETE THIS EVENT?"_s);
        case 3:
            return localized(u"OCCURRENCES DELETION / MESSAGE"_s);
        case 4:
            return localized(u"RECURRENCE SOURCE DELETION / MESSAGE"_s);
        default:
            return std::nullopt;
    }
}

std::optional<DeletionAlert> CustodyEventEditorModel::deletionAlert() const {
    const int style = deletionDialogStyle();
    if (style < 2) {
        LOG_ERROR_IN(kFile, u"Deletion not permitted"_s, u"confirmEventDeletion()"_s);
        return std::nullopt;
    }
    const std::optional<QString> message = deletionDialogMessage(style);
    if (!message) {
        LOG_ERROR_IN(kFile, u"No dialog message"_s, u"confirmEventDeletion()"_s);
        return std::nullopt;
    }
    DeletionAlert alert;
    alert.style = style;
    alert.message = *message;
    alert.informativeText = localized(u"THIS OPERATION CANNOT BE UNDONE / SENTENCE"_s);
    switch (style) {
        case 2:
            alert.buttonTitles = {localized(u"DELETE"_s), localized(u"CANCEL"_s)};
            break;
        case 3:
            alert.buttonTitles = {localized(u"DELETE THIS EVENT"_s),
                                  localized(u"DELETE THIS AND FUTURE EVENTS"_s),
                                  localized(u"CANCEL"_s)};
            break;
        default:
            alert.buttonTitles = {localized(u"DELETE THIS AND FUTURE EVENTS"_s),
                                  localized(u"CANCEL"_s)};
            break;
    }
    return alert;
}

std::optional<CustodyEventEditorModel::DeletionResult> CustodyEventEditorModel::answerDeletionAlert(
    const DeletionAlert& alert, int buttonIndex) {
    if (buttonIndex == 0 && (alert.style == 2 || alert.style == 3 || alert.style == 4)) {
        return commitEventDeletion(alert.style, false);
    }
    if (buttonIndex == 1 && alert.style == 3) {
        return commitEventDeletion(3, true);
    }
    return std::nullopt;
}

CustodyEventEditorModel::DeletionResult CustodyEventEditorModel::commitEventDeletion(
    int style, bool delimitSourceRecurrenceRule) {
    const QString function = u"commitEventDeletion(withStyle:delimitSourceRecurrenceRule:)"_s;
    endEditing();
    if (deletionDialogStyle() != style) {
        LOG_ERROR_IN(kFile, u"Deletion style did change"_s, function);
        return DeletionResult::styleChanged;
    }
    stopObservingStore();
    auto fail = [this, &function](const QString& message) {
        // Nothing more runs: the editor stays open and follows the store again.
        startObservingStore();
        LOG_ERROR_IN(kFile, message, function);
        m_services.beep();
        emit deletionFailed();
        emit buttonsChanged();
        return DeletionResult::failed;
    };
    if (style == 2 || style == 4) {
        if (!m_services.store->deleteEvent(m_uneditedCustodyEvent, true)) {
            return fail(u"Unable to delete event"_s);
        }
    } else {
        if (!m_services.store->deleteEvent(m_uneditedCustodyEvent, false)) {
            return fail(u"Unable to delete occurrence"_s);
        }
        if (delimitSourceRecurrenceRule && m_recurrenceEvent) {
            // The occurrence being deleted is the stored one: its planned start
            // marks the cut, whatever the editor holds unsaved.
            const foundation::Calendar calendar = foundation::Environment::calendar();
            const foundation::Date start = m_uneditedCustodyEvent.plannedDateFrom;
            const foundation::Date cut = midday(start, calendar).value_or(start);
            const foundation::Date until = m_recurrenceEvent->recurrenceRule.repeatUntilDate;
            if (cut < midday(until, calendar).value_or(until)) {
                std::optional<CustodyEvent> source =
                    m_services.store->event(m_recurrenceEvent->identifier, true);
                if (!source) {
                    source = m_recurrenceEvent;
                }
                source->recurrenceRule.repeatUntilDate = cut;
                if (!m_services.store->updateOrInsertEvent(*source, false, 0)) {
                    LOG_ERROR_IN(kFile, u"Unable to delimit recurrence rule"_s, function);
                }
            }
        }
        if (!m_services.store->saveAndSyncNow()) {
            return fail(u"Unable to save deletion"_s);
        }
    }
    beginResettingContent();
    emit dismissModalsRequested();
    emit closeRequested();
    endResettingContent();
    return DeletionResult::deleted;
}

// --- Tools

AddReimbursementAvailability CustodyEventEditorModel::addReimbursementAvailability() const {
    if (m_custodyEvent.type != CustodyEventType::expense) {
        return AddReimbursementAvailability::unavailable;
    }
    for (const CustodyPerson& person : beneficiaryPersons()) {
        if (person.type == CustodyPersonType::caregiver) {
            return AddReimbursementAvailability::disabled;
        }
    }
    if (m_custodyEvent.status == CustodyEventStatus::canceled || m_designatedPersons.empty()) {
        return AddReimbursementAvailability::disabled;
    }
    const QStringList caregiverList{m_custodyEvent.caregiver};
    const bool caregiverKnown = std::any_of(
        m_designatedPersons.cbegin(), m_designatedPersons.cend(),
        [&](const CustodyPerson& person) { return sharesIdentifier(person, caregiverList); });
    if (!caregiverKnown || !m_custodyEvent.isValid()) {
        return AddReimbursementAvailability::disabled;
    }
    const auto caregivers = std::count_if(
        m_designatedPersons.cbegin(), m_designatedPersons.cend(),
        [](const CustodyPerson& person) { return person.type == CustodyPersonType::caregiver; });
    return caregivers >= 2 ? AddReimbursementAvailability::enabled
                           : AddReimbursementAvailability::disabled;
}

CustodyEvent CustodyEventEditorModel::newReimbursementCustodyEvent() const {
    CustodyEvent reimbursement = CustodyEvent::initDuplicating(m_custodyEvent);
    if (!m_custodyEvent.caregiver.isEmpty()) {
        reimbursement.beneficiaries = QStringList{m_custodyEvent.caregiver};
    }
    const QStringList caregiverList{m_custodyEvent.caregiver};
    for (const CustodyPerson& person : m_designatedPersons) {
        if (person.type == CustodyPersonType::caregiver &&
            !(person.counterpartIdentifiers &&
              person.counterpartIdentifiers->contains(m_custodyEvent.caregiver))) {
            reimbursement.caregiver = person.identifier;
            break;
        }
    }
    const QString word = localized(u"REIMBURSEMENT"_s);
    reimbursement.notes =
        m_custodyEvent.notes.trimmed().isEmpty() ? word : word + u": "_s + m_custodyEvent.notes;
    return reimbursement;
}

CustodyEvent CustodyEventEditorModel::duplicatedCustodyEvent() const {
    return CustodyEvent::initDuplicating(m_custodyEvent);
}

std::optional<CustodyEvent> CustodyEventEditorModel::storedRecurrenceEvent() const {
    if (!m_recurrenceEvent) {
        LOG_ERROR_IN(kFile, u"No recurrenceEvent"_s, u"handleMenuItemShowRecurringEvent(_:)"_s);
        return std::nullopt;
    }
    std::optional<CustodyEvent> stored =
        m_services.store->event(m_recurrenceEvent->identifier, true);
    if (!stored) {
        LOG_ERROR_IN(kFile, u"No recurrenceEvent"_s, u"handleMenuItemShowRecurringEvent(_:)"_s);
    }
    return stored;
}
