#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include <gen-cpp/orvane_types.h>

// The automation steps of a take on their way from the audio thread to the thread that
// turns them into diffs: one producer, one consumer, a fixed number of slots made before
// the take starts. Pushing copies the sources into a free slot; with room in the names it
// allocates nothing.
class Automation_step_queue
{
public:
    using Source = zk::orvane::model::Source;

    struct Step
    {
        double time = 0.0;
        std::size_t count = 0;
        std::vector<Source> sources; // the first `count` are the step's
    };

    Automation_step_queue (std::size_t slots, std::size_t max_sources, std::size_t name_capacity) : steps (slots)
    {
        for (auto& step : steps)
        {
            step.sources.resize (max_sources);
            for (auto& source : step.sources)
                source.name.reserve (name_capacity);
        }
    }

    // Producer. The slot to fill, or null when the consumer is behind by every slot.
    Step* begin_push() noexcept
    {
        const auto w = write.load (std::memory_order_relaxed);
        if (w - read.load (std::memory_order_acquire) >= steps.size())
            return nullptr;
        return &steps[w % steps.size()];
    }
    void end_push() noexcept { write.fetch_add (1, std::memory_order_release); }

    // Consumer. The oldest step, or null when there is none.
    const Step* front() const noexcept
    {
        const auto r = read.load (std::memory_order_relaxed);
        if (r == write.load (std::memory_order_acquire))
            return nullptr;
        return &steps[r % steps.size()];
    }
    void pop() noexcept { read.fetch_add (1, std::memory_order_release); }

    std::size_t max_sources() const noexcept { return steps.front().sources.size(); }

private:
    std::vector<Step> steps;
    std::atomic<std::size_t> write{0};
    std::atomic<std::size_t> read{0};
};
