/*
 * One worker thread sleeps until a file is requested, decodes it with the mutex released, then
 * reports or discards the result. Requests and drops only change shared state under that mutex.
 * The cancel flag joins the two sides: callers set it, and the worker clears it on taking a
 * request and tests it after the decode.
 */
#include "Automation_loader.h"

Automation_loader::Result Automation_loader::decode_cached (const juce::File& file, const std::atomic<bool>& cancel)
{
    Result result;
    result.automation = zk::Automation_cache::process_wide().read (file, &result.failure, &cancel);
    return result;
}

Automation_loader::Automation_loader (Decode decode_, Done done_)
    : juce::Thread ("Automation"), decode (std::move (decode_)), done (std::move (done_))
{
    startThread();
}

Automation_loader::~Automation_loader()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Set under the mutex, so the worker either sees the exit before it sleeps or is already
        // waiting for the notify, and cannot clear cancel afterwards.
        signalThreadShouldExit();
        cancel = true;
    }
    changed.notify_all();
    stopThread (-1);
}

void Automation_loader::request (unsigned job, const juce::File& file)
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // The same file again (an item chosen twice): its decode goes on, unless a request in
        // between gave it up; the decode may have seen that already, so it is read once more.
        if (inHandJob != 0 && inHandFile == file && !cancel.load())
        {
            inHandJob = job;
            requested.reset();
            return;
        }
        if (inHandJob != 0)
            cancel = true;
        requested.emplace (job, file);
    }
    changed.notify_all();
}

void Automation_loader::drop()
{
    const std::lock_guard<std::mutex> guard (mutex);
    requested.reset();
    if (inHandJob != 0)
        cancel = true;
}

void Automation_loader::run()
{
    for (;;)
    {
        std::unique_lock<std::mutex> guard (mutex);
        changed.wait (guard, [&] { return requested.has_value() || threadShouldExit(); });
        if (threadShouldExit())
            return;
        std::tie (inHandJob, inHandFile) = *requested;
        requested.reset();
        // Cleared under the lock that takes the request, so a cancel meant for the previous decode
        // cannot end this one.
        cancel = false;
        const auto file = inHandFile;
        guard.unlock();

        auto result = decode (file, cancel);

        guard.lock();
        // Read only now, as request() may have renumbered the decode: jobs 1 and 2 for one file
        // can end in a single done() with 2.
        const unsigned job = inHandJob;
        const bool wanted = !cancel.load();
        inHandJob = 0;
        inHandFile = juce::File();
        // Released first, so done() can call request() or drop() without deadlock.
        guard.unlock();
        if (wanted)
            done (job, std::move (result));
        else
            ++givenUp;
    }
}
