#include <functional>
#include <vector>

#include "Core_share.h"
#include <benchmark/benchmark.h>

#include "DSP/Renderer/VBAP_mixer.h"
#include "geometry/Standard_layouts.h"
#include "renderer/Mixer_test_support.h"
#include "renderer/Source_paths.h"

namespace
{
using namespace mixer_test;

constexpr double sample_rate = 48000.0;

std::vector<Speaker> layout (int index)
{
    switch (index)
    {
    case 0:
        return standard_layouts::stereo();
    case 1:
        return standard_layouts::layout_7_1_4();
    default:
        return standard_layouts::dome_64();
    }
}

// Pushes everything a block touched out of the caches, as the other work a host runs between
// two audio blocks does.
void evict_caches()
{
    static std::vector<char> elsewhere (std::size_t{64} << 20);
    for (std::size_t i = 0; i < elsewhere.size(); i += 64)
        ++elsewhere[i];
    benchmark::ClobberMemory();
}

// Arguments: sources, layout (0 stereo, 1 7.1.4, 2 64-speaker dome), block length,
// moving (0 or 1). core_share is the time per block over the block's duration, in percent of one core.
// Cold: every block starts with the caches emptied (not counted in the time).
void run_blocks (benchmark::State& state, bool cold)
{
    const auto source_count = static_cast<int> (state.range (0));
    const auto speakers = layout (static_cast<int> (state.range (1)));
    const auto block = static_cast<int> (state.range (2));
    const bool moving = state.range (3) != 0;
    const int outputs = static_cast<int> (speakers.size());

    zk::VBAP_mixer mixer;
    mixer.sample_rate = static_cast<float> (sample_rate);
    mixer.set_speakers (speakers, straight_map (outputs), true);
    const Vec3f listener = speakers.size() == 2 ? Vec3f{} : mixer.processed_speakers.center;

    juce::AudioBuffer<float> in (source_count, block);
    juce::Random random (1);
    for (int c = 0; c < source_count; ++c)
        for (int i = 0; i < block; ++i)
            in.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    juce::AudioBuffer<float> out (outputs, block);
    const auto frames = turning_positions (source_count, moving);
    std::vector<Source> sources;
    for (int i = 0; i < source_count; ++i)
        sources.push_back (source_on (i, {}));

    // As in the program, the source table is updated in place before each block.
    std::size_t frame = 0;
    const auto run = [&]
    {
        for (std::size_t i = 0; i < sources.size(); ++i)
        {
            auto& position = sources[i].position;
            position.x = frames[frame][i].x;
            position.y = frames[frame][i].y;
            position.z = frames[frame][i].z;
        }
        out.clear();
        mixer.processBlock (in, out, sources, Matrix44f{}, Matrix44f{}, listener, 1.0f, false);
        frame = (frame + 1) % frames.size();
    };
    for (int i = 0; i < 200; ++i)
        run();

    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            evict_caches();
            state.ResumeTiming();
        }
        run();
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    const double block_seconds = block / sample_rate;
    orvn::bench::report_core_share (state, block_seconds);
}

void VBAP_processBlock (benchmark::State& state)
{
    run_blocks (state, false);
}

void VBAP_processBlock_cold (benchmark::State& state)
{
    run_blocks (state, true);
}

BENCHMARK (VBAP_processBlock)
    ->ArgNames ({"sources", "layout", "block", "moving"})
    ->ArgsProduct ({{16, 64, 256}, {0, 1, 2}, {64, 256, 1024}, {0, 1}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (VBAP_processBlock_cold)
    ->ArgNames ({"sources", "layout", "block", "moving"})
    ->Args ({256, 2, 256, 1})
    ->Unit (benchmark::kMicrosecond);
} // namespace
