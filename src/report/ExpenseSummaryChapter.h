#pragma once

// The "EXPENSE SUMMARY" chapter: for every selected caregiver who paid
// expenses in the report period, a table of the expense titles (rows) by
// the persons the money was spent for (columns), with totals; the schedule,
// the actual record or both with their deviation.
//
// Amounts are only added within one currency: a caregiver whose expenses
// are in more than one currency gets one table per currency, each headed
// with its currency code.

#include "report/ReportChapter.h"

#include "platform/foundation/Decimal.h"

#include <QMap>

struct ExpenseCumulationItem {
    // The person in whose table the share is shown (the payer, or for a
    // reimbursement's counter item the caregiver who was paid for).
    QString caregiverIdentifier;
    // The person in whose column the share is shown.
    QString beneficiaryIdentifier;
    QString title;
    foundation::Decimal amount;
    QString currencyCode;

    bool operator==(const ExpenseCumulationItem&) const = default;
};

class ExpenseSummaryChapter : public ReportChapter {
public:
    enum class ExpenseRowRole { planned, actual, deviation };

    // Fetches the expenses of the span and cumulates them.
    ExpenseSummaryChapter(ReportRenderContext context, ReportSpan span);

    const std::vector<ExpenseCumulationItem>& scheduledExpenseItems() const { return m_scheduled; }
    const std::vector<ExpenseCumulationItem>& notCanceledExpenseItems() const {
        return m_notCanceled;
    }
    // Cumulates the events as fetched (the schedule is taken in its
    // scheduled form; the record drops canceled events).
    void setFetchedEvents(std::vector<CustodyEvent> schedule, std::vector<CustodyEvent> actual);

    QList<ReportSpan> subspans() const override;
    std::optional<QString> chapterTitle(const ReportSpan& subspan) const override;
    QList<ReportSection> sections(const ReportSpan& subspan) const override;

    // The caregiver's tables (one per currency), none without a title.
    virtual QList<ReportSection> expenseTables(
        const CustodyPerson& caregiver, const std::vector<ExpenseCumulationItem>& scheduledItems,
        const std::vector<ExpenseCumulationItem>& actualItems) const;
    virtual QList<ReportRow> expenseItems(const QList<CustodyPerson>& persons,
                                          const std::vector<ExpenseCumulationItem>& scheduledItems,
                                          const std::vector<ExpenseCumulationItem>& actualItems,
                                          const QString& title, bool isGrandTotal) const;
    virtual ReportRow beneficiaryRows(const QList<CustodyPerson>& persons,
                                      const std::vector<ExpenseCumulationItem>& items,
                                      const std::optional<QString>& title, ExpenseRowRole role,
                                      bool isLastRowOfGroup, bool isGrandTotal) const;

    // Every counterpart identifier of the persons to the person's identifier
    // (later persons win); empty, with a line, when a person has none.
    static QMap<QString, QString> identifierByCounterpartIdentifier(
        const QList<CustodyPerson>& persons);

private:
    StatusBasedLayout layout() const;
    bool showsReimbursements() const;
    std::vector<ExpenseCumulationItem> cumulation(const CustodyEvent& event) const;

    std::vector<ExpenseCumulationItem> m_scheduled;
    std::vector<ExpenseCumulationItem> m_notCanceled;
    QStringList m_caregiverIDs;
    QStringList m_beneficiaryIDs;
    QMap<QString, QString> m_personByID;
};
