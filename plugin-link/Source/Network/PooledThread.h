#pragma once

#include <atomic>

#include <juce_events/juce_events.h>

namespace zk::network
{
// A job that behaves like a polling thread but runs on the message thread: one shared
// 20 ms timer calls every started job in turn, so dozens of network clients cost one
// timer instead of one thread each. A job delays its next run by raising countdown_ms.
class PooledThread
{
public:
    class MasterThread;

    // Registers with the shared master, creating it (and its timer) for the first job.
    PooledThread();
    // Unregisters and drops the master; the last job's master is deleted on the message thread.
    virtual ~PooledThread();

    PooledThread (const PooledThread&) = delete;
    PooledThread& operator= (const PooledThread&) = delete;

    // The derived class calls this as the last step of its construction.
    void start() { started = true; }

    // One step of work on the message thread; must not block.
    virtual void run() = 0;

    MasterThread& get_master() { return *master; }

    std::atomic<bool> should_exit{false};
    std::atomic<bool> started{false};
    std::atomic<int> countdown_ms{0};

protected:
    // For the derived destructor, first thing: no run starts after this returns, and a
    // run in progress on the message thread has finished.
    void stop_runs();

private:
    MasterThread* master;
    bool registered = true;
};

// The one timer of every job. A pass holds the job list's lock while it runs the jobs,
// so a job unregistering on another thread waits for the pass to end.
class PooledThread::MasterThread : private juce::Timer
{
public:
    static constexpr int period_ms = 20;

    MasterThread();
    ~MasterThread() override;

    // One pass over the jobs, newest first.
    void timerCallback() override;

    using Timer::getTimerInterval;
    using Timer::isTimerRunning;

    // Masters alive in the process (one while jobs exist, briefly two while a retired one awaits deletion).
    static int live_masters();

private:
    friend class PooledThread;

    void add (PooledThread& job);
    void remove (PooledThread& job);

    juce::ListenerList<PooledThread, juce::Array<PooledThread*, juce::CriticalSection>> jobs;
    std::atomic<int> passes_running{0};
};
} // namespace zk::network
