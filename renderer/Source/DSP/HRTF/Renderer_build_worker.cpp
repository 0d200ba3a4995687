/*
 * One thread loops over the registered clients, servicing them under the mutex, then sleeps until
 * it is woken or the interval passes. Adding, removing and stopping take the same mutex, so each
 * of them waits out a pass in progress. The shared instance is held only weakly: it lives as long
 * as some caller keeps its pointer, and an exit handler stops it if it is still alive at that
 * point.
 */
#include "Renderer_build_worker.h"

#include <algorithm>
#include <cstdlib>

#include "qx_dsp_convolver/Partition_planer_wisdom.h"

namespace zk
{
// The thread is the last member declared, so the mutex, signal and client list already exist when
// run starts using them.
Renderer_build_worker::Renderer_build_worker (std::chrono::milliseconds idle_interval)
    : interval (idle_interval), thread ([this] { run(); })
{
}

Renderer_build_worker::~Renderer_build_worker()
{
    stop();
}

void Renderer_build_worker::stop()
{
    {
        const std::lock_guard lock (mutex);
        stopping = true;
    }
    signal.notify();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void Renderer_build_worker::add (Client& client)
{
    {
        const std::lock_guard lock (mutex);
        clients.push_back (&client);
    }
    signal.notify();
}

void Renderer_build_worker::remove (Client& client)
{
    const std::lock_guard lock (mutex);
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
}

void Renderer_build_worker::run()
{
    for (;;)
    {
        {
            const std::lock_guard lock (mutex);
            if (stopping)
                return;
            // The mutex is held and is not recursive, so a service must not call add, remove or
            // stop on this worker.
            for (Client* client : clients)
                client->service();
        }
        // Waiting happens with the mutex released, which is when add and remove get their turn.
        signal.wait_for (interval);
    }
}

namespace
{
    std::mutex& creation_lock()
    {
        static std::mutex creation;
        return creation;
    }

    std::weak_ptr<Renderer_build_worker>& shared_instance()
    {
        static std::weak_ptr<Renderer_build_worker> instance;
        return instance;
    }

    void stop_shared_worker()
    {
        const std::lock_guard lock (creation_lock());
        if (auto worker = shared_instance().lock())
            worker->stop();
    }
} // namespace

std::shared_ptr<Renderer_build_worker> Renderer_build_worker::shared()
{
    // Statics are destroyed in the reverse order of their creation, exit handlers included:
    // the planning cache the builds use is made first, so it outlives the handler's stop.
    static const bool stop_registered = []
    {
        qx::dsp::Partition_planer_wisdom::instance();
        creation_lock();
        shared_instance();
        return std::atexit (stop_shared_worker) == 0;
    }();
    (void)stop_registered;

    // Held across both the lookup and the creation, so two first callers cannot each start a
    // worker.
    const std::lock_guard lock (creation_lock());
    auto worker = shared_instance().lock();
    if (worker == nullptr)
    {
        worker = std::make_shared<Renderer_build_worker>();
        shared_instance() = worker;
    }
    return worker;
}
} // namespace zk
