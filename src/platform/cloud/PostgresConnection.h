#pragma once

// One libpq connection with a time limit on every call: connecting, sending
// and waiting for the answer stop at the deadline with network failure (4).
// Values are always bound as parameters, never written into the SQL text.

#include "platform/cloud/CloudAccount.h"
#include "platform/cloud/CloudError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct pg_conn;
struct pg_result;

namespace cloud {

class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    int rows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;  // a bytea column
    // The size of a value as the server sent it.
    qsizetype length(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    double real(int row, int column) const;
    int affectedRows() const;

private:
    std::shared_ptr<pg_result> m_result;
};

struct PgParam {
    QByteArray value;
    bool binary = false;
    bool null = false;

    static PgParam text(const QString& text) { return {text.toUtf8(), false, false}; }
    static PgParam bytes(const QByteArray& bytes) { return {bytes, true, false}; }
    static PgParam integer(std::int64_t number) {
        return {QByteArray::number(qlonglong(number)), false, false};
    }
    static PgParam none() { return {{}, false, true}; }
    // One-dimensional arrays in the server's binary form, for unnest().
    static PgParam textArray(const std::vector<std::optional<QString>>& texts);
    static PgParam byteaArray(const std::vector<QByteArray>& items);
};

class PgConnection {
public:
    explicit PgConnection(CloudAccount account);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects when not connected. Not authenticated (9) for refused
    // credentials, network unavailable (3) for a server out of reach.
    OptionalError open();
    bool isOpen() const;
    void close();

    // The signed-in role and the server's schema revision, as read when the
    // connection opened.
    const QString& userName() const { return m_userName; }
    int schemaRevision() const { return m_revision; }

    std::variant<PgResult, CloudError> exec(const char* sql,
                                            const std::vector<PgParam>& params = {});
    // The same, for statements whose answer is not needed.
    OptionalError run(const char* sql, const std::vector<PgParam>& params = {});

    // A descriptor that, once readable, makes every wait of this connection
    // give up at once (connecting, sending, waiting for an answer), so that
    // a call to a server out of reach can be cut short. -1: none.
    void setAbortDescriptor(int descriptor) { m_abort = descriptor; }

    // For waiting on pushes: the socket, and a read of what arrived.
    int socket() const;
    // Waits at most the time given for something to read; false at the
    // deadline or on abort.
    bool waitForInput(int milliseconds);
    // Reads what the server sent; false when the connection broke.
    bool consumeInput();
    // The next pending push as (channel, payload), if any.
    std::optional<std::pair<QString, QString>> nextNotification();

private:
    const CloudAccount m_account;
    pg_conn* m_connection = nullptr;
    QString m_userName;
    int m_revision = 0;
    int m_abort = -1;
};

}  // namespace cloud
