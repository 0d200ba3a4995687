#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace orvn_bench
{
// True in the one short pass the tests make of every benchmark (ORVN_BENCH_ONE_PASS set): it
// shows that each case still builds, starts and runs through, and none of its figures means
// anything. Loads that run for a set time run for a moment then.
inline bool one_pass()
{
    static const bool set = []
    {
        const char* value = std::getenv ("ORVN_BENCH_ONE_PASS");
        return value != nullptr && *value != '\0' && *value != '0';
    }();
    return set;
}

// Says so on stderr when the one pass is asked for outside the tests (which set
// ORVN_BENCH_PASS_UNDER_TEST), where someone might take its figures for measurements.
inline void say_if_figures_mean_nothing()
{
    if (one_pass() && std::getenv ("ORVN_BENCH_PASS_UNDER_TEST") == nullptr)
        std::fprintf (stderr, "ORVN_BENCH_ONE_PASS is set: each case runs once, and its figures mean nothing\n");
}

// A load's length: as given, or a fifth of a second in the one short pass.
template <typename Duration> Duration run_length (Duration full)
{
    if (!one_pass())
        return full;
    return std::min (full, std::chrono::duration_cast<Duration> (std::chrono::milliseconds (200)));
}

// A least time per case for Google Benchmark's MinTime: the least it takes in the one pass.
inline double min_time (double seconds)
{
    return one_pass() ? 1e-9 : seconds;
}

// A fixed count of iterations: one in the one pass.
inline long iterations (long count)
{
    return one_pass() ? 1 : count;
}
} // namespace orvn_bench
