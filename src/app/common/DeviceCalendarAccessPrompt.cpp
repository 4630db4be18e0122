#include "app/common/DeviceCalendarAccessPrompt.h"

#include "core/Localization.h"
#include "platform/devicecalendar/EventStore.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using devicecalendar::AuthorizationStatus;
using devicecalendar::EventStore;
using namespace Qt::StringLiterals;

namespace DeviceCalendarAccessPrompt {

namespace {

std::function<void(QMessageBox*)>& questionObserver() {
    static std::function<void(QMessageBox*)> observer;
    return observer;
}

}  // namespace

void setQuestionObserverForTesting(std::function<void(QMessageBox*)> observer) {
    questionObserver() = std::move(observer);
}

QWidget* questionParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

bool ask(QWidget* parent, const QString& calendarsFolder) {
    QMessageBox question(parent);
    question.setIcon(QMessageBox::Question);
    question.setWindowTitle(localized(u"SYSTEM CALENDARS"_s));
    question.setText(localized(u"ALLOW ACCESS TO YOUR CALENDARS?"_s));
    question.setInformativeText(
        localized(u"CALENDAR ACCESS / EXPLANATION [FOLDER]"_s,
                  {{u"[FOLDER]"_s, QDir::toNativeSeparators(calendarsFolder)}}));
    QPushButton* allow = question.addButton(localized(u"ALLOW"_s), QMessageBox::AcceptRole);
    QPushButton* refuse = question.addButton(localized(u"DON'T ALLOW"_s), QMessageBox::RejectRole);
    question.setDefaultButton(allow);
    question.setEscapeButton(refuse);
    if (parent) {
        question.setWindowModality(Qt::WindowModal);
    }
    if (questionObserver()) {
        QTimer::singleShot(0, &question, [&question] {
            if (questionObserver()) {
                questionObserver()(&question);
            }
        });
    }
    question.exec();
    return question.clickedButton() == allow;
}

void install() {
    EventStore::setAccessPrompt(
        [] { return ask(questionParent(), EventStore::configuredRootPath()); });
    // Asked again after "Don't Allow": an answer that allows now is kept, and
    // the store hears of it as of any change of the calendars.
    EventStore::setAccessSettingsOpener([] {
        if (!ask(questionParent(), EventStore::configuredRootPath())) {
            return true;
        }
        EventStore::setAuthorizationStatus(AuthorizationStatus::fullAccess);
        foundation::NotificationCenter::defaultCenter().post(EventStore::changedNotificationName());
        return true;
    });
}

}  // namespace DeviceCalendarAccessPrompt
