#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zk
{
// One background thread that does the slow work of its clients (building binaural
// renderers, freeing retired ones) so that the audio thread never has to. It polls every
// client a few milliseconds apart; clients only exchange atomics with the audio thread.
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

    explicit Renderer_build_worker (std::chrono::milliseconds poll_interval = std::chrono::milliseconds (5));
    ~Renderer_build_worker();

    // From any thread but the audio thread. remove waits until the client is not being serviced.
    void add (Client& client);
    void remove (Client& client);

    // Stops servicing, waiting for a service that is running; idempotent.
    void stop();

    // The worker shared by the program, started on first use and stopped when the program
    // exits, before the statics its builds use are destroyed, even if a client outlives main.
    static std::shared_ptr<Renderer_build_worker> shared();

private:
    void run();

    std::chrono::milliseconds interval;
    std::mutex mutex;             // guards clients and stopping; held while servicing
    std::condition_variable wake; // for a prompt stop
    std::vector<Client*> clients;
    bool stopping = false;
    std::thread thread;
};
} // namespace zk
