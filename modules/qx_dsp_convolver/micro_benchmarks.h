/*
 * Times the basic operations of a partitioned convolver and returns milliseconds per operation.
 * The three cost templates each set up their data and pass a measuring callback to cached_cost,
 * which runs it only if the process-wide store has no value yet for that processor kind and size.
 * The callbacks share time_repetitions, so the costs are averages over the same number of runs and
 * can be added and compared by a planner.
 */
#pragma once

#include <chrono>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "Partition_planer_wisdom.h"

namespace qx::dsp::micro_benchmarks
{
namespace detail
{
    // Larger transforms are priced out rather than measured.
    constexpr size_t largest_measured_size = 131071;
    // High enough to steer a planner to other sizes while staying finite, so that sums and
    // comparisons still work. Among powers of two, 65536 is the last size measured and 131072 the
    // first to get this price.
    constexpr double unaffordable_cost = 1000000.0;
    constexpr int repetitions = 32;

    // Keeps the optimiser from dropping work whose result nobody reads.
    inline void keep (const void* data)
    {
        // The empty instruction takes the pointer and claims to touch memory, so the compiler must
        // have finished the writes reachable through it.
        asm volatile("" : : "r"(data) : "memory");
    }

    // Returns the total for all repetitions, not the time of one; work receives the run's index so
    // that it can use different data each time.
    template <typename Work> std::chrono::nanoseconds time_repetitions (Work work)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repetitions; ++i)
            work (i);
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start);
    }

    // Looks the cost up, or measures and stores it. The lock is held while measuring so
    // that each size is measured once even when several threads plan at the same time.
    template <typename Measure>
    double cached_cost (Partition_planer_wisdom::Cost_map Partition_planer_wisdom::*map,
                        const std::string& kind,
                        size_t size,
                        Measure measure)
    {
        // Decided before locking, so oversized requests neither wait, allocate nor enter the map.
        if (size > largest_measured_size)
            return unaffordable_cost;
        auto& wisdom = Partition_planer_wisdom::instance();
        // The mutex is not recursive, so measure must not call cached_cost itself.
        const std::lock_guard<std::mutex> lock (wisdom.mutex);
        auto& costs = wisdom.*map;
        if (const auto found = costs.find ({kind, size}); found != costs.end())
            return found->second;

        const std::chrono::nanoseconds elapsed = measure();
        // Nanoseconds to milliseconds, then per run: 3,200,000 ns in total are 3.2 ms, or 0.1 ms
        // for each of 32 runs.
        const double cost = static_cast<double> (elapsed.count()) / 1e9 * 1000.0 / repetitions;
        Partition_planer_wisdom::set_cost (costs, kind, size, cost);
        return cost;
    }
} // namespace detail

// One forward step of a stage: size/2 samples plus zeros transformed, the spectrum copied out.
template <typename FFTProcessor> double fft_cost (size_t size)
{
    return detail::cached_cost (&Partition_planer_wisdom::fft_costs,
                                FFTProcessor::kind_name,
                                size,
                                [size]
                                {
                                    FFTProcessor fft (size);
                                    const std::vector<float> input (size, 0.0f);
                                    auto step = [&] (int)
                                    {
                                        fft.forward (input.data(), size / 2);
                                        // Allocating, copying and freeing the spectrum are
                                        // deliberately inside the timed step and count towards the
                                        // cost.
                                        const auto* copy = new typename FFTProcessor::Spectrum (fft.spectrum);
                                        detail::keep (copy->re);
                                        delete copy;
                                    };
                                    // One untimed run first, so that first-use work such as
                                    // loading caches does not inflate the average.
                                    step (0);
                                    return detail::time_repetitions (step);
                                });
}

template <typename FFTProcessor> double complex_multiply_add_cost (size_t size)
{
    return detail::cached_cost (&Partition_planer_wisdom::complex_multiply_add_costs,
                                FFTProcessor::kind_name,
                                size,
                                [size]
                                {
                                    using Spectrum = typename FFTProcessor::Spectrum;
                                    // Each repetition gets its own three spectra, so the timed
                                    // calls do not keep reusing data left in the cache by the
                                    // previous run. Building them happens before the clock starts.
                                    std::vector<Spectrum> acc, a, b;
                                    for (int i = 0; i < detail::repetitions; ++i)
                                    {
                                        acc.emplace_back (size);
                                        a.emplace_back (size);
                                        b.emplace_back (size);
                                    }
                                    const auto elapsed = detail::time_repetitions (
                                        [&] (int i) { FFTProcessor::multiply_add (acc[i], a[i], b[i], 0, size); });
                                    // Lets the accumulators escape, so the products count as used.
                                    detail::keep (acc.data());
                                    return elapsed;
                                });
}

template <typename FFTProcessor> double multiply_add_cost (size_t size)
{
    return detail::cached_cost (&Partition_planer_wisdom::multiply_add_costs,
                                FFTProcessor::kind_name,
                                size,
                                [size]
                                {
                                    std::vector<float> a (size, 0.0f), b (size, 0.0f);
                                    const float g = std::numbers::pi_v<float>;
                                    return detail::time_repetitions (
                                        [&] (int)
                                        {
                                            for (size_t i = 0; i < size; ++i)
                                                a[i] += b[i] * g;
                                            // Inside the timed work, so that the passes over a
                                            // cannot be merged into one or dropped.
                                            detail::keep (a.data());
                                        });
                                });
}
} // namespace qx::dsp::micro_benchmarks
