/*
 * Builds on StoreFixture. SetUp points user defaults at a file in the temporary folder, resets the
 * current notification center with no storage path, and stores the two people that storeEvent
 * names. Tests store events, run one operation block with run(), then read pending(). TearDown
 * undoes SetUp in reverse order.
 */
#pragma once

// A loaded store with a caregiver (DAD) and a child (ANN), helpers to store
// events and run one background operation to its end, and the notification
// centre's pending requests kept in memory.

#include "services/BackgroundServiceStore.h"

#include "core/BerlinTime.h"
#include "core/CustodyEvent.h"
#include "core/PersistentUserSettings.h"
#include "database/StoreFixture.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/usernotifications/UserNotificationCenter.h"

#include <QCoreApplication>

class RemindersFixture : public StoreFixture {
public:
    void SetUp() override {
        StoreFixture::SetUp();
        foundation::UserDefaults::resetStandardForTesting(folder.filePath("defaults.plist"));
        // The storage path is cleared before the reset so the fresh current center is made without
        // one.
        usernotifications::UserNotificationCenter::setStoragePath(std::nullopt);
        usernotifications::UserNotificationCenter::resetCurrentForTesting();
        storePerson("DAD", "caregiver", "Dad");
        storePerson("ANN", "child", "Ann");
    }
    void TearDown() override {
        // Delivers events still posted to this thread before the center and defaults they may use
        // are reset.
        QCoreApplication::processEvents();
        usernotifications::UserNotificationCenter::resetCurrentForTesting();
        foundation::UserDefaults::resetStandardForTesting();
        StoreFixture::TearDown();
    }

    void storePerson(const QString& identifier, const QString& type, const QString& nick) {
        auto person = insertPerson(identifier);
        person->setRawType(type);
        person->setRawNick(nick);
    }

    // Each event lasts one hour from its start, with planned and actual dates equal and the
    // caregiver and beneficiary stored in SetUp. The returned copy lets tests change fields and
    // pass it to notificationContent.
    CustodyEvent storeEvent(const QString& identifier, foundation::Date from,
                            CustodyEventStatus status = CustodyEventStatus::planned,
                            std::vector<AlertRule> rules = {},
                            CustodyEventType type = CustodyEventType::care) {
        CustodyEvent event = CustodyEvent::initNew(type, identifier);
        event.status = status;
        event.title = "Dentist";
        event.caregiver = "DAD";
        event.beneficiaries = {"ANN"};
        event.dateFrom = event.plannedDateFrom = from;
        event.dateTo = event.plannedDateTo = from.addingTimeInterval(3600);
        event.alertRules = std::move(rules);
        EventManagedObject::insertEvent(event, *context);
        EXPECT_TRUE(context->save());
        return event;
    }

    // Runs the operation's block once, on this thread.
    static void run(const std::optional<foundation::OperationQueue::Block>& operation,
                    bool cancelled = false) {
        // An ASSERT in this helper only returns from it, leaving the operation unrun.
        ASSERT_TRUE(operation);
        foundation::CancellationFlag flag;
        // Cancelling before the call makes the block see a cancelled flag from its start.
        if (cancelled) {
            flag.cancel();
        }
        (*operation)(flag);
    }

    std::vector<usernotifications::NotificationRequest> pending() const {
        return usernotifications::UserNotificationCenter::current().pendingNotificationRequests();
    }

    foundation::ScopedEnvironment environment;
};
