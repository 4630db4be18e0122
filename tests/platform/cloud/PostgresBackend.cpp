/*
 * Runs the backend tests against a live PostgreSQL cluster. The administrator's connection
 * settings come from a key=value file written by the cluster fixture, and one administrator
 * connection then creates a login role per test user, ages invitations and changes the server
 * epoch. Containers sign in as the user with the password kept in memory. makePostgresBackend
 * records a test failure and returns null when the file is missing or the server cannot be
 * reached.
 */
#include "CloudBackend.h"

#include "platform/cloud/PostgresCloud.h"
#include "platform/cloud/PostgresConnection.h"

#include <QFile>
#include <QRandomGenerator>
#include <QUuid>

namespace cloudtest {

namespace {

// The administrator's connection that the cluster fixture wrote.
std::optional<CloudAccount> adminAccount() {
    QFile file(QStringLiteral(CORVINTA_TEST_PG_ENV));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::map<QString, QString> values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Lines with no '=' or one at the start are skipped; the value keeps everything after the
        // first '=', so "PGPASSWORD=a=b" gives "a=b". Missing keys leave empty strings, and an
        // empty port reads as 0.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
    }
    CloudAccount account;
    account.host = values["PGHOST"];
    account.port = values["PGPORT"].toInt();
    account.database = values["PGDATABASE"];
    account.userName = values["PGUSER"];
    account.password = values["PGPASSWORD"];
    return account;
}

class PostgresBackend : public CloudBackend {
public:
    explicit PostgresBackend(CloudAccount admin)
        : m_admin(std::move(admin)), m_connection(m_admin) {}

    bool start() {
        const OptionalError error = m_connection.open();
        if (error)
            ADD_FAILURE() << "cannot reach the test server: "
                          << error->localizedDescription().toStdString();
        return !error;
    }

    QString newUser() override {
        const QString name =
            QStringLiteral("p") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString password = QUuid::createUuid().toString(QUuid::Id128);
        auto statement = m_connection.exec(
            "SELECT format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE corvinta_parents', $1::text, "
            "$2::text)",
            {PgParam::text(name), PgParam::text(password)});
        EXPECT_TRUE(std::holds_alternative<PgResult>(statement));
        if (auto* row = std::get_if<PgResult>(&statement)) {
            const OptionalError error = m_connection.run(row->text(0, 0).toUtf8().constData());
            EXPECT_FALSE(error) << error->localizedDescription().toStdString();
        }
        // The password is kept even when creating the role failed, so a later sign-in fails at the
        // server rather than here.
        m_passwords[name] = password;
        return name;
    }

    std::unique_ptr<CloudContainer> container(const QString& user,
                                              const QString& assetFolder) override {
        // account never returns empty here; for a user never made, operator[] on the password map
        // adds an empty password.
        CloudAccount signIn = *account(user);
        signIn.assetFolder = assetFolder;
        return std::make_unique<PostgresCloudContainer>(signIn);
    }

    void expireInvitations() override {
        // This ages every invitation on the server, not only those of one test's users.
        EXPECT_FALSE(m_connection.run(
            "UPDATE cloud.invitations SET expires_at = now() - interval '1 second'"));
    }
    // Tokens of every test read as expired afterwards; the tests that run
    // meanwhile expect that of no token they hold.
    void restoreFromBackup() override {
        EXPECT_FALSE(m_connection.run("UPDATE cloud.server SET epoch = gen_random_uuid()"));
    }

    std::optional<CloudAccount> account(const QString& user) override {
        CloudAccount account = m_admin;
        account.userName = user;
        account.password = m_passwords[user];
        return account;
    }
    void dropConnections(const QString& user) override {
        // Ends every server session opened under that user's name, including those held by its
        // containers.
        auto dropped = m_connection.exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1",
            {PgParam::text(user)});
        EXPECT_TRUE(std::holds_alternative<PgResult>(dropped));
    }

private:
    CloudAccount m_admin;
    PgConnection m_connection;
    std::map<QString, QString> m_passwords;
};

}  // namespace

std::unique_ptr<CloudBackend> makePostgresBackend() {
    const std::optional<CloudAccount> admin = adminAccount();
    if (!admin) {
        ADD_FAILURE() << "the PostgreSQL test cluster is not running (" CORVINTA_TEST_PG_ENV ")";
        return nullptr;
    }
    auto backend = std::make_unique<PostgresBackend>(*admin);
    // start has already recorded the reason as a test failure.
    if (!backend->start()) {
        return nullptr;
    }
    return backend;
}

}  // namespace cloudtest
