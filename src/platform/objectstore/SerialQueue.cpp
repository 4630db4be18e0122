#include "platform/objectstore/SerialQueue.h"

namespace objectstore {

SerialQueue::SerialQueue() : m_state(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_one();
    if (!m_thread.joinable()) {
        return;  // never given a block
    }
    if (isCurrent()) {
        m_thread.detach();  // the thread holds the state and ends after this block
    } else {
        m_thread.join();
    }
}

void SerialQueue::async(std::function<void()> block) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->blocks.push_back(std::move(block));
        if (!m_thread.joinable()) {
            // The thread's blocks wait for this mutex, so its identifier is
            // known before any of them asks.
            m_thread = std::thread([state = m_state] { run(state); });
            m_threadId.store(m_thread.get_id());
        }
    }
    m_state->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& block) {
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        block();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void SerialQueue::run(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->blocks.empty(); });
            if (state->blocks.empty()) {
                return;  // stopping, nothing left
            }
            block = std::move(state->blocks.front());
            state->blocks.pop_front();
        }
        block();
    }
}

}  // namespace objectstore
