#pragma once

// A serial queue with a thread of its own: blocks run one after another in
// the order they were added. The thread starts with the first block, so a
// queue that is never given one costs no thread. Destroying the queue runs
// the blocks still waiting, then ends the thread (also when the last owner
// lets go inside one of the queue's own blocks).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace objectstore {

class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> block);
    // Runs the block on the queue and waits for it; runs it at once when
    // called from the queue itself.
    void sync(const std::function<void()>& block);
    bool isCurrent() const { return std::this_thread::get_id() == m_threadId.load(); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> blocks;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;  // started by the first block, under the state's mutex
    std::atomic<std::thread::id> m_threadId;
};

}  // namespace objectstore
