#include "app/shell/CloudKitStorePassState.h"

#include "database/CloudKitStore.h"

#include "platform/foundation/Environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The pass runs on a later turn of the main loop: a load failure is reported
// once that pass has ended, and a journal that loads reports none.
TEST(CloudKitStorePassState, ReportsALoadFailureOnlyOnceThePassHasEnded) {
    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString notAFolder = folder.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct {
        QString storeFolder;
        int failures;
        bool loaded;
    } cases[] = {{folder.path(), 0, true}, {notAFolder, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storeFolder.toStdString());
        CloudKitStore::resetSharedForTesting(c.storeFolder);
        CloudKitStorePassState state;
        int failures = 0;
        state.onLoadFailure = [&failures](const QString&) { ++failures; };
        state.startPass();
        EXPECT_EQ(failures, 0);
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(CloudKitStore::shared().persistentContainer() != nullptr, c.loaded);
    }
    CloudKitStore::resetSharedForTesting();
}

}  // namespace
