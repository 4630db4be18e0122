#pragma once

// A serial queue of named block operations on its own worker thread.
//
// Operations run one at a time in the order they were added. Cancelling
// removes waiting operations before they start and raises the cancellation
// flag of the running one, which the block may check to stop early. The
// queue's quality of service sets its thread's priority. Destroying the queue
// cancels what waits and waits for the running operation.

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace foundation {

enum class QualityOfService { userInteractive, userInitiated, utility, background };

// Shared between the queue and the running block.
class CancellationFlag {
public:
    CancellationFlag() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}
    bool isCancelled() const { return m_flag->load(); }
    void cancel() const { m_flag->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

class OperationQueue {
public:
    using Block = std::function<void(const CancellationFlag&)>;

    explicit OperationQueue(QString name = {},
                            QualityOfService qualityOfService = QualityOfService::utility);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    QString name() const { return m_name; }
    QualityOfService qualityOfService() const;
    void setQualityOfService(QualityOfService qualityOfService);

    void addOperation(const QString& name, Block block);
    void addOperation(const QString& name, std::function<void()> block);

    void cancelOperations(const QString& name);
    void cancelAllOperations();

    // Blocks until nothing waits or runs. Called from one of the queue's own
    // operations it returns at once (waiting there could never end).
    void waitUntilAllOperationsAreFinished();

    // The names of the operations that wait, in order (not the running one).
    QStringList operationNames() const;
    // The name of the running operation, if any.
    std::optional<QString> currentOperationName() const;
    // Waiting and running operations.
    int operationCount() const;

    // Whether the caller runs on this queue's worker thread.
    bool isCurrentQueue() const;

private:
    struct Operation {
        QString name;
        Block block;
        CancellationFlag cancellation;
    };

    void run();

    const QString m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Operation> m_waiting;
    std::optional<Operation> m_running;
    QualityOfService m_qualityOfService;
    bool m_stopping = false;
    QThread* m_thread = nullptr;
};

}  // namespace foundation
