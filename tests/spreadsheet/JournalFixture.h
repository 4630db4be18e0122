/*
 * Builds a store-backed journal and renders it to an xlsx file for spreadsheet tests. SetUp runs
 * the store fixture, switches texts to English, and then inserts the persons before the events
 * through the managed-object writers. writeWorkbook reads everything back from the context into a
 * container and renders it into the temporary folder, answering the file's path. The environment
 * and the folder are members, so they hold for the whole test and the paths stay valid until
 * teardown.
 */
#pragma once

// A small fixed journal in a temporary store, written as the custody
// workbook: two caregivers, two children (one of them also kept as the other
// caregiver's shared copy), and events of every type and the statuses that
// change what a row shows, with texts that need escaping, a control
// character, links that may and may not become hyperlinks, places, tags and
// a summer-time date. Pinned to en_US, Europe/Berlin and the English texts.

#include "spreadsheet/CustodySpreadsheetContainer.h"
#include "spreadsheet/SpreadsheetRenderer.h"

#include "core/BerlinTime.h"
#include "core/Localization.h"
#include "database/StoreFixture.h"

#include "platform/foundation/Environment.h"

#include <QTemporaryDir>

class JournalFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        Localization::useLanguage(QStringLiteral("en"));
        insertJournal();
    }
    void TearDown() override { Localization::reset(); }

    static CustodyPerson person(const char* identifier, const char* nick, const char* name,
                                CustodyPersonType type,
                                RecordAccessLevel access = RecordAccessLevel::owned) {
        CustodyPerson person = CustodyPerson::initNew(type);
        person.identifier = QString::fromLatin1(identifier);
        // The blob container's parent is set to the same identifier, so the person and its blob
        // container agree.
        person.blobContainer.parentIdentifier = person.identifier;
        person.nick = QString::fromLatin1(nick);
        person.name = QString::fromLatin1(name);
        person.accessLevel = access;
        return person;
    }

    // An event of the type and status between the two Berlin wall times, as
    // planned and as it took place; aligned as the editor saves it.
    static CustodyEvent event(const char* identifier, CustodyEventType type,
                              CustodyEventStatus status, const QString& title,
                              foundation::Date plannedFrom, foundation::Date plannedTo,
                              foundation::Date from, foundation::Date to) {
        CustodyEvent event = CustodyEvent::initNew(type, QString::fromLatin1(identifier));
        event.status = status;
        event.title = title;
        event.plannedDateFrom = plannedFrom;
        event.plannedDateTo = plannedTo;
        event.dateFrom = from;
        event.dateTo = to;
        // Every journal event carries USD as its currency, whether or not it has an amount.
        event.currencyCode = QStringLiteral("USD");
        return event;
    }

    void insertJournal() {
        using berlintime::berlin;
        using foundation::Decimal;
        using Status = CustodyEventStatus;
        using Type = CustodyEventType;
        using Child = CustodyPersonType;
        // ANNA-S repeats Anna's nick and name as a read-only record, so events naming either
        // identifier resolve to Anna Bell.
        for (const CustodyPerson& p :
             {person("MUM", "Mum", "Mary Bell", CustodyPersonType::caregiver),
              person("DAD", "Dad", "David Bell", CustodyPersonType::caregiver),
              person("ANNA", "Anna", "Anna Bell", Child::child),
              person("ANNA-S", "Anna", "Anna Bell", Child::child,
                     RecordAccessLevel::sharedReadOnly),
              person("BEN", "Ben", "Ben Bell", Child::child)}) {
            // ASSERT only returns from insertJournal, so a refused person fails the test and
            // leaves the rest of the journal unwritten.
            ASSERT_TRUE(PersonManagedObject::insertPerson(p, *context));
        }

        std::vector<CustodyEvent> events;
        // Planned 6 March 17:00 to 8 March 18:00 and taken place half an hour later at both ends;
        // each span is 49 hours and two nights.
        CustodyEvent weekend =
            event("E1", Type::care, Status::actual, QStringLiteral("Weekend & \"sleepover\""),
                  berlin(2026, 3, 6, 17), berlin(2026, 3, 8, 18), berlin(2026, 3, 6, 17, 30),
                  berlin(2026, 3, 8, 18, 30));
        weekend.caregiver = QStringLiteral("MUM");
        weekend.beneficiaries = {QStringLiteral("ANNA"), QStringLiteral("BEN")};
        // The notes hold markup characters, a line break and the control character \x07.
        weekend.notes = QStringLiteral("Packed <bag>\nBell\x07 rang");
        weekend.urlString = QStringLiteral("https://example.com/plan?week=10&day=fri");
        weekend.locationFrom.type = CustodyLocation::LocationType::userSpecified;
        weekend.locationFrom.title = QStringLiteral("School");
        weekend.locationFrom.street = QStringLiteral("Main Street 1");
        weekend.locationFrom.locality = QStringLiteral("Springfield");
        // The planned place is the same as the actual one.
        weekend.plannedLocationFrom = weekend.locationFrom;
        weekend.bestInterestTags = {BestInterestTag::relationship};
        events.push_back(weekend);

        // Plan and actual agree, 15:00 to 19:00 on 13 March. Anna is named through her read-only
        // identifier, and the event is marked as a disagreement.
        CustodyEvent canceled = event("E2", Type::care, Status::canceled, QStringLiteral("Visit"),
                                      berlin(2026, 3, 13, 15), berlin(2026, 3, 13, 19),
                                      berlin(2026, 3, 13, 15), berlin(2026, 3, 13, 19));
        canceled.caregiver = QStringLiteral("DAD");
        canceled.beneficiaries = {QStringLiteral("ANNA-S")};
        canceled.deviationReason = CustodyDeviationReason::disagreement;
        events.push_back(canceled);

        // After the change to summer time: two hours ahead of UTC.
        CustodyEvent easter = event("E3", Type::care, Status::planned, QStringLiteral("Easter"),
                                    berlin(2026, 4, 3, 10), berlin(2026, 4, 6, 10),
                                    berlin(2026, 4, 3, 10), berlin(2026, 4, 6, 10));
        // 3 April 10:00 to 6 April 10:00 is 72 hours and three nights on the wall clock.
        easter.caregiver = QStringLiteral("DAD");
        easter.beneficiaries = {QStringLiteral("ANNA"), QStringLiteral("BEN")};
        events.push_back(easter);

        CustodyEvent call =
            event("E4", Type::call, Status::actual, QStringLiteral("Good-night call"),
                  berlin(2026, 3, 9, 19), berlin(2026, 3, 9, 19, 30), berlin(2026, 3, 9, 19, 5),
                  berlin(2026, 3, 9, 19, 50));
        call.caregiver = QStringLiteral("DAD");
        call.beneficiaries = {QStringLiteral("BEN")};
        // A link text with the javascript scheme, not an http one.
        call.urlString = QStringLiteral("javascript:alert(1)");
        events.push_back(call);

        CustodyEvent books =
            event("E5", Type::expense, Status::actual, QStringLiteral("School books"),
                  berlin(2026, 3, 10, 9), berlin(2026, 3, 10, 9), berlin(2026, 3, 11, 9),
                  berlin(2026, 3, 11, 9));
        books.caregiver = QStringLiteral("MUM");
        // Anna named by both identifiers plus Ben makes two distinct beneficiaries, so the actual
        // 10.00 splits into 5.00 each and the planned 12.50 into 6.25 each.
        books.beneficiaries = {QStringLiteral("ANNA"), QStringLiteral("ANNA-S"),
                               QStringLiteral("BEN")};
        // Set from parsed text, so the values keep the two decimal places they are written with.
        books.plannedAmount = *Decimal::parse("12.50");
        books.amount = *Decimal::parse("10.00");
        books.deviationReason = CustodyDeviationReason::disagreement;
        books.bestInterestTags = {BestInterestTag::educationalOpportunities,
                                  BestInterestTag::financialSupport};
        events.push_back(books);

        CustodyEvent doctor =
            event("E6", Type::expense, Status::unscheduled, QStringLiteral("Doctor"),
                  berlin(2026, 3, 12, 8), berlin(2026, 3, 12, 8), berlin(2026, 3, 12, 8),
                  berlin(2026, 3, 12, 8));
        doctor.caregiver = QStringLiteral("DAD");
        doctor.beneficiaries = {QStringLiteral("BEN")};
        doctor.amount = *Decimal::parse("7.5");
        // Unscheduled, with the planned amount set to the actual 7.5.
        doctor.plannedAmount = doctor.amount;
        events.push_back(doctor);

        CustodyEvent memo =
            event("E7", Type::memo, Status::actual, QStringLiteral("Teacher's note"),
                  berlin(2026, 3, 4, 12), berlin(2026, 3, 4, 12), berlin(2026, 3, 4, 12),
                  berlin(2026, 3, 4, 12));
        memo.caregiver = QStringLiteral("MUM");
        memo.beneficiaries = {QStringLiteral("ANNA")};
        memo.notes = QStringLiteral("Mail the teacher");
        // A mailto link text rather than a web address.
        memo.urlString = QStringLiteral("mailto:teacher@example.com");
        events.push_back(memo);

        // Neither a removed occurrence nor a deleted event is listed.
        CustodyEvent removed =
            event("E8", Type::memo, Status::removedSpot, QStringLiteral("REMOVED"),
                  berlin(2026, 3, 5, 12), berlin(2026, 3, 5, 12), berlin(2026, 3, 5, 12),
                  berlin(2026, 3, 5, 12));
        events.push_back(removed);

        for (CustodyEvent& e : events) {
            if (e.status != Status::removedSpot) {
                // Every event other than the removed occurrence is aligned as the editor saves it;
                // the removed one is stored exactly as built.
                e.alignRelatedProperties();
            }
            // Each event must be written; on refusal the message names the event, and the events
            // after it are not inserted.
            ASSERT_EQ(EventManagedObject::insertEvent(e, *context),
                      EventManagedObject::WriteOutcome::written)
                << e.identifier.toStdString();
        }
    }

    // Writes the journal's workbook into the folder; its path.
    QString writeWorkbook(const QString& name = QStringLiteral("journal.xlsx")) {
        // Built from the context, so the workbook reflects only what was actually stored.
        const CustodySpreadsheetContainer container =
            CustodySpreadsheetContainer::initFromContext(*context);
        const QString path = output.filePath(name);
        // render answers no error on success. EXPECT lets the test go on, so the path is returned
        // even when rendering failed.
        EXPECT_EQ(SpreadsheetRenderer().render(container, QUrl::fromLocalFile(path)), std::nullopt);
        return path;
    }

    // A member, so the locale and time zone hold while SetUp inserts the journal and while every
    // workbook is rendered.
    foundation::ScopedEnvironment environment;  // en_US, Europe/Berlin
    QTemporaryDir output;
};
