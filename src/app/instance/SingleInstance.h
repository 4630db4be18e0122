#pragma once

// One running instance of the program per user. The first start takes a
// lock file in the user's runtime folder ($XDG_RUNTIME_DIR) and listens on a
// local socket beside it. A later start finds the lock taken, hands its
// arguments (such as a "corvinta2:" link) to the running instance over the
// socket and is told to exit; the running instance announces them through
// `argumentsReceived`, where the application brings its window to the front
// and opens the link.
//
// The lock is released by the system however the first instance ends, so a
// crash never blocks the next start; a socket file it left is replaced.
// Only a peer of the same user is listened to, and messages are bounded.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace foundation {
class FileLock;
}

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,    // the running instance: go on starting
        secondary,  // the arguments went to the running instance: exit
        failed,     // neither: the running instance could not be reached
    };

    // `name` names the lock and the socket ("corvinta2" for the program);
    // `folder` is the runtime folder, found from the environment when empty.
    explicit SingleInstance(QString name = QStringLiteral("corvinta2"), QString folder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands the arguments to it.
    Role start(const QStringList& arguments);

    QString lockFilePath() const;
    QString socketPath() const;

    // The largest message taken from a later start, in bytes.
    static constexpr qint64 maximumMessageSize = 64 * 1024;

    // The message of a later start: each argument as its UTF-8 length (4
    // bytes, most significant first) and its bytes.
    static QByteArray encodeArguments(const QStringList& arguments);
    // The arguments of a message; absent for anything else.
    static std::optional<QStringList> decodeArguments(const QByteArray& message);

signals:
    // In the running instance: a later start's arguments.
    void argumentsReceived(const QStringList& arguments);

private:
    void acceptConnections();
    void readMessage(QLocalSocket* socket);
    bool sendArguments(const QStringList& arguments) const;

    QString m_name;
    QString m_folder;
    std::unique_ptr<foundation::FileLock> m_lock;
    QLocalServer* m_server = nullptr;
};
