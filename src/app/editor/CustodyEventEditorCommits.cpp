// The rows' commits: a value comes in, the change becomes one named undo
// step, and the value to show goes out.

#include "app/editor/CustodyEventEditorModel.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/Environment.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kFile = "CustodyEventViewController";
using I = EditorItemIdentifier;

std::optional<CustodyDateType> dateTypeOf(I identifier) {
    switch (identifier) {
        case I::plannedDateFrom:
            return CustodyDateType::plannedDateFrom;
        case I::plannedDateTo:
            return CustodyDateType::plannedDateTo;
        case I::dateFrom:
            return CustodyDateType::dateFrom;
        case I::dateTo:
            return CustodyDateType::dateTo;
        default:
            return std::nullopt;
    }
}

foundation::Date& dateField(CustodyEvent& event, CustodyDateType type) {
    switch (type) {
        case CustodyDateType::dateFrom:
            return event.dateFrom;
        case CustodyDateType::plannedDateFrom:
            return event.plannedDateFrom;
        case CustodyDateType::dateTo:
            return event.dateTo;
        case CustodyDateType::plannedDateTo:
            break;
    }
    return event.plannedDateTo;
}

}  // namespace

void CustodyEventEditorModel::finishPendingInput(EditorItemIdentifier identifier) {
    if (m_pendingInput && m_pendingInput->identifier == identifier) {
        m_pendingInput.reset();
    }
}

// --- Title and amounts

QString CustodyEventEditorModel::commitTitle(const QString& text) {
    if (commitsAreIgnored()) {
        return text;
    }
    finishPendingInput(I::title);
    const QString title = CustodyEvent::sanitizedTitle(text);
    if (title != m_custodyEvent.title) {
        CustodyEvent changed = m_custodyEvent;
        changed.title = title;
        changed.alignRelatedProperties();
        changeEvent(m_custodyEvent, changed, localized(u"CHANGE TITLE"_s),
                    EditorRefreshMode::none());
    }
    return m_custodyEvent.title;
}

EditorAmountConfiguration CustodyEventEditorModel::amountConfiguration(I row) const {
    EditorAmountConfiguration configuration;
    configuration.minAmount = CustodyEvent::minimumAmount();
    configuration.maxAmount = CustodyEvent::maximumAmount();
    if (row != I::amount && row != I::plannedAmount) {
        LOG_ERROR_IN(kFile, u"Unsupported itemIdentifier"_s,
                     u"amountComboBoxTableViewCellConfiguration(_:)"_s);
        configuration.inputAmount = foundation::Decimal(0);
        return configuration;
    }
    const CustodyEvent& event = m_custodyEvent;
    const bool planned = row == I::plannedAmount;
    configuration.inputAmount = planned ? event.plannedAmount : event.amount;
    configuration.proposedAmounts = m_services.store->proposedAmounts(event, true);
    const bool expenseOwned =
        event.type == CustodyEventType::expense && event.accessLevel == RecordAccessLevel::owned;
    configuration.isEnabled =
        expenseOwned &&
        (planned ? event.status != CustodyEventStatus::unscheduled : isActual(event.status));
    return configuration;
}

foundation::Decimal CustodyEventEditorModel::commitAmount(I row,
                                                          const foundation::Decimal& amount) {
    if (commitsAreIgnored()) {
        return amount;
    }
    if (row != I::amount && row != I::plannedAmount) {
        LOG_ERROR_IN(kFile, u"Unsupported itemIdentifier: "_s + rawValue(row),
                     u"amountComboBoxTableViewCell(_:commitAmountChange:)"_s);
        return amount;
    }
    finishPendingInput(row);
    if (!amountConfiguration(row).validatedAmount(amount)) {
        // Out of range: stored anyway (the event is then invalid), with a beep.
        m_services.beep();
    }
    const bool planned = row == I::plannedAmount;
    const foundation::Decimal rounded = storedAmount(amount);
    const foundation::Decimal& current =
        planned ? m_custodyEvent.plannedAmount : m_custodyEvent.amount;
    if (!(rounded == current)) {
        CustodyEvent changed = m_custodyEvent;
        (planned ? changed.plannedAmount : changed.amount) = rounded;
        changed.alignRelatedProperties();
        changeEvent(m_custodyEvent, changed, localized(u"CHANGE AMOUNT"_s),
                    EditorRefreshMode::reconfigureAll());
    }
    return planned ? m_custodyEvent.plannedAmount : m_custodyEvent.amount;
}

// --- Dates and recurrence

foundation::Date CustodyEventEditorModel::commitDate(I row, foundation::Date date) {
    if (commitsAreIgnored()) {
        return date;
    }
    if (const std::optional<CustodyDateType> type = dateTypeOf(row)) {
        finishPendingInput(row);
        if (date == m_custodyEvent.date(*type)) {
            return date;
        }
        CustodyEvent changed = m_custodyEvent.updatingDate(*type, date);
        changeEvent(m_custodyEvent, changed, localized(u"CHANGE DATES"_s),
                    EditorRefreshMode::reconfigureAll());
        return m_custodyEvent.date(*type);
    }
    if (row == I::recurrenceRepeatUntilDate) {
        finishPendingInput(row);
        const foundation::Date noon =
            midday(date, foundation::Environment::calendar()).value_or(date);
        if (noon != m_custodyEvent.recurrenceRule.repeatUntilDate) {
            CustodyRecurrenceRule rule = m_custodyEvent.recurrenceRule;
            rule.repeatUntilDate = noon;
            rule.normalize();
            changeRecurrenceRule(rule, EditorRefreshMode::reconfigureAll());
        }
        return m_custodyEvent.recurrenceRule.repeatUntilDate;
    }
    LOG_ERROR_IN(kFile, u"Unsupported itemIdentifier: "_s + rawValue(row),
                 u"dateComboBoxTableViewCell(_:commitDateChange:)"_s);
    return date;
}

void CustodyEventEditorModel::changeRecurrenceRule(const CustodyRecurrenceRule& rule,
                                                   const EditorRefreshMode& refreshMode) {
    if (rule.rawValue() == m_custodyEvent.recurrenceRule.rawValue()) {
        return;
    }
    CustodyEvent changed = m_custodyEvent;
    changed.recurrenceRule = rule;
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, localized(u"CHANGE RECURRENCE RULE"_s), refreshMode);
    emit scrollToRowRequested(rawValue(rule.unit == CustodyRecurrenceRule::RuleUnit::none
                                           ? I::recurrenceUnit
                                           : I::recurrenceRepeatUntilDate));
}

void CustodyEventEditorModel::changeRecurrenceUnit(CustodyRecurrenceRule::RuleUnit unit) {
    if (unit == m_custodyEvent.recurrenceRule.unit) {
        return;
    }
    endEditing();
    CustodyRecurrenceRule rule = m_custodyEvent.recurrenceRule;
    rule.unit = unit;
    rule.normalize();
    changeRecurrenceRule(rule, EditorRefreshMode::reloadContent());
}

void CustodyEventEditorModel::changeRecurrenceStep(int step) {
    if (step == m_custodyEvent.recurrenceRule.step) {
        return;
    }
    endEditing();
    CustodyRecurrenceRule rule = m_custodyEvent.recurrenceRule;
    rule.step = step;
    rule.normalize();
    changeRecurrenceRule(rule, EditorRefreshMode::reconfigureAll());
}

void CustodyEventEditorModel::changeFirstWeekday(int weekday) {
    if (weekday == m_custodyEvent.recurrenceRule.firstWeekday) {
        return;
    }
    endEditing();
    CustodyRecurrenceRule rule = m_custodyEvent.recurrenceRule;
    rule.firstWeekday = weekday;
    rule.normalize();
    changeRecurrenceRule(rule, EditorRefreshMode::reconfigureAll());
}

void CustodyEventEditorModel::updateWeekOfMonth(CustodyRecurrenceRule::WeekPosition position,
                                                bool isIncluded) {
    endEditing();
    CustodyRecurrenceRule rule = m_custodyEvent.recurrenceRule;
    if (isIncluded) {
        rule.excludedWeeksOfMonth.positions.erase(position);
    } else {
        rule.excludedWeeksOfMonth.positions.insert(position);
    }
    if (rule.excludedWeeksOfMonth.positions.size() >=
        CustodyRecurrenceRule::WeeksOfMonth::allPositions().size()) {
        return;
    }
    rule.normalize();
    changeRecurrenceRule(rule, EditorRefreshMode::reconfigureAll());
}

// --- Durations and status

double CustodyEventEditorModel::commitDuration(I row, double seconds) {
    if (commitsAreIgnored()) {
        return seconds;
    }
    if (row != I::duration && row != I::plannedDuration) {
        LOG_ERROR_IN(kFile, u"Unsupported itemIdentifier: "_s + rawValue(row),
                     u"durationPickerTableViewCell(_:commitDurationChange:)"_s);
        return seconds;
    }
    endEditing();
    const bool planned = row == I::plannedDuration;
    changeDuration(planned, seconds);
    return planned ? m_custodyEvent.plannedDateInterval().duration()
                   : m_custodyEvent.dateInterval().duration();
}

void CustodyEventEditorModel::changeDuration(bool isPlanned, double seconds) {
    const foundation::DateInterval interval =
        isPlanned ? m_custodyEvent.plannedDateInterval() : m_custodyEvent.dateInterval();
    if (seconds == interval.duration()) {
        return;
    }
    double bounded = seconds;
    switch (m_custodyEvent.type) {
        case CustodyEventType::call:
            bounded = std::clamp(seconds, 0.0, CustodyEvent::maximumCallDuration);
            break;
        case CustodyEventType::care:
            bounded = std::max(seconds, CustodyEvent::minimumCareDuration);
            break;
        default:
            bounded = 0;
            break;
    }
    CustodyEvent changed = m_custodyEvent;
    if (isPlanned) {
        changed.plannedDateTo = changed.plannedDateFrom + bounded;
    } else {
        changed.dateTo = changed.dateFrom + bounded;
    }
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, localized(u"CHANGE DURATION"_s),
                EditorRefreshMode::reconfigureAll());
}

void CustodyEventEditorModel::commitStatusSegment(int segment) {
    if (commitsAreIgnored()) {
        return;
    }
    const std::vector<CustodyEventStatus> segments = statusSegments();
    if (segment < 0 || segment > 2) {
        LOG_ERROR_IN(kFile, u"No selectedSegment"_s,
                     u"handleStatusSegmentedControlSelection(_:)"_s);
        return;
    }
    if (static_cast<size_t>(segment) >= segments.size()) {
        LOG_ERROR_IN(kFile, u"No custodyEventStatus"_s,
                     u"handleStatusSegmentedControlSelection(_:)"_s);
        return;
    }
    endEditing();
    changeStatus(segments[static_cast<size_t>(segment)]);
}

void CustodyEventEditorModel::changeStatus(CustodyEventStatus status) {
    if (status == m_custodyEvent.status) {
        return;
    }
    CustodyEvent changed = m_custodyEvent;
    changed.status = status;
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, localized(u"CHANGE STATUS"_s),
                EditorRefreshMode::reconfigureAll());
}

// --- Check boxes and factors

int CustodyEventEditorModel::commitCheckbox(const GenericTableItem& item, int state) {
    if (commitsAreIgnored()) {
        return state;
    }
    endEditing();
    const std::optional<I> identifier =
        item.itemIdentifier ? editorItemIdentifier(*item.itemIdentifier) : std::nullopt;
    if (identifier == I::scheduled) {
        if (state == 0 && !m_custodyEvent.canBeUnscheduled()) {
            LOG_ERROR_IN(kFile, u"Can not be unscheduled"_s, u"changeEventScheduled(_:)"_s);
        } else {
            const CustodyEventStatus status =
                state == 1 ? CustodyEventStatus::actual : CustodyEventStatus::unscheduled;
            if (status != m_custodyEvent.status) {
                CustodyEvent changed = m_custodyEvent;
                changed.status = status;
                changed.alignRelatedProperties();
                changeEvent(m_custodyEvent, changed, localized(u"CHANGE STATUS"_s),
                            EditorRefreshMode::reconfigureAll());
            }
        }
        return isScheduled(m_custodyEvent.status) ? 1 : 0;
    }
    if (identifier == I::deviationReason) {
        const CustodyDeviationReason reason =
            state == 1 ? CustodyDeviationReason::disagreement : CustodyDeviationReason::none;
        if (reason != m_custodyEvent.deviationReason) {
            CustodyEvent changed = m_custodyEvent;
            changed.deviationReason = reason;
            changed.alignRelatedProperties();
            changeEvent(m_custodyEvent, changed, localized(u"CHANGE DISAGREEMENT"_s),
                        EditorRefreshMode::reconfigureAll());
        }
        return m_custodyEvent.deviationReason == CustodyDeviationReason::disagreement ? 1 : 0;
    }
    if (identifier == I::recurrenceWeekOfMonth) {
        if (!item.context.canConvert<CustodyRecurrenceRule::WeekPosition>() ||
            item.context.metaType() != QMetaType::fromType<CustodyRecurrenceRule::WeekPosition>()) {
            LOG_ERROR_IN(kFile, u"No weekPosition"_s,
                         u"buttonTableViewCell(_:commitStateChange:)"_s);
            return -1;
        }
        const auto position = item.context.value<CustodyRecurrenceRule::WeekPosition>();
        updateWeekOfMonth(position, state == 1);
        return m_custodyEvent.recurrenceRule.excludedWeeksOfMonth.contains(position) ? 0 : 1;
    }
    LOG_ERROR_IN(kFile, u"Unsupported itemIdentifier"_s,
                 u"buttonTableViewCell(_:commitStateChange:)"_s);
    return state;
}

void CustodyEventEditorModel::commitBestInterestTags(const std::vector<BestInterestTag>& tags) {
    if (commitsAreIgnored()) {
        return;
    }
    endEditing();
    auto sorted = [](std::vector<BestInterestTag> list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    };
    const std::vector<BestInterestTag> chosen = sorted(tags);
    if (chosen == sorted(m_custodyEvent.bestInterestTags)) {
        return;
    }
    CustodyEvent changed = m_custodyEvent;
    changed.bestInterestTags = chosen;
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, localized(u"CHANGE BEST INTERESTS FACTORS"_s),
                EditorRefreshMode::none());
}

// --- Notes and link

QString CustodyEventEditorModel::commitNotes(const QString& text) {
    if (commitsAreIgnored()) {
        return text;
    }
    finishPendingInput(I::notes);
    const QString notes = CustodyEvent::sanitizedNotes(text).left(maximumNotesLength);
    if (notes != m_custodyEvent.notes) {
        CustodyEvent changed = m_custodyEvent;
        changed.notes = notes;
        changed.alignRelatedProperties();
        changeEvent(m_custodyEvent, changed, localized(u"CHANGE NOTES"_s),
                    EditorRefreshMode::none());
    }
    return m_custodyEvent.notes;
}

QString CustodyEventEditorModel::commitURLText(const QString& text) {
    if (commitsAreIgnored()) {
        return text;
    }
    finishPendingInput(I::urlText);
    const QString url = CustodyEvent::sanitizedURLString(text);
    if (url != m_custodyEvent.urlString) {
        CustodyEvent changed = m_custodyEvent;
        changed.urlString = url;
        changed.alignRelatedProperties();
        changeEvent(m_custodyEvent, changed, localized(u"CHANGE URL"_s),
                    EditorRefreshMode::reconfigureAll());
    }
    return m_custodyEvent.urlString;
}

QString CustodyEventEditorModel::currentlyEditedURLString() const {
    if (const std::optional<FirstResponderEdits> edits = firstResponderEdits()) {
        return edits->effectiveCustodyEvent.urlString;
    }
    return m_custodyEvent.urlString;
}

void CustodyEventEditorModel::openCurrentlyEditedURL() {
    const QUrl url(currentlyEditedURLString(), QUrl::StrictMode);
    if (currentlyEditedURLString().isEmpty() || !url.isValid()) {
        LOG_ERROR_IN(kFile, u"No URL"_s, u"handleOpenCurrentlyEditedURL(_:)"_s);
        return;
    }
    if (m_services.linkOpener) {
        m_services.linkOpener->openUrl(url);
    }
}

// --- Persons and alerts

void CustodyEventEditorModel::changeCaregiver(const CustodyPerson& person) {
    if (person.identifier == m_custodyEvent.caregiver) {
        return;
    }
    endEditing();
    CustodyEvent changed = m_custodyEvent;
    changed.caregiver = person.identifier;
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, changeCaregiverActionName(m_custodyEvent.type),
                EditorRefreshMode::reloadContent());
    emit scrollToRowRequested(rawValue(I::caregiver));
}

void CustodyEventEditorModel::removeCaregiver() {
    if (m_custodyEvent.caregiver.isEmpty()) {
        return;
    }
    endEditing();
    CustodyEvent changed = m_custodyEvent;
    changed.caregiver.clear();
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, changeCaregiverActionName(m_custodyEvent.type),
                EditorRefreshMode::reloadContent());
    emit scrollToRowRequested(rawValue(I::caregiver));
}

void CustodyEventEditorModel::addBeneficiary(const CustodyPerson& person) {
    endEditing();
    CustodyEvent changed = m_custodyEvent;
    if (!person.hasCommonIdentifiers(changed.beneficiaries)) {
        changed.toggleBeneficiary(person);
    }
    changed.alignRelatedProperties();
    if (changed == m_custodyEvent) {
        return;
    }
    changeEvent(m_custodyEvent, changed, changeBeneficiaryActionName(m_custodyEvent.type),
                EditorRefreshMode::reloadContent());
}

void CustodyEventEditorModel::removeBeneficiary(const CustodyPerson& person) {
    endEditing();
    CustodyEvent changed = m_custodyEvent;
    if (person.hasCommonIdentifiers(changed.beneficiaries)) {
        changed.toggleBeneficiary(person);
    }
    changed.alignRelatedProperties();
    if (changed == m_custodyEvent) {
        return;
    }
    changeEvent(m_custodyEvent, changed, changeBeneficiaryActionName(m_custodyEvent.type),
                EditorRefreshMode::reloadContent());
}

void CustodyEventEditorModel::changeBeneficiary(const CustodyPerson& from,
                                                const CustodyPerson& to) {
    if (from.identifier == to.identifier) {
        return;
    }
    endEditing();
    CustodyEvent changed = m_custodyEvent;
    if (from.hasCommonIdentifiers(changed.beneficiaries)) {
        changed.toggleBeneficiary(from);
    }
    if (!to.hasCommonIdentifiers(changed.beneficiaries)) {
        changed.toggleBeneficiary(to);
    }
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, changeBeneficiaryActionName(m_custodyEvent.type),
                EditorRefreshMode::reloadContent());
}

void CustodyEventEditorModel::changeAlertRule(const AlertRule& rule) {
    endEditing();
    if (rule != AlertRule::none && m_services.requestNotificationAuthorization) {
        m_services.requestNotificationAuthorization();
    }
    if (m_custodyEvent.alertRules == std::vector<AlertRule>{rule}) {
        return;
    }
    CustodyEvent changed = m_custodyEvent;
    changed.alertRules = {rule};
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, localized(u"CHANGE ALERT"_s), EditorRefreshMode::none());
}

void CustodyEventEditorModel::changeDefaultAlertRule(const AlertRule& rule) {
    endEditing();
    if (rule != AlertRule::none && m_services.requestNotificationAuthorization) {
        m_services.requestNotificationAuthorization();
    }
    if (m_custodyEvent.defaultAlertRules == std::vector<AlertRule>{rule}) {
        return;
    }
    CustodyEvent changed = m_custodyEvent;
    changed.defaultAlertRules = {rule};
    changed.alignRelatedProperties();
    changeEvent(m_custodyEvent, changed, localized(u"CHANGE ALERT"_s), EditorRefreshMode::none());
}

// --- The generic commit

QVariant CustodyEventEditorModel::commit(const GenericTableItem& item, const QVariant& value) {
    const std::optional<I> identifier =
        item.itemIdentifier ? editorItemIdentifier(*item.itemIdentifier) : std::nullopt;
    if (!identifier) {
        LOG_ERROR_IN(kFile, u"No itemIdentifier"_s, u"commit"_s);
        return value;
    }
    switch (*identifier) {
        case I::title:
            return commitTitle(value.toString());
        case I::notes:
            return commitNotes(value.toString());
        case I::urlText:
            return commitURLText(value.toString());
        case I::amount:
        case I::plannedAmount:
            if (!value.canConvert<foundation::Decimal>()) break;
            return QVariant::fromValue(
                commitAmount(*identifier, value.value<foundation::Decimal>()));
        case I::plannedDateFrom:
        case I::plannedDateTo:
        case I::dateFrom:
        case I::dateTo:
        case I::recurrenceRepeatUntilDate:
            if (!value.canConvert<foundation::Date>()) break;
            return QVariant::fromValue(commitDate(*identifier, value.value<foundation::Date>()));
        case I::duration:
        case I::plannedDuration:
            return commitDuration(*identifier, value.toDouble());
        case I::scheduled:
        case I::deviationReason:
        case I::recurrenceWeekOfMonth:
            return commitCheckbox(item, value.toInt());
        case I::status:
            commitStatusSegment(value.toInt());
            return value;
        default:
            break;
    }
    LOG_ERROR_IN(kFile, u"Unsupported itemIdentifier: "_s + rawValue(*identifier), u"commit"_s);
    return value;
}
