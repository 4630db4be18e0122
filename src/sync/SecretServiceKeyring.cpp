#include "sync/SecretServiceKeyring.h"

#include "platform/foundation/Log.h"
#include "platform/usernotifications/SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QMap>
#include <QTimer>

namespace {

using StringMap = QMap<QString, QString>;

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString noObject = QStringLiteral("/");
constexpr int callTimeoutMilliseconds = 25 * 1000;

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StringMap>();
        return true;
    }();
    Q_UNUSED(registered);
}

void logFailure(const QString& step, const QDBusMessage& reply) {
    LOG_ERROR(
        step + QStringLiteral(": ") + reply.errorName() + QLatin1Char(' ') + reply.errorMessage(),
        QStringLiteral("SecretServiceKeyring"));
}

QString objectPath(const QVariant& value) { return value.value<QDBusObjectPath>().path(); }

QStringList objectPaths(const QVariant& value) {
    QStringList paths;
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(value)) {
        paths << path.path();
    }
    return paths;
}

QVariant pathList(const QStringList& paths) {
    QList<QDBusObjectPath> list;
    for (const QString& path : paths) {
        list << QDBusObjectPath(path);
    }
    return QVariant::fromValue(list);
}

}  // namespace

void SecretServicePromptWaiter::completed(bool wasDismissed, const QDBusVariant&) {
    done = true;
    dismissed = wasDismissed;
}

SecretServiceKeyring::SecretServiceKeyring(QString service, std::optional<QDBusConnection> bus)
    : m_service(std::move(service)), m_bus(std::move(bus)) {
    registerTypes();
}

QDBusConnection SecretServiceKeyring::bus() const {
    return m_bus ? *m_bus : usernotifications::sessionBus();
}

bool SecretServiceKeyring::isAvailable() const {
    const QDBusConnection connection = bus();
    if (!connection.isConnected() || !connection.interface()) {
        return false;
    }
    QDBusConnectionInterface* interface = connection.interface();
    if (interface->isServiceRegistered(serviceName)) {
        return true;
    }
    const QDBusReply<QStringList> activatable = interface->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(serviceName);
}

namespace {

QDBusMessage call(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, path, interface, method);
    message.setArguments(arguments);
    // The event loop runs meanwhile, as for the keyring's own prompts.
    return bus.call(message, QDBus::BlockWithGui, callTimeoutMilliseconds);
}

bool answered(const QDBusMessage& reply, const QString& step, int arguments) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < arguments) {
        logFailure(step, reply);
        return false;
    }
    return true;
}

// Ends the session when the operation is over.
struct SessionCloser {
    QDBusConnection bus;
    QString path;
    ~SessionCloser() {
        if (!path.isEmpty()) {
            call(bus, path, sessionInterface, QStringLiteral("Close"));
        }
    }
};

}  // namespace

std::optional<QString> SecretServiceKeyring::openSession() {
    const QDBusMessage reply =
        call(bus(), servicePath, serviceInterface, QStringLiteral("OpenSession"),
             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (!answered(reply, QStringLiteral("OpenSession"), 2)) {
        return std::nullopt;
    }
    return objectPath(reply.arguments().at(1));
}

bool SecretServiceKeyring::completePrompt(const QString& prompt) {
    if (prompt.isEmpty() || prompt == noObject) {
        return true;
    }
    SecretServicePromptWaiter waiter;
    QDBusConnection connection = bus();
    if (!connection.connect(serviceName, prompt, promptInterface, QStringLiteral("Completed"),
                            &waiter, SLOT(completed(bool, QDBusVariant)))) {
        return false;
    }
    const QDBusMessage reply =
        call(connection, prompt, promptInterface, QStringLiteral("Prompt"), {QString()});
    bool completed = false;
    if (answered(reply, QStringLiteral("Prompt"), 0)) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(promptTimeoutMilliseconds);
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&loop, &waiter] {
            if (waiter.done) {
                loop.quit();
            }
        });
        look.start(20);
        if (!waiter.done) {
            loop.exec();
        }
        completed = waiter.done && !waiter.dismissed;
    }
    connection.disconnect(serviceName, prompt, promptInterface, QStringLiteral("Completed"),
                          &waiter, SLOT(completed(bool, QDBusVariant)));
    return completed;
}

bool SecretServiceKeyring::unlock(const QStringList& paths) {
    if (paths.isEmpty()) {
        return true;
    }
    const QDBusMessage reply =
        call(bus(), servicePath, serviceInterface, QStringLiteral("Unlock"), {pathList(paths)});
    if (!answered(reply, QStringLiteral("Unlock"), 2)) {
        return false;
    }
    return completePrompt(objectPath(reply.arguments().at(1)));
}

std::optional<QString> SecretServiceKeyring::defaultCollection() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QDBusMessage alias = call(bus(), servicePath, serviceInterface,
                                        QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        if (!answered(alias, QStringLiteral("ReadAlias"), 1)) {
            return std::nullopt;
        }
        const QString collection = objectPath(alias.arguments().at(0));
        if (collection != noObject && !collection.isEmpty()) {
            return collection;
        }
        if (attempt > 0) {
            break;
        }
        // A keyring without a default collection makes one (asking the user
        // for its password through the service's prompt).
        QVariantMap properties;
        properties.insert(QStringLiteral("org.freedesktop.Secret.Collection.Label"),
                          QStringLiteral("Login"));
        const QDBusMessage created =
            call(bus(), servicePath, serviceInterface, QStringLiteral("CreateCollection"),
                 {properties, QStringLiteral("default")});
        if (!answered(created, QStringLiteral("CreateCollection"), 2) ||
            !completePrompt(objectPath(created.arguments().at(1)))) {
            return std::nullopt;
        }
    }
    LOG_ERROR(QStringLiteral("No default collection"), QStringLiteral("SecretServiceKeyring"));
    return std::nullopt;
}

std::optional<std::pair<QStringList, QStringList>> SecretServiceKeyring::searchItems(
    const QString& account) {
    StringMap wanted;
    wanted.insert(QStringLiteral("service"), m_service);
    wanted.insert(QStringLiteral("account"), account);
    const QDBusMessage reply = call(bus(), servicePath, serviceInterface,
                                    QStringLiteral("SearchItems"), {QVariant::fromValue(wanted)});
    if (!answered(reply, QStringLiteral("SearchItems"), 2)) {
        return std::nullopt;
    }
    return std::pair{objectPaths(reply.arguments().at(0)), objectPaths(reply.arguments().at(1))};
}

std::optional<QString> SecretServiceKeyring::readPassword(const QString& account) {
    const auto items = searchItems(account);
    if (!items) {
        return std::nullopt;
    }
    QStringList all = items->first + items->second;
    if (all.isEmpty()) {
        return std::nullopt;
    }
    if (!items->second.isEmpty() && !unlock(items->second)) {
        all = items->first;
        if (all.isEmpty()) {
            return std::nullopt;
        }
    }
    const std::optional<QString> session = openSession();
    if (!session) {
        return std::nullopt;
    }
    const SessionCloser closer{bus(), *session};
    const QDBusMessage reply = call(bus(), all.first(), itemInterface, QStringLiteral("GetSecret"),
                                    {QVariant::fromValue(QDBusObjectPath(*session))});
    if (!answered(reply, QStringLiteral("GetSecret"), 1)) {
        return std::nullopt;
    }
    const QDBusArgument secret = reply.arguments().at(0).value<QDBusArgument>();
    QDBusObjectPath secretSession;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
    secret.beginStructure();
    secret >> secretSession >> parameters >> value >> contentType;
    secret.endStructure();
    return QString::fromUtf8(value);
}

bool SecretServiceKeyring::writePassword(const QString& account, const QString& password) {
    const std::optional<QString> collection = defaultCollection();
    if (!collection || !unlock({*collection})) {
        return false;
    }
    const std::optional<QString> session = openSession();
    if (!session) {
        return false;
    }
    const SessionCloser closer{bus(), *session};
    StringMap itemAttributes;
    itemAttributes.insert(QStringLiteral("service"), m_service);
    itemAttributes.insert(QStringLiteral("account"), account);
    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"),
                      QStringLiteral("Corvinta 2: ") + account);
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                      QVariant::fromValue(itemAttributes));
    QDBusArgument secret;
    secret.beginStructure();
    secret << QDBusObjectPath(*session) << QByteArray() << password.toUtf8()
           << QStringLiteral("text/plain");
    secret.endStructure();
    const QDBusMessage reply =
        call(bus(), *collection, collectionInterface, QStringLiteral("CreateItem"),
             {properties, QVariant::fromValue(secret), true});
    if (!answered(reply, QStringLiteral("CreateItem"), 2)) {
        return false;
    }
    const QString item = objectPath(reply.arguments().at(0));
    if (item != noObject && !item.isEmpty()) {
        return true;
    }
    return completePrompt(objectPath(reply.arguments().at(1)));
}

bool SecretServiceKeyring::removePassword(const QString& account) {
    const auto items = searchItems(account);
    if (!items) {
        return false;
    }
    if (!items->second.isEmpty() && !unlock(items->second)) {
        return false;
    }
    for (const QString& item : items->first + items->second) {
        const QDBusMessage reply = call(bus(), item, itemInterface, QStringLiteral("Delete"));
        if (!answered(reply, QStringLiteral("Delete"), 1) ||
            !completePrompt(objectPath(reply.arguments().at(0)))) {
            return false;
        }
    }
    return true;
}
