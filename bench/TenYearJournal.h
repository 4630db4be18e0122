/*
 * Writes a ten-year benchmark journal into the shared store's file in a given folder. It resets
 * the shared store onto that folder and starts it, then inserts four persons. A day-by-day loop
 * then inserts events through one local helper, which numbers each event from a shared counter.
 * Finally it saves with a notification and resets the store again, answering the number of events
 * written.
 */
#pragma once

// The benchmarks' ten-year journal: about 20,000 events from 2026 on (a
// day's care, a call, two pick-ups and a memo each day, another memo every
// third day, an expense each week) for two caregivers, MUM and DAD, and two
// children, ANNA and BEN, written into the shared store's file in a folder.

#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"

#include "core/CustodyEvent.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QCoreApplication>

#include <optional>

namespace tenyearjournal {

using foundation::Date;

constexpr double hour = 3600.0;
constexpr double day = 24 * hour;
inline const Date firstDay(788'918'400.0 - hour);  // 2026-01-01 00:00 in Berlin

// The identifier, nick and name are all the given string, and the blob container's parent is that
// identifier, so events can name the person by this string alone.
inline CustodyPerson person(const char* identifier, CustodyPersonType type) {
    CustodyPerson person = CustodyPerson::initNew(type);
    person.identifier = QString::fromLatin1(identifier);
    person.blobContainer.parentIdentifier = person.identifier;
    person.nick = QString::fromLatin1(identifier);
    person.name = QString::fromLatin1(identifier);
    return person;
}

// Writes the ten-year journal into the store file in `folder`; answers the
// number of events.
inline int writeJournal(const QString& folder) {
    CloudKitStore::resetSharedForTesting(folder);
    CloudKitStore& store = CloudKitStore::shared();
    store.startStoreSync();
    // Events are processed before the container is checked. An answer of 0 tells the caller that
    // the store did not open, and nothing was written.
    QCoreApplication::processEvents();
    if (!store.persistentContainer()) {
        return 0;
    }
    objectstore::ManagedObjectContext& context = *store.persistentContainer()->viewContext();
    for (const CustodyPerson& p :
         {person("MUM", CustodyPersonType::caregiver), person("DAD", CustodyPersonType::caregiver),
          person("ANNA", CustodyPersonType::child), person("BEN", CustodyPersonType::child)}) {
        PersonManagedObject::insertPerson(p, context);
    }
    // Numbers the events and counts them: the first call of add makes "E1", titled "Event 1", and
    // the final value is the answer.
    int serial = 0;
    const auto add = [&](CustodyEventType type, double from, double length, const char* caregiver,
                         std::optional<foundation::Decimal> amount = std::nullopt) {
        CustodyEvent event = CustodyEvent::initNew(type, QStringLiteral("E%1").arg(++serial));
        event.status = CustodyEventStatus::actual;
        event.title = QStringLiteral("Event %1").arg(serial);
        event.caregiver = QString::fromLatin1(caregiver);
        event.beneficiaries = {QStringLiteral("ANNA"), QStringLiteral("BEN")};
        event.plannedDateFrom = Date(from);
        event.plannedDateTo = Date(from + length);
        // The actual dates copy the planned ones, so every event reads as having happened as
        // planned.
        event.dateFrom = event.plannedDateFrom;
        event.dateTo = event.plannedDateTo;
        if (amount) {
            event.currencyCode = QStringLiteral("USD");
            event.plannedAmount = *amount;
            event.amount = *amount;
        }
        event.alignRelatedProperties();
        EventManagedObject::insertEvent(event, context);
    };
    // Runs 3,650 days with five events each, plus 1,217 extra memos and 522 expenses, which makes
    // 19,989 events.
    for (int d = 0; d < 10 * 365; ++d) {
        const double morning = firstDay.timeIntervalSinceReferenceDate() + d * day + 8 * hour;
        // Odd days go to MUM and even days to DAD, so day 0 belongs to DAD.
        const char* caregiver = d % 2 ? "MUM" : "DAD";
        add(CustodyEventType::care, morning, day, caregiver);
        add(CustodyEventType::call, morning + 11 * hour, 1800, "DAD");
        add(CustodyEventType::care, morning + 7 * hour, 1800, caregiver);
        add(CustodyEventType::care, morning + 9 * hour, 1800, caregiver);
        add(CustodyEventType::memo, morning + 10 * hour, 0, "MUM");
        if (d % 3 == 0) {
            add(CustodyEventType::memo, morning + 12 * hour, 0, "DAD");
        }
        if (d % 7 == 2) {
            // The amount cycles through 40 to 64: on day 2 it is 42, and on day 30 it is 45.
            add(CustodyEventType::expense, morning, 0, "MUM", foundation::Decimal(40 + d % 25));
        }
    }
    store.savePersistentContentChangesPostingNotification(true);
    // The reset after the save leaves the shared store for the caller to reopen on the same
    // folder.
    CloudKitStore::resetSharedForTesting(folder);
    return serial;
}

}  // namespace tenyearjournal
