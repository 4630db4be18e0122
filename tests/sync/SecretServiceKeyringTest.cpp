// The keyring through the freedesktop Secret Service, on a private bus with a
// service of the test's own and no desktop name set: passwords go there,
// whatever the desktop.

#include "sync/CloudAccountSettings.h"
#include "sync/SecretServiceKeyring.h"

#include "support/FakeSecretService.h"
#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>

#include <unistd.h>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Clears the three desktop variables for each test and brings up a bus of the test's own, so the
// keyring that is chosen and every D-Bus call stay inside the test.
class SecretServiceKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each variable's earlier value is saved before it is unset; qgetenv yields an empty array
        // for a variable that was never set.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_SESSION_VERSION"}) {
            m_saved.emplace_back(name, qgetenv(name));
            qunsetenv(name);
        }
        // An ASSERT in SetUp stops the test before its body runs when the private bus failed to
        // come up.
        ASSERT_TRUE(bus.isUp());
    }
    void TearDown() override {
        // Only variables that had a non-empty value are put back; the rest stay unset, as SetUp
        // left them.
        for (const auto& [name, value] : m_saved) {
            if (!value.isEmpty()) {
                qputenv(name, value);
            }
        }
    }

    // The bus that each test hands to FakeSecretService through serviceConnection().
    PrivateSessionBus bus;

private:
    // Pairs of a variable name and its value from before SetUp, in the order they were unset.
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// The store is built with no arguments; with no desktop named, the passwords must land in the fake
// service's items.
TEST_F(SecretServiceKeyringTest, TheDesktopKeyringKeepsEachAccountsPasswordInTheSecretService) {
    FakeSecretService service(bus.serviceConnection());
    KeyringSecretStore keyring;
    // Before any write, reading gives no password.
    EXPECT_FALSE(keyring.readPassword(u"anna@db:5432/j"_s));
    ASSERT_TRUE(keyring.writePassword(u"anna@db:5432/j"_s, u"first ü"_s));
    ASSERT_TRUE(keyring.writePassword(u"ben@db:5432/j"_s, u"other"_s));
    ASSERT_TRUE(keyring.writePassword(u"anna@db:5432/j"_s, u"second"_s));  // replaces
    // Writing the same account again replaces its item, so three writes for two accounts leave two
    // items.
    ASSERT_EQ(service.items.size(), 2u);
    // Whichever item begin() yields carries the service attribute the store files its items under.
    EXPECT_EQ(service.items.begin()->second.attributes.value(u"service"_s),
              u"tovquel.corvinta2.cloud"_s);
    EXPECT_EQ(keyring.readPassword(u"anna@db:5432/j"_s), u"second"_s);
    EXPECT_EQ(keyring.readPassword(u"ben@db:5432/j"_s), u"other"_s);

    EXPECT_TRUE(keyring.removePassword(u"anna@db:5432/j"_s));
    EXPECT_FALSE(keyring.readPassword(u"anna@db:5432/j"_s));
    EXPECT_EQ(service.items.size(), 1u);
    // Every call closes the session it opened with the service, so the count is back to zero.
    EXPECT_EQ(service.openSessions, 0);  // every session closed
}

TEST_F(SecretServiceKeyringTest, ALockedKeyringOpensThroughItsPromptOrRefuses) {
    FakeSecretService service(bus.serviceConnection());
    // Built directly with the service attribute and no connection argument, unlike the test
    // without a bus.
    SecretServiceKeyring keyring(u"tovquel.corvinta2.cloud"_s);
    ASSERT_TRUE(keyring.isAvailable());

    // While locked, a write asks for an unlock prompt; a dismissed prompt refuses the write and
    // makes no item.
    service.locked = true;
    service.dismissPrompts = true;  // the user cancels the unlock prompt
    EXPECT_FALSE(keyring.writePassword(u"a"_s, u"pw"_s));
    EXPECT_TRUE(service.items.empty());
    EXPECT_EQ(service.prompts, 1);

    // The second write's prompt succeeds, so the item is stored and the prompt count reaches 2.
    service.dismissPrompts = false;  // and then types the keyring's password
    EXPECT_TRUE(keyring.writePassword(u"a"_s, u"pw"_s));
    EXPECT_EQ(service.prompts, 2);
    // Locking again makes the read go through a prompt of its own, so the count rises from 2 to 3.
    service.locked = true;
    EXPECT_EQ(keyring.readPassword(u"a"_s), u"pw"_s);
    EXPECT_EQ(service.prompts, 3);
}

TEST_F(SecretServiceKeyringTest, WithoutABusThereIsNoSecretService) {
    // The connection is named but was never opened, so it is not connected: availability is false
    // and each call fails without reaching any service.
    SecretServiceKeyring keyring(u"tovquel.corvinta2.cloud"_s,
                                 QDBusConnection(u"corvinta-test-no-bus"_s));
    EXPECT_FALSE(keyring.isAvailable());
    EXPECT_FALSE(keyring.writePassword(u"a"_s, u"pw"_s));
    EXPECT_FALSE(keyring.readPassword(u"a"_s));
}

// Another program owning the service's name may answer with any types.
// Such a reply, or one holding more than a keyring can (items, secret
// bytes), fails the call with a log entry naming the method, and nothing of
// the password reaches the log or standard error.
TEST_F(SecretServiceKeyringTest, AReplyOfOtherTypesOrSizesFailsTheCallAndLogsNoSecret) {
    // Which keyring call the row exercises, and what that call must return.
    enum class Outcome { noPassword, notWritten, notRemoved };
    struct Row {
        QString method;
        // The reply's D-Bus signature and a note, shown by SCOPED_TRACE.
        const char* reply;
        // The reply's arguments, given the path of the account's item.
        std::function<QVariantList(const QString&)> arguments;
        Outcome expected;
    };
    const QString password = u"s3cr3t-pw"_s;
    // Wraps a list of ints as an array-of-int argument.
    const auto ints = [](const QList<int>& values) { return QVariant::fromValue(values); };
    // Builds one D-Bus structure from whatever fill streams into it.
    const auto structure = [](const std::function<void(QDBusArgument&)>& fill) {
        QDBusArgument argument;
        argument.beginStructure();
        fill(argument);
        argument.endStructure();
        return QVariant::fromValue(argument);
    };
    const auto path = [](const QString& text) { return QDBusObjectPath(text); };
    const QDBusObjectPath session(FakeSecretService::root() + u"/session/s1"_s);
    // The root object path, used in the CreateItem row as an answer that names no object.
    const QVariant none = QVariant::fromValue(path(u"/"_s));

    const std::vector<Row> rows = {
        {u"SearchItems"_s, "aiai",
         [&](const QString&) {
             return QVariantList{ints({1, 2}), ints({3})};
         },
         Outcome::noPassword},
        {u"SearchItems"_s, "aoao with one path too many",
         [&](const QString& item) {
             QList<QDBusObjectPath> paths{path(item)};
             // The real item's path plus maximumItems more gives maximumItems + 1 paths, one past
             // the limit.
             for (int i = 0; i < SecretServiceKeyring::maximumItems; ++i) {
                 paths << path(FakeSecretService::collection() + u"/x"_s + QString::number(i));
             }
             return QVariantList{QVariant::fromValue(paths),
                                 QVariant::fromValue(QList<QDBusObjectPath>())};
         },
         Outcome::noPassword},
        {u"GetSecret"_s, "s", [&](const QString&) { return QVariantList{password}; },
         Outcome::noPassword},
        {u"GetSecret"_s, "(sss)",
         [&](const QString&) {
             return QVariantList{structure([&](QDBusArgument& secret) {
                 secret << password << password << u"text/plain"_s;
             })};
         },
         Outcome::noPassword},
        {u"GetSecret"_s, "(iiii)",
         [&](const QString&) {
             return QVariantList{
                 structure([](QDBusArgument& secret) { secret << 1 << 2 << 3 << 4; })};
         },
         Outcome::noPassword},
        {u"GetSecret"_s, "(oayays) with a secret one byte too long",
         [&](const QString&) {
             return QVariantList{structure([&](QDBusArgument& secret) {
                 // Session path, empty parameters, a value one byte past maximumSecretBytes, and a
                 // content type.
                 secret << session << QByteArray()
                        << QByteArray(SecretServiceKeyring::maximumSecretBytes + 1, 'x')
                        << u"text/plain"_s;
             })};
         },
         Outcome::noPassword},
        {u"CreateItem"_s, "ii",
         [&](const QString&) {
             return QVariantList{1, 2};
         },
         Outcome::notWritten},
        {u"CreateItem"_s, "oo naming neither an item nor a prompt",
         [&](const QString&) {
             return QVariantList{none, none};
         },
         Outcome::notWritten},
        {u"Delete"_s, "ai", [&](const QString&) { return QVariantList{ints({0})}; },
         Outcome::notRemoved},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method.toStdString() + " answered with " + row.reply);
        // Each row gets a fresh service and keyring, so a reply forged for one row never reaches
        // the next.
        FakeSecretService service(bus.serviceConnection());
        SecretServiceKeyring keyring(u"tovquel.corvinta2.cloud"_s);
        // The real write comes before the reply is forged, so the account has an item and only the
        // method under test answers wrongly.
        ASSERT_TRUE(keyring.writePassword(u"a"_s, password));
        ASSERT_EQ(service.items.size(), 1u);
        // The key of the single item is its path, which the SearchItems row puts among the paths
        // it returns.
        service.replies[row.method] = row.arguments(service.items.begin()->first);

        // The captures start after setup, so only output of the failing call is checked.
        LogCapture log;
        StderrCapture errors;
        switch (row.expected) {
            case Outcome::noPassword:
                EXPECT_EQ(keyring.readPassword(u"a"_s), std::nullopt);
                break;
            case Outcome::notWritten:
                EXPECT_FALSE(keyring.writePassword(u"b"_s, password));
                break;
            case Outcome::notRemoved:
                EXPECT_FALSE(keyring.removePassword(u"a"_s));
                break;
        }
        EXPECT_TRUE(log.contains(row.method.toStdString())) << log.text();
        // A fragment of the password is searched for, and any log holding the password also holds
        // the fragment.
        EXPECT_FALSE(log.contains("s3cr3t")) << log.text();
        EXPECT_FALSE(errors.text().contains("s3cr3t")) << errors.text().toStdString();
    }
}

}  // namespace
