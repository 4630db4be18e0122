// The preference panes and the export rule editor as a reviewer sees them,
// drawn on a real X server (Xvfb, see CMakeLists.txt) and saved in
// <build>/test-output/preferences.

#include "ExportRuleFixture.h"

#include "app/preferences/CalSyncExportRuleViewController.h"
#include "app/preferences/PreferencesViewController.h"
#include "support/Screenshots.h"
#include "sync/CloudKitStoreSync.h"

#include <QPixmap>

#include <iostream>

namespace {

using Tab = PreferencesViewController::TabIdentifier;
using namespace Qt::Literals::StringLiterals;

class PreferencesScreenshots : public ExportRuleFixture {
protected:
    void save(QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        QApplication::processEvents();
        const QString file =
            testscreenshots::outputFolder(u"preferences"_s) + '/' + name + u".png"_s;
        const QPixmap picture = widget.grab();
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
        ++saved;
    }
    int saved = 0;
};

TEST_F(PreferencesScreenshots, EveryTabThePaneStatesAndTheRuleEditor) {
    CloudKitStoreSync sync = CloudKitStoreSync::shared();
    store().setStoreStatus(CloudKitStore::StoreStatus::idle);
    sync.setLastCorrectSyncDate(foundation::now() - 3600);
    sync.setLinkedUserName(u"alex_doe_journal"_s);
    sync.setLinkedUserName(u"alex_doe_journal"_s);
    cloud::Record share = cloud::Record::makeShare(
        cloud::RecordID{u"MASTER"_s, cloud::RecordZoneID{u"z"_s, u"Sam Doe"_s}},
        cloud::RecordID{u"share"_s, cloud::RecordZoneID{u"z"_s, u"Sam Doe"_s}});
    share.mutableShare()->ownerName = u"Sam Doe"_s;
    share.mutableShare()->participants.push_back({u"alex_doe_journal"_s});
    store().obtainedShareRecordsByUserName[u"sam"_s] = share;
    storeRules({rule(u"r1"_s), rule(u"r2"_s, u"home/b"_s), rule(u"r3"_s, u"home/r"_s)});

    ASSERT_TRUE(PreferencesViewController::beginPresentingInWindow(Tab::general, services()));
    PreferencesViewController* window = PreferencesViewController::openControllers().front();
    const char* names[] = {"tab-general", "tab-cloud-sync", "tab-calendars", "tab-calendar-export",
                           "tab-database"};
    for (Tab tab : PreferencesViewController::allTabs) {
        window->selectTabViewItem(tab);
        save(*window, QString::fromLatin1(names[static_cast<int>(tab)]));
    }

    window->selectTabViewItem(Tab::cloudSync);
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::unsatisfied);
    save(*window, u"cloud-sync-offline"_s);
    NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
    store().setStoreStatus(CloudKitStore::StoreStatus::cloudDataLost);
    foundation::NotificationCenter::defaultCenter().post(CloudKitStore::didChangeNotification());
    save(*window, u"cloud-sync-database-lost"_s);

    ASSERT_TRUE(CalSyncExportRuleViewController::beginPresentingInWindow(rule(u"r1"_s), false,
                                                                         window, services()));
    QWidget* editor = CalSyncExportRuleViewController::openControllers().front()->view()->window();
    save(*editor, u"export-rule-editor"_s);
    EXPECT_EQ(saved, 8);
    std::cout << "Screenshots (" << QGuiApplication::platformName().toStdString() << ") in "
              << testscreenshots::outputFolder(u"preferences"_s).toStdString() << std::endl;
}

}  // namespace
