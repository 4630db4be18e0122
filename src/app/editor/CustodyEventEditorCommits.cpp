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

// Turns each editor row's committed value into at most one named undo step on the edited event,
// and returns the value the row should then show. The commits return their input untouched while
// commits are ignored. Otherwise they clear their row's pending input or end editing, and compare
// with the current event so that an unchanged value records nothing. Most edits are made on a
// copy, aligned through alignRelatedProperties and handed to changeEvent, which pushes the step
// and applies it. Recurrence edits go through editRecurrenceRule and changeRecurrenceRule, which
// normalize the rule and ask for a scroll. The generic commit dispatches a row's value by
// identifier to the typed commits.
constexpr const char* kFile = "CustodyEventViewController";
using I = EditorItemIdentifier;

// Maps the four date rows to their date type. Any other row, recurrenceRepeatUntilDate included,
// yields nullopt, which makes commitDate go on to its recurrence and error branches.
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

// Drops the pending typing only when it belongs to this row, so a commit from one row leaves
// another row's unfinished input in place for firstResponderEdits.
void CustodyEventEditorModel::finishPendingInput(EditorItemIdentifier identifier) {
    if (m_pendingInput && m_pendingInput->identifier == identifier) {
        m_pendingInput.reset();
    }
}

// Applies edit to a copy of the current event and aligns the copy's related properties, then
// records one undo step through changeEvent only if the copy differs from the current event.
void CustodyEventEditorModel::changeEventWith(const std::function<void(CustodyEvent&)>& edit,
                                              const QString& actionName,
                                              const EditorRefreshMode& refreshMode) {
    // Editing a copy leaves m_custodyEvent as it was, so it can be passed to changeEvent as the
    // step's before state.
    CustodyEvent changed = m_custodyEvent;
    edit(changed);
    changed.alignRelatedProperties();
    // An undo step always changes something: an edit that aligning takes
    // back (a disagreement on a planned event) registers nothing.
    if (changed == m_custodyEvent) {
        return;
    }
    changeEvent(m_custodyEvent, changed, actionName, refreshMode);
}

// Shared commit for the title, notes and URL rows. field is the event member to compare and set,
// clean maps typed text to its stored form, and actionKey is localized into the step name. The
// stored field is returned, so the row shows the cleaned text rather than what was typed.
QString CustodyEventEditorModel::commitText(I row, const QString& text,
                                            QString CustodyEvent::*field,
                                            const std::function<QString(const QString&)>& clean,
                                            const QString& actionKey,
                                            const EditorRefreshMode& refreshMode) {
    // While commits are ignored, the typed text is echoed back and no step is recorded.
    if (commitsAreIgnored()) {
        return text;
    }
    finishPendingInput(row);
    // The stored text left as it stands is no edit, however long it is.
    if (text != m_custodyEvent.*field) {
        // Text that differs from the stored value may still clean to it, for example typing that
        // differs only in what clean removes, and then no step is recorded.
        const QString cleaned = clean(text);
        if (cleaned != m_custodyEvent.*field) {
            changeEventWith([&](CustodyEvent& event) { event.*field = cleaned; },
                            localized(actionKey), refreshMode);
        }
    }
    return m_custodyEvent.*field;
}

// --- Title and amounts

QString CustodyEventEditorModel::commitTitle(const QString& text) {
    // Uses refresh mode none; applyChange still emits windowTitleChanged for every step.
    return commitText(I::title, text, &CustodyEvent::title, &CustodyEvent::sanitizedTitle,
                      u"CHANGE TITLE"_s, EditorRefreshMode::none());
}

// Builds the amount row's limits, current value, proposals and enabled state. Rows other than
// amount and plannedAmount get the limits and a zero input amount, with proposals and enabling
// left at the configuration's defaults.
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
    // Only owned expense events are editable. The planned amount also needs a status other than
    // unscheduled, and the actual amount needs a status that isActual accepts.
    configuration.isEnabled =
        expenseOwned &&
        (planned ? event.status != CustodyEventStatus::unscheduled : isActual(event.status));
    return configuration;
}

// Commits an amount or a planned amount, stored as storedAmount rounds it, and returns the stored
// value so the row shows the rounded figure.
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
    // The range check uses a freshly built configuration, so the limits are CustodyEvent's minimum
    // and maximum amounts.
    if (!amountConfiguration(row).validatedAmount(amount)) {
        // Out of range: stored anyway (the event is then invalid), with a beep.
        m_services.beep();
    }
    const bool planned = row == I::plannedAmount;
    // The comparison uses the rounded value, so an input that rounds to the current amount records
    // no step.
    const foundation::Decimal rounded = storedAmount(amount);
    const foundation::Decimal& current =
        planned ? m_custodyEvent.plannedAmount : m_custodyEvent.amount;
    if (!(rounded == current)) {
        changeEventWith(
            [&](CustodyEvent& event) { (planned ? event.plannedAmount : event.amount) = rounded; },
            localized(u"CHANGE AMOUNT"_s), EditorRefreshMode::reconfigureAll());
    }
    return planned ? m_custodyEvent.plannedAmount : m_custodyEvent.amount;
}

// --- Dates and recurrence

foundation::Date CustodyEventEditorModel::commitDate(I row, foundation::Date date) {
    if (commitsAreIgnored()) {
        return date;
    }
    // The four event dates are set through updatingDate, and the date the event then holds for
    // that type is returned, so the row shows what was stored.
    if (const std::optional<CustodyDateType> type = dateTypeOf(row)) {
        finishPendingInput(row);
        if (date == m_custodyEvent.date(*type)) {
            return date;
        }
        // This path calls changeEvent directly, without alignRelatedProperties and without
        // comparing whole events; its only guard is the date comparison above.
        CustodyEvent changed = m_custodyEvent.updatingDate(*type, date);
        changeEvent(m_custodyEvent, changed, localized(u"CHANGE DATES"_s),
                    EditorRefreshMode::reconfigureAll());
        return m_custodyEvent.date(*type);
    }
    if (row == I::recurrenceRepeatUntilDate) {
        finishPendingInput(row);
        // The repeat-until date is stored at midday of its day in the current calendar, or as
        // entered when no midday can be computed. Because the comparison uses the midday value,
        // picking another time on the same day records nothing.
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

// Records a step only when the rule's raw value differs. The scroll request follows in that case
// even if changeEventWith finds the aligned event unchanged: it targets the unit row when the rule
// has no unit, otherwise the repeat-until row.
void CustodyEventEditorModel::changeRecurrenceRule(const CustodyRecurrenceRule& rule,
                                                   const EditorRefreshMode& refreshMode) {
    if (rule.rawValue() == m_custodyEvent.recurrenceRule.rawValue()) {
        return;
    }
    changeEventWith([&](CustodyEvent& event) { event.recurrenceRule = rule; },
                    localized(u"CHANGE RECURRENCE RULE"_s), refreshMode);
    emit scrollToRowRequested(rawValue(rule.unit == CustodyRecurrenceRule::RuleUnit::none
                                           ? I::recurrenceUnit
                                           : I::recurrenceRepeatUntilDate));
}

// Ends editing, applies edit to a copy of the current rule and normalizes it before the comparison
// in changeRecurrenceRule, so an edit that normalizing undoes records nothing.
void CustodyEventEditorModel::editRecurrenceRule(
    const std::function<void(CustodyRecurrenceRule&)>& edit, const EditorRefreshMode& refreshMode) {
    endEditing();
    CustodyRecurrenceRule rule = m_custodyEvent.recurrenceRule;
    edit(rule);
    rule.normalize();
    changeRecurrenceRule(rule, refreshMode);
}

void CustodyEventEditorModel::changeRecurrenceUnit(CustodyRecurrenceRule::RuleUnit unit) {
    if (unit == m_custodyEvent.recurrenceRule.unit) {
        return;
    }
    // A unit change reloads content, while step and weekday changes only reconfigure rows.
    editRecurrenceRule([unit](CustodyRecurrenceRule& rule) { rule.unit = unit; },
                       EditorRefreshMode::reloadContent());
}

void CustodyEventEditorModel::changeRecurrenceStep(int step) {
    if (step == m_custodyEvent.recurrenceRule.step) {
        return;
    }
    editRecurrenceRule([step](CustodyRecurrenceRule& rule) { rule.step = step; },
                       EditorRefreshMode::reconfigureAll());
}

void CustodyEventEditorModel::changeFirstWeekday(int weekday) {
    if (weekday == m_custodyEvent.recurrenceRule.firstWeekday) {
        return;
    }
    editRecurrenceRule([weekday](CustodyRecurrenceRule& rule) { rule.firstWeekday = weekday; },
                       EditorRefreshMode::reconfigureAll());
}

// Including a position removes it from the excluded set, and excluding one inserts it.
void CustodyEventEditorModel::updateWeekOfMonth(CustodyRecurrenceRule::WeekPosition position,
                                                bool isIncluded) {
    endEditing();
    CustodyRecurrenceRule rule = m_custodyEvent.recurrenceRule;
    if (isIncluded) {
        rule.excludedWeeksOfMonth.positions.erase(position);
    } else {
        rule.excludedWeeksOfMonth.positions.insert(position);
    }
    // An edit that would exclude every position is dropped without a step. For example, with all
    // positions but one excluded, excluding the last reaches the full count and returns here, and
    // commitCheckbox then reports that week as still included.
    if (rule.excludedWeeksOfMonth.positions.size() >=
        CustodyRecurrenceRule::WeeksOfMonth::allPositions().size()) {
        return;
    }
    rule.normalize();
    changeRecurrenceRule(rule, EditorRefreshMode::reconfigureAll());
}

// --- Durations and status

double CustodyEventEditorModel::commitDuration(I row, double seconds) {
    // Commits a duration or a planned duration in seconds, and returns the duration of the
    // resulting interval, so the row shows the bounded value.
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

// Sets the end date to the start date plus a bounded duration. Calls are clamped to the range 0 to
// maximumCallDuration, care events get at least minimumCareDuration, and every other type gets 0,
// so its end equals its start. For example, a call given -60 seconds gets 0.
void CustodyEventEditorModel::changeDuration(bool isPlanned, double seconds) {
    const foundation::DateInterval interval =
        isPlanned ? m_custodyEvent.plannedDateInterval() : m_custodyEvent.dateInterval();
    // The early exit compares the unbounded seconds. A value that bounds to the current duration
    // still reaches changeEventWith, which then finds no change and records nothing.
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
    changeEventWith(
        [&](CustodyEvent& event) {
            if (isPlanned) {
                event.plannedDateTo = event.plannedDateFrom + bounded;
            } else {
                event.dateTo = event.dateFrom + bounded;
            }
        },
        localized(u"CHANGE DURATION"_s), EditorRefreshMode::reconfigureAll());
}

void CustodyEventEditorModel::commitStatusSegment(int segment) {
    if (commitsAreIgnored()) {
        return;
    }
    const std::vector<CustodyEventStatus> segments = statusSegments();
    // A segment outside 0 to 2, or past the end of statusSegments(), is logged and changes
    // nothing.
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
    changeEventWith([status](CustodyEvent& event) { event.status = status; },
                    localized(u"CHANGE STATUS"_s), EditorRefreshMode::reconfigureAll());
}

// --- Check boxes and factors

int CustodyEventEditorModel::commitCheckbox(const GenericTableItem& item, int state) {
    // Passes the row item along so the week-of-month branch can read its context.
    return commitCheckbox(item.itemIdentifier, &item, state);
}

// state is 1 for checked and 0 for unchecked. The return is the state the box should show
// afterwards, or -1 when the week-of-month row has no item or no WeekPosition context.
int CustodyEventEditorModel::commitCheckbox(const std::optional<QString>& itemIdentifier,
                                            const GenericTableItem* rowItem, int state) {
    static const QString function = u"buttonTableViewCell(_:commitStateChange:)"_s;
    if (commitsAreIgnored()) {
        return state;
    }
    endEditing();
    const std::optional<I> identifier =
        itemIdentifier ? editorItemIdentifier(*itemIdentifier) : std::nullopt;
    // Unchecking is refused and logged when the event cannot be unscheduled. Otherwise checking
    // sets actual and unchecking sets unscheduled, and in every case the returned state is read
    // back through isScheduled.
    if (identifier == I::scheduled) {
        if (state == 0 && !m_custodyEvent.canBeUnscheduled()) {
            LOG_ERROR_IN(kFile, u"Can not be unscheduled"_s, u"changeEventScheduled(_:)"_s);
        } else {
            changeStatus(state == 1 ? CustodyEventStatus::actual : CustodyEventStatus::unscheduled);
        }
        return isScheduled(m_custodyEvent.status) ? 1 : 0;
    }
    if (identifier == I::deviationReason) {
        const CustodyDeviationReason reason =
            state == 1 ? CustodyDeviationReason::disagreement : CustodyDeviationReason::none;
        if (reason != m_custodyEvent.deviationReason) {
            changeEventWith([reason](CustodyEvent& event) { event.deviationReason = reason; },
                            localized(u"CHANGE DISAGREEMENT"_s),
                            EditorRefreshMode::reconfigureAll());
        }
        return m_custodyEvent.deviationReason == CustodyDeviationReason::disagreement ? 1 : 0;
    }
    if (identifier == I::recurrenceWeekOfMonth) {
        if (!rowItem) {
            LOG_ERROR_IN(kFile, u"No item"_s, function);
            return -1;
        }
        const QVariant& context = rowItem->context;
        if (context.metaType() != QMetaType::fromType<CustodyRecurrenceRule::WeekPosition>()) {
            LOG_ERROR_IN(kFile, u"No weekPosition"_s, function);
            return -1;
        }
        const auto position = context.value<CustodyRecurrenceRule::WeekPosition>();
        updateWeekOfMonth(position, state == 1);
        // Returns 0 while the position is still excluded, which happens when updateWeekOfMonth
        // refused to exclude the last included week.
        return m_custodyEvent.recurrenceRule.excludedWeeksOfMonth.contains(position) ? 0 : 1;
    }
    LOG_ERROR_IN(kFile, u"Unsupported itemIdentifier"_s, function);
    return state;
}

// Compares tags as sorted lists without duplicates, so reordering or repeating tags records
// nothing. The stored list becomes the sorted, deduplicated one.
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
    changeEventWith([&chosen](CustodyEvent& event) { event.bestInterestTags = chosen; },
                    localized(u"CHANGE BEST INTERESTS FACTORS"_s), EditorRefreshMode::none());
}

// --- Notes and link

QString CustodyEventEditorModel::commitNotes(const QString& text) {
    // Notes are sanitized and then cut to maximumNotesLength characters. firstResponderEdits flags
    // longer input as invalid while it is typed, but a commit stores the cut text.
    return commitText(
        I::notes, text, &CustodyEvent::notes,
        [](const QString& notes) {
            return CustodyEvent::sanitizedNotes(notes).left(maximumNotesLength);
        },
        u"CHANGE NOTES"_s, EditorRefreshMode::none());
}

QString CustodyEventEditorModel::commitURLText(const QString& text) {
    return commitText(I::urlText, text, &CustodyEvent::urlString, &CustodyEvent::sanitizedURLString,
                      u"CHANGE URL"_s, EditorRefreshMode::reconfigureAll());
}

// Prefers the URL in the pending typing over the stored one, so opening follows unfinished input.
QString CustodyEventEditorModel::currentlyEditedURLString() const {
    if (const std::optional<FirstResponderEdits> edits = firstResponderEdits()) {
        return edits->effectiveCustodyEvent.urlString;
    }
    return m_custodyEvent.urlString;
}

// The string is parsed in strict mode, and an empty or invalid URL is logged. Without a
// linkOpener, a valid URL is not opened.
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

void CustodyEventEditorModel::setCaregiver(const QString& identifier) {
    // Always goes through changeEventWith, so an identifier equal to the current one records
    // nothing, while the scroll request is emitted regardless.
    endEditing();
    changeEventWith([&identifier](CustodyEvent& event) { event.caregiver = identifier; },
                    changeCaregiverActionName(m_custodyEvent.type),
                    EditorRefreshMode::reloadContent());
    emit scrollToRowRequested(rawValue(I::caregiver));
}

void CustodyEventEditorModel::changeCaregiver(const CustodyPerson& person) {
    if (person.identifier == m_custodyEvent.caregiver) {
        return;
    }
    setCaregiver(person.identifier);
}

void CustodyEventEditorModel::removeCaregiver() {
    if (m_custodyEvent.caregiver.isEmpty()) {
        return;
    }
    setCaregiver(QString());
}

void CustodyEventEditorModel::editBeneficiaries(const std::function<void(CustodyEvent&)>& edit) {
    // The step name depends on the event type, and the refresh reloads content.
    endEditing();
    changeEventWith(edit, changeBeneficiaryActionName(m_custodyEvent.type),
                    EditorRefreshMode::reloadContent());
}

void CustodyEventEditorModel::addBeneficiary(const CustodyPerson& person) {
    editBeneficiaries([&person](CustodyEvent& event) {
        // Toggles only when the person shares no identifier with the listed beneficiaries, so
        // adding someone already listed leaves the event equal and no step is recorded.
        if (!person.hasCommonIdentifiers(event.beneficiaries)) {
            event.toggleBeneficiary(person);
        }
    });
}

void CustodyEventEditorModel::removeBeneficiary(const CustodyPerson& person) {
    editBeneficiaries([&person](CustodyEvent& event) {
        if (person.hasCommonIdentifiers(event.beneficiaries)) {
            event.toggleBeneficiary(person);
        }
    });
}

// Replaces from with to: from is toggled off if present and to is toggled on if absent, and equal
// identifiers return before editing ends.
void CustodyEventEditorModel::changeBeneficiary(const CustodyPerson& from,
                                                const CustodyPerson& to) {
    if (from.identifier == to.identifier) {
        return;
    }
    editBeneficiaries([&from, &to](CustodyEvent& event) {
        if (from.hasCommonIdentifiers(event.beneficiaries)) {
            event.toggleBeneficiary(from);
        }
        if (!to.hasCommonIdentifiers(event.beneficiaries)) {
            event.toggleBeneficiary(to);
        }
    });
}

// rules selects the member to set, alertRules or defaultAlertRules, whose list is replaced by a
// one-element list. Any rule other than none first requests notification authorization, even when
// that rule is already set.
void CustodyEventEditorModel::changeAlertRules(std::vector<AlertRule> CustodyEvent::*rules,
                                               const AlertRule& rule) {
    endEditing();
    if (rule != AlertRule::none && m_services.requestNotificationAuthorization) {
        m_services.requestNotificationAuthorization();
    }
    if (m_custodyEvent.*rules == std::vector<AlertRule>{rule}) {
        return;
    }
    changeEventWith([rules, &rule](CustodyEvent& event) { event.*rules = {rule}; },
                    localized(u"CHANGE ALERT"_s), EditorRefreshMode::none());
}

void CustodyEventEditorModel::changeAlertRule(const AlertRule& rule) {
    changeAlertRules(&CustodyEvent::alertRules, rule);
}

void CustodyEventEditorModel::changeDefaultAlertRule(const AlertRule& rule) {
    changeAlertRules(&CustodyEvent::defaultAlertRules, rule);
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
