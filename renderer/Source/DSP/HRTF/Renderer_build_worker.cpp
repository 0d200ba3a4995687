#include "Renderer_build_worker.h"

#include <algorithm>

namespace zk
{
Renderer_build_worker::Renderer_build_worker (std::chrono::milliseconds poll_interval)
    : interval (poll_interval), thread ([this] { run(); })
{
}

Renderer_build_worker::~Renderer_build_worker()
{
    {
        const std::lock_guard lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void Renderer_build_worker::add (Client& client)
{
    const std::lock_guard lock (mutex);
    clients.push_back (&client);
}

void Renderer_build_worker::remove (Client& client)
{
    const std::lock_guard lock (mutex);
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
}

void Renderer_build_worker::run()
{
    std::unique_lock lock (mutex);
    while (!stopping)
    {
        for (Client* client : clients)
            client->service();
        wake.wait_for (lock, interval, [this] { return stopping; });
    }
}

std::shared_ptr<Renderer_build_worker> Renderer_build_worker::shared()
{
    static std::mutex creation;
    static std::weak_ptr<Renderer_build_worker> instance;
    const std::lock_guard lock (creation);
    auto worker = instance.lock();
    if (worker == nullptr)
    {
        worker = std::make_shared<Renderer_build_worker>();
        instance = worker;
    }
    return worker;
}
} // namespace zk
