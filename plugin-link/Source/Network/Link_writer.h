#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zk::network
{
// The one thread that writes the loop-back clients' outgoing calls. A write is a system
// call per frame: hundreds of proxies writing on the message thread held it for
// milliseconds every pass. Jobs run in the order they were posted, so each connection's
// calls reach the renderer in order and none is skipped. Shared by every client alive;
// its thread ends with the last client.
class Link_writer
{
public:
    using Job = std::function<void()>;

    // The writer of the clients alive, started for the first.
    static std::shared_ptr<Link_writer> shared();

    // Runs what is still queued, then joins the thread. Jobs must not hold the writer.
    ~Link_writer();

    Link_writer (const Link_writer&) = delete;
    Link_writer& operator= (const Link_writer&) = delete;

    // Any thread but the audio thread (it allocates and locks briefly).
    void post (Job job);

    // Writers alive in the process, for tests of shutdown.
    static int live_writers();

private:
    Link_writer();
    void run();

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Job> queue; // guarded by mutex
    bool stopping = false;  // guarded by mutex
    std::thread thread;
};
} // namespace zk::network
