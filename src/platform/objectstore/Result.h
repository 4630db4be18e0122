#pragma once

// Outcomes of store operations: nothing here throws. A `Status` is success or
// an error message; a `Result<T>` is a value or an error message. Callers log
// the message in their own format.

#include <QString>

#include <optional>
#include <utility>

namespace objectstore {

class Status {
public:
    Status() = default;  // success
    static Status success() { return Status(); }
    static Status failure(QString message) {
        Status status;
        status.m_error = std::move(message);
        return status;
    }
    // A failure because another writer changed or deleted a row since it was
    // read: trying the same change again cannot succeed.
    static Status conflict(QString message) {
        Status status = failure(std::move(message));
        status.m_conflict = true;
        return status;
    }

    bool ok() const { return !m_error.has_value(); }
    bool isConflict() const { return m_conflict; }
    explicit operator bool() const { return ok(); }
    // The error message; empty on success.
    QString error() const { return m_error.value_or(QString()); }

private:
    std::optional<QString> m_error;
    bool m_conflict = false;
};

template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(const Status& failedStatus) : m_error(failedStatus.error()) {}
    static Result failure(QString message) { return Result(Status::failure(std::move(message))); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    const T& operator*() const { return *m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    QString error() const { return m_error; }
    Status status() const { return ok() ? Status() : Status::failure(m_error); }

private:
    std::optional<T> m_value;
    QString m_error;
};

}  // namespace objectstore
