// The editor's row list and its advice lines.

#include "app/editor/CustodyEventEditorModel.h"

#include "core/Localization.h"

using namespace Qt::StringLiterals;

namespace {

using I = EditorItemIdentifier;
using C = CellViewIdentifier;

struct RowList {
    std::vector<GenericTableItemPtr> items;
    void add(C cell, I identifier, std::optional<QString> title = std::nullopt,
             QVariant context = {}, std::optional<QString> subtitle = std::nullopt) {
        items.push_back(makeTableItem(cell, std::nullopt, rawValue(identifier), std::move(context),
                                      std::move(title), std::move(subtitle)));
    }
    void heading(const QString& key) { add(C::separatorSwitch, I::separator, localized(key)); }
    void append(std::vector<GenericTableItemPtr> more) {
        items.insert(items.end(), more.begin(), more.end());
    }
};

bool isUnit(const CustodyRecurrenceRule& rule, CustodyRecurrenceRule::RuleUnit unit) {
    return rule.unit == unit;
}

}  // namespace

std::vector<GenericTableItemPtr> CustodyEventEditorModel::newTableItems() const {
    using Unit = CustodyRecurrenceRule::RuleUnit;
    const CustodyEvent& event = m_custodyEvent;
    const CustodyEventType type = event.type;
    RowList rows;
    const auto locations = [this](CustodyDateType dateType) {
        return locationTableItems(dateType);
    };
    if (event.accessLevel == RecordAccessLevel::owned) {
        rows.add(C::separatorSwitch, I::separator, title(type));
        rows.add(C::textComboBox, I::title, localized(u"TITLE"_s));
        rows.add(C::separatorSwitch, I::separator);
        rows.add(C::popUpButton, I::caregiver);
        for (const CustodyPerson& person : beneficiaryPersons()) {
            rows.add(C::popUpButton, I::beneficiary, std::nullopt, QVariant::fromValue(person));
        }
        if (canAddBeneficiary()) {
            rows.add(C::popUpButton, I::addBeneficiary);
        }
        rows.heading(u"STATUS"_s);
        rows.add(C::action, I::status);
        rows.heading(u"ACTUAL"_s);
        rows.add(C::dateComboBox, I::dateFrom, startDateRowTitle(type, false));
        if (type == CustodyEventType::expense) {
            rows.add(C::amountComboBox, I::amount, localized(u"AMOUNT"_s));
        }
        rows.append(locations(CustodyDateType::dateFrom));
        if (type == CustodyEventType::care) {
            rows.add(C::dateComboBox, I::dateTo, localized(u"ENDED"_s));
        }
        if (type == CustodyEventType::call) {
            rows.add(C::durationPicker, I::duration);
        }
        rows.append(locations(CustodyDateType::dateTo));
        rows.heading(u"SCHEDULE"_s);
        rows.add(C::checkbox, I::scheduled);
        rows.add(C::dateComboBox, I::plannedDateFrom, startDateRowTitle(type, true));
        if (type == CustodyEventType::expense) {
            rows.add(C::amountComboBox, I::plannedAmount, localized(u"AMOUNT"_s));
        }
        rows.append(locations(CustodyDateType::plannedDateFrom));
        if (type == CustodyEventType::care) {
            rows.add(C::dateComboBox, I::plannedDateTo, localized(u"TO"_s));
        }
        if (type == CustodyEventType::call) {
            rows.add(C::durationPicker, I::plannedDuration);
        }
        rows.append(locations(CustodyDateType::plannedDateTo));
        rows.add(C::popUpButton, I::alertRule);
        if (m_recurrenceEvent && !isUnit(m_recurrenceEvent->recurrenceRule, Unit::none)) {
            rows.add(C::footnote, I::footnote,
                     m_recurrenceEvent->recurrenceRule.ruleDescription().value_or(QString()));
        } else if (event.recurrenceSpot.isEmpty() && !m_recurrenceEvent) {
            const CustodyRecurrenceRule& rule = event.recurrenceRule;
            rows.heading(u"REPEAT"_s);
            rows.add(C::popUpButton, I::recurrenceUnit);
            if (rule.unit == Unit::days || rule.unit == Unit::weeks || rule.unit == Unit::months ||
                rule.unit == Unit::years) {
                rows.add(C::popUpButton, I::recurrenceStep);
            }
            if (rule.unit == Unit::weeksOfMonth) {
                for (const auto position : CustodyRecurrenceRule::WeeksOfMonth::allPositions()) {
                    rows.add(C::checkbox, I::recurrenceWeekOfMonth, std::nullopt,
                             QVariant::fromValue(position));
                }
                rows.add(C::popUpButton, I::recurrenceFirstWeekday);
            }
            if (rule.unit != Unit::none) {
                rows.add(C::dateComboBox, I::recurrenceRepeatUntilDate, localized(u"END REPEAT"_s));
                rows.add(C::popUpButton, I::defaultAlertRule);
            }
        }
        rows.heading(u"FLAGS"_s);
        rows.add(C::checkbox, I::deviationReason);
        rows.heading(u"BEST INTERESTS FACTORS"_s);
        rows.add(C::action, I::bestInterestTags);
        rows.add(C::separatorSwitch, I::notesSeparator, localized(u"NOTES"_s));
        rows.add(C::textView, I::notes);
        rows.add(C::separatorSegmentedControl, I::urlTextSeparator, localized(u"URL"_s));
        rows.add(C::urlTextView, I::urlText);
    } else {
        rows.add(C::separatorSwitch, I::titleReadonly);
        rows.heading(u"PERSONS"_s);
        rows.add(C::value, I::caregiverReadonly);
        rows.add(C::value, I::beneficiariesReadonly);
        if (isActual(event.status)) {
            rows.heading(u"ACTUAL"_s);
            rows.add(C::value, I::dateFromReadonly);
            if (type == CustodyEventType::expense) {
                rows.add(C::value, I::amountReadonly);
            }
            rows.append(locations(CustodyDateType::dateFrom));
            if (type == CustodyEventType::care) {
                rows.add(C::value, I::dateToReadonly);
            } else if (type == CustodyEventType::call) {
                rows.add(C::value, I::durationReadonly);
            }
            rows.append(locations(CustodyDateType::dateTo));
        }
        if (isScheduled(event.status)) {
            rows.heading(u"SCHEDULE"_s);
            rows.add(C::value, I::plannedDateFromReadonly);
            if (type == CustodyEventType::expense) {
                rows.add(C::value, I::plannedAmountReadonly);
            }
            rows.append(locations(CustodyDateType::plannedDateFrom));
            if (type == CustodyEventType::care) {
                rows.add(C::value, I::plannedDateToReadonly);
            } else if (type == CustodyEventType::call) {
                rows.add(C::value, I::plannedDurationReadonly);
            }
            rows.append(locations(CustodyDateType::plannedDateTo));
        }
        if (isScheduled(event.status) && !event.alertRules.empty()) {
            rows.add(C::value, I::alertRuleReadonly);
        }
        std::optional<CustodyRecurrenceRule> shownRule;
        if (m_recurrenceEvent && !isUnit(m_recurrenceEvent->recurrenceRule, Unit::none)) {
            shownRule = m_recurrenceEvent->recurrenceRule;
        } else if (!isUnit(event.recurrenceRule, Unit::none)) {
            shownRule = event.recurrenceRule;
        }
        if (shownRule) {
            rows.add(C::value, I::recurrenceFrequencyReadonly, std::nullopt,
                     QVariant::fromValue(*shownRule));
            rows.add(C::value, I::recurrenceRepeatUntilDateReadonly, std::nullopt,
                     QVariant::fromValue(*shownRule));
        }
        if (event.deviationReason == CustodyDeviationReason::disagreement) {
            rows.heading(u"FLAGS"_s);
            rows.add(C::value, I::deviationReasonReadonly);
        }
        if (!event.bestInterestTags.empty()) {
            rows.heading(u"BEST INTERESTS FACTORS"_s);
            for (const BestInterestTag tag : event.bestInterestTags) {
                rows.add(C::value, I::bestInterestTagReadonly, std::nullopt,
                         QVariant::fromValue(tag));
            }
        }
        if (!event.notes.trimmed().isEmpty()) {
            rows.add(C::separatorSwitch, I::notesReadonly, localized(u"NOTES"_s), {}, event.notes);
        }
        if (!event.urlString.isEmpty()) {
            rows.add(C::separatorSegmentedControl, I::urlTextReadonly, localized(u"URL"_s), {},
                     event.urlString);
        }
    }
    if (event.blobContainer) {
        const bool editable = event.accessLevel == RecordAccessLevel::owned;
        const bool canAdd =
            event.blobContainer->totalDataSize() <= CustodyEvent::maximumAttachmentsSize;
        auto section = [&](BlobItem::Purpose purpose, const QString& heading, I addRow) {
            std::vector<BlobItem> items;
            for (const BlobItem& item : event.blobContainer->items) {
                if (item.purpose == purpose) {
                    items.push_back(item);
                }
            }
            if (items.empty() && !editable) {
                return;
            }
            rows.heading(heading);
            for (const BlobItem& item : items) {
                rows.add(C::blobItem, I::blobItem, std::nullopt, QVariant::fromValue(item));
            }
            if (editable && canAdd) {
                rows.add(C::action, addRow);
            }
        };
        section(BlobItem::Purpose::document, u"PDF DOCUMENTS"_s, I::addDocument);
        section(BlobItem::Purpose::image, u"PHOTOS"_s, I::addImage);
    }
    return rows.items;
}

std::vector<GenericTableItemPtr> CustodyEventEditorModel::locationTableItems(
    CustodyDateType dateType) const {
    const CustodyEvent& event = m_custodyEvent;
    const bool isStart =
        dateType == CustodyDateType::dateFrom || dateType == CustodyDateType::plannedDateFrom;
    const bool applies = event.type == CustodyEventType::care ||
                         ((event.type == CustodyEventType::expense ||
                           event.type == CustodyEventType::memo) &&
                          isStart);
    if (!applies || (event.accessLevel != RecordAccessLevel::owned &&
                     event.location(dateType).type == CustodyLocation::LocationType::unknown)) {
        return {};
    }
    return {makeTableItem(C::editorLocation, std::nullopt, rawValue(I::location),
                          QVariant::fromValue(dateType))};
}

std::vector<EditorAdvice> CustodyEventEditorModel::newAdviceItems() const {
    using S = EditorAdvice::Style;
    std::vector<EditorAdvice> advice;
    const CustodyEvent& event = m_custodyEvent;
    if (event.accessLevel != RecordAccessLevel::owned) {
        return advice;
    }
    if (m_designatedPersons.empty()) {
        advice.push_back(
            {S::critical,
             localized(
                 u"DEFINE PROFILES FOR CAREGIVERS AND CHILDREN BEFORE ATTEMPTING TO CREATE EVENT"_s) +
                 u" "_s + localized(u"TO BEGIN SELECT PERSONS... FROM MENU BAR"_s)});
    } else if ((event.type == CustodyEventType::care || event.type == CustodyEventType::call) &&
               ::children(m_designatedPersons).empty()) {
        advice.push_back(
            {S::critical,
             localized(
                 u"DEFINE PROFILE FOR AT LEAST ONE CHILD BEFORE ATTEMPTING TO CREATE EVENT"_s) +
                 u" "_s + localized(u"TO EDIT PROFILES SELECT PERSONS... FROM MENU BAR"_s)});
    }
    if (m_uneditedHasChanged) {
        advice.push_back(
            {S::informative,
             localized(
                 u"THIS EVENT HAS CHANGED IN DATABASE. TO VIEW LATEST SAVED VERSION, REOPEN EDITOR"_s)});
    }
    const CustodyRecurrenceRule& rule = event.recurrenceRule;
    if (rule.unit != CustodyRecurrenceRule::RuleUnit::none) {
        if (rule.hasRepetitionInInterval(event.plannedDateInterval())) {
            advice.push_back(
                {S::critical,
                 localized(
                     u"RECURRING EVENT OCCURRENCES OVERLAP. PLEASE CHANGE SCHEDULED DURATION OR REPETITION FREQUENCY."_s)});
        }
        if (rule.repetitionDates(event.plannedDateFrom, CustodyRecurrenceRule::CapLine::silent)
                .size() > CustodyRecurrenceRule::maximumRepetitionCount) {
            advice.push_back(
                {S::critical,
                 localized(
                     u"THE NUMBER OF REPETITIONS EXCEEDS THE LIMIT. PLEASE CHANGE REPETITION FREQUENCY OR END DATE."_s)});
        }
    }
    if (event.blobContainer &&
        event.blobContainer->totalDataSize() > CustodyEvent::maximumAttachmentsSize) {
        advice.push_back({S::critical, localized(u"TOTAL ATTACHMENT SIZE EXCEEDS THE LIMIT"_s)});
    }
    if (event.type == CustodyEventType::call && isScheduled(event.status) &&
        !(event.plannedDateTo > event.plannedDateFrom)) {
        advice.push_back(
            {S::critical, localized(u"SCHEDULED DURATION OF THE CALL MUST NOT BE ZERO"_s)});
    }
    if (isLastOccurrence()) {
        advice.push_back(
            {S::informative, localized(u"THIS IS THE LAST OCCURRENCE OF A RECURRING EVENT"_s)});
    }
    return advice;
}

// --- Beneficiaries

static bool suitsEventType(CustodyEventType eventType, CustodyPersonType personType) {
    if (eventType == CustodyEventType::care || eventType == CustodyEventType::call) {
        return personType == CustodyPersonType::child;
    }
    return true;
}

std::vector<CustodyPerson> CustodyEventEditorModel::eligibleBeneficiaries() const {
    std::vector<CustodyPerson> eligible;
    for (const CustodyPerson& person : m_designatedPersons) {
        if (suitsEventType(m_custodyEvent.type, person.type)) {
            eligible.push_back(person);
        }
    }
    return eligible;
}

bool CustodyEventEditorModel::canAddBeneficiary() const {
    if (m_custodyEvent.accessLevel != RecordAccessLevel::owned) {
        return false;
    }
    for (const CustodyPerson& person : eligibleBeneficiaries()) {
        if (!person.hasCommonIdentifiers(m_custodyEvent.beneficiaries)) {
            return true;
        }
    }
    return false;
}
