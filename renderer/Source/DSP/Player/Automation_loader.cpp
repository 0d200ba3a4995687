#include "Automation_loader.h"

#include <chrono>

Automation_loader::Result Automation_loader::decode_cached (const juce::File& file)
{
    Result result;
    result.automation = zk::Automation_cache::process_wide().read (file, &result.failure);
    return result;
}

Automation_loader::Automation_loader (Decode decode_, Late late_)
    : juce::Thread ("Automation"), decode (std::move (decode_)), late (std::move (late_))
{
    startThread();
}

Automation_loader::~Automation_loader()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        signalThreadShouldExit();
    }
    changed.notify_all();
    stopThread (-1);
}

std::optional<Automation_loader::Result> Automation_loader::load (unsigned job, const juce::File& file, int wait_ms)
{
    std::unique_lock<std::mutex> guard (mutex);
    requested.emplace (job, file);
    waitingFor = job;
    ready.reset();
    changed.notify_all();
    const bool done = changed.wait_for (
        guard, std::chrono::milliseconds (wait_ms), [&] { return ready.has_value() && ready->first == job; });
    waitingFor = 0;
    if (!done)
        return std::nullopt;
    auto result = std::move (ready->second);
    ready.reset();
    return result;
}

void Automation_loader::run()
{
    for (;;)
    {
        std::unique_lock<std::mutex> guard (mutex);
        changed.wait (guard, [&] { return requested.has_value() || threadShouldExit(); });
        if (threadShouldExit())
            return;
        const auto [job, file] = *requested;
        requested.reset();
        guard.unlock();

        auto result = decode (file);

        guard.lock();
        if (waitingFor == job)
        {
            ready.emplace (job, std::move (result));
            guard.unlock();
            changed.notify_all();
        }
        else
        {
            guard.unlock();
            late (job, std::move (result));
        }
    }
}
