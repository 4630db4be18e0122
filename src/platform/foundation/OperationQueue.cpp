#include "platform/foundation/OperationQueue.h"

#include <QThread>

#include <cstdio>
#include <exception>

namespace foundation {

namespace {

QThread::Priority threadPriority(QualityOfService qualityOfService) {
    switch (qualityOfService) {
    case QualityOfService::userInteractive: return QThread::HighestPriority;
    case QualityOfService::userInitiated: return QThread::HighPriority;
    case QualityOfService::utility: return QThread::LowPriority;
    case QualityOfService::background: return QThread::LowestPriority;
    }
    return QThread::NormalPriority;
}

void reportEscapedException(const QString& queue, const QString& operation, const char* what) {
    const QByteArray line = QStringLiteral("OperationQueue %1: operation \"%2\" ended with an "
                                           "exception: %3\n")
                                .arg(queue, operation, QString::fromUtf8(what))
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

OperationQueue::OperationQueue(QString name, QualityOfService qualityOfService)
    : m_name(std::move(name)), m_qualityOfService(qualityOfService) {
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(m_name.isEmpty() ? QStringLiteral("OperationQueue") : m_name);
    m_thread->start(threadPriority(qualityOfService));
}

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
        if (m_running) {
            m_running->cancellation.cancel();
        }
    }
    m_changed.notify_all();
    m_thread->wait();
    delete m_thread;
}

QualityOfService OperationQueue::qualityOfService() const {
    std::lock_guard lock(m_mutex);
    return m_qualityOfService;
}

void OperationQueue::setQualityOfService(QualityOfService qualityOfService) {
    std::lock_guard lock(m_mutex);
    m_qualityOfService = qualityOfService;
    m_thread->setPriority(threadPriority(qualityOfService));
}

void OperationQueue::addOperation(const QString& name, Block block) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_waiting.push_back(Operation{name, std::move(block), CancellationFlag()});
    }
    m_changed.notify_all();
}

void OperationQueue::addOperation(const QString& name, std::function<void()> block) {
    addOperation(name, Block([block = std::move(block)](const CancellationFlag&) { block(); }));
}

void OperationQueue::cancelOperations(const QString& name) {
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_waiting,
                      [&](const Operation& operation) { return operation.name == name; });
        if (m_running && m_running->name == name) {
            m_running->cancellation.cancel();
        }
    }
    m_changed.notify_all();
}

void OperationQueue::cancelAllOperations() {
    {
        std::lock_guard lock(m_mutex);
        m_waiting.clear();
        if (m_running) {
            m_running->cancellation.cancel();
        }
    }
    m_changed.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    if (isCurrentQueue()) {
        return;
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_running; });
}

QStringList OperationQueue::operationNames() const {
    std::lock_guard lock(m_mutex);
    QStringList names;
    for (const Operation& operation : m_waiting) {
        names.append(operation.name);
    }
    return names;
}

std::optional<QString> OperationQueue::currentOperationName() const {
    std::lock_guard lock(m_mutex);
    if (!m_running) {
        return std::nullopt;
    }
    return m_running->name;
}

int OperationQueue::operationCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_waiting.size()) + (m_running ? 1 : 0);
}

bool OperationQueue::isCurrentQueue() const { return QThread::currentThread() == m_thread; }

void OperationQueue::run() {
    for (;;) {
        Block block;
        CancellationFlag cancellation;
        QString name;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty()) {
                return;  // stopping
            }
            m_running = std::move(m_waiting.front());
            m_waiting.pop_front();
            block = m_running->block;
            cancellation = m_running->cancellation;
            name = m_running->name;
        }
        if (!cancellation.isCancelled()) {
            try {
                block(cancellation);
            } catch (const std::exception& error) {
                reportEscapedException(m_name, name, error.what());
            } catch (...) {
                reportEscapedException(m_name, name, "unknown");
            }
        }
        block = nullptr;  // release what the block holds before reporting the end
        {
            std::lock_guard lock(m_mutex);
            m_running.reset();
        }
        m_changed.notify_all();
    }
}

}  // namespace foundation
