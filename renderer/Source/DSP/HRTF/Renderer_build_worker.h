#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zk_utils/Wake_signal.h"

namespace zk
{
// One background thread that does the slow work of its clients (building binaural
// renderers, freeing retired ones) so that the audio thread never has to. It services
// every client when woken (a client has left work, from any thread, the audio thread
// included) and at the latest after the idle interval; clients only exchange atomics
// with the audio thread.
class Renderer_build_worker
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        // Runs on the worker thread.
        virtual void service() = 0;
    };

    explicit Renderer_build_worker (std::chrono::milliseconds idle_interval = std::chrono::seconds (1));
    ~Renderer_build_worker();

    // From any thread but the audio thread. remove waits until the client is not being serviced.
    void add (Client& client);
    void remove (Client& client);

    // Stops servicing, waiting for a service that is running; idempotent.
    void stop();

    // Has every client serviced soon. Never blocks: the audio thread may call it.
    void wake() noexcept { signal.notify(); }

    // The worker shared by the program, started on first use and stopped when the program
    // exits, before the statics its builds use are destroyed, even if a client outlives main.
    static std::shared_ptr<Renderer_build_worker> shared();

private:
    void run();

    std::chrono::milliseconds interval;
    std::mutex mutex; // guards clients and stopping; held while servicing
    zk::Wake_signal signal;
    std::vector<Client*> clients;
    bool stopping = false;
    std::thread thread;
};
} // namespace zk
