#include <cmath>

#include <gtest/gtest.h>

#include "DSP/Renderer/Level_analyzer.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "Mixer_test_support.h"
#include "common/Allocation_counter.h"
#include "geometry/Standard_layouts.h"

namespace
{
using namespace mixer_test;

constexpr int source_count = 256;
constexpr int block = 256;

// Sources spread over the sphere, turning a little every block so that many of
// them change triangles; every 17th one has no usable position now and then.
void move_sources (std::vector<Source>& sources, int block_index)
{
    for (int i = 0; i < source_count; ++i)
    {
        const float azimuth = 0.05f * static_cast<float> (block_index) + 0.7f * static_cast<float> (i);
        const float elevation = std::sin (0.03f * static_cast<float> (block_index + i)) * 1.2f;
        Vec3f p{std::sin (azimuth) * std::cos (elevation),
                std::sin (elevation),
                -std::cos (azimuth) * std::cos (elevation)};
        if (i % 17 == 0 && block_index % 5 == 0)
            p.x = std::nanf ("");
        sources[static_cast<std::size_t> (i)].__set_position (position_of (p));
    }
}

// Runs blocks 0 to 2 to warm up, then counts the allocations of blocks 3 up to `end`.
template <typename Run> std::size_t allocations_after_warm_up (Run&& run_block, int end)
{
    for (int i = 0; i < 3; ++i)
        run_block (i);
    const orvn_test::Allocation_counter counter;
    for (int i = 3; i < end; ++i)
        run_block (i);
    return counter.allocations();
}

struct Allocation_case
{
    const char* name;
    std::function<std::vector<Speaker>()> make;
};

void PrintTo (const Allocation_case& c, std::ostream* os)
{
    *os << c.name;
}

class Mixer_allocations : public ::testing::TestWithParam<Allocation_case>
{
};

TEST_P (Mixer_allocations, None_after_warm_up)
{
    const auto speakers = GetParam().make();
    const int outputs = static_cast<int> (speakers.size());
    zk::VBAP_mixer mixer;
    mixer.sample_rate = 48000.0f;
    mixer.set_speakers (speakers, straight_map (outputs), true);
    const Vec3f listener = mixer.processed_speakers.center;

    std::vector<Source> sources;
    for (int i = 0; i < source_count; ++i)
        sources.push_back (source_on (i, {}));
    const auto in = filled (source_count, block, 0.25f);
    juce::AudioBuffer<float> out (outputs, block);
    zk::Level_analyzer meters;
    for (int i = 0; i < outputs; ++i)
        meters.set_label (static_cast<std::size_t> (i), "Out " + std::to_string (i + 1));

    const auto run_block = [&] (int index)
    {
        move_sources (sources, index);
        out.clear();
        mixer.processBlock (in, out, sources, Matrix44f{}, Matrix44f{}, listener, 1.0f, false);
        meters.process (out, outputs);
    };

    EXPECT_EQ (allocations_after_warm_up (run_block, 300), 0u) << GetParam().name;
}

// Sources standing still reuse their gains, beside others that move and change
// triangles: with no glide (too few blocks a second for one), positions are followed
// at once, so the still ones take that path from their second block on.
TEST_P (Mixer_allocations, None_when_some_sources_stand_still)
{
    const auto speakers = GetParam().make();
    const int outputs = static_cast<int> (speakers.size());
    zk::VBAP_mixer mixer;
    mixer.sample_rate = 2000.0f;
    ASSERT_EQ (zk::VBAP_mixer::ramp_steps (mixer.sample_rate, block), 0);
    mixer.set_speakers (speakers, straight_map (outputs), true);
    const Vec3f listener = mixer.processed_speakers.center;

    std::vector<Source> sources;
    for (int i = 0; i < source_count; ++i)
        sources.push_back (source_on (i, {}));
    move_sources (sources, 1);
    const auto still = sources;
    const auto in = filled (source_count, block, 0.25f);
    juce::AudioBuffer<float> out (outputs, block);

    const auto run_block = [&] (int index)
    {
        move_sources (sources, index);
        for (std::size_t i = 0; i < sources.size(); i += 2)
            sources[i].position = still[i].position;
        out.clear();
        mixer.processBlock (in, out, sources, Matrix44f{}, Matrix44f{}, listener, 1.0f, false);
    };

    EXPECT_EQ (allocations_after_warm_up (run_block, 60), 0u) << GetParam().name;
    // Two speakers pan without the triangle path and its kept gains.
    if (speakers.size() > 2)
    {
        EXPECT_TRUE (mixer.state (0).gains_known) << GetParam().name;
    }
    EXPECT_GT (out.getMagnitude (0, block), 0.0f) << GetParam().name;
}

// Sources that become live mid-run get their state on the audio thread, and a wider
// output gets its idle counts there too: neither may allocate.
TEST_P (Mixer_allocations, None_when_sources_become_live_after_warm_up)
{
    const auto speakers = GetParam().make();
    const int outputs = static_cast<int> (speakers.size());
    zk::VBAP_mixer mixer;
    mixer.sample_rate = 48000.0f;
    mixer.set_speakers (speakers, straight_map (outputs), true);
    const Vec3f listener = mixer.processed_speakers.center;

    // Every third source starts without an input channel; the last one is among them.
    const auto joins_late = [] (int i) { return i % 3 == 2 || i == source_count - 1; };
    std::vector<Source> sources;
    for (int i = 0; i < source_count; ++i)
        sources.push_back (source_on (joins_late (i) ? -1 : i, {}));
    const auto in = filled (source_count, block, 0.25f);
    juce::AudioBuffer<float> out (outputs, block);
    juce::AudioBuffer<float> wider_out (outputs + 8, block);

    const auto run_block = [&] (int index, juce::AudioBuffer<float>& target)
    {
        move_sources (sources, index);
        target.clear();
        mixer.processBlock (in, target, sources, Matrix44f{}, Matrix44f{}, listener, 1.0f, false);
    };

    for (int i = 0; i < 20; ++i)
        run_block (i, out);
    ASSERT_FALSE (mixer.has_state (source_count - 1));
    const auto early_states = mixer.live_state_count();
    ASSERT_EQ (mixer.channel_idle_blocks.size(), static_cast<std::size_t> (outputs));

    std::size_t allocations = 0;
    {
        const orvn_test::Allocation_counter counter;
        for (int i = 0; i < source_count; ++i)
            if (joins_late (i))
                sources[static_cast<std::size_t> (i)].__set_channel (i);
        // Not a multiple of 5, so the late sources have usable positions in this block.
        run_block (21, wider_out);
        allocations = counter.allocations();
    }
    EXPECT_EQ (allocations, 0u) << GetParam().name;

    EXPECT_TRUE (mixer.has_state (source_count - 1));
    EXPECT_GT (mixer.live_state_count(), early_states);
    EXPECT_EQ (mixer.live_state_count(), static_cast<std::size_t> (source_count));
    EXPECT_EQ (mixer.channel_idle_blocks.size(), static_cast<std::size_t> (outputs + 8));
    EXPECT_GT (wider_out.getMagnitude (0, block), 0.0f) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          Mixer_allocations,
                          ::testing::Values (Allocation_case{"stereo", standard_layouts::stereo},
                                             Allocation_case{"7.1.4", standard_layouts::layout_7_1_4},
                                             Allocation_case{"64-speaker dome", standard_layouts::dome_64}),
                          [] (const auto& info) { return std::string ("layout_") + std::to_string (info.index); });

// The counter itself works: an allocation inside the scope is seen.
TEST (Mixer_allocations, The_counter_sees_allocations)
{
    std::size_t allocations = 0, frees = 0;
    {
        const orvn_test::Allocation_counter counter;
        auto* values = new std::vector<float> (100);
        orvn_test::keep (values);
        delete values;
        allocations = counter.allocations();
        frees = counter.frees();
    }
    EXPECT_EQ (allocations, 2u);
    EXPECT_EQ (frees, 2u);
}
} // namespace
