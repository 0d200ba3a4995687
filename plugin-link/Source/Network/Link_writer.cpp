#include "Link_writer.h"

#include <atomic>
#include <exception>

#include <pthread.h>

namespace zk::network
{
namespace
{
    std::atomic<int> writers_alive{0};
} // namespace

std::shared_ptr<Link_writer> Link_writer::shared()
{
    static std::mutex guard;
    static std::weak_ptr<Link_writer> current;
    const std::lock_guard<std::mutex> hold (guard);
    auto writer = current.lock();
    if (writer == nullptr)
    {
        writer = std::shared_ptr<Link_writer> (new Link_writer());
        current = writer;
    }
    return writer;
}

Link_writer::Link_writer()
{
    ++writers_alive;
    thread = std::thread ([this] { run(); });
}

Link_writer::~Link_writer()
{
    {
        const std::lock_guard<std::mutex> hold (mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
    --writers_alive;
}

int Link_writer::live_writers()
{
    return writers_alive.load();
}

void Link_writer::post (Job job)
{
    bool was_empty = false;
    {
        const std::lock_guard<std::mutex> hold (mutex);
        was_empty = queue.empty();
        queue.push_back (std::move (job));
    }
    // The thread takes the whole queue at each wake: one notice per batch, not per call.
    if (was_empty)
        wake.notify_one();
}

void Link_writer::run()
{
    // Named, so that its CPU shows apart from the threads that carry the program's name.
    ::pthread_setname_np (::pthread_self(), "Link writer");
    std::vector<Job> batch;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> hold (mutex);
            wake.wait (hold, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            batch.swap (queue);
        }
        for (auto& job : batch)
        {
            try
            {
                job();
            }
            catch (const std::exception&)
            {
                // A job reports its own failures; one that throws anyway must not end the writer.
            }
        }
        batch.clear();
    }
}
} // namespace zk::network
