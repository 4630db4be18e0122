#pragma once

// The strip under the month calendar that tells, in one sentence on a
// coloured box, what the synchronisation is doing or what went wrong. It
// offers the action that fits (user guide, fix the issue in the cloud-sync
// preferences, or update) and "CONTACT SUPPORT". It is always shown; with
// nothing to say, the box has the window's colour and carries no text.
//
// The bar keeps no state of its own: every change notification of the store
// recomputes the whole message (SyncStatusMessage.h).

#include "app/common/ShellInterfaces.h"
#include "app/common/ShellInterfaces.h"
#include "app/mainwindow/SyncStatusMessage.h"

#include "core/SettingsStore.h"

#include <QFrame>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

struct StatusBarServices {
    // Opens the user guide and the download page; the desktop's when none.
    UrlOpener* urlOpener = nullptr;
    // "FIX ISSUE" opens it on the "cloudSync" tab.
    PreferencesPresenter* preferences = nullptr;
    // "CONTACT SUPPORT": the application's support message.
    std::function<void()> composeSupportEmail;
    // When an action has nothing to show; QApplication's beep when none.
    std::function<void()> beep;
    // The store's state; the shared store's when none.
    std::function<SyncStatusSnapshot()> snapshot;
    // Where the links' addresses are read.
    SettingsStore store = SettingsStore::standard();
};

class StatusBarView : public QFrame {
    Q_OBJECT

public:
    explicit StatusBarView(StatusBarServices services = {}, QWidget* parent = nullptr);
    ~StatusBarView() override;

    // Recomputes the message and shows it; runs on every store change.
    virtual void updateContent();

    const SyncStatusMessage& message() const { return m_message; }
    // The box's fill in the current palette and appearance.
    QColor backgroundColor() const;

    QLabel* statusTextField() const { return m_statusTextField; }
    QLabel* statusImageView() const { return m_statusImageView; }
    QPushButton* actionButton() const { return m_actionButton; }
    QPushButton* contactSupportButton() const { return m_contactSupportButton; }

    void handleShowUserGuide();
    void handleFixIssue();
    void handleOpenAppStore();
    void handleContactSupport();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void performAction();
    void beep();

    StatusBarServices m_services;
    std::unique_ptr<UrlOpener> m_ownOpener;
    SyncStatusMessage m_message;
    QLabel* m_statusImageView;
    QLabel* m_statusTextField;
    QPushButton* m_actionButton;
    QPushButton* m_contactSupportButton;
    std::uint64_t m_observer = 0;
    std::uint64_t m_transferObserver = 0;
};
