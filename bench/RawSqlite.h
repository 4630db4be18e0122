#pragma once

// The raw SQLite side of the store benchmarks: binding a store value to a
// statement and reading a column back as a value of the attribute's type,
// with the same encodings the object store uses (dates as REAL seconds since
// 2001, decimals as their text).

#include "platform/objectstore/Value.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace rawsqlite {

inline void bindValue(sqlite3_stmt* statement, int index, const objectstore::Value& value) {
    using objectstore::AttributeType;
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (*value.type()) {
        case AttributeType::text: {
            const QByteArray text = value.textIf()->toUtf8();
            sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        case AttributeType::date:
            sqlite3_bind_double(statement, index, value.date()->timeIntervalSinceReferenceDate());
            break;
        case AttributeType::decimal: {
            const std::string text = value.decimalIf()->toString();
            sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        case AttributeType::integer64:
            sqlite3_bind_int64(statement, index, *value.integer());
            break;
        case AttributeType::boolean:
            sqlite3_bind_int(statement, index, *value.boolean());
            break;
        case AttributeType::binary:
            sqlite3_bind_null(statement, index);
            break;
    }
}

// The column as a value of the type; NULL (and binary, which the benchmarks
// do not store) reads as no value.
inline objectstore::Value columnValue(sqlite3_stmt* statement, int column,
                                      objectstore::AttributeType type) {
    using objectstore::AttributeType;
    using objectstore::Value;
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return Value();
    }
    // Text only for the columns that hold text: asking a REAL column for text
    // would convert it.
    const auto text = [&] {
        return std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    };
    switch (type) {
        case AttributeType::text:
            return Value(QString::fromUtf8(text()));
        case AttributeType::date:
            return Value(foundation::Date(sqlite3_column_double(statement, column)));
        case AttributeType::decimal:
            return Value(foundation::Decimal::parse(text()).value_or(foundation::Decimal::nan()));
        case AttributeType::integer64:
            return Value(static_cast<long long>(sqlite3_column_int64(statement, column)));
        case AttributeType::boolean:
            return Value(sqlite3_column_int(statement, column) != 0);
        case AttributeType::binary:
            return Value();
    }
    return Value();
}

}  // namespace rawsqlite
