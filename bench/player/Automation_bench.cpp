#include <benchmark/benchmark.h>

#include "Bench_pass.h"
#include "DSP/Player/Automation_codec.h"
#include "player/Automation_samples.h"

namespace
{
constexpr int sources = 64;
const double minutes = orvn_bench::one_pass() ? 0.5 : 10.0;

std::size_t diff_count (const zk::orvane::model::SceneAutomation& automation)
{
    std::size_t count = 0;
    for (const auto& [time, frame] : automation.frames)
        for (const auto& [step, diffs] : frame.diffs)
            count += diffs.size();
    return count;
}

const zk::orvane::model::SceneAutomation& take()
{
    // Every source moving at every 0.04 s step, a key frame every 10 s.
    static const auto automation = orvn_test::moving_sources (sources, minutes * 60.0);
    return automation;
}

// Inflating and decoding a ten-minute take, as a player opening it the first time does.
void decode (benchmark::State& state)
{
    const auto bytes = zk::encode_automation (take());
    const auto diffs = diff_count (take());
    for (auto _ : state)
    {
        auto decoded = zk::decode_automation (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
        benchmark::DoNotOptimize (decoded);
    }
    state.counters["diffs_per_second"] =
        benchmark::Counter (static_cast<double> (diffs), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_bytes"] = static_cast<double> (bytes.size());
}
BENCHMARK (decode)->Name ("decode/sources:64/minutes:10")->Unit (benchmark::kMillisecond);

// Serialising and deflating at level 9, as the recorder does when a take stops.
void encode (benchmark::State& state)
{
    const auto diffs = diff_count (take());
    for (auto _ : state)
    {
        auto bytes = zk::encode_automation (take());
        benchmark::DoNotOptimize (bytes);
    }
    state.counters["diffs_per_second"] =
        benchmark::Counter (static_cast<double> (diffs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (encode)->Name ("encode/sources:64/minutes:10")->Unit (benchmark::kMillisecond);
} // namespace
