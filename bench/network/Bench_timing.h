// Timing pieces the network benchmarks share: a message-thread timer that runs a
// function, durations in milliseconds and percentiles of measured values.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include <juce_events/juce_events.h>

namespace bench
{
using Clock = std::chrono::steady_clock;

class Timer_function : public juce::Timer
{
public:
    Timer_function (int period, std::function<void()> f) : function (std::move (f)) { startTimer (period); }
    ~Timer_function() override { stopTimer(); }
    void timerCallback() override { function(); }
    std::function<void()> function;
};

inline double milliseconds (Clock::duration d)
{
    return std::chrono::duration<double, std::milli> (d).count();
}

// The value at the given share (0 to 1) of the sorted values; 0 for none.
inline double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, static_cast<std::size_t> (share * static_cast<double> (values.size())))];
}
} // namespace bench
