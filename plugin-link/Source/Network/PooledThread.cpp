#include "PooledThread.h"

#include <algorithm>

namespace zk::network
{
namespace
{
    std::atomic<int> masters_alive{0};

    // The process-wide master with its reference count, one per job.
    struct Master_holder
    {
        juce::SpinLock lock;
        int references = 0;
        PooledThread::MasterThread* master = nullptr;
    };

    Master_holder& holder()
    {
        static Master_holder instance;
        return instance;
    }
} // namespace

PooledThread::MasterThread::MasterThread()
{
    ++masters_alive;
    startTimer (period_ms);
}

PooledThread::MasterThread::~MasterThread()
{
    stopTimer();
    --masters_alive;
}

int PooledThread::MasterThread::live_masters()
{
    return masters_alive.load();
}

void PooledThread::MasterThread::add (PooledThread& job)
{
    jobs.add (&job);
}

void PooledThread::MasterThread::remove (PooledThread& job)
{
    jobs.remove (&job);
}

void PooledThread::MasterThread::timerCallback()
{
    const juce::ScopedLock pass_lock (jobs.getListeners().getLock());
    ++passes_running;
    const int period = period_ms;
    jobs.call (
        [period] (PooledThread& job)
        {
            if (job.started && !job.should_exit && job.countdown_ms.load() <= 0)
                job.run();
            // After the run, so a back-off added by the run is already one period shorter.
            int remaining = job.countdown_ms.load();
            while (!job.countdown_ms.compare_exchange_weak (remaining, std::max (0, remaining - period)))
            {
            }
        });
    --passes_running;
}

PooledThread::PooledThread()
{
    auto& shared = holder();
    {
        const juce::SpinLock::ScopedLockType hold (shared.lock);
        if (shared.master == nullptr)
            shared.master = new MasterThread();
        ++shared.references;
        master = shared.master;
    }
    master->add (*this);
}

void PooledThread::stop_runs()
{
    should_exit = true;
    if (registered)
    {
        master->remove (*this);
        registered = false;
    }
}

PooledThread::~PooledThread()
{
    stop_runs();

    auto& shared = holder();
    MasterThread* retired = nullptr;
    {
        const juce::SpinLock::ScopedLockType hold (shared.lock);
        if (--shared.references == 0)
        {
            retired = shared.master;
            shared.master = nullptr;
        }
    }
    if (retired == nullptr)
        return;

    // The last job may go on another thread, or inside a pass: the master's timer callback
    // may then still be on the message thread's stack, so its deletion waits for the
    // message thread to be done with it.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    const bool can_delete_now =
        messages == nullptr || (messages->isThisTheMessageThread() && retired->passes_running.load() == 0);
    if (can_delete_now)
    {
        delete retired;
        return;
    }
    if (!juce::MessageManager::callAsync ([retired] { delete retired; }))
        delete retired;
}
} // namespace zk::network
