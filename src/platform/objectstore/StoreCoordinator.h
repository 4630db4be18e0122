#pragma once

// What every context of one container shares: the store file, the model and
// the write hook. Contexts hold it, so a background context may outlive its
// container.

#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/Result.h"
#include "platform/objectstore/SqliteDatabase.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace objectstore {

class ManagedObject;

enum class WriteOperation { insert, update, remove };

// Called inside a save's transaction before each object is written; an answer
// with a message fails the save with that message (the transaction is rolled
// back and the context keeps its changes). For tests of failure handling.
using WriteHook = std::function<std::optional<QString>(const ManagedObject&, WriteOperation)>;

class StoreCoordinator {
public:
    // How long a connection waits for another one's write lock.
    static constexpr int busyTimeoutMilliseconds = 10000;

    StoreCoordinator(QString path, std::shared_ptr<const ManagedObjectModel> model)
        : m_path(std::move(path)), m_model(std::move(model)) {}

    const QString& path() const { return m_path; }
    const ManagedObjectModel& model() const { return *m_model; }

    Result<std::shared_ptr<SqliteDatabase>> openConnection() const {
        return SqliteDatabase::open(m_path, false, busyTimeoutMilliseconds);
    }

    void setWriteHook(WriteHook hook) {
        std::lock_guard lock(m_mutex);
        m_writeHook = std::move(hook);
    }
    WriteHook writeHook() const {
        std::lock_guard lock(m_mutex);
        return m_writeHook;
    }

private:
    const QString m_path;
    const std::shared_ptr<const ManagedObjectModel> m_model;
    mutable std::mutex m_mutex;
    WriteHook m_writeHook;
};

}  // namespace objectstore
