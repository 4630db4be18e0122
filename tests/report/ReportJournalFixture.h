/*
 * Builds a store-backed fixture whose SetUp inserts four persons and seven events through the
 * managed-object insert calls and then fills in the report settings that tests pass to
 * ReportRenderer. Two static helpers create the persons and events with fixed identifiers, so
 * events can name their caregiver and beneficiaries by those identifiers. Tests use the base
 * fixture's context together with settings and output. TearDown restores the localization.
 */
#pragma once

// A small fixed journal in a temporary store for rendering whole reports:
// two caregivers and two children, events of every type over 2026 with a
// canceled and disputed visit, an unscheduled call, expenses in two
// currencies, an event running into 2027 and a memo whose notes run over
// more than a page. Pinned to en_US, Europe/Berlin, the English texts and
// the report settings of a 2026 report with initials portraits.

#include "report/ReportRenderer.h"

#include "core/BerlinTime.h"
#include "core/CustodyEvent.h"
#include "core/Localization.h"
#include "database/StoreFixture.h"

#include "platform/foundation/Environment.h"

#include <QTemporaryDir>

class ReportJournalFixture : public StoreFixture {
protected:
    void SetUp() override {
        // The base SetUp runs first because the inserts below need its store context.
        StoreFixture::SetUp();
        Localization::useLanguage(QStringLiteral("en"));
        insertJournal();
        // Without approval, renderReport refuses with setupRequired before writing anything.
        settings.userApproved = true;
        settings.periodType = ReportSettings::PeriodType::custom;
        // The custom interval spans the report year, so E2, which ends in the following year, runs
        // past the interval's end.
        settings.customDateInterval = foundation::DateInterval(berlintime::berlin(2026, 1, 1),
                                                               berlintime::berlin(2027, 1, 1));
        // None of the persons carries a portrait blob, and the header is set to draw initials.
        settings.headerPortraitStyle = ReportSettings::PortraitStyle::initials;
    }
    void TearDown() override { Localization::reset(); }

    static CustodyPerson person(const char* identifier, const char* nick, const char* name,
                                CustodyPersonType type) {
        // initNew sets up a new person of the type, and its identifier is then replaced with the
        // fixed one.
        CustodyPerson person = CustodyPerson::initNew(type);
        person.identifier = QString::fromLatin1(identifier);
        // The blob container's parent has to follow the replaced identifier so that it refers to
        // this person.
        person.blobContainer.parentIdentifier = person.identifier;
        person.nick = QString::fromLatin1(nick);
        person.name = QString::fromLatin1(name);
        return person;
    }

    // Planned and actual dates are passed separately so each event can differ from its schedule.
    // The currency is USD unless a caller changes it.
    static CustodyEvent event(const char* identifier, CustodyEventType type,
                              CustodyEventStatus status, const char* title, const char* caregiver,
                              QStringList beneficiaries, foundation::Date plannedFrom,
                              foundation::Date plannedTo, foundation::Date from,
                              foundation::Date to) {
        CustodyEvent event = CustodyEvent::initNew(type, QString::fromLatin1(identifier));
        event.status = status;
        event.title = QString::fromUtf8(title);
        event.caregiver = QString::fromLatin1(caregiver);
        event.beneficiaries = std::move(beneficiaries);
        event.plannedDateFrom = plannedFrom;
        event.plannedDateTo = plannedTo;
        event.dateFrom = from;
        event.dateTo = to;
        event.currencyCode = QStringLiteral("USD");
        return event;
    }

    void insertJournal() {
        using berlintime::berlin;
        using foundation::Decimal;
        using Status = CustodyEventStatus;
        using Type = CustodyEventType;
        for (const CustodyPerson& p :
             {person("MUM", "Mum", "Mary Bell", CustodyPersonType::caregiver),
              person("DAD", "Dad", "David Bell", CustodyPersonType::caregiver),
              person("ANNA", "Anna", "Anna Bell", CustodyPersonType::child),
              person("BEN", "Ben", "Ben Bell", CustodyPersonType::child)}) {
            // An ASSERT inside SetUp stops the setup at the first person that fails to insert.
            ASSERT_TRUE(PersonManagedObject::insertPerson(p, *context));
        }
        std::vector<CustodyEvent> events;
        // E1's actual start and end are each half an hour after the planned times, which gives the
        // actual-vs-schedule section a difference to show.
        events.push_back(event("E1", Type::care, Status::actual, "Weekend", "MUM", {"ANNA", "BEN"},
                               berlin(2026, 3, 6, 17), berlin(2026, 3, 8, 18),
                               berlin(2026, 3, 6, 17, 30), berlin(2026, 3, 8, 18, 30)));
        events.push_back(event("E2", Type::care, Status::actual, "New Year", "MUM", {"ANNA"},
                               berlin(2026, 12, 31, 18), berlin(2027, 1, 2, 10),
                               berlin(2026, 12, 31, 18), berlin(2027, 1, 2, 10)));
        CustodyEvent visit = event("E3", Type::care, Status::canceled, "Visit", "DAD", {"ANNA"},
                                   berlin(2026, 3, 13, 15), berlin(2026, 3, 13, 19),
                                   berlin(2026, 3, 13, 15), berlin(2026, 3, 13, 19));
        // The canceled visit also carries a deviation reason, so the journal has a disputed event.
        visit.deviationReason = CustodyDeviationReason::disagreement;
        events.push_back(visit);
        // An unscheduled call has a status that differs from both actual and canceled.
        events.push_back(event("E4", Type::call, Status::unscheduled, "Good-night call", "DAD",
                               {"BEN"}, berlin(2026, 3, 9, 19), berlin(2026, 3, 9, 19, 45),
                               berlin(2026, 3, 9, 19), berlin(2026, 3, 9, 19, 45)));
        CustodyEvent books = event("E5", Type::expense, Status::actual, "School books", "MUM",
                                   {"ANNA", "BEN"}, berlin(2026, 3, 10, 9), berlin(2026, 3, 10, 9),
                                   berlin(2026, 3, 11, 9), berlin(2026, 3, 11, 9));
        // The school books were planned at 12.50 and cost 10.00, one day after the planned date.
        books.plannedAmount = *Decimal::parse("12.50");
        books.amount = *Decimal::parse("10.00");
        events.push_back(books);
        CustodyEvent trip = event("E6", Type::expense, Status::actual, "Trip", "MUM", {"ANNA"},
                                  berlin(2026, 5, 2, 9), berlin(2026, 5, 2, 9),
                                  berlin(2026, 5, 2, 9), berlin(2026, 5, 2, 9));
        trip.amount = trip.plannedAmount = *Decimal::parse("80");
        // A EUR expense next to the USD ones gives the second currency, which the golden test
        // looks for as the "(EUR)" expense heading for Mary Bell.
        trip.currencyCode = QStringLiteral("EUR");
        events.push_back(trip);
        CustodyEvent memo = event("E7", Type::memo, Status::actual, "Teacher's letter", "MUM",
                                  {"ANNA"}, berlin(2026, 3, 4, 12), berlin(2026, 3, 4, 12),
                                  berlin(2026, 3, 4, 12), berlin(2026, 3, 4, 12));
        QStringList words;
        // There are 1800 words, word0 to word1799, so the memo's notes run over more than one page
        // and have to be split with ellipses.
        for (int index = 0; index < 1800; ++index) {
            words.append(QStringLiteral("word%1").arg(index));
        }
        memo.notes = words.join(QLatin1Char(' '));
        events.push_back(memo);
        for (CustodyEvent& e : events) {
            // Related properties are aligned before each insert, and the insert has to report
            // written. The identifier is streamed so a failure names the event.
            e.alignRelatedProperties();
            ASSERT_EQ(EventManagedObject::insertEvent(e, *context),
                      EventManagedObject::WriteOutcome::written)
                << e.identifier.toStdString();
        }
    }

    foundation::ScopedEnvironment environment;  // en_US, Europe/Berlin, 2026-12-13
    ReportSettings settings;
    // The temporary folder and everything rendered into it are removed when the fixture is
    // destroyed.
    QTemporaryDir output;
};
