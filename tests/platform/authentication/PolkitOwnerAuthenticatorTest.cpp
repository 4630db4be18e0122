#include "platform/authentication/OwnerAuthenticator.h"
#include "platform/authentication/PolkitTypes.h"

#include "support/PrivateSessionBus.h"

#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <optional>

using authentication::OwnerAuthenticationResult;
using authentication::PolkitAuthorizationResult;
using authentication::PolkitOwnerAuthenticator;
using authentication::PolkitSubject;

namespace {

// A polkit authority that records every CheckAuthorization and answers as
// told: grant, deny, no agent (a challenge), an unknown action, or nothing.
class RecordingPolkitAuthority : public QDBusVirtualObject {
public:
    enum class Answer { grant, deny, noAgent, unknownAction, silent };

    struct Call {
        PolkitSubject subject;
        QString actionId;
        QMap<QString, QString> details;
        uint flags = 0;
    };

    RecordingPolkitAuthority(QDBusConnection bus, Answer answer) : m_bus(bus), answer(answer) {
        authentication::registerPolkitTypes();
        EXPECT_TRUE(m_bus.registerVirtualObject(PolkitOwnerAuthenticator::objectPath(), this));
        EXPECT_TRUE(m_bus.registerService(PolkitOwnerAuthenticator::serviceName()));
    }
    ~RecordingPolkitAuthority() override {
        m_bus.unregisterService(PolkitOwnerAuthenticator::serviceName());
        m_bus.unregisterObject(PolkitOwnerAuthenticator::objectPath());
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("CheckAuthorization")) {
            return false;
        }
        const QList<QVariant> arguments = message.arguments();
        Call call;
        if (arguments.size() == 5) {
            arguments[0].value<QDBusArgument>() >> call.subject;
            call.actionId = arguments[1].toString();
            arguments[2].value<QDBusArgument>() >> call.details;
            call.flags = arguments[3].toUInt();
        }
        calls.push_back(call);
        PolkitAuthorizationResult result;
        switch (answer) {
            case Answer::grant:
                result.isAuthorized = true;
                break;
            case Answer::deny:
                result.details.insert(QStringLiteral("polkit.dismissed"), QStringLiteral("true"));
                break;
            case Answer::noAgent:
                result.isChallenge = true;
                break;
            case Answer::unknownAction:
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.PolicyKit1.Error.Failed"),
                    QStringLiteral("Action tovquel.corvinta2.delete-database is not registered")));
                return true;
            case Answer::silent:
                return true;
        }
        connection.send(message.createReply(QVariant::fromValue(result)));
        return true;
    }

    std::vector<Call> calls;

private:
    QDBusConnection m_bus;
    Answer answer;
};

std::optional<OwnerAuthenticationResult> ask(PolkitOwnerAuthenticator& authenticator) {
    std::optional<OwnerAuthenticationResult> result;
    int completions = 0;
    authenticator.authenticateOwner(QStringLiteral("Delete the database"),
                                    [&](OwnerAuthenticationResult answer) {
                                        result = answer;
                                        ++completions;
                                    });
    EXPECT_FALSE(result) << "the answer comes later, from the event loop";
    PrivateSessionBus::waitFor([&] { return completions > 0; });
    QCoreApplication::processEvents();
    EXPECT_LE(completions, 1);
    return result;
}

TEST(PolkitOwnerAuthenticator, AnswersAsTheAuthorityDoes) {
    const struct {
        const char* name;
        RecordingPolkitAuthority::Answer answer;
        OwnerAuthenticationResult expected;
    } cases[] = {
        {"granted", RecordingPolkitAuthority::Answer::grant, OwnerAuthenticationResult::success},
        {"refused or cancelled", RecordingPolkitAuthority::Answer::deny,
         OwnerAuthenticationResult::failure},
        {"no agent to ask", RecordingPolkitAuthority::Answer::noAgent,
         OwnerAuthenticationResult::unavailable},
        {"policy not installed", RecordingPolkitAuthority::Answer::unknownAction,
         OwnerAuthenticationResult::unavailable},
    };
    for (const auto& entry : cases) {
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.isUp());
        RecordingPolkitAuthority authority(bus.serviceConnection(), entry.answer);
        PolkitOwnerAuthenticator authenticator(*bus.client);
        EXPECT_EQ(ask(authenticator), entry.expected) << entry.name;
        ASSERT_EQ(authority.calls.size(), 1u) << entry.name;
        const RecordingPolkitAuthority::Call& call = authority.calls.front();
        EXPECT_EQ(call.actionId, QStringLiteral("tovquel.corvinta2.delete-database"));
        EXPECT_EQ(call.flags, 1u) << "the agent may ask";
        EXPECT_EQ(call.subject.kind, QStringLiteral("system-bus-name"));
        EXPECT_EQ(call.subject.details.value(QStringLiteral("name")).toString(),
                  bus.client->baseService());
        EXPECT_EQ(call.details.value(QStringLiteral("polkit.message")),
                  QStringLiteral("Delete the database"));
    }
}

TEST(PolkitOwnerAuthenticator, NoServiceCannotEvaluateAndSilenceFails) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp());
    {
        PolkitOwnerAuthenticator authenticator(*bus.client);
        EXPECT_EQ(ask(authenticator), OwnerAuthenticationResult::unavailable) << "absent";
    }
    RecordingPolkitAuthority authority(bus.serviceConnection(),
                                       RecordingPolkitAuthority::Answer::silent);
    PolkitOwnerAuthenticator authenticator(*bus.client, 300);
    EXPECT_EQ(ask(authenticator), OwnerAuthenticationResult::failure) << "silent";
    EXPECT_EQ(authority.calls.size(), 1u);
}

TEST(PolkitOwnerAuthenticator, AnUnconnectedBusCannotEvaluate) {
    PolkitOwnerAuthenticator authenticator(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("corvinta-test-nowhere")));
    EXPECT_EQ(ask(authenticator), OwnerAuthenticationResult::unavailable);
    QDBusConnection::disconnectFromBus(QStringLiteral("corvinta-test-nowhere"));
}

}  // namespace
