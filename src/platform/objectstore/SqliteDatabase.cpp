/*
 * Wraps one SQLite connection and its prepared statements. Opening a connection registers a
 * collation that orders decimal texts by value. prepare caches statements by their SQL text and
 * returns shared SqliteStatement objects. A statement binds Values by their attribute type and
 * reads columns back as Values of a requested type. Text and decimal parameters are encoded into
 * buffers held per parameter by the statement and bound without a copy. queryValue prepares, steps
 * and reads one value inside a StatementScope.
 */
#include "platform/objectstore/SqliteDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace objectstore {

// A const object at namespace scope has internal linkage by default; declaring it extern first
// gives the name external linkage, so other files can refer to it.
extern const char* const decimalCollationName;
const char* const decimalCollationName = "objectstore_decimal";

namespace {

// When the cache reaches this size, prepare clears all of it before adding the next statement
// rather than evicting one. Statements already handed out stay alive through their shared
// pointers.
constexpr size_t maxCachedStatements = 128;

// A text that does not parse becomes NaN, so a malformed stored value still has a place in the
// order and does not cause an error.
foundation::Decimal decimalFromText(std::string_view text) {
    if (std::optional<foundation::Decimal> parsed = foundation::Decimal::parse(text)) {
        return *parsed;
    }
    return foundation::Decimal::nan();
}

// Orders decimal texts by value, so "10" and "10.00" are equal; texts that
// are no decimal count as NaN, which orders first.
int compareDecimalTexts(void*, int leftLength, const void* left, int rightLength,
                        const void* right) {
    // SQLite passes lengths, not nul-terminated strings, so each view is built from its explicit
    // byte count.
    const std::string_view a(static_cast<const char*>(left), static_cast<size_t>(leftLength));
    const std::string_view b(static_cast<const char*>(right), static_cast<size_t>(rightLength));
    // The three-way result is turned into the -1, 0 or 1 that SQLite expects; for example, "10"
    // and "10.00" parse to equal decimals and give 0.
    const std::strong_ordering order = decimalFromText(a) <=> decimalFromText(b);
    if (order != 0) {
        return order < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_statement); }

// One reusable buffer per parameter: with three "?" parameters there are three buffers, and
// parameter index 1 uses slot 0. std::max guards against a negative count.
SqliteStatement::SqliteStatement(SqliteDatabase& database, sqlite3_stmt* statement)
    : m_database(database),
      m_statement(statement),
      m_texts(static_cast<size_t>(std::max(0, sqlite3_bind_parameter_count(statement)))) {}

// The buffer is first sized to the number of UTF-16 units. "abc" copies 3 bytes. In "né", the unit
// 0xE9 at position 1 stops the loop, and the whole text is replaced by its 3-byte UTF-8 form.
// Reusing the buffer keeps its capacity between binds.
void SqliteStatement::encode(const QString& text, std::string& buffer) {
    // ASCII, the common case, converts unit by unit; anything else takes
    // Qt's conversion, so every text is encoded the one way toUtf8 does.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const size_t length = static_cast<size_t>(text.size());
    buffer.resize(length);
    for (size_t position = 0; position < length; ++position) {
        if (units[position] >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            buffer.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
            return;
        }
        buffer[position] = static_cast<char>(units[position]);
    }
}

int SqliteStatement::bindBuffered(int index, const std::string& text) {
    // The buffer stays as it is until this parameter is bound again, which is
    // what SQLITE_STATIC asks for. An empty text is bound as "", never as NULL.
    return sqlite3_bind_text(m_statement, index, text.c_str(), static_cast<int>(text.size()),
                             SQLITE_STATIC);
}

// A null Value binds SQL NULL whatever the attribute type is. Any failed bind reports the
// connection's current error message.
Status SqliteStatement::bind(int index, const Value& value) {
    int result = SQLITE_OK;
    if (value.isNull()) {
        result = sqlite3_bind_null(m_statement, index);
    } else {
        switch (*value.type()) {
            case AttributeType::text: {
                // SQLite numbers parameters from 1. An index of 0 or below would wrap to a huge
                // slot, so index < 1 is tested as well.
                const size_t slot = static_cast<size_t>(index - 1);
                if (index < 1 || slot >= m_texts.size()) {
                    result = sqlite3_bind_null(m_statement, index);  // out of range: fails
                    break;
                }
                encode(*value.textIf(), m_texts[slot]);
                result = bindBuffered(index, m_texts[slot]);
                break;
            }
            case AttributeType::integer64:
                result = sqlite3_bind_int64(m_statement, index, *value.integer());
                break;
            case AttributeType::boolean:
                // Booleans are stored as 0 or 1, and value() reads any non-zero integer back as
                // true.
                result = sqlite3_bind_int(m_statement, index, *value.boolean() ? 1 : 0);
                break;
            case AttributeType::date:
                // Dates are stored as a double of seconds since the reference date and rebuilt
                // from the same double in value().
                result = sqlite3_bind_double(m_statement, index,
                                             value.date()->timeIntervalSinceReferenceDate());
                break;
            case AttributeType::decimal: {
                const size_t slot = static_cast<size_t>(index - 1);
                if (index < 1 || slot >= m_texts.size()) {
                    result = sqlite3_bind_null(m_statement, index);  // out of range: fails
                    break;
                }
                // Decimals are stored as their text, so the decimal collation can compare them by
                // value. That text is buffered like a text parameter.
                m_texts[slot] = value.decimalIf()->toString();
                result = bindBuffered(index, m_texts[slot]);
                break;
            }
            case AttributeType::binary: {
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because this local array ends with
                // the case.
                const QByteArray data = *value.binary();
                // Empty data stays a zero-length blob, distinct from NULL.
                result = data.isEmpty()
                             ? sqlite3_bind_zeroblob(m_statement, index, 0)
                             : sqlite3_bind_blob(m_statement, index, data.constData(),
                                                 static_cast<int>(data.size()), SQLITE_TRANSIENT);
                break;
            }
        }
    }
    if (result != SQLITE_OK) {
        return Status::failure(m_database.errorMessage());
    }
    return Status::success();
}

// Every result code other than a row or completion becomes Step::error. The caller then reads the
// message from errorMessage().
SqliteStatement::Step SqliteStatement::step() {
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) {
        return Step::row;
    }
    return result == SQLITE_DONE ? Step::done : Step::error;
}

// Resetting and then clearing the bindings lets the cached statement be used again, starting with
// every parameter NULL.
void SqliteStatement::reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

Value SqliteStatement::value(int column, AttributeType type) const {
    if (type == AttributeType::text) {
        // Most columns are texts: their pointer is null only for NULL (or
        // when SQLite lacks memory), so the type is asked only then.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        if (!text) {
            return sqlite3_column_type(m_statement, column) == SQLITE_NULL
                       ? Value()
                       : Value(QString(QLatin1String("")));
        }
        // The byte count is read after sqlite3_column_text, so it counts the UTF-8 form. Texts
        // with embedded nul characters keep their full length.
        return Value(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)));
    }
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) {
        return Value();
    }
    switch (type) {
        case AttributeType::text:
            break;
        case AttributeType::integer64:
            return Value(static_cast<long long>(sqlite3_column_int64(m_statement, column)));
        case AttributeType::boolean:
            return Value(sqlite3_column_int64(m_statement, column) != 0);
        case AttributeType::date:
            return Value(foundation::Date(sqlite3_column_double(m_statement, column)));
        case AttributeType::decimal: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
            const int length = sqlite3_column_bytes(m_statement, column);
            // For a non-NULL column, a null text pointer can only come from a memory failure; it
            // is read as NaN.
            return Value(text ? decimalFromText(std::string_view(text, static_cast<size_t>(length)))
                              : foundation::Decimal::nan());
        }
        case AttributeType::binary: {
            const void* data = sqlite3_column_blob(m_statement, column);
            const int length = sqlite3_column_bytes(m_statement, column);
            // SQLite gives a null pointer for a zero-length blob. That blob comes back as empty
            // data, matching how bind stores empty data.
            return Value(data ? QByteArray(static_cast<const char*>(data), length)
                              : QByteArray(""));
        }
    }
    // Text columns return earlier, so only an unexpected type reaches this line, and it gives a
    // null Value.
    return Value();
}

// The file is created only when create is set; otherwise a missing file fails to open.
Result<std::shared_ptr<SqliteDatabase>> SqliteDatabase::open(const QString& path, bool create,
                                                             int busyTimeoutMilliseconds) {
    return open(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0),
                busyTimeoutMilliseconds);
}

Result<std::shared_ptr<SqliteDatabase>> SqliteDatabase::openReadOnly(const QString& path,
                                                                     int busyTimeoutMilliseconds) {
    return open(path, SQLITE_OPEN_READONLY, busyTimeoutMilliseconds);
}

Result<std::shared_ptr<SqliteDatabase>> SqliteDatabase::open(const QString& path, int flags,
                                                             int busyTimeoutMilliseconds) {
    sqlite3* handle = nullptr;
    // One thread at a time uses a connection (see the header): SQLite's lock
    // around every call is not needed.
    const int result =
        sqlite3_open_v2(path.toUtf8().constData(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand back a connection even when opening fails, so its message is preferred, and
    // it is closed; sqlite3_close_v2 on a null handle does nothing.
    if (result != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle))
                                       : QString::fromUtf8(sqlite3_errstr(result));
        sqlite3_close_v2(handle);
        return Result<std::shared_ptr<SqliteDatabase>>::failure(message);
    }
    std::shared_ptr<SqliteDatabase> database(new SqliteDatabase(handle));
    // The busy timeout makes a locked database wait up to that many milliseconds before a step
    // fails. The collation is registered per connection, so SQL on every connection opened here
    // can name it.
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, busyTimeoutMilliseconds);
    sqlite3_create_collation_v2(handle, decimalCollationName, SQLITE_UTF8, nullptr,
                                compareDecimalTexts, nullptr);
    return database;
}

SqliteDatabase::~SqliteDatabase() {
    // Cached statements are finalized first. sqlite3_close_v2 defers the close while statements
    // that callers still hold remain unfinalized.
    m_statements.clear();
    sqlite3_close_v2(m_handle);
}

Status SqliteDatabase::execute(const QString& sql) {
    char* error = nullptr;
    // sqlite3_exec runs every statement in the text in turn. Its error string is copied into the
    // Status before it is freed.
    const int result = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : errorMessage();
        sqlite3_free(error);
        return Status::failure(message);
    }
    return Status::success();
}

// A cache hit returns the same statement object as earlier calls, so callers that use it at the
// same time share its bindings and step state. An empty or comment-only SQL text yields no
// statement and fails.
Result<std::shared_ptr<SqliteStatement>> SqliteDatabase::prepare(const QString& sql) {
    if (auto found = m_statements.find(utf16View(sql)); found != m_statements.end()) {
        return found->second;
    }
    const std::string text = sql.toStdString();
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v3(m_handle, text.c_str(), static_cast<int>(text.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (result != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        return Result<std::shared_ptr<SqliteStatement>>::failure(errorMessage());
    }
    if (m_statements.size() >= maxCachedStatements) {
        m_statements.clear();
    }
    auto shared = std::make_shared<SqliteStatement>(*this, statement);
    m_statements.emplace(std::u16string(utf16View(sql)), shared);
    return shared;
}

// Reads the first column of the first row only. A query with no rows and a NULL column both give a
// null Value.
Result<Value> SqliteDatabase::queryValue(const QString& sql, AttributeType type) {
    Result<std::shared_ptr<SqliteStatement>> prepared = prepare(sql);
    if (!prepared) {
        return prepared.status();
    }
    SqliteStatement& statement = **prepared;
    StatementScope scope(statement);
    switch (statement.step()) {
        case SqliteStatement::Step::row:
            return statement.value(0, type);
        case SqliteStatement::Step::done:
            return Value();
        case SqliteStatement::Step::error:
            break;
    }
    return Result<Value>::failure(errorMessage());
}

std::int64_t SqliteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_handle); }

int SqliteDatabase::changes() const { return sqlite3_changes(m_handle); }

QString SqliteDatabase::errorMessage() const { return QString::fromUtf8(sqlite3_errmsg(m_handle)); }

}  // namespace objectstore
