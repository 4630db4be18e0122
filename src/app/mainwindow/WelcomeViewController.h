#pragma once

// The welcome window, which greets a user whose journal is still empty. It
// thanks the user, explains the next step and has one primary button (the
// default button, so Return presses it): "SETUP PERSONS" while the journal
// has no event and lacks a caregiver or a child, "DISMISS/CONTINUE" (closes
// the window) afterwards. While a synchronisation pass runs (at launch the
// first one), an indeterminate progress bar with "CHECKING ICLOUD" shows and
// the primary button is disabled. The window follows the store's change
// notification, so it turns to the continue state as soon as the persons
// are there.
//
// The window is its own controller. At most one is open: presenting again
// brings it to the front. It deletes itself when it closes.

#include "app/common/ClosableWhenMainWindowCloses.h"
#include "app/common/ShellInterfaces.h"

#include "core/SettingsStore.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CloudKitStore;
class QLabel;
class QProgressBar;
class QPushButton;

struct WelcomeServices {
    // The shared store when none.
    CloudKitStore* store = nullptr;
    // Opens the persons window; none beeps.
    WindowPresenter* persons = nullptr;
    // Opens the user guide; the desktop's when none.
    UrlOpener* urlOpener = nullptr;
    // "CONTACT SUPPORT": the application's support message; none beeps.
    std::function<void()> composeSupportEmail;
    // QApplication's beep when none.
    std::function<void()> beep;
    // Where the links' addresses are read.
    SettingsStore settings = SettingsStore::standard();
};

class WelcomeViewController : public QDialog, public ClosableWhenMainWindowCloses {
    Q_OBJECT

public:
    enum class PrimaryAction { setupPersons, dismiss };

    // No event is stored, and the persons hold no caregiver or no child. A
    // store without a context counts as holding no persons.
    static bool needsPersonsSetup(CloudKitStore& store);
    // The open welcome windows, in the order of the application's windows.
    static QList<WelcomeViewController*> existingControllers();
    // A new, not yet shown window.
    static WelcomeViewController* newWindow(WelcomeServices services);
    // Shows a new window, or brings the open one to the front, centred over
    // the parent when there is one. Answers the shown window.
    static WelcomeViewController* beginPresentingInWindow(WelcomeServices services,
                                                          QWidget* parent = nullptr);

    ~WelcomeViewController() override;

    // Texts, primary action and busy state from the store.
    virtual void updateContent();
    void handleCloudKitStoreDidChange();

    void handleShowUserGuide();
    void handleContactSupport();
    void handleSetupPersons();
    void handleContinue();
    // The main window closes: so does this one (it always may).
    void closeWithMainWindow() override;

    bool shouldPromptToSetupPersons() const { return m_shouldPromptToSetupPersons; }
    PrimaryAction primaryAction() const { return m_primaryAction; }

    QLabel* welcomeTitleTextField() const { return m_welcomeTitleTextField; }
    QLabel* welcomeSubtitleTextField() const { return m_welcomeSubtitleTextField; }
    QLabel* messageTextField() const { return m_messageTextField; }
    QProgressBar* syncProgressIndicator() const { return m_syncProgressIndicator; }
    QLabel* syncTitleTextField() const { return m_syncTitleTextField; }
    QPushButton* tertiaryButton() const { return m_tertiaryButton; }
    QPushButton* sendFeedbackButton() const { return m_sendFeedbackButton; }
    QPushButton* primaryButton() const { return m_primaryButton; }

    // Escape closes the window, as its close button does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit WelcomeViewController(WelcomeServices services);
    CloudKitStore& store() const;
    void performPrimaryAction();
    void beep();

    WelcomeServices m_services;
    std::unique_ptr<UrlOpener> m_ownOpener;
    QLabel* m_welcomeTitleTextField;
    QLabel* m_welcomeSubtitleTextField;
    QLabel* m_messageTextField;
    QProgressBar* m_syncProgressIndicator;
    QLabel* m_syncTitleTextField;
    QPushButton* m_tertiaryButton;
    QPushButton* m_sendFeedbackButton;
    QPushButton* m_primaryButton;
    std::optional<QString> m_lastPersistentContentChangeToken;
    bool m_shouldPromptToSetupPersons = true;
    PrimaryAction m_primaryAction = PrimaryAction::dismiss;
    // Cleared once the window closes; a closed window is no longer presented.
    bool m_isOpen = true;
    std::uint64_t m_observer = 0;
};

// The presenter the application delegate uses at the end of the launch.
class WelcomeWindowPresenter : public WelcomePresenter {
public:
    explicit WelcomeWindowPresenter(WelcomeServices services) : m_services(std::move(services)) {}
    bool needsPersonsSetup() const override;
    bool beginPresentingInWindow(QWidget* parent) override;

private:
    WelcomeServices m_services;
};
