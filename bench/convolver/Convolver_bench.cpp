// Per-block cost of the partitioned convolver beside zita-convolver and a plain uniformly
// partitioned overlap-add, as shares of the block's real-time budget at 48 kHz, in percent.
//   mean_budget   mean wall time of one block / block duration
//   p999_budget   99.9th percentile of the block times / block duration
//   worst_budget  slowest block / block duration
//   cpu_budget    process CPU time per block (all threads) / block duration
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <vector>

#include <zita-convolver.h>

#include "Bench_pass.h"
#include "Uniform_overlap_add.h"
#include "qx_dsp_convolver/Convolver.h"

namespace
{
constexpr double sample_rate = 48000.0;

std::vector<float> noise (size_t count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> samples (count);
    for (auto& sample : samples)
        sample = distribution (generator);
    return samples;
}

// A decaying noise response, like a room's.
std::vector<float> response (size_t length)
{
    auto ir = noise (length, 99);
    for (size_t i = 0; i < length; ++i)
        ir[i] *= static_cast<float> (std::exp (-3.0 * static_cast<double> (i) / static_cast<double> (length)));
    return ir;
}

double process_cpu_seconds()
{
    timespec now{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1e-9;
}

// Times each block; process(float*) convolves block_size samples in place.
template <typename Process> void run_blocks (benchmark::State& state, size_t block_size, Process process)
{
    const auto input = noise (sample_rate, 7);
    std::vector<float> block (block_size);
    size_t position = 0;
    auto next_block = [&]
    {
        if (position + block_size > input.size())
            position = 0;
        std::copy_n (input.begin() + static_cast<std::ptrdiff_t> (position), block_size, block.begin());
        position += block_size;
    };
    // Warm up over more than the longest partition.
    for (size_t i = 0; i < 2 * 65536 / block_size + 16; ++i)
    {
        next_block();
        process (block.data());
    }

    std::vector<double> times;
    times.reserve (static_cast<size_t> (state.max_iterations));
    const double cpu_start = process_cpu_seconds();
    for (auto _ : state)
    {
        // Taking the next input is part of every implementation's time alike.
        next_block();
        const auto start = std::chrono::steady_clock::now();
        process (block.data());
        times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (block.data());
    }
    const double cpu = process_cpu_seconds() - cpu_start;
    const auto blocks = static_cast<double> (times.size());
    const double budget = static_cast<double> (block_size) / sample_rate;
    double total = 0.0;
    for (const double time : times)
        total += time;
    std::sort (times.begin(), times.end());
    state.counters["mean_budget_%"] = 100.0 * total / blocks / budget;
    // The slowest 0.1 % are mostly the scheduler on a shared machine; both are shown.
    state.counters["p999_budget_%"] = 100.0 * times[static_cast<size_t> (0.999 * (blocks - 1))] / budget;
    state.counters["worst_budget_%"] = 100.0 * times.back() / budget;
    state.counters["cpu_budget_%"] = 100.0 * cpu / blocks / budget;
}

void partitioned_convolver (benchmark::State& state)
{
    const auto ir_length = static_cast<size_t> (state.range (0));
    const auto block_size = static_cast<size_t> (state.range (1));
    qx::dsp::Convolver convolver (sample_rate, block_size);
    const auto ir = response (ir_length);
    juce::AudioBuffer<float> ir_buffer (1, static_cast<int> (ir_length));
    ir_buffer.copyFrom (0, 0, ir.data(), static_cast<int> (ir_length));
    convolver.set_ir (ir_buffer, sample_rate, 1, 1.0f);

    juce::AudioBuffer<float> buffer (1, static_cast<int> (block_size));
    run_blocks (state,
                block_size,
                [&] (float* samples)
                {
                    buffer.copyFrom (0, 0, samples, static_cast<int> (block_size));
                    convolver.process_block (buffer, 1);
                    std::copy_n (buffer.getReadPointer (0), block_size, samples);
                });
    state.counters["stages"] = static_cast<double> (convolver.stages[0].size());
}

void zita_convolver (benchmark::State& state)
{
    const auto ir_length = static_cast<size_t> (state.range (0));
    const auto block_size = static_cast<size_t> (state.range (1));
    auto ir = response (ir_length);
    Convproc convolver;
    // The smallest partition must be at least the quantum.
    const auto smallest = static_cast<uint32_t> (std::max<size_t> (block_size, Convproc::MINPART));
    if (convolver.configure (1,
                             1,
                             static_cast<uint32_t> (ir_length),
                             static_cast<uint32_t> (block_size),
                             smallest,
                             Convproc::MAXPART,
                             0.0f) != 0 ||
        convolver.impdata_create (0, 0, 1, ir.data(), 0, static_cast<int32_t> (ir_length)) != 0)
    {
        state.SkipWithError ("zita-convolver configuration failed");
        return;
    }
    if (convolver.start_process (sched_get_priority_max (SCHED_FIFO) - 1, SCHED_FIFO) != 0 &&
        convolver.start_process (0, SCHED_OTHER) != 0)
    {
        state.SkipWithError ("zita-convolver threads did not start");
        return;
    }
    run_blocks (state,
                block_size,
                [&] (float* samples)
                {
                    std::copy_n (samples, block_size, convolver.inpdata (0));
                    // Synchronous: waits for the background levels, so no block comes late.
                    convolver.process (true);
                    std::copy_n (convolver.outdata (0), block_size, samples);
                });
    convolver.stop_process();
    while (!convolver.check_stop())
        usleep (1000);
    convolver.cleanup();
}

void uniform_overlap_add (benchmark::State& state)
{
    const auto ir_length = static_cast<size_t> (state.range (0));
    const auto block_size = static_cast<size_t> (state.range (1));
    Uniform_overlap_add convolver (response (ir_length), block_size);
    run_blocks (state, block_size, [&] (float* samples) { convolver.process (samples); });
}

void sizes (benchmark::internal::Benchmark* benchmark)
{
    for (const int ir_length : {64, 512, 4096, 48000})
        for (const int block_size : {64, 256, 1024})
            benchmark->Args ({ir_length, block_size});
    benchmark->ArgNames ({"ir", "block"});
    benchmark->MinTime (orvn_bench::min_time (0.5));
}
} // namespace

BENCHMARK (partitioned_convolver)->Apply (sizes);
BENCHMARK (zita_convolver)->Apply (sizes);
BENCHMARK (uniform_overlap_add)->Apply (sizes);
