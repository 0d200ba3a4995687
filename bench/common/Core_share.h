#pragma once

#include <benchmark/benchmark.h>

namespace orvn::bench
{
// Counters whose name ends in "_%" are shares of one core in percent; the benchmarks' main prints them
// as plain percentages, so every program reports its rows in the same unit.
inline constexpr const char* core_share_counter = "core_share_%";

// Time per block over the block's duration, in percent of one core, from the run's own timing.
inline void report_core_share (benchmark::State& state, double block_seconds)
{
    state.counters[core_share_counter] =
        benchmark::Counter (static_cast<double> (state.iterations()) * block_seconds / 100.0,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace orvn::bench
