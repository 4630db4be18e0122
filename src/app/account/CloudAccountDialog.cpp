/*
 * Edits the cloud account. It fills a form from the saved settings and keyring, turns the fields
 * into a CloudAccount, and stores it on Save. Testing builds a throwaway container through the
 * injected factory and asks for the account status; the answer hops to the main queue before the
 * status line changes. Save is refused while the store's sync loop holds its lock. savedAccount is
 * set only when loading the settings afterwards finds an account. Sharing buttons hand off to
 * SharePresenter, and async callbacks check a weak copy of m_alive before they touch the dialog.
 */
#include "app/account/CloudAccountDialog.h"

#include "app/account/SharePresenter.h"
#include "core/Localization.h"
#include "database/CloudKitStore.h"
#include "platform/foundation/MainQueue.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// All widgets are parented to the dialog, so Qt deletes them with it. m_secrets is held by
// reference, so the SecretStore must outlive the dialog.
CloudAccountDialog::CloudAccountDialog(SettingsStore settings, SecretStore& secrets,
                                       ContainerFactory containerFactory, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_secrets(secrets),
      m_containerFactory(std::move(containerFactory)),
      m_server(new QLineEdit(this)),
      m_port(new QSpinBox(this)),
      m_database(new QLineEdit(this)),
      m_userName(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_testButton(new QPushButton(localized(QStringLiteral("TEST CONNECTION")), this)),
      m_status(new QLabel(this)) {
    setWindowTitle(localized(QStringLiteral("CLOUD ACCOUNT")));
    // These object names let findChild locate the fields by name.
    m_server->setObjectName(QStringLiteral("server"));
    m_port->setObjectName(QStringLiteral("port"));
    m_database->setObjectName(QStringLiteral("database"));
    m_userName->setObjectName(QStringLiteral("userName"));
    m_password->setObjectName(QStringLiteral("password"));
    // The port covers the full TCP range, and 5432 is only the default for an empty form. A saved
    // account's port replaces it further down.
    m_port->setRange(1, 65535);
    m_port->setValue(5432);
    m_password->setEchoMode(QLineEdit::Password);
    m_status->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(localized(QStringLiteral("SERVER")), m_server);
    form->addRow(localized(QStringLiteral("PORT")), m_port);
    form->addRow(localized(QStringLiteral("DATABASE NAME")), m_database);
    form->addRow(localized(QStringLiteral("USER NAME")), m_userName);
    form->addRow(localized(QStringLiteral("PASSWORD")), m_password);
    // Save and Cancel map to accepted and rejected. The test button is added with ActionRole, so
    // pressing it does not close the dialog.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->addButton(m_testButton, QDialogButtonBox::ActionRole);
    // Sharing belongs to the account's settings: the owner shares the
    // journal, the other parent accepts an invitation.
    auto* shareButton = new QPushButton(localized(QStringLiteral("SHARE JOURNAL…")), this);
    shareButton->setObjectName(QStringLiteral("shareJournal"));
    auto* acceptButton = new QPushButton(localized(QStringLiteral("ACCEPT INVITATION…")), this);
    acceptButton->setObjectName(QStringLiteral("acceptInvitation"));
    // Sharing needs a saved account that has synchronised: until then the
    // button says why it cannot be used.
    const QString sharingUnavailable =
        localized(QStringLiteral("SHARING NEEDS A SAVED ACCOUNT THAT HAS SYNCHRONISED"));
    // Whether sharing is possible is read once, at construction. The click handler asks again
    // through presentPrivateMasterSharingService, and a false answer shows the same reason in the
    // status line.
    const bool canShare = SharePresenter::canPresentPrivateMasterSharingService();
    shareButton->setEnabled(canShare);
    shareButton->setToolTip(canShare ? QString() : sharingUnavailable);
    connect(shareButton, &QPushButton::clicked, this, [this, shareButton, sharingUnavailable] {
        if (!SharePresenter::presentPrivateMasterSharingService(this, shareButton)) {
            m_status->setText(sharingUnavailable);
        }
    });
    connect(acceptButton, &QPushButton::clicked, this,
            [this] { SharePresenter::presentAcceptInvitation(this); });
    auto* sharing = new QHBoxLayout;
    sharing->addWidget(shareButton);
    sharing->addWidget(acceptButton);
    sharing->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(sharing);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CloudAccountDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CloudAccountDialog::reject);
    connect(m_testButton, &QPushButton::clicked, this, &CloudAccountDialog::testConnection);

    // With no saved account the fields keep their defaults: empty text and port 5432.
    if (const auto saved = CloudAccountSettings::loadWithPassword(m_settings, m_secrets)) {
        m_server->setText(saved->host);
        m_port->setValue(saved->port);
        m_database->setText(saved->database);
        m_userName->setText(saved->userName);
        m_password->setText(saved->password);
    }
}

// Destroying m_alive, which the dialog alone owns, expires every weak copy handed to callbacks.
// Answers that arrive later then return without touching the widgets.
CloudAccountDialog::~CloudAccountDialog() = default;

// Host, database and user name are trimmed, but the password is taken exactly as typed, so leading
// or trailing spaces in it count. The asset folder is always the default one.
cloud::CloudAccount CloudAccountDialog::account() const {
    cloud::CloudAccount account;
    account.host = m_server->text().trimmed();
    account.port = m_port->value();
    account.database = m_database->text().trimmed();
    account.userName = m_userName->text().trimmed();
    account.password = m_password->text();
    account.assetFolder = CloudAccountSettings::defaultAssetFolder();
    return account;
}

// couldNotDetermine falls through to the unknown text, as does any value outside the listed cases.
QString CloudAccountDialog::statusText(cloud::AccountStatus status) {
    switch (status) {
        case cloud::AccountStatus::available:
            return localized(QStringLiteral("ACCOUNT AVAILABLE"));
        case cloud::AccountStatus::noAccount:
            return localized(QStringLiteral("ACCOUNT NOT FOUND"));
        case cloud::AccountStatus::restricted:
            return localized(QStringLiteral("ACCOUNT RESTRICTED"));
        case cloud::AccountStatus::temporarilyUnavailable:
            return localized(QStringLiteral("ACCOUNT TEMPORARILY UNAVAILABLE"));
        case cloud::AccountStatus::couldNotDetermine:
            break;
    }
    return localized(QStringLiteral("ACCOUNT STATUS UNKNOWN"));
}

QString CloudAccountDialog::statusText() const { return m_status->text(); }

// Focus goes to the server field whenever it is empty, even if the user name is empty too.
// statusShown is emitted on this path as well as after a real answer.
void CloudAccountDialog::testConnection() {
    // Without a server or a user name there is nobody to ask: say what is
    // missing instead of an answer about an account that was never named.
    const bool noServer = m_server->text().trimmed().isEmpty();
    const bool noUser = m_userName->text().trimmed().isEmpty();
    if (noServer || noUser) {
        m_status->setText(localized(noServer && noUser
                                        ? QStringLiteral("ENTER THE SERVER AND THE USER NAME FIRST")
                                    : noServer ? QStringLiteral("ENTER THE SERVER FIRST")
                                               : QStringLiteral("ENTER THE USER NAME FIRST")));
        (noServer ? m_server : m_userName)->setFocus(Qt::OtherFocusReason);
        emit statusShown();
        return;
    }
    // The test button stays disabled until the status callback re-enables it, so a second test
    // cannot start while one is running.
    m_testButton->setEnabled(false);
    m_status->setText(localized(QStringLiteral("CHECKING ACCOUNT")));
    // The previous test's container finishes its call before it goes.
    m_testContainer = m_containerFactory(account());
    // The status callback may come from another thread. It is posted to the main queue, and the
    // alive check runs there, just before the widgets are used.
    const std::weak_ptr<int> alive = m_alive;
    m_testContainer->accountStatus(
        [this, alive](cloud::AccountStatus status, const cloud::OptionalError&) {
            foundation::MainQueue::async([this, alive, status] {
                if (!alive.lock()) {
                    return;
                }
                // Only the status picks the text; the error passed alongside it is not shown.
                m_status->setText(statusText(status));
                m_testButton->setEnabled(true);
                emit statusShown();
            });
        });
}

// Each early return leaves the dialog open with the typed fields intact.
void CloudAccountDialog::accept() {
    // The account a running pass talks to is not exchanged under it; what
    // was typed stays for a second try.
    if (CloudKitStore::shared().isLockedForSyncLoop()) {
        m_status->setText(localized(QStringLiteral("TRY AGAIN WHEN SYNCHRONISATION HAS ENDED")));
        return;
    }
    // The account is taken once, so the saved copy and the copy kept in m_savedAccount match,
    // password included.
    const cloud::CloudAccount typed = account();
    if (!CloudAccountSettings::save(typed, m_settings, m_secrets)) {
        m_status->setText(localized(QStringLiteral("UNABLE TO SAVE PASSWORD")));
        return;
    }
    // Fields cleared of the server or the user name save no account, as
    // loading the settings answers.
    m_savedAccount = CloudAccountSettings::load(m_settings) ? std::optional(typed) : std::nullopt;
    // The dialog closes with Accepted only after the save succeeded.
    QDialog::accept();
}
