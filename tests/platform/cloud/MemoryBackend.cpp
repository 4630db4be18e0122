/*
 * Supplies the test backends by name: "memory" gets an in-process server double and any other name
 * gets the PostgreSQL backend. The memory backend shares one server among all the containers it
 * makes and gives that server a clock running ahead of real UTC time by a shared offset, so
 * invitations expire by moving that offset instead of waiting.
 */
#include "CloudBackend.h"

#include "platform/cloud/CloudLimits.h"
#include "support/cloud/MemoryCloud.h"

#include <QDateTime>
#include <QUuid>

#include <atomic>

namespace cloudtest {

namespace {

class MemoryBackend : public CloudBackend {
public:
    MemoryBackend() : m_server(std::make_shared<cloud::testing::MemoryCloudServer>()) {
        // The lambda holds its own copy of the shared offset pointer, so a later bump seen through
        // m_offset shifts every "now" the server reads from then on.
        m_server->setNow([offset = m_offset] {
            return QDateTime::currentDateTimeUtc().addSecs(offset->load());
        });
    }
    QString newUser() override {
        const QString name =
            QStringLiteral("u") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        m_server->addUser(name);
        return name;
    }
    std::unique_ptr<CloudContainer> container(const QString& user,
                                              const QString& assetFolder) override {
        return m_server->container(user, assetFolder);
    }
    // One second past the invitation lifetime puts every invitation made so far out of date; calls
    // add up, so two calls move the clock twice as far.
    void expireInvitations() override { *m_offset += cloud::CloudLimits::maxInvitationSeconds + 1; }
    void restoreFromBackup() override { m_server->restoreFromBackup(); }

private:
    std::shared_ptr<cloud::testing::MemoryCloudServer> m_server;
    std::shared_ptr<std::atomic<qint64>> m_offset = std::make_shared<std::atomic<qint64>>(0);
};

}  // namespace

std::unique_ptr<CloudBackend> makePostgresBackend();

std::unique_ptr<CloudBackend> CloudBackend::create(const std::string& name) {
    if (name == "memory") {
        return std::make_unique<MemoryBackend>();
    }
    return makePostgresBackend();
}

}  // namespace cloudtest
