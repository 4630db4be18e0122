#pragma once

// The identifiers of the event editor's rows. A row's GenericTableItem keeps
// the case name as its item identifier ("plannedDateFromReadonly"); any other
// text names no row. Several heading rows share `separator`.

#include "core/StoredCode.h"

#include <QString>

#include <optional>

enum class EditorItemIdentifier {
    separator,
    footnote,
    title,
    titleReadonly,
    caregiver,
    caregiverReadonly,
    beneficiary,
    beneficiariesReadonly,
    addBeneficiary,
    status,
    scheduled,
    plannedDateFrom,
    plannedDateFromReadonly,
    plannedDateTo,
    plannedDateToReadonly,
    dateFrom,
    dateFromReadonly,
    dateTo,
    dateToReadonly,
    location,
    plannedDuration,
    plannedDurationReadonly,
    duration,
    durationReadonly,
    plannedAmount,
    plannedAmountReadonly,
    amount,
    amountReadonly,
    alertRule,
    alertRuleReadonly,
    defaultAlertRule,
    recurrenceUnit,
    recurrenceStep,
    recurrenceWeekOfMonth,
    recurrenceFirstWeekday,
    recurrenceRepeatUntilDate,
    recurrenceFrequencyReadonly,
    recurrenceRepeatUntilDateReadonly,
    deviationReason,
    deviationReasonReadonly,
    bestInterestTags,
    bestInterestTagReadonly,
    notesSeparator,
    notes,
    notesReadonly,
    urlTextSeparator,
    urlText,
    urlTextReadonly,
    blobItem,
    addImage,
    addDocument,
};

template <>
struct StoredCodes<EditorItemIdentifier> {
    static constexpr std::string_view typeName = "CustodyEventViewController.ItemIdentifier";
    using I = EditorItemIdentifier;
    static constexpr CodeEntry<I> entries[] = {
        {I::separator, "separator", "separator"},
        {I::footnote, "footnote", "footnote"},
        {I::title, "title", "title"},
        {I::titleReadonly, "titleReadonly", "titleReadonly"},
        {I::caregiver, "caregiver", "caregiver"},
        {I::caregiverReadonly, "caregiverReadonly", "caregiverReadonly"},
        {I::beneficiary, "beneficiary", "beneficiary"},
        {I::beneficiariesReadonly, "beneficiariesReadonly", "beneficiariesReadonly"},
        {I::addBeneficiary, "addBeneficiary", "addBeneficiary"},
        {I::status, "status", "status"},
        {I::scheduled, "scheduled", "scheduled"},
        {I::plannedDateFrom, "plannedDateFrom", "plannedDateFrom"},
        {I::plannedDateFromReadonly, "plannedDateFromReadonly", "plannedDateFromReadonly"},
        {I::plannedDateTo, "plannedDateTo", "plannedDateTo"},
        {I::plannedDateToReadonly, "plannedDateToReadonly", "plannedDateToReadonly"},
        {I::dateFrom, "dateFrom", "dateFrom"},
        {I::dateFromReadonly, "dateFromReadonly", "dateFromReadonly"},
        {I::dateTo, "dateTo", "dateTo"},
        {I::dateToReadonly, "dateToReadonly", "dateToReadonly"},
        {I::location, "location", "location"},
        {I::plannedDuration, "plannedDuration", "plannedDuration"},
        {I::plannedDurationReadonly, "plannedDurationReadonly", "plannedDurationReadonly"},
        {I::duration, "duration", "duration"},
        {I::durationReadonly, "durationReadonly", "durationReadonly"},
        {I::plannedAmount, "plannedAmount", "plannedAmount"},
        {I::plannedAmountReadonly, "plannedAmountReadonly", "plannedAmountReadonly"},
        {I::amount, "amount", "amount"},
        {I::amountReadonly, "amountReadonly", "amountReadonly"},
        {I::alertRule, "alertRule", "alertRule"},
        {I::alertRuleReadonly, "alertRuleReadonly", "alertRuleReadonly"},
        {I::defaultAlertRule, "defaultAlertRule", "defaultAlertRule"},
        {I::recurrenceUnit, "recurrenceUnit", "recurrenceUnit"},
        {I::recurrenceStep, "recurrenceStep", "recurrenceStep"},
        {I::recurrenceWeekOfMonth, "recurrenceWeekOfMonth", "recurrenceWeekOfMonth"},
        {I::recurrenceFirstWeekday, "recurrenceFirstWeekday", "recurrenceFirstWeekday"},
        {I::recurrenceRepeatUntilDate, "recurrenceRepeatUntilDate", "recurrenceRepeatUntilDate"},
        {I::recurrenceFrequencyReadonly, "recurrenceFrequencyReadonly",
         "recurrenceFrequencyReadonly"},
        {I::recurrenceRepeatUntilDateReadonly, "recurrenceRepeatUntilDateReadonly",
         "recurrenceRepeatUntilDateReadonly"},
        {I::deviationReason, "deviationReason", "deviationReason"},
        {I::deviationReasonReadonly, "deviationReasonReadonly", "deviationReasonReadonly"},
        {I::bestInterestTags, "bestInterestTags", "bestInterestTags"},
        {I::bestInterestTagReadonly, "bestInterestTagReadonly", "bestInterestTagReadonly"},
        {I::notesSeparator, "notesSeparator", "notesSeparator"},
        {I::notes, "notes", "notes"},
        {I::notesReadonly, "notesReadonly", "notesReadonly"},
        {I::urlTextSeparator, "urlTextSeparator", "urlTextSeparator"},
        {I::urlText, "urlText", "urlText"},
        {I::urlTextReadonly, "urlTextReadonly", "urlTextReadonly"},
        {I::blobItem, "blobItem", "blobItem"},
        {I::addImage, "addImage", "addImage"},
        {I::addDocument, "addDocument", "addDocument"},
    };
};

// The case name ("plannedDateFromReadonly").
inline QString rawValue(EditorItemIdentifier identifier) { return codeOf(identifier); }

// The case named exactly by `raw`; none for any other text.
inline std::optional<EditorItemIdentifier> editorItemIdentifier(QStringView raw) {
    return fromCode<EditorItemIdentifier>(raw);
}
