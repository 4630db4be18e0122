#pragma once

// A thin RAII layer over one SQLite connection: prepared statements only,
// values bound as parameters, every failure answered as a Status with
// SQLite's message. Not shared between threads at the same time, so the
// connection does without SQLite's own lock around every call.

#include "platform/objectstore/Result.h"
#include "platform/objectstore/Utf16Key.h"
#include "platform/objectstore/Value.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace objectstore {

class SqliteDatabase;

class SqliteStatement {
public:
    enum class Step { row, done, error };

    SqliteStatement(SqliteDatabase& database, sqlite3_stmt* statement);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binds a value to the 1-based parameter; texts and data are copied
    // (texts and decimals into the statement's own buffers, which stay put
    // until the parameter is bound again).
    Status bind(int index, const Value& value);
    Step step();
    // Ends the current use (releasing its read lock) and clears the bindings.
    void reset();

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    // The column read as a value of the type (absent for SQL NULL). Decimal
    // texts that do not parse read as NaN.
    Value value(int column, AttributeType type) const;

private:
    // Writes the UTF-8 form of the text into the buffer.
    static void encode(const QString& text, std::string& buffer);
    // Binds the UTF-8 text kept in the parameter's buffer.
    int bindBuffered(int index, const std::string& text);

    SqliteDatabase& m_database;
    sqlite3_stmt* m_statement;
    // One buffer per parameter (by index - 1), made with the statement so
    // that none of them ever moves while SQLite points into it.
    std::vector<std::string> m_texts;
};

// Resets a statement when the scope ends, so no statement keeps a read
// transaction open.
class StatementScope {
public:
    explicit StatementScope(SqliteStatement& statement) : m_statement(statement) {}
    ~StatementScope() { m_statement.reset(); }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

private:
    SqliteStatement& m_statement;
};

class SqliteDatabase {
public:
    // Opens (and with `create`, creates) the file, sets the busy timeout and
    // registers the decimal collation.
    static Result<std::shared_ptr<SqliteDatabase>> open(const QString& path, bool create,
                                                        int busyTimeoutMilliseconds);
    // Opens an existing file for reading only: nothing of the file, its
    // rollback journal or its WAL file is changed (a file with an unfinished
    // transaction in a rollback journal fails to read).
    static Result<std::shared_ptr<SqliteDatabase>> openReadOnly(const QString& path,
                                                                int busyTimeoutMilliseconds);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs fixed SQL text (no values) of one or more statements.
    Status execute(const QString& sql);
    // A prepared statement for the text, kept for reuse. The statement stays
    // valid while the caller holds it, even when the cache drops it.
    Result<std::shared_ptr<SqliteStatement>> prepare(const QString& sql);
    // Runs one statement that yields a single value of the type (or none).
    Result<Value> queryValue(const QString& sql, AttributeType type);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    QString errorMessage() const;
    sqlite3* handle() const { return m_handle; }

private:
    explicit SqliteDatabase(sqlite3* handle) : m_handle(handle) {}
    static Result<std::shared_ptr<SqliteDatabase>> open(const QString& path, int flags,
                                                        int busyTimeoutMilliseconds);

    sqlite3* m_handle = nullptr;
    Utf16Map<std::shared_ptr<SqliteStatement>> m_statements;
};

}  // namespace objectstore
