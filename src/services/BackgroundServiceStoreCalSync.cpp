/*
 * Exports calendar-sync rules into the device calendar store as a queued background operation.
 * addExportToDeviceEventStoreOperation builds an operation block from the pending deletion
 * requests and the saved export rules, then puts it on the sequential queue. When the block runs,
 * it works inside a background object-store context. There it first removes the events named by
 * the deletion requests, then exports every rule, and finally commits the event store once. The
 * handled deletion requests are reported back only after a successful commit, and only while this
 * store still exists, so they can then be dropped from the pending list.
 */
#include "services/BackgroundServiceStore.h"

#include "platform/foundation/Log.h"
#include "core/PersistentUserSettings.h"
#include "database/CloudKitStore.h"
#include "database/PersonManagedObject.h"
#include "database/PersonScope.h"
#include "devicecalendars/DeviceEventStore.h"

#include "platform/devicecalendar/EventStore.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

using devicecalendar::EventStore;
using foundation::CancellationFlag;
using foundation::OperationQueue;
using Result = CalSyncExportRule::ExportResult;

void BackgroundServiceStore::addExportToDeviceEventStoreOperation() {
    // Earlier exports under the same name are cancelled before the new one is built, so the new
    // one uses the current requests and rules.
    cancelOperations(exportToDeviceEventStoreOperationName());
    // The completion captures a weak reference, so it removes handled requests only while this
    // store's lifetime token can still be locked.
    std::weak_ptr<int> alive = m_lifetime;
    std::optional<OperationQueue::Block> operation = makeExportToDeviceEventStoreOperation(
        calSyncDeletionRequests(),
        [this, alive](const std::vector<CalSyncDeletionRequest>& handled) {
            if (alive.lock()) {
                removeHandledDeletionRequests(handled);
            }
        },
        CloudKitStore::shared().persistentContainer());
    // makeExportToDeviceEventStoreOperation returns none when the container is missing or not
    // loaded, or when no background context can be made.
    if (!operation) {
        LOG_ERROR(QStringLiteral("No operation"),
                  QStringLiteral("addExportToDeviceEventStoreOperation()"));
        return;
    }
    addToSequentialQueue(exportToDeviceEventStoreOperationName(), std::move(*operation));
}

namespace {

// The body of one export run, on the private context's queue.
void runExportToDeviceEventStore(
    const CancellationFlag& cancellation,
    const std::vector<CalSyncDeletionRequest>& deletionRequests,
    const std::vector<CalSyncExportRule>& rules, objectstore::ManagedObjectContext& context,
    const std::optional<QString>& calendarsRootPath,
    const BackgroundServiceStore::DeletionRequestsCompletion& completion) {
    // Without full access nothing is attempted and an empty list is reported, so every deletion
    // request stays pending.
    if (EventStore::authorizationStatus() != devicecalendar::AuthorizationStatus::fullAccess) {
        completion({});
        return;
    }
    EventStore eventStore(calendarsRootPath);
    // A request whose removals failed stays pending for the next run; one
    // whose calendar is gone has nothing left to remove.
    std::vector<CalSyncDeletionRequest> handled;
    for (const CalSyncDeletionRequest& request : deletionRequests) {
        if (request.exportRule.removeExportedEvents(eventStore, false) != Result::failed) {
            handled.push_back(request);
        }
    }
    // Cancelling after the removals reports nothing handled and skips the commit, so those
    // removals are not written.
    if (cancellation.isCancelled()) {
        completion({});
        return;
    }
    if (!rules.empty()) {
        // Persons are loaded once, only when there is at least one rule, and every rule's export
        // shares them.
        const std::vector<CustodyPerson> persons =
            PersonManagedObject::custodyPersons(PersonScope::primary, context);
        for (const CalSyncExportRule& rule : rules) {
            if (cancellation.isCancelled()) {
                break;
            }
            const Result result = rule.exportEvents(eventStore, persons, context, false);
            // A rule that fails is only logged. The loop goes on with the next rule, and the
            // commit below still writes what the other rules exported.
            if (result != Result::success) {
                printLine(QStringLiteral("Failed to export rule (") +
                          CalSyncExportRule::caseName(result) + QStringLiteral("): ") +
                          rule.description());
            }
        }
    }
    if (cancellation.isCancelled()) {
        completion({});
        return;
    }
    QString error;
    if (!eventStore.commit(&error)) {
        // Nothing was written: the deletion requests stay pending.
        printLine(error);
        completion({});
        return;
    }
    // Only requests whose removal did not return failed are reported, so failed ones are offered
    // again on the next run.
    completion(handled);
}

}  // namespace

std::optional<OperationQueue::Block> BackgroundServiceStore::makeExportToDeviceEventStoreOperation(
    const std::vector<CalSyncDeletionRequest>& deletionRequests,
    DeletionRequestsCompletion completion, const objectstore::PersistentContainer* container,
    std::optional<QString> calendarsRootPath) {
    if (!container || !container->isLoaded()) {
        return std::nullopt;
    }
    std::shared_ptr<objectstore::ManagedObjectContext> context = container->newBackgroundContext();
    if (!context) {
        return std::nullopt;
    }
    installDeviceCalendarLogging();
    const std::vector<CalSyncExportRule> rules =
        loadUserSettings<CalSyncSettings>().exportRules.value_or(std::vector<CalSyncExportRule>{});
    // Requests, rules, context and root path are captured by value, so the block owns them after
    // this function returns.
    return [deletionRequests, rules, context, calendarsRootPath,
            completion = std::move(completion)](const CancellationFlag& cancellation) {
        if (cancellation.isCancelled()) {
            completion({});
            return;
        }
        // performAndWait blocks until the body has finished on the context's queue, so capturing
        // cancellation and completion by reference stays valid.
        context->performAndWait([&] {
            runExportToDeviceEventStore(cancellation, deletionRequests, rules, *context,
                                        calendarsRootPath, completion);
        });
    };
}
