#pragma once

// A temporary journal, settings file and environment for the preference
// panes, a recording authenticator, and helpers that answer the panes'
// modal alerts.

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/preferences/PreferencesServices.h"
#include "core/Localization.h"
#include "database/CloudKitStore.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "sync/NetworkMonitor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class RecordingAuthenticator : public authentication::OwnerAuthenticator {
public:
    void authenticateOwner(
        const QString& reason,
        std::function<void(authentication::OwnerAuthenticationResult)> completion) override {
        reasons.push_back(reason);
        pending.push_back(std::move(completion));
    }
    // Answers every waiting request.
    void respond(authentication::OwnerAuthenticationResult result) {
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& completion : waiting) {
            completion(result);
        }
    }
    std::vector<QString> reasons;
    std::vector<std::function<void(authentication::OwnerAuthenticationResult)>> pending;
};

class PreferencesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        foundation::UserDefaults::resetStandardForTesting(folder.filePath("defaults.plist"));
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.filePath("store"));
        Localization::reset();
        NetworkMonitor::shared().handlePathUpdate(NetworkMonitor::PathStatus::satisfied);
    }
    void TearDown() override {
        // Windows that close with the main window close without questions.
        ClosableWhenMainWindowCloses::closeAll();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                window->close();
            }
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
        foundation::UserDefaults::resetStandardForTesting();
    }

    CloudKitStore& store() { return CloudKitStore::shared(); }

    void loadStore() {
        store().startStoreSync();
        QCoreApplication::processEvents();
        ASSERT_NE(store().persistentContainer(), nullptr);
        ASSERT_FALSE(store().isLockedForSyncLoop());
    }

    PreferencesServices services() {
        PreferencesServices result;
        result.authenticator = authenticator;
        result.beep = [this] { ++beeps; };
        result.requestNotificationAuthorization = [this] { ++notificationRequests; };
        result.presentAccountDialog = [this](QWidget*) { ++accountDialogs; };
        result.presentSharing = [this](QWidget*, QWidget*) {
            ++sharingDialogs;
            return true;
        };
        result.openURL = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        result.fullUserName = [this] { return fullName; };
        result.calendars = [this] { return calendars; };
        result.calendarAccessGranted = [this] { return calendarAccess; };
        result.requestCalendarAccess = [this] { ++calendarAccessRequests; };
        return result;
    }

    // The next modal alert is answered with the button of the title; the
    // alert's message is kept. Runs `during` first while the alert is open.
    void answerNextAlert(const QString& buttonTitle, std::function<void()> during = {}) {
        QTimer::singleShot(0, [this, buttonTitle, during] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no alert is open";
                return;
            }
            alertMessages.push_back(box->text());
            alertFormats.push_back(box->textFormat());
            if (during) {
                during();
                if (QApplication::activeModalWidget() != box) {
                    return;
                }
            }
            if (buttonTitle == QStringLiteral("Escape")) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
                return;
            }
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == buttonTitle) {
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << buttonTitle.toStdString();
            box->done(-1);
        });
    }

    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    std::shared_ptr<RecordingAuthenticator> authenticator =
        std::make_shared<RecordingAuthenticator>();
    int beeps = 0;
    int notificationRequests = 0;
    int accountDialogs = 0;
    int sharingDialogs = 0;
    int calendarAccessRequests = 0;
    std::vector<QUrl> opened;
    QString fullName = QStringLiteral("Alex Doe");
    std::vector<DeviceCalendarPointer> calendars;
    bool calendarAccess = true;
    std::vector<QString> alertMessages;
    std::vector<Qt::TextFormat> alertFormats;
};
