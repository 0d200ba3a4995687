#include "Eq_fixture.h"
#include "common/Allocation_counter.h"
#include "orvn_math/Channel_lanes.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
using namespace eq_test;

struct Case
{
    const char* name;
    bool baseline_only;
    int model;
    int num_eqs;
    int block_size;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::string case_name (const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Forces the baseline path for one case and restores the choice afterwards.
struct Path_choice
{
    explicit Path_choice (bool baseline) { zk::lanes::baseline_only = baseline; }
    ~Path_choice() { zk::lanes::baseline_only = false; }
};

// Pairs of EQs set alike: one runs alone through processBlock, the other side by side with the
// rest. Each pair gets its own band settings, so every lane has its own coefficients; some pairs
// leave the plain path (mid-side, audition) and run on their own between the others.
struct Eq_pairs
{
    std::vector<std::unique_ptr<Eq_instance>> alone, together;

    Eq_pairs (int count, int model)
    {
        for (int i = 0; i < count; ++i)
        {
            alone.push_back (std::make_unique<Eq_instance>());
            together.push_back (std::make_unique<Eq_instance>());
            for (auto* eq : {alone.back().get(), together.back().get()})
            {
                eq->set ("EQ Model", float (model));
                eq->set ("EQ Gain Band 30", float (i % 7) - 3.0f);
                eq->set ("EQ Frequency Band 50", 2000.0f + 300.0f * float (i));
                eq->set ("EQ Type 70", float (i % 8));
                eq->set ("post", i % 3 == 0 ? -2.0f : 0.0f);
                if (i % 5 == 4)
                    eq->set ("EQ Mode", 2.0f);
                if (i % 6 == 5)
                {
                    eq->set ("EQ Audition", 1.0f);
                    eq->set ("auditionIndex", 3.0f);
                }
            }
        }
    }
};

class Side_by_side : public testing::TestWithParam<Case>
{
};

TEST_P (Side_by_side, every_channel_gets_what_its_eq_alone_gives_to_the_bit)
{
    const auto& c = GetParam();
    const Path_choice path (c.baseline_only);
    Eq_pairs pairs (c.num_eqs, c.model);
    std::vector<Eq*> together;
    for (auto& eq : pairs.together)
        together.push_back (&eq->processor);

    juce::MidiBuffer midi;
    for (int block = 0; block < 6; ++block)
    {
        // One sample past the block, which neither path may touch.
        std::vector<std::vector<float>> expected, actual;
        for (int i = 0; i < c.num_eqs; ++i)
            expected.push_back (noise ((size_t)c.block_size + 1, 100 * block + i));
        actual = expected;
        // A non-finite sample costs its own channel one silent block, and no other channel anything.
        if (block == 2 && c.block_size > 1)
            expected[0][1] = actual[0][1] = std::numeric_limits<float>::infinity();

        std::vector<float*> channels;
        for (int i = 0; i < c.num_eqs; ++i)
        {
            float* one[] = {expected[(size_t)i].data()};
            juce::AudioBuffer<float> buffer (one, 1, c.block_size);
            pairs.alone[(size_t)i]->processor.processBlock (buffer, midi);
            channels.push_back (actual[(size_t)i].data());
        }
        {
            const orvn_test::Allocation_counter counter;
            Eq::processChannels (together.data(), channels.data(), together.size(), c.block_size);
            EXPECT_EQ (counter.calls(), 0u);
        }
        for (int i = 0; i < c.num_eqs; ++i)
            ASSERT_EQ (actual[(size_t)i], expected[(size_t)i]) << "block " << block << ", channel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (AnalogEqAudioProcessor,
                          Side_by_side,
                          testing::Values (Case{"svf_baseline_eleven_eqs", true, 0, 11, 64},
                                           Case{"skf_baseline_eleven_eqs", true, 1, 11, 64},
                                           Case{"biquad_baseline_eleven_eqs", true, 2, 11, 64},
                                           Case{"svf_wide_seventeen_eqs", false, 0, 17, 64},
                                           Case{"skf_wide_seventeen_eqs", false, 1, 17, 64},
                                           Case{"biquad_wide_seventeen_eqs", false, 2, 17, 64},
                                           Case{"biquad_baseline_one_eq_odd_block", true, 2, 1, 61},
                                           Case{"biquad_wide_three_eqs_odd_block", false, 2, 3, 29},
                                           Case{"biquad_wide_eight_eqs_short_block", false, 2, 8, 5},
                                           Case{"svf_wide_empty_block", false, 0, 4, 0}),
                          case_name);
} // namespace
