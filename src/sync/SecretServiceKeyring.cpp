/*
 * Stores, reads and removes account passwords in the desktop's Secret Service through blocking
 * D-Bus calls. Reading searches the items by the "service" and "account" attributes, unlocks any
 * locked ones, opens a plain session and asks the first candidate for its secret. Writing finds or
 * creates the default collection, unlocks it and creates the item with replacement; removing
 * deletes every item the search finds. Each reply passes through answered before its arguments are
 * read, so a reply with the wrong types fails the step instead of being misread. Unlock,
 * collection creation, item creation and deletion may hand back a prompt, which completePrompt
 * runs and waits for.
 */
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

using namespace Qt::StringLiterals;

namespace {

using StringMap = QMap<QString, QString>;

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
// The path "/" is what the service returns in place of an object, meaning no prompt, no item or no
// collection; completePrompt, defaultCollection and writePassword test for it.
const QString noObject = QStringLiteral("/");
// Each method call waits at most 25 seconds; the user's answer to a prompt is waited for
// separately, up to promptTimeoutMilliseconds.
constexpr int callTimeoutMilliseconds = 25 * 1000;
// The most of a service's error text that a log entry repeats.
constexpr qsizetype maximumErrorText = 200;
const QString logFunction = QStringLiteral("SecretServiceKeyring");

// The local static makes the registration run once per process, on the first construction.
// StringMap must be registered before an attribute map can be sent as an argument of SearchItems
// and CreateItem.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StringMap>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The error name and the error message are each cut to maximumErrorText characters, so a service
// sending a huge text still yields a bounded log line.
void logFailure(const QString& step, const QDBusMessage& reply) {
    LOG_ERROR(step + QStringLiteral(": ") + reply.errorName().left(maximumErrorText) +
                  QLatin1Char(' ') + reply.errorMessage().left(maximumErrorText),
              logFunction);
}

// An argument whose type was checked to be "o".
QString objectPath(const QVariant& value) { return value.value<QDBusObjectPath>().path(); }

// The paths of an argument whose type was checked to be "ao"; absent when
// there are more than a search can find.
std::optional<QStringList> objectPaths(const QVariant& value, const QString& step) {
    // The argument arrives as a raw QDBusArgument and is walked element by element, so the count
    // can be checked while reading.
    const QDBusArgument list = value.value<QDBusArgument>();
    QStringList paths;
    list.beginArray();
    while (!list.atEnd()) {
        // The count is checked before each element is read, so exactly maximumItems paths are
        // accepted and one more makes the whole list absent: with the limit of 1000, a reply of
        // 1001 paths fails instead of being cut short.
        if (paths.size() >= SecretServiceKeyring::maximumItems) {
            LOG_ERROR(step + QStringLiteral(": the reply lists more than %1 items")
                                 .arg(SecretServiceKeyring::maximumItems),
                      logFunction);
            return std::nullopt;
        }
        QDBusObjectPath path;
        list >> path;
        paths << path.path();
    }
    list.endArray();
    return paths;
}

// Wrapping each string as QDBusObjectPath makes the list go out as an array of object paths, the
// type Unlock expects; plain strings would be sent as an array of strings.
QVariant pathList(const QStringList& paths) {
    QList<QDBusObjectPath> list;
    for (const QString& path : paths) {
        list << QDBusObjectPath(path);
    }
    return QVariant::fromValue(list);
}

}  // namespace

// Only the first signal counts, so a later one cannot overturn the result. With the types "bv" the
// first argument is the dismissed flag; with any other types the prompt counts as dismissed and
// the types are kept for the log.
void SecretServicePromptWaiter::completed(const QDBusMessage& signal) {
    if (done) {
        return;
    }
    done = true;
    if (signal.signature() == QLatin1String("bv")) {
        dismissed = signal.arguments().at(0).toBool();
    } else {
        dismissed = true;
        malformed = signal.signature();
    }
}

SecretServiceKeyring::SecretServiceKeyring(QString service, std::optional<QDBusConnection> bus)
    : m_service(std::move(service)), m_bus(std::move(bus)) {
    registerTypes();
}

// The bus is resolved on every use: the one given to the constructor, else the session bus.
QDBusConnection SecretServiceKeyring::bus() const {
    return m_bus ? *m_bus : usernotifications::sessionBus();
}

// A service counts as available when it already owns the name or the bus can start it on demand; a
// failed query for startable names counts as unavailable.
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

// Whether the call was answered with exactly the types its method returns
// (the signature), so the arguments can be read as those types. Any other
// answer fails the step, logged by its types only.
bool answered(const QDBusMessage& reply, const QString& step, QLatin1StringView signature) {
    // An error reply, or any message that is not a reply, logs the service's error name and
    // message, both truncated.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        logFailure(step, reply);
        return false;
    }
    if (reply.signature() != signature) {
        LOG_ERROR(step + QStringLiteral(": the reply has the types \"") + reply.signature() +
                      QStringLiteral("\" instead of \"") + signature + QLatin1Char('"'),
                  logFunction);
        return false;
    }
    return true;
}

// Ends the session when the operation is over.
struct SessionCloser {
    QDBusConnection bus;
    QString path;
    // Declared right after a session opens, so it closes that session on every return of the
    // operation, the failing ones included. An empty path closes nothing, and the reply to Close
    // is not checked.
    ~SessionCloser() {
        if (!path.isEmpty()) {
            call(bus, path, sessionInterface, QStringLiteral("Close"));
        }
    }
};

}  // namespace

// The session uses the "plain" algorithm, whose input is an empty string wrapped in a variant. The
// reply carries the algorithm's output, unused here, and then the session's path, which is
// returned.
std::optional<QString> SecretServiceKeyring::openSession() {
    const QDBusMessage reply =
        call(bus(), servicePath, serviceInterface, QStringLiteral("OpenSession"),
             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (!answered(reply, QStringLiteral("OpenSession"), "vo"_L1)) {
        return std::nullopt;
    }
    return objectPath(reply.arguments().at(1));
}

bool SecretServiceKeyring::completePrompt(const QString& prompt) {
    // An empty path or "/" means the service needs no user interaction, so the action has already
    // taken place.
    if (prompt.isEmpty() || prompt == noObject) {
        return true;
    }
    // The waiter is subscribed before Prompt is called, so a Completed signal sent right after the
    // call is not missed; if subscribing fails, nothing is shown and the result is false.
    SecretServicePromptWaiter waiter;
    QDBusConnection connection = bus();
    // Any signal of that name arrives, whatever its types, so one without
    // those of Completed ends the wait.
    if (!connection.connect(serviceName, prompt, promptInterface, QStringLiteral("Completed"),
                            &waiter, SLOT(completed(QDBusMessage)))) {
        return false;
    }
    // Prompt takes a window identifier; the empty string gives the service no parent window.
    const QDBusMessage reply =
        call(connection, prompt, promptInterface, QStringLiteral("Prompt"), {QString()});
    bool completed = false;
    if (answered(reply, QStringLiteral("Prompt"), ""_L1)) {
        // A nested event loop waits for the signal. It ends when the limit timer fires, and the
        // result is then false since done stays false, or when the 20 millisecond poll sees done
        // set, because the slot only sets flags and cannot quit this loop itself.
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
        // The signal may already have arrived while Prompt's blocking call ran the event loop;
        // then there is nothing to wait for.
        if (!waiter.done) {
            loop.exec();
        }
        // True only when Completed arrived within the limit and was not dismissed: a timeout, a
        // dismissal and a malformed signal all give false.
        completed = waiter.done && !waiter.dismissed;
        if (waiter.malformed) {
            LOG_ERROR(QStringLiteral("Completed: the signal has the types \"") + *waiter.malformed +
                          QStringLiteral("\" instead of \"bv\""),
                      logFunction);
        }
    }
    // The subscription is removed on every path after it was made, a failed Prompt call included,
    // so later signals do not reach this waiter once it is gone.
    connection.disconnect(serviceName, prompt, promptInterface, QStringLiteral("Completed"),
                          &waiter, SLOT(completed(QDBusMessage)));
    return completed;
}

// Unlock answers with the objects already unlocked and a prompt path. Only the prompt is used, and
// "/" for it means everything was unlocked at once.
bool SecretServiceKeyring::unlock(const QStringList& paths) {
    if (paths.isEmpty()) {
        return true;
    }
    const QDBusMessage reply =
        call(bus(), servicePath, serviceInterface, QStringLiteral("Unlock"), {pathList(paths)});
    if (!answered(reply, QStringLiteral("Unlock"), "aoo"_L1)) {
        return false;
    }
    return completePrompt(objectPath(reply.arguments().at(1)));
}

std::optional<QString> SecretServiceKeyring::defaultCollection() {
    // Two rounds at most: the first reads the alias and creates a collection when none answers to
    // it, and the second reads the alias again. A second "/" leaves the loop and logs, so a
    // service that keeps no collection under that alias cannot make this loop run on.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QDBusMessage alias = call(bus(), servicePath, serviceInterface,
                                        QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        if (!answered(alias, QStringLiteral("ReadAlias"), "o"_L1)) {
            return std::nullopt;
        }
        const QString collection = objectPath(alias.arguments().at(0));
        if (collection != noObject) {
            return collection;
        }
        if (attempt > 0) {
            break;
        }
        // A keyring without a default collection makes one (asking the user
        // for its password through the service's prompt).
        QVariantMap properties;
        // The new collection is labelled "Login" and asked to take the alias "default", which the
        // second ReadAlias reads back. Of the two paths in the answer only the prompt is used.
        properties.insert(QStringLiteral("org.freedesktop.Secret.Collection.Label"),
                          QStringLiteral("Login"));
        const QDBusMessage created =
            call(bus(), servicePath, serviceInterface, QStringLiteral("CreateCollection"),
                 {properties, QStringLiteral("default")});
        if (!answered(created, QStringLiteral("CreateCollection"), "oo"_L1) ||
            !completePrompt(objectPath(created.arguments().at(1)))) {
            return std::nullopt;
        }
    }
    LOG_ERROR(QStringLiteral("No default collection"), logFunction);
    return std::nullopt;
}

std::optional<std::pair<QStringList, QStringList>> SecretServiceKeyring::searchItems(
    const QString& account) {
    // The same two attributes that writePassword stores find the items. The reply lists the
    // matching unlocked items, then the locked ones.
    StringMap wanted;
    wanted.insert(QStringLiteral("service"), m_service);
    wanted.insert(QStringLiteral("account"), account);
    const QDBusMessage reply = call(bus(), servicePath, serviceInterface,
                                    QStringLiteral("SearchItems"), {QVariant::fromValue(wanted)});
    if (!answered(reply, QStringLiteral("SearchItems"), "aoao"_L1)) {
        return std::nullopt;
    }
    auto unlocked = objectPaths(reply.arguments().at(0), QStringLiteral("SearchItems"));
    auto locked = objectPaths(reply.arguments().at(1), QStringLiteral("SearchItems"));
    if (!unlocked || !locked) {
        return std::nullopt;
    }
    return std::pair{std::move(*unlocked), std::move(*locked)};
}

std::optional<QString> SecretServiceKeyring::readPassword(const QString& account) {
    const auto items = searchItems(account);
    if (!items) {
        return std::nullopt;
    }
    // All matches, unlocked ones first, so after a successful unlock the first already unlocked
    // item is read when there is one. If unlocking the locked ones fails, only the already
    // unlocked items remain; with none left, nothing is read.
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
    // Lives until the return, so the session is closed after GetSecret whatever the outcome.
    const SessionCloser closer{bus(), *session};
    const QDBusMessage reply = call(bus(), all.first(), itemInterface, QStringLiteral("GetSecret"),
                                    {QVariant::fromValue(QDBusObjectPath(*session))});
    // The secret: session, parameters, value and content type.
    if (!answered(reply, QStringLiteral("GetSecret"), "(oayays)"_L1)) {
        return std::nullopt;
    }
    // Only the value field is used: with the plain algorithm the parameters are empty and the
    // value holds the stored bytes. They are decoded as UTF-8, as writePassword encodes them.
    const QDBusArgument secret = reply.arguments().at(0).value<QDBusArgument>();
    QDBusObjectPath secretSession;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
    secret.beginStructure();
    secret >> secretSession >> parameters >> value >> contentType;
    secret.endStructure();
    if (value.size() > maximumSecretBytes) {
        LOG_ERROR(
            QStringLiteral("GetSecret: the secret is longer than %1 bytes").arg(maximumSecretBytes),
            logFunction);
        return std::nullopt;
    }
    return QString::fromUtf8(value);
}

bool SecretServiceKeyring::writePassword(const QString& account, const QString& password) {
    const std::optional<QString> collection = defaultCollection();
    // The item goes into the default collection, created if missing, which must be unlocked first;
    // either step failing gives false.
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
    // The label is a fixed prefix followed by the account, so the item is recognisable by account
    // in the keyring's own interface.
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"),
                      QStringLiteral("Corvinta 2: ") + account);
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                      QVariant::fromValue(itemAttributes));
    // The secret is the structure of session, parameters, value and content type. It has empty
    // parameters, as the plain session needs none, and the password's UTF-8 bytes as its value.
    QDBusArgument secret;
    secret.beginStructure();
    secret << QDBusObjectPath(*session) << QByteArray() << password.toUtf8()
           << QStringLiteral("text/plain");
    secret.endStructure();
    // The last argument asks the service to replace an item with the same attributes instead of
    // adding another, which keeps one item per account.
    const QDBusMessage reply =
        call(bus(), *collection, collectionInterface, QStringLiteral("CreateItem"),
             {properties, QVariant::fromValue(secret), true});
    if (!answered(reply, QStringLiteral("CreateItem"), "oo"_L1)) {
        return false;
    }
    // Either the item is made, or a prompt makes it.
    if (objectPath(reply.arguments().at(0)) != noObject) {
        return true;
    }
    // With "/" as the item, the second path is the prompt that creates the item once the user
    // agrees.
    const QString prompt = objectPath(reply.arguments().at(1));
    if (prompt == noObject) {
        LOG_ERROR(QStringLiteral("CreateItem: the reply names neither an item nor a prompt"),
                  logFunction);
        return false;
    }
    return completePrompt(prompt);
}

// An account without items gives true with no call beyond the search. Locked items must unlock
// first, or nothing is deleted. Items are deleted in turn and the first failure returns false,
// leaving the earlier ones deleted and the rest in place.
bool SecretServiceKeyring::removePassword(const QString& account) {
    const auto items = searchItems(account);
    if (!items) {
        return false;
    }
    if (!items->second.isEmpty() && !unlock(items->second)) {
        return false;
    }
    for (const QString& item : items->first + items->second) {
        // Delete answers with a prompt path, "/" when the item was deleted at once.
        const QDBusMessage reply = call(bus(), item, itemInterface, QStringLiteral("Delete"));
        if (!answered(reply, QStringLiteral("Delete"), "o"_L1) ||
            !completePrompt(objectPath(reply.arguments().at(0)))) {
            return false;
        }
    }
    return true;
}
