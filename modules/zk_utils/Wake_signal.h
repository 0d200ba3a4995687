#pragma once

#include <atomic>
#include <chrono>

#include <semaphore.h>

namespace zk
{
// Wakes one waiting thread from any other thread, the audio thread included: notify()
// never blocks, locks or allocates (an atomic flag, and a semaphore post only when the
// flag was clear, which is lock-free and safe even in a signal handler). Notifications
// made while nobody waits are kept as one: the next wait returns at once. What was
// written before notify() is visible after the wait that it ended.
class Wake_signal
{
public:
    Wake_signal();
    ~Wake_signal();

    Wake_signal (const Wake_signal&) = delete;
    Wake_signal& operator= (const Wake_signal&) = delete;

    void notify() noexcept;

    // Returns when notified, or after `timeout` at the latest; true when notified.
    bool wait_for (std::chrono::milliseconds timeout) noexcept;

private:
    std::atomic<bool> pending{false};
    sem_t semaphore;
};
} // namespace zk
