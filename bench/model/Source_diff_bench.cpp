/*
 * Times the three stages a change to a source goes through: finding the difference, applying it
 * and turning it into text. Each benchmark starts from the same table of 256 sources, alters a
 * copy and has SourceStateSynchroniser compare the two. Tables, and the diffs a later stage needs,
 * are built before the timed loop, so they add nothing to the figures.
 */
#include <benchmark/benchmark.h>

#include "orvn_model/Model_serialisation.h"
#include "orvn_model/SourceStateSynchroniser.h"

using namespace zk::orvane::model;

namespace
{
std::vector<Source> make_sources()
{
    std::vector<Source> sources (256);
    for (int i = 0; i < 256; ++i)
    {
        auto& source = sources[static_cast<std::size_t> (i)];
        source.name = std::string (128, '\0');
        // "Source " and one digit fill exactly the 8 characters replaced, so the name stays 128
        // long; i % 10 keeps it to one digit, and source 12 is "Source 2".
        source.name.replace (0, 8, "Source " + std::to_string (i % 10));
        source.channel = i;
        source.position.x = (i % 16) / 16.0;
    }
    return sources;
}

// Every source moved: the recorder's worst block.
void compute_diffs_all_moved (benchmark::State& state)
{
    const auto old = make_sources();
    auto now = old;
    for (auto& source : now)
        source.position.z += 0.01;
    for (auto _ : state)
    {
        int bytes = 0;
        benchmark::DoNotOptimize (SourceStateSynchroniser::computeDiffs (old, now, state.range (0) != 0, bytes));
    }
}
// The argument becomes the bool passed to computeDiffs, so both of its settings are timed.
BENCHMARK (compute_diffs_all_moved)->Arg (0)->Arg (1);

void apply_diffs_all_moved (benchmark::State& state)
{
    auto sources = make_sources();
    auto now = sources;
    for (auto& source : now)
        source.position.z += 0.01;
    int bytes = 0;
    const auto diffs = SourceStateSynchroniser::computeDiffs (sources, now, true, bytes);
    for (auto _ : state)
    {
        // The table is not reset between iterations: each one applies the same diffs to what the
        // last one left.
        SourceStateSynchroniser::applyDiffs (sources, diffs, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (apply_diffs_all_moved);

void encode_one_diff (benchmark::State& state)
{
    const auto sources = make_sources();
    auto moved = sources[3];
    moved.position.x = 0.5;
    moved.gain = 0.8;
    int bytes = 0;
    const auto diff = SourceStateSynchroniser::computeDiff (sources[3], moved, 3, false, bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize (to_string (diff));
}
BENCHMARK (encode_one_diff);
} // namespace
