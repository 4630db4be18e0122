#include "app/instance/SingleInstance.h"

#include "platform/foundation/FileLock.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

constexpr int connectAttempts = 20;
constexpr int waitMilliseconds = 250;

void printDiagnostic(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Whether the peer of the connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const int descriptor = static_cast<int>(socket.socketDescriptor());
    return descriptor >= 0 &&
           ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

QString defaultFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        return runtime;
    }
    // No runtime folder: a private one of the user's in the temporary folder.
    return QDir::tempPath() + QStringLiteral("/corvinta2-") + QString::number(::getuid());
}

}  // namespace

QByteArray SingleInstance::encodeArguments(const QStringList& arguments) {
    QByteArray message;
    for (const QString& argument : arguments) {
        const QByteArray bytes = argument.toUtf8();
        const quint32 length = static_cast<quint32>(bytes.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            message.append(static_cast<char>((length >> shift) & 0xFF));
        }
        message.append(bytes);
    }
    return message;
}

std::optional<QStringList> SingleInstance::decodeArguments(const QByteArray& message) {
    QStringList arguments;
    qsizetype position = 0;
    while (position < message.size()) {
        if (message.size() - position < 4) {
            return std::nullopt;
        }
        quint32 length = 0;
        for (int index = 0; index < 4; ++index) {
            length = (length << 8) | static_cast<quint8>(message[position + index]);
        }
        position += 4;
        if (length > static_cast<quint64>(message.size() - position)) {
            return std::nullopt;
        }
        const QByteArray bytes = message.mid(position, static_cast<qsizetype>(length));
        const QString argument = QString::fromUtf8(bytes);
        if (argument.toUtf8() != bytes) {
            return std::nullopt;  // not UTF-8
        }
        arguments << argument;
        position += static_cast<qsizetype>(length);
    }
    return arguments;
}

SingleInstance::SingleInstance(QString name, QString folder, QObject* parent)
    : QObject(parent),
      m_name(std::move(name)),
      m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_server) {
        m_server->close();  // removes the socket file while the lock is still held
    }
}

QString SingleInstance::lockFilePath() const {
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const {
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".socket");
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments) {
    if (m_lock) {
        return Role::primary;
    }
    QDir().mkpath(m_folder);
    QFile::setPermissions(m_folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int attempt = 0; attempt < connectAttempts; ++attempt) {
        m_lock = foundation::FileLock::tryAcquire(lockFilePath());
        if (m_lock) {
            // Whatever socket file is there belongs to an instance that ended.
            QLocalServer::removeServer(socketPath());
            m_server = new QLocalServer(this);
            m_server->setSocketOptions(QLocalServer::UserAccessOption);
            if (!m_server->listen(socketPath())) {
                printDiagnostic(QStringLiteral("Unable to listen for later starts at %1: %2")
                                    .arg(socketPath(), m_server->errorString()));
            }
            connect(m_server, &QLocalServer::newConnection, this,
                    &SingleInstance::acceptConnections);
            return Role::primary;
        }
        // The running instance may be starting and not listen yet.
        if (sendArguments(arguments)) {
            return Role::secondary;
        }
    }
    printDiagnostic(
        QStringLiteral("Another instance is running but does not answer at %1").arg(socketPath()));
    return Role::failed;
}

bool SingleInstance::sendArguments(const QStringList& arguments) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(waitMilliseconds)) {
        return false;
    }
    QByteArray message = encodeArguments(arguments);
    if (message.size() > maximumMessageSize) {
        // The running instance still comes to the front.
        printDiagnostic(
            QStringLiteral("The arguments are too long to hand to the running instance"));
        message.clear();
    }
    // An empty message (a start without arguments) still brings the running
    // instance forward; with nothing to write there is nothing to wait for.
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(waitMilliseconds * 4)) {
            return false;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(waitMilliseconds * 4);
    }
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > maximumMessageSize) {
                // More than any start hands over.
                socket->setProperty("refused", true);
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { readMessage(socket); });
        if (socket->state() != QLocalSocket::ConnectedState) {
            readMessage(socket);  // already gone, all it sent is buffered
        }
    }
}

void SingleInstance::readMessage(QLocalSocket* socket) {
    socket->disconnect(this);  // read once
    socket->deleteLater();
    const QByteArray message = socket->readAll();
    if (socket->property("refused").toBool() || message.size() > maximumMessageSize) {
        return;
    }
    if (const std::optional<QStringList> arguments = decodeArguments(message)) {
        emit argumentsReceived(*arguments);
    }  // otherwise not a message of ours
}
