/*
 * Answers every call under /org/freedesktop/secrets through one handleMessage that dispatches on
 * the member name, after first checking the replies table so a test can force any answer. Items
 * live in the items map keyed by object path, and locked decides which list SearchItems reports
 * matches in and whether CreateItem fails. Unlock on a locked collection hands out a prompt path;
 * a later Prompt call clears locked from the event loop unless dismissPrompts is set, then emits
 * Completed. Tests read prompts and openSessions to count calls.
 */
#pragma once

// A freedesktop Secret Service of the test's own on a private bus
// ("org.freedesktop.secrets"): one default collection of items kept in
// memory, with the calls a keyring client makes (sessions, search, unlock
// through a prompt, create, read, delete). The collection can start locked
// and its prompt can be dismissed. Like another program owning the name, it
// can answer a method with arguments of any types instead.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

class FakeSecretService : public QDBusVirtualObject {
public:
    using StringMap = QMap<QString, QString>;
    struct Item {
        StringMap attributes;
        QString label;
        QByteArray secret;
    };

    // The StringMap type is registered before any message is decoded, and the tree is registered
    // with SubPath so item, session and prompt paths under root all reach handleMessage.
    explicit FakeSecretService(QDBusConnection bus) : m_bus(bus) {
        qDBusRegisterMetaType<StringMap>();
        EXPECT_TRUE(m_bus.registerVirtualObject(root(), this, QDBusConnection::SubPath));
        EXPECT_TRUE(m_bus.registerService(QStringLiteral("org.freedesktop.secrets")));
    }
    ~FakeSecretService() override {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        m_bus.unregisterObject(root(), QDBusConnection::UnregisterTree);
    }

    static QString root() { return QStringLiteral("/org/freedesktop/secrets"); }
    static QString collection() { return root() + QStringLiteral("/collection/login"); }

    // std::map keeps paths sorted as strings, so SearchItems lists matches in that order (i10
    // before i2).
    std::map<QString, Item> items;  // by object path
    bool locked = false;
    bool dismissPrompts = false;
    // openSessions also numbers the next session path, so paths can repeat: open two (s1, s2),
    // close one, and the next session is s2 again.
    int prompts = 0;
    int openSessions = 0;
    // The arguments a method is answered with instead of its own, by name
    // (nothing else happens on such a call).
    std::map<QString, QVariantList> replies;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QString path = message.path();
        const QList<QVariant> arguments = message.arguments();
        QDBusMessage reply = message.createReply();
        // The "/" path returned where a call needs no prompt.
        const QVariant none = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
        // Checked before every other branch, so it also overrides calls that would fail, such as
        // GetSecret on an unknown path.
        if (const auto given = replies.find(member); given != replies.end()) {
            reply.setArguments(given->second);
        } else if (member == QLatin1String("OpenSession")) {
            ++openSessions;
            // The session output is an empty string, so the secret structures carry empty
            // parameters.
            reply << QVariant::fromValue(QDBusVariant(QString()))
                  << QVariant::fromValue(QDBusObjectPath(root() + QStringLiteral("/session/s") +
                                                         QString::number(openSessions)));
        } else if (member == QLatin1String("Close")) {
            --openSessions;
        } else if (member == QLatin1String("ReadAlias")) {
            reply << QVariant::fromValue(QDBusObjectPath(collection()));
        } else if (member == QLatin1String("SearchItems")) {
            const StringMap wanted = qdbus_cast<StringMap>(arguments.value(0));
            QList<QDBusObjectPath> found;
            for (const auto& [itemPath, item] : items) {
                bool matches = true;
                for (auto it = wanted.begin(); it != wanted.end(); ++it) {
                    // An attribute the item lacks reads as an empty string, so a wanted empty
                    // value matches items without the key, and an empty query matches every item.
                    matches = matches && item.attributes.value(it.key()) == it.value();
                }
                if (matches) {
                    found << QDBusObjectPath(itemPath);
                }
            }
            const QList<QDBusObjectPath> empty;
            // Matches go in the first (unlocked) list while open and in the second (locked) list
            // while locked.
            reply << QVariant::fromValue(locked ? empty : found)
                  << QVariant::fromValue(locked ? found : empty);
        } else if (member == QLatin1String("Unlock")) {
            // When open, the requested objects come back as unlocked with no prompt; when locked,
            // nothing is unlocked and the single prompt path is returned.
            if (!locked) {
                reply << arguments.value(0) << none;
            } else {
                reply << QVariant::fromValue(QList<QDBusObjectPath>())
                      << QVariant::fromValue(QDBusObjectPath(root() + QStringLiteral("/prompt/u")));
            }
        } else if (member == QLatin1String("Prompt")) {
            ++prompts;
            const QString prompt = path;
            // Completed goes out from the event loop after the Prompt reply, and dismissPrompts is
            // read at that moment rather than when Prompt was called.
            QTimer::singleShot(0, [this, prompt] {
                if (!dismissPrompts) {
                    locked = false;
                }
                QDBusMessage completed = QDBusMessage::createSignal(
                    prompt, QStringLiteral("org.freedesktop.Secret.Prompt"),
                    QStringLiteral("Completed"));
                // The first argument is the dismissed flag; an accepted prompt has already cleared
                // locked.
                completed << dismissPrompts << QVariant::fromValue(QDBusVariant(QString()));
                m_bus.send(completed);
            });
        } else if (member == QLatin1String("CreateItem") && path == collection()) {
            if (locked) {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.Secret.Error.IsLocked"),
                    QStringLiteral("locked")));
                return true;
            }
            const QVariantMap properties = qdbus_cast<QVariantMap>(arguments.value(0));
            Item item;
            item.label =
                properties.value(QStringLiteral("org.freedesktop.Secret.Item.Label")).toString();
            item.attributes = qdbus_cast<StringMap>(
                properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
            const QDBusArgument secret = arguments.value(1).value<QDBusArgument>();
            QDBusObjectPath session;
            QByteArray parameters;
            QString contentType;
            secret.beginStructure();
            // Of the (session, parameters, value, content type) structure only the value is kept.
            secret >> session >> parameters >> item.secret >> contentType;
            secret.endStructure();
            QString itemPath;
            for (const auto& [existing, stored] : items) {
                // With replace set (third argument), an item whose attributes equal the new ones
                // exactly is overwritten in place; if several match, the last in path order wins.
                if (stored.attributes == item.attributes && arguments.value(2).toBool()) {
                    itemPath = existing;
                }
            }
            if (itemPath.isEmpty()) {
                // m_made only grows, so a deleted item's path is never reused: i1, i2, then i3
                // even after i2 is gone.
                itemPath = collection() + QStringLiteral("/i") + QString::number(++m_made);
            }
            items[itemPath] = item;
            reply << QVariant::fromValue(QDBusObjectPath(itemPath)) << none;
        } else if (member == QLatin1String("GetSecret") && items.count(path)) {
            QDBusArgument secret;
            secret.beginStructure();
            // Echoes the caller's session path, with empty parameters and a text/plain content
            // type.
            secret << arguments.value(0).value<QDBusObjectPath>() << QByteArray()
                   << items[path].secret << QStringLiteral("text/plain");
            secret.endStructure();
            reply << QVariant::fromValue(secret);
        } else if (member == QLatin1String("Delete") && items.count(path)) {
            // Deleting is not checked against locked and answers with no prompt.
            items.erase(path);
            reply << none;
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            return true;
        }
        connection.send(reply);
        return true;
    }

private:
    QDBusConnection m_bus;
    int m_made = 0;
};
