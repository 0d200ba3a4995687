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
        // Some channels are silent: from the start (their filters rest and are skipped), for the
        // first blocks only (they leave rest), or after sound (their filters still ring).
        for (int i = 0; i < c.num_eqs; ++i)
        {
            const bool silent = i % 4 == 1 || (i % 4 == 2 && block < 2) || (i % 4 == 3 && block >= 3);
            expected.push_back (silent ? std::vector<float> ((size_t)c.block_size + 1, 0.0f)
                                       : noise ((size_t)c.block_size + 1, 100 * block + i));
        }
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

// After sound a filter rings on through silent blocks until its state is gone, and from then on
// its silent blocks are skipped: every block stays what the EQ alone gives, to the last one.
TEST (Side_by_side_rest, a_ringing_filter_comes_to_rest_and_gives_what_it_alone_gives)
{
    for (const bool baseline : {true, false})
    {
        const Path_choice path (baseline);
        Eq_pairs pairs (5, 2);
        std::vector<Eq*> together;
        for (auto& eq : pairs.together)
            together.push_back (&eq->processor);

        constexpr int block_size = 256;
        juce::MidiBuffer midi;
        bool all_silent = false;
        for (int block = 0; block < 1000 && !all_silent; ++block)
        {
            std::vector<std::vector<float>> expected, actual;
            for (int i = 0; i < 5; ++i)
                expected.push_back (block == 0 ? noise (block_size, i) : std::vector<float> (block_size, 0.0f));
            actual = expected;
            std::vector<float*> channels;
            for (int i = 0; i < 5; ++i)
            {
                float* one[] = {expected[(size_t)i].data()};
                juce::AudioBuffer<float> buffer (one, 1, block_size);
                pairs.alone[(size_t)i]->processor.processBlock (buffer, midi);
                channels.push_back (actual[(size_t)i].data());
            }
            Eq::processChannels (together.data(), channels.data(), together.size(), block_size);
            all_silent = true;
            for (int i = 0; i < 5; ++i)
            {
                ASSERT_EQ (actual[(size_t)i], expected[(size_t)i]) << "block " << block << ", channel " << i;
                for (const float x : actual[(size_t)i])
                    all_silent = all_silent && x == 0.0f;
            }
        }
        EXPECT_TRUE (all_silent) << "the filters never came to rest";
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
