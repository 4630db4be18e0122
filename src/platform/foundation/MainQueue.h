#pragma once

// Work handed to the main thread, the thread of the Qt application object,
// through its event loop. Nothing runs without a running event loop (tests
// drive it with QCoreApplication::processEvents or a QEventLoop).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace foundation {

// A block that can be cancelled until it runs; shared between who schedules
// it and who may cancel it.
class DispatchWorkItem {
public:
    explicit DispatchWorkItem(std::function<void()> block) : m_block(std::move(block)) {}
    static std::shared_ptr<DispatchWorkItem> create(std::function<void()> block) {
        return std::make_shared<DispatchWorkItem>(std::move(block));
    }

    // Runs the block unless the item was cancelled.
    void perform() {
        if (!isCancelled() && m_block) {
            m_block();
        }
    }
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::function<void()> m_block;
    std::atomic<bool> m_cancelled{false};
};

class MainQueue {
public:
    static bool isMainThread();

    // Queues the block behind what the event loop already has, also when
    // called on the main thread.
    static void async(std::function<void()> block);
    static void async(const std::shared_ptr<DispatchWorkItem>& item);

    // Runs the item on the main thread after the delay, unless it is cancelled
    // by then.
    static void asyncAfter(double seconds, const std::shared_ptr<DispatchWorkItem>& item);
    static void asyncAfter(double seconds, std::function<void()> block);
};

// The clock of the main queue's delayed work: by default a Qt timer per
// item. Tests install a ManualDelayClock and advance it by hand.
class DelayClock {
public:
    virtual ~DelayClock() = default;
    // Called on the main thread.
    virtual void schedule(double seconds, std::shared_ptr<DispatchWorkItem> item) = 0;

    // Replaces the clock of MainQueue::asyncAfter; none restores the timers.
    // The clock must outlive its use.
    static void setCurrent(DelayClock* clock);
    static DelayClock* current();
};

// Holds delayed items until advance() moves its time past their due time;
// then queues them on the main queue in due order.
class ManualDelayClock : public DelayClock {
public:
    void schedule(double seconds, std::shared_ptr<DispatchWorkItem> item) override;
    void advance(double seconds);
    double now() const { return m_now; }
    // Items scheduled and neither queued nor cancelled.
    std::size_t pendingCount() const;

private:
    struct Entry {
        double due;
        std::uint64_t order;
        std::shared_ptr<DispatchWorkItem> item;
    };
    double m_now = 0;
    std::uint64_t m_next = 0;
    std::vector<Entry> m_entries;
};

}  // namespace foundation
