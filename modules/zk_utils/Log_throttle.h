#pragma once

#include <chrono>
#include <cstddef>

namespace zk
{
// Keeps a repeating condition (a flooding peer, a stream of drops) from flooding the log: the first line of each
// interval is written, the rest are counted, and the count is told with the next line written.
class Log_throttle
{
public:
    using clock = std::chrono::steady_clock;

    explicit Log_throttle (std::chrono::milliseconds interval_ = std::chrono::seconds (1)) : interval (interval_) {}

    // True when a line may be written at now. held_back is then the number of lines left
    // out since the last one written (0 when none were).
    bool allow (clock::time_point now, std::size_t& held_back)
    {
        held_back = 0;
        if (started && now - window_start < interval)
        {
            ++suppressed;
            return false;
        }
        started = true;
        window_start = now;
        held_back = suppressed;
        suppressed = 0;
        return true;
    }

    // The same, for callers that count what they leave out themselves.
    bool allow (clock::time_point now)
    {
        std::size_t held_back = 0;
        return allow (now, held_back);
    }

    // For a count that must be told even when no further line comes: the lines left out,
    // once the interval in which they were left out has passed (the count then opens the
    // next interval, as a line written would); 0 before that or when none were.
    std::size_t take_held_back_due (clock::time_point now)
    {
        if (suppressed == 0 || now - window_start < interval)
            return 0;
        window_start = now;
        return take_held_back();
    }

    // Lines left out and not yet told; telling them resets the count.
    std::size_t take_held_back()
    {
        const auto held = suppressed;
        suppressed = 0;
        return held;
    }

private:
    std::chrono::milliseconds interval;
    clock::time_point window_start{};
    bool started = false;
    std::size_t suppressed = 0;
};
} // namespace zk
