// Quitting while the report renders, in a child process that then ends the
// way the program does (static objects torn down by exit): the process must
// end by itself, with no thread left to abort it, and no partly written
// report may stay behind under any name.

#include "app/shell/AppDelegate.h"
#include "app/shell/CloudKitStorePassState.h"

#include "support/ForkedChild.h"

#include "core/ApplicationFolders.h"
#include "core/CustodyEvent.h"
#include "core/PersistentUserSettings.h"
#include "database/CloudKitStore.h"
#include "database/EventManagedObject.h"
#include "database/PersonManagedObject.h"
#include "devicecalendars/DeviceEventStore.h"
#include "report/ReportSettings.h"
#include "services/BackgroundServiceStore.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentContainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using foundation::Date;

constexpr double day = 24 * 3600.0;
const Date firstDay(788'918'400.0 - 3600.0);  // 2026-01-01 00:00 in Berlin

QString renderedReportsPath() {
    return ApplicationFolders::applicationSupportPath().value_or(QString()) +
           QStringLiteral("/RenderedReports");
}

// Sixty days of care with long notes: a report of many pages.
bool writeJournal(objectstore::ManagedObjectContext& context) {
    for (const auto& [identifier, type] : {std::pair{"MUM", CustodyPersonType::caregiver},
                                           {"DAD", CustodyPersonType::caregiver},
                                           {"ANNA", CustodyPersonType::child}}) {
        CustodyPerson person = CustodyPerson::initNew(type);
        person.identifier = QString::fromLatin1(identifier);
        person.blobContainer.parentIdentifier = person.identifier;
        person.name = person.nick = person.identifier;
        PersonManagedObject::insertPerson(person, context);
    }
    const QString notes = QStringLiteral("School run, homework, swimming, dinner. ").repeated(150);
    for (int d = 0; d < 60; ++d) {
        CustodyEvent event =
            CustodyEvent::initNew(CustodyEventType::care, QStringLiteral("E%1").arg(d));
        event.status = CustodyEventStatus::actual;
        event.title = QStringLiteral("Care");
        event.notes = notes;
        event.caregiver = d % 2 ? QStringLiteral("MUM") : QStringLiteral("DAD");
        event.beneficiaries = {QStringLiteral("ANNA")};
        event.plannedDateFrom = Date(firstDay.timeIntervalSinceReferenceDate() + d * day);
        event.plannedDateTo = Date(firstDay.timeIntervalSinceReferenceDate() + (d + 1) * day);
        event.dateFrom = event.plannedDateFrom;
        event.dateTo = event.plannedDateTo;
        event.alignRelatedProperties();
        EventManagedObject::insertEvent(event, context);
    }
    return CloudKitStore::shared().savePersistentContentChangesPostingNotification(true);
}

// The child's part; answers the exit code, or a failure with its reason.
int quitWhileTheReportRenders(const QString& folder) {
    const auto fail = [](const char* reason) {
        std::fprintf(stderr, "%s\n", reason);
        return 1;
    };
    foundation::UserDefaults::resetStandardForTesting(folder + QStringLiteral("/defaults.plist"));
    CloudKitStore::resetSharedForTesting(folder);
    CloudKitStore::shared().startStoreSync();
    QCoreApplication::processEvents();
    if (!CloudKitStore::shared().persistentContainer() ||
        !writeJournal(*CloudKitStore::shared().persistentContainer()->viewContext())) {
        return fail("the journal could not be written");
    }
    ReportSettings settings;
    settings.userApproved = true;
    settings.periodType = ReportSettings::PeriodType::custom;
    settings.customDateInterval = foundation::DateInterval(
        firstDay, Date(firstDay.timeIntervalSinceReferenceDate() + 60 * day));
    saveUserSettings(settings);

    CloudKitStorePassState passState;
    AppDelegateServices services;
    services.sync = &passState;
    BackgroundServiceStore& background = BackgroundServiceStore::shared();
    bool quitRequested = false;
    services.quit = [&quitRequested] { quitRequested = true; };
    AppDelegate delegate(std::move(services));

    background.addRenderReportOperation();
    // Quit as soon as the rendering is under way.
    while (!background.reportRenderResult().renderInProgress) {
        if (background.mediumPriorityQueue().operationCount() == 0 &&
            background.lowestPriorityQueue().operationCount() == 0 &&
            background.userInteractiveQueue().operationCount() == 0) {
            const ReportRenderResult& result = background.reportRenderResult();
            std::fprintf(stderr, "in progress %d, pages %d, error %d\n", result.renderInProgress,
                         result.pageCount, result.error ? int(*result.error) : -1);
            return fail("the report was done before the quit");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    if (!delegate.requestQuit() || !quitRequested) {
        return fail("quitting was refused while the report rendered");
    }
    // What the program does once its event loop has ended.
    finishBackgroundOperations(background);
    QCoreApplication::processEvents();
    if (background.reportRenderResult().error != ReportRenderError::cancelled ||
        background.reportURL()) {
        return fail("the rendering was not cancelled");
    }
    return 0;
}

TEST(QuitWhileRendering, EndsTheProcessCleanlyAndLeavesNoPartialReport) {
    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A worker thread of an earlier test's device store would not exist in
    // the child, whose exit would then wait for it forever.
    DeviceEventStore::resetSharedForTesting();
    const ChildOutcome outcome = runInChild([&folder] {
        // exit, not _exit: the static objects, among them the background
        // queues and the store, are torn down as at the program's end.
        std::exit(quitWhileTheReportRenders(folder.path()));
        return 1;
    });
    EXPECT_TRUE(outcome.exited) << "killed by signal " << outcome.signal;
    EXPECT_EQ(outcome.exitCode, 0);
    // Neither the final report nor a temporary file of it stays.
    EXPECT_EQ(QDir(renderedReportsPath()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
