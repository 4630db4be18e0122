#include "platform/cloud/PostgresConnection.h"

#include <libpq-fe.h>

#include <QUuid>
#include <QtEndian>

#include <poll.h>
#include <chrono>
#include <cstring>

namespace cloud {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for the events or the deadline passes;
// false at the deadline, and at once when the abort descriptor is readable.
bool waitFor(int socket, short events, Clock::time_point deadline, int abort = -1) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd descriptors[2] = {{socket, events, 0}, {abort, POLLIN, 0}};
        const int ready = ::poll(descriptors, abort >= 0 ? 2 : 1, int(left.count()));
        if (ready > 0) {
            return !(abort >= 0 && descriptors[1].revents);
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

CloudError errorFromResult(const PGresult* result) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const QString message = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    const QByteArray code(state ? state : "");
    CloudErrorCode kind = CloudErrorCode::internalError;
    if (code == "42501" || code.startsWith("42P17")) {
        kind = CloudErrorCode::permissionFailure;
    } else if (code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03" ||
               code == "57014" || code == "25P03") {
        kind = CloudErrorCode::networkFailure;
    } else if (code.startsWith("28")) {
        kind = CloudErrorCode::notAuthenticated;
    } else if (code.startsWith("53")) {
        kind = CloudErrorCode::quotaExceeded;
    } else if (code == "23503") {
        kind = CloudErrorCode::zoneNotFound;
    } else if (code.startsWith("23") || code.startsWith("22")) {
        kind = CloudErrorCode::invalidArguments;
    } else if (code == "54000") {
        kind = CloudErrorCode::limitExceeded;
    }
    return CloudError(kind, message.isEmpty() ? QString() : message);
}

}  // namespace

namespace {

constexpr quint32 textOid = 25;
constexpr quint32 byteaOid = 17;

void appendInt(QByteArray& bytes, quint32 value) {
    char big[4];
    qToBigEndian<quint32>(value, big);
    bytes.append(big, 4);
}

PgParam binaryArray(quint32 elementOid, const std::vector<std::optional<QByteArray>>& items) {
    QByteArray bytes;
    bool hasNull = false;
    for (const auto& item : items) hasNull |= !item;
    appendInt(bytes, 1);  // dimensions
    appendInt(bytes, hasNull ? 1 : 0);
    appendInt(bytes, elementOid);
    appendInt(bytes, quint32(items.size()));
    appendInt(bytes, 1);  // lower bound
    for (const auto& item : items) {
        if (!item) {
            appendInt(bytes, 0xFFFFFFFFu);
            continue;
        }
        appendInt(bytes, quint32(item->size()));
        bytes.append(*item);
    }
    return PgParam::bytes(bytes);
}

}  // namespace

PgParam PgParam::textArray(const std::vector<std::optional<QString>>& texts) {
    std::vector<std::optional<QByteArray>> items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.push_back(text ? std::optional(text->toUtf8()) : std::nullopt);
    }
    return binaryArray(textOid, items);
}

PgParam PgParam::byteaArray(const std::vector<QByteArray>& items) {
    return binaryArray(byteaOid,
                       std::vector<std::optional<QByteArray>>(items.begin(), items.end()));
}

PgResult::PgResult(PGresult* result) : m_result(result, PQclear) {}
int PgResult::rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
bool PgResult::isNull(int row, int column) const {
    return PQgetisnull(m_result.get(), row, column);
}
QString PgResult::text(int row, int column) const {
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column),
                             PQgetlength(m_result.get(), row, column));
}
QByteArray PgResult::bytes(int row, int column) const {
    size_t length = 0;
    unsigned char* raw = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(m_result.get(), row, column)), &length);
    if (!raw) {
        return {};
    }
    QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(length));
    PQfreemem(raw);
    return bytes;
}
qsizetype PgResult::length(int row, int column) const {
    return PQgetlength(m_result.get(), row, column);
}
std::int64_t PgResult::integer(int row, int column) const {
    return QByteArray(PQgetvalue(m_result.get(), row, column)).toLongLong();
}
double PgResult::real(int row, int column) const {
    return QByteArray(PQgetvalue(m_result.get(), row, column)).toDouble();
}
int PgResult::affectedRows() const { return QByteArray(PQcmdTuples(m_result.get())).toInt(); }

PgConnection::PgConnection(CloudAccount account) : m_account(std::move(account)) {}
PgConnection::~PgConnection() { close(); }

bool PgConnection::isOpen() const {
    return m_connection && PQstatus(m_connection) == CONNECTION_OK;
}

void PgConnection::close() {
    if (m_connection) {
        PQfinish(m_connection);
        m_connection = nullptr;
    }
}

int PgConnection::socket() const { return m_connection ? PQsocket(m_connection) : -1; }

OptionalError PgConnection::open() {
    if (isOpen()) {
        return std::nullopt;
    }
    close();
    if (m_account.userName.isEmpty() || m_account.database.isEmpty()) {
        return CloudError(CloudErrorCode::notAuthenticated, QStringLiteral("No account"));
    }
    const int timeout = std::max(100, m_account.timeoutMilliseconds);
    const QByteArray host = m_account.host.toUtf8();
    const QByteArray port = QByteArray::number(m_account.port);
    const QByteArray database = m_account.database.toUtf8();
    const QByteArray user = m_account.userName.toUtf8();
    const QByteArray password = m_account.password.toUtf8();
    const QByteArray connectSeconds = QByteArray::number(std::max(1, (timeout + 999) / 1000));
    const QByteArray userTimeout = QByteArray::number(timeout);
    const QByteArray options =
        "-c statement_timeout=" + QByteArray::number(timeout) +
        " -c idle_in_transaction_session_timeout=" + QByteArray::number(timeout * 4);
    const char* keys[] = {"host",       "port",    "dbname",           "user",
                          "password",   "sslmode", "connect_timeout",  "tcp_user_timeout",
                          "keepalives", "options", "application_name", "client_encoding",
                          nullptr};
    const char* values[] = {host.constData(),
                            port.constData(),
                            database.constData(),
                            user.constData(),
                            password.constData(),
                            m_account.isLoopback() ? "prefer" : "verify-full",
                            connectSeconds.constData(),
                            userTimeout.constData(),
                            "1",
                            options.constData(),
                            "corvinta2",
                            "UTF8",
                            nullptr};
    m_connection = PQconnectStartParams(keys, values, 0);
    if (!m_connection) {
        return CloudError(CloudErrorCode::internalError);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (PQstatus(m_connection) != CONNECTION_BAD && status != PGRES_POLLING_OK &&
           status != PGRES_POLLING_FAILED) {
        const short events = status == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        if (!waitFor(PQsocket(m_connection), events, deadline, m_abort)) {
            close();
            return CloudError(CloudErrorCode::networkUnavailable,
                              QStringLiteral("The server did not answer in time"));
        }
        status = PQconnectPoll(m_connection);
    }
    if (status != PGRES_POLLING_OK || PQstatus(m_connection) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(m_connection)).trimmed();
        const bool refused = PQconnectionNeedsPassword(m_connection) ||
                             message.contains(QStringLiteral("authentication failed")) ||
                             message.contains(QStringLiteral("does not exist"));
        close();
        return CloudError(
            refused ? CloudErrorCode::notAuthenticated : CloudErrorCode::networkUnavailable,
            message);
    }
    PQsetnonblocking(m_connection, 1);
    auto identity = exec("SELECT current_user, (SELECT max(revision) FROM cloud.schema_revisions)");
    if (auto* error = std::get_if<CloudError>(&identity)) {
        close();
        return *error;
    }
    const PgResult& row = std::get<PgResult>(identity);
    m_userName = row.text(0, 0);
    m_revision = row.isNull(0, 1) ? 0 : int(row.integer(0, 1));
    return std::nullopt;
}

std::variant<PgResult, CloudError> PgConnection::exec(const char* sql,
                                                      const std::vector<PgParam>& params) {
    if (!isOpen()) {
        if (OptionalError error = open()) {
            return *error;
        }
    }
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(std::max(100, m_account.timeoutMilliseconds));
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const PgParam& param : params) {
        values.push_back(param.null ? nullptr : param.value.constData());
        lengths.push_back(int(param.value.size()));
        formats.push_back(param.binary ? 1 : 0);
    }
    const auto broken = [this](const QString& why) {
        close();
        return CloudError(CloudErrorCode::networkFailure, why);
    };
    if (!PQsendQueryParams(m_connection, sql, int(params.size()), nullptr, values.data(),
                           lengths.data(), formats.data(), 0)) {
        return broken(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
    }
    int flushed;
    while ((flushed = PQflush(m_connection)) == 1) {
        if (!waitFor(PQsocket(m_connection), POLLOUT | POLLIN, deadline, m_abort)) {
            return broken(QStringLiteral("The server did not answer in time"));
        }
        if (!PQconsumeInput(m_connection)) {
            return broken(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
        }
    }
    if (flushed < 0) {
        return broken(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
    }
    PgResult last;
    std::optional<CloudError> failure;
    bool any = false;
    for (;;) {
        while (PQisBusy(m_connection)) {
            if (!waitFor(PQsocket(m_connection), POLLIN, deadline, m_abort)) {
                return broken(QStringLiteral("The server did not answer in time"));
            }
            if (!PQconsumeInput(m_connection)) {
                return broken(QString::fromUtf8(PQerrorMessage(m_connection)).trimmed());
            }
        }
        PGresult* result = PQgetResult(m_connection);
        if (!result) {
            break;
        }
        any = true;
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failure) {
            failure = errorFromResult(result);
        }
        last = PgResult(result);
    }
    if (PQstatus(m_connection) == CONNECTION_BAD) {
        return broken(failure ? failure->localizedDescription()
                              : QStringLiteral("Connection lost"));
    }
    if (!any) {
        return broken(QStringLiteral("No answer"));
    }
    if (failure) {
        return *failure;
    }
    return last;
}

OptionalError PgConnection::run(const char* sql, const std::vector<PgParam>& params) {
    auto result = exec(sql, params);
    if (auto* error = std::get_if<CloudError>(&result)) {
        return *error;
    }
    return std::nullopt;
}

bool PgConnection::waitForInput(int milliseconds) {
    if (!isOpen()) {
        return false;
    }
    return waitFor(PQsocket(m_connection), POLLIN,
                   Clock::now() + std::chrono::milliseconds(std::max(1, milliseconds)), m_abort);
}

bool PgConnection::consumeInput() { return m_connection && PQconsumeInput(m_connection); }

std::optional<std::pair<QString, QString>> PgConnection::nextNotification() {
    if (!m_connection) {
        return std::nullopt;
    }
    PGnotify* notification = PQnotifies(m_connection);
    if (!notification) {
        return std::nullopt;
    }
    std::pair<QString, QString> result{QString::fromUtf8(notification->relname),
                                       QString::fromUtf8(notification->extra).left(512)};
    PQfreemem(notification);
    return result;
}

}  // namespace cloud
