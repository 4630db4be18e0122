#include "report/ExpenseSummaryChapter.h"

#include "report/ReportEvents.h"
#include "report/ReportText.h"

#include "core/AmountText.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QMap>

#include <algorithm>
#include <set>

namespace {

using text::AttributedText;
using text::LineBreakMode;
using text::ParagraphStyle;
using text::TextAlignment;

const ParagraphStyle leftStyle{TextAlignment::left, LineBreakMode::wordWrapping};
const ParagraphStyle rightStyle{TextAlignment::right, LineBreakMode::truncatingTail};

const QString beneficiaryColumnPrefix = QStringLiteral("expenseBeneficiary-");

ReportCell textCell(const QString& columnID, AttributedText text, BorderStyle border) {
    ReportCell cell;
    cell.columnID = columnID;
    cell.content = {RenderableText::make(std::move(text))};
    cell.borderStyle = border;
    return cell;
}

ReportRow rowOf(QList<ReportCell> cells, VerticalAlignment alignment, bool keepWithNext,
                bool isHeaderRow) {
    ReportRow row;
    row.cells = std::move(cells);
    row.verticalAlignment = alignment;
    row.keepWithNext = keepWithNext;
    row.isHeaderRow = isHeaderRow;
    return row;
}

QString roleKey(ExpenseSummaryChapter::ExpenseRowRole role) {
    switch (role) {
        case ExpenseSummaryChapter::ExpenseRowRole::planned:
            return QStringLiteral("PLANNED");
        case ExpenseSummaryChapter::ExpenseRowRole::actual:
            return QStringLiteral("ACTUAL");
        case ExpenseSummaryChapter::ExpenseRowRole::deviation:
            return QStringLiteral("DEVIATION");
    }
    return {};
}

std::vector<ExpenseCumulationItem> ofCurrency(const std::vector<ExpenseCumulationItem>& items,
                                              const QString& currency) {
    std::vector<ExpenseCumulationItem> result;
    std::copy_if(items.begin(), items.end(), std::back_inserter(result),
                 [&](const ExpenseCumulationItem& item) { return item.currencyCode == currency; });
    return result;
}

}  // namespace

QMap<QString, QString> ExpenseSummaryChapter::identifierByCounterpartIdentifier(
    const QList<CustodyPerson>& persons) {
    QMap<QString, QString> result;
    for (const CustodyPerson& person : persons) {
        if (!person.counterpartIdentifiers) {
            printLine(
                QStringLiteral("Error in [CustodyPerson].identifierByCounterpartIdentifier: "
                               "No counterpartIdentifiers"));
            return {};
        }
        for (const QString& identifier : *person.counterpartIdentifiers) {
            result.insert(identifier, person.identifier);
        }
    }
    return result;
}

ExpenseSummaryChapter::ExpenseSummaryChapter(ReportRenderContext context, ReportSpan span)
    : ReportChapter(std::move(context), std::move(span)) {
    const ReportSpan& own = this->span();
    m_caregiverIDs = counterpartIdentifiers({own.caregivers.begin(), own.caregivers.end()});
    m_beneficiaryIDs = counterpartIdentifiers({own.beneficiaries.begin(), own.beneficiaries.end()});
    m_personByID = identifierByCounterpartIdentifier(own.caregivers + own.beneficiaries);
    objectstore::ManagedObjectContext* store = this->context().managedObjectContext;
    const StatusBasedLayout chosen = layout();
    setFetchedEvents(
        chosen != StatusBasedLayout::actual
            ? reportevents::fetchSchedule(own.dateInterval, CustodyEventType::expense, store)
            : std::vector<CustodyEvent>{},
        chosen != StatusBasedLayout::schedule
            ? reportevents::fetchActual(own.dateInterval, CustodyEventType::expense, store)
            : std::vector<CustodyEvent>{});
}

StatusBasedLayout ExpenseSummaryChapter::layout() const {
    return context().settings.expenseSummaryLayoutOrDefault();
}

bool ExpenseSummaryChapter::showsReimbursements() const {
    return context().settings.expenseSummaryReimbursementsOff == false;
}

void ExpenseSummaryChapter::setFetchedEvents(std::vector<CustodyEvent> schedule,
                                             std::vector<CustodyEvent> actual) {
    m_scheduled.clear();
    m_notCanceled.clear();
    const StatusBasedLayout chosen = layout();
    if (chosen != StatusBasedLayout::actual) {
        for (const CustodyEvent& event : reportevents::asScheduled(std::move(schedule))) {
            const auto items = cumulation(event);
            m_scheduled.insert(m_scheduled.end(), items.begin(), items.end());
        }
    }
    if (chosen == StatusBasedLayout::schedule) {
        return;
    }
    const bool plannedOff = context().settings.plannedOffOrDefault();
    for (const CustodyEvent& event : actual) {
        if (event.status == CustodyEventStatus::canceled ||
            (plannedOff && isPlanned(event.status))) {
            continue;
        }
        const auto items = cumulation(event);
        m_notCanceled.insert(m_notCanceled.end(), items.begin(), items.end());
    }
}

std::vector<ExpenseCumulationItem> ExpenseSummaryChapter::cumulation(
    const CustodyEvent& event) const {
    if (event.type != CustodyEventType::expense) {
        return {};
    }
    const foundation::Decimal share =
        event.beneficiaries.isEmpty()
            ? foundation::Decimal()
            : event.amount /
                  foundation::Decimal(static_cast<long long>(event.beneficiaries.size()));
    if (!m_caregiverIDs.contains(event.caregiver) || !m_personByID.contains(event.caregiver)) {
        return {};
    }
    const QString payer = m_personByID.value(event.caregiver);
    const bool reimbursements = showsReimbursements();
    const auto otherCaregiver = [&](const QString& identifier) -> std::optional<QString> {
        if (m_caregiverIDs.contains(identifier) && m_personByID.contains(identifier) &&
            m_personByID.value(identifier) != payer) {
            return m_personByID.value(identifier);
        }
        return std::nullopt;
    };
    std::vector<ExpenseCumulationItem> items;
    for (const QString& identifier : event.beneficiaries) {
        if (m_beneficiaryIDs.contains(identifier)) {
            if (m_personByID.contains(identifier)) {
                items.push_back({payer, m_personByID.value(identifier), event.title, share,
                                 event.currencyCode});
            }
        } else if (reimbursements) {
            if (const auto other = otherCaregiver(identifier)) {
                items.push_back({payer, *other, event.title, share, event.currencyCode});
            }
        }
    }
    if (reimbursements) {
        for (const QString& identifier : event.beneficiaries) {
            if (const auto other = otherCaregiver(identifier)) {
                items.push_back({*other, payer, event.title, foundation::Decimal() - share,
                                 event.currencyCode});
            }
        }
    }
    return items;
}

QList<ReportSpan> ExpenseSummaryChapter::subspans() const { return {span()}; }

std::optional<QString> ExpenseSummaryChapter::chapterTitle(const ReportSpan&) const {
    return localized(QStringLiteral("EXPENSE SUMMARY"));
}

QList<ReportSection> ExpenseSummaryChapter::sections(const ReportSpan& subspan) const {
    const StatusBasedLayout chosen = layout();
    QList<ReportSection> result;
    for (const CustodyPerson& caregiver : subspan.caregivers) {
        const auto mine = [&](const std::vector<ExpenseCumulationItem>& items, bool used) {
            std::vector<ExpenseCumulationItem> own;
            if (used) {
                std::copy_if(items.begin(), items.end(), std::back_inserter(own),
                             [&](const ExpenseCumulationItem& item) {
                                 return item.caregiverIdentifier == caregiver.identifier;
                             });
            }
            return own;
        };
        result.append(expenseTables(caregiver,
                                    mine(m_scheduled, chosen != StatusBasedLayout::actual),
                                    mine(m_notCanceled, chosen != StatusBasedLayout::schedule)));
    }
    return result;
}

QList<ReportSection> ExpenseSummaryChapter::expenseTables(
    const CustodyPerson& caregiver, const std::vector<ExpenseCumulationItem>& scheduledItems,
    const std::vector<ExpenseCumulationItem>& actualItems) const {
    std::set<QString> currencies;
    for (const auto* items : {&scheduledItems, &actualItems}) {
        for (const ExpenseCumulationItem& item : *items) {
            currencies.insert(item.currencyCode);
        }
    }
    QList<CustodyPerson> persons;
    if (showsReimbursements()) {
        for (const CustodyPerson& other : span().caregivers) {
            if (other.identifier != caregiver.identifier) {
                persons.append(other);
            }
        }
        for (const CustodyPerson& beneficiary : span().beneficiaries) {
            if (span().isOutsideCaregivers(beneficiary)) {
                persons.append(beneficiary);
            }
        }
    } else {
        persons = span().beneficiaries;
    }
    QList<ReportSection> tables;
    for (const QString& currency : currencies) {
        const auto scheduled = ofCurrency(scheduledItems, currency);
        const auto actual = ofCurrency(actualItems, currency);
        std::set<QString> titles;
        for (const auto* items : {&scheduled, &actual}) {
            for (const ExpenseCumulationItem& item : *items) {
                titles.insert(item.title);
            }
        }
        if (titles.empty()) {
            continue;
        }
        QList<ReportRow> rows;
        for (const QString& title : titles) {
            const auto titled = [&](const std::vector<ExpenseCumulationItem>& items) {
                std::vector<ExpenseCumulationItem> result;
                std::copy_if(
                    items.begin(), items.end(), std::back_inserter(result),
                    [&](const ExpenseCumulationItem& item) { return item.title == title; });
                return result;
            };
            rows.append(expenseItems(persons, titled(scheduled), titled(actual), title, false));
        }
        if (titles.size() >= 2) {
            rows.append(expenseItems(persons, scheduled, actual,
                                     localized(QStringLiteral("GRAND TOTAL")), true));
        }
        if (rows.isEmpty()) {
            continue;
        }
        const auto style10 = [](const ParagraphStyle& paragraph, const QString& string) {
            return reportText(ReportTextStyle::style10, paragraph, std::nullopt, std::nullopt,
                              string);
        };
        QList<ReportCell> header = {
            textCell(QStringLiteral("expenseTitle"),
                     style10(leftStyle, localized(QStringLiteral("TITLE"))),
                     BorderStyle::basicMedium),
            textCell(QStringLiteral("expenseRowRole"),
                     style10(leftStyle, localized(QStringLiteral("STATUS"))),
                     BorderStyle::basicMedium)};
        for (const CustodyPerson& person : persons) {
            header.append(textCell(beneficiaryColumnPrefix + person.identifier,
                                   style10(rightStyle, person.nick), BorderStyle::basicMedium));
        }
        if (persons.size() >= 2) {
            header.append(textCell(QStringLiteral("expenseTotal"),
                                   style10(rightStyle, localized(QStringLiteral("TOTAL"))),
                                   BorderStyle::basicMedium));
        }
        rows.prepend(rowOf(header, VerticalAlignment::center, true, true));
        QString heading = localized(QStringLiteral("EXPENSES INCURRED BY [NAME]"),
                                    {{QStringLiteral("[NAME]"), caregiver.name}});
        if (currencies.size() > 1 && !currency.isEmpty()) {
            heading += QStringLiteral(" (") + currency + QLatin1Char(')');
        }
        rows.prepend(rowOf({textCell(QStringLiteral("headerRowTitle"),
                                     reportText(ReportTextStyle::style7, leftStyle, std::nullopt,
                                                std::nullopt, heading),
                                     BorderStyle::basicMedium)},
                           VerticalAlignment::bottom, true, false));
        ReportSection section;
        section.rows = rows;
        section.strechableColumnIDs = {QStringLiteral("headerRowTitle"),
                                       QStringLiteral("expenseTitle"),
                                       QStringLiteral("expenseTotal")};
        for (const CustodyPerson& person : persons) {
            section.strechableColumnIDs.append(beneficiaryColumnPrefix + person.identifier);
        }
        tables.append(section);
    }
    return tables;
}

QList<ReportRow> ExpenseSummaryChapter::expenseItems(
    const QList<CustodyPerson>& persons, const std::vector<ExpenseCumulationItem>& scheduledItems,
    const std::vector<ExpenseCumulationItem>& actualItems, const QString& title,
    bool isGrandTotal) const {
    switch (layout()) {
        case StatusBasedLayout::actual:
            return {beneficiaryRows(persons, actualItems, title, ExpenseRowRole::actual, true,
                                    isGrandTotal)};
        case StatusBasedLayout::schedule:
            return {beneficiaryRows(persons, scheduledItems, title, ExpenseRowRole::planned, true,
                                    isGrandTotal)};
        case StatusBasedLayout::comparison:
            break;
    }
    std::vector<ExpenseCumulationItem> deviation = actualItems;
    for (ExpenseCumulationItem item : scheduledItems) {
        item.amount = foundation::Decimal() - item.amount;
        deviation.push_back(item);
    }
    return {beneficiaryRows(persons, scheduledItems, title, ExpenseRowRole::planned, false,
                            isGrandTotal),
            beneficiaryRows(persons, actualItems, QString(), ExpenseRowRole::actual, false,
                            isGrandTotal),
            beneficiaryRows(persons, deviation, QString(), ExpenseRowRole::deviation, true,
                            isGrandTotal)};
}

ReportRow ExpenseSummaryChapter::beneficiaryRows(const QList<CustodyPerson>& persons,
                                                 const std::vector<ExpenseCumulationItem>& items,
                                                 const std::optional<QString>& title,
                                                 ExpenseRowRole role, bool isLastRowOfGroup,
                                                 bool isGrandTotal) const {
    const CustodyEventStatus status =
        role == ExpenseRowRole::planned ? CustodyEventStatus::planned : CustodyEventStatus::actual;
    const BorderStyle border =
        layout() == StatusBasedLayout::comparison && role != ExpenseRowRole::deviation
            ? BorderStyle::none
            : BorderStyle::basic;
    const bool isSigned = role == ExpenseRowRole::deviation;
    const auto amount = [&](const foundation::Decimal& value) {
        return amountText(value, false, isSigned).value_or(QString());
    };
    QList<ReportCell> cells = {
        textCell(QStringLiteral("expenseTitle"),
                 reportText(ReportTextStyle::style10, leftStyle, std::nullopt, std::nullopt,
                            title.value_or(QString())),
                 border),
        textCell(QStringLiteral("expenseRowRole"),
                 reportText(ReportTextStyle::style8, leftStyle, status, std::nullopt,
                            localized(roleKey(role))),
                 border)};
    foundation::Decimal total;
    for (const CustodyPerson& person : persons) {
        foundation::Decimal sum;
        for (const ExpenseCumulationItem& item : items) {
            if (item.beneficiaryIdentifier == person.identifier) {
                sum += item.amount;
            }
        }
        total += sum;
        cells.append(textCell(
            beneficiaryColumnPrefix + person.identifier,
            reportText(ReportTextStyle::style8, rightStyle, status, std::nullopt, amount(sum)),
            border));
    }
    if (persons.size() >= 2) {
        cells.append(textCell(
            QStringLiteral("expenseTotal"),
            reportText(ReportTextStyle::style10, rightStyle, status, std::nullopt, amount(total)),
            border));
    }
    ReportRow row = rowOf(cells, VerticalAlignment::top, !isLastRowOfGroup, false);
    if (isGrandTotal) {
        row.backgroundColor = grey(role == ExpenseRowRole::deviation ? 0.93 : 0.97);
    } else if (role == ExpenseRowRole::deviation) {
        row.backgroundColor = grey(0.95);
    }
    return row;
}
