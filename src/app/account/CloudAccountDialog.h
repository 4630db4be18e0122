#pragma once

// Where the user sets up the cloud account: server, port, database, user
// name and password, with a button that tries the connection and shows the
// account's status. Saving keeps the account in the settings and the
// password in the keyring.

#include "core/SettingsStore.h"
#include "platform/cloud/CloudContainer.h"
#include "sync/CloudAccountSettings.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CloudAccountDialog : public QDialog {
    Q_OBJECT

public:
    using ContainerFactory =
        std::function<std::unique_ptr<cloud::CloudContainer>(const cloud::CloudAccount&)>;

    CloudAccountDialog(SettingsStore settings, SecretStore& secrets,
                       ContainerFactory containerFactory, QWidget* parent = nullptr);
    ~CloudAccountDialog() override;

    cloud::CloudAccount account() const;
    // The account as Save stored it, password included; none before, and
    // none when the fields were saved without a server or a user name.
    const std::optional<cloud::CloudAccount>& savedAccount() const { return m_savedAccount; }
    // Asks the server for the account's status; the answer shows in the status line.
    void testConnection();
    QString statusText() const;

    // The status line for an account status.
    static QString statusText(cloud::AccountStatus status);

    void accept() override;

signals:
    void statusShown();

private:
    SettingsStore m_settings;
    SecretStore& m_secrets;
    ContainerFactory m_containerFactory;
    std::unique_ptr<cloud::CloudContainer> m_testContainer;
    std::optional<cloud::CloudAccount> m_savedAccount;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    QLineEdit* m_server;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QPushButton* m_testButton;
    QLabel* m_status;
};
