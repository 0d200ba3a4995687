/*
 * Checks that filtering a whole buffer of outputs together gives exactly the samples that each
 * output's two filters give when run in turn. The comparison is made with baseline_only on and
 * off, over blocks of several lengths.
 */
#include "DSP/Processor/Crossover_filters.h"
#include "orvn_math/Channel_lanes.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
namespace model = zk::orvane::model;

// Eleven speakers on outputs 0..10, two subwoofers on 11 and 12, output 13 of no speaker.
model::Speaker_setup setup_with_subs()
{
    model::Speaker_setup setup;
    // The third group stays empty; the first two meet at 90 Hz.
    setup.groups.resize (3);
    for (int channel = 0; channel < 13; ++channel)
    {
        model::Speaker s;
        s.__set_output_channel (channel);
        setup.groups[channel < 11 ? 0 : 1].speakers.push_back (s);
    }
    setup.groups[0].highcut_frequency = 90.0;
    setup.groups[1].lowcut_frequency = 90.0;
    return setup;
}

// Each output through its own pair of filters, as set up, one after the other.
TEST (Crossover_filters, outputs_side_by_side_match_the_filters_run_one_by_one_to_the_bit)
{
    for (const bool baseline : {true, false})
    {
        SCOPED_TRACE (baseline ? "baseline" : "wide");
        zk::lanes::baseline_only = baseline;
        constexpr int outputs = 14;
        std::vector<unsigned> map (outputs);
        // Identity map: each speaker's output number is also its device output.
        std::iota (map.begin(), map.end(), 0u);
        Crossover_filters crossovers;
        crossovers.rebuild (setup_with_subs(), map, 48000.0, outputs);

        // Seeded afresh for each setting, so both filter the same noise.
        juce::Random random (3);
        // No rebuild between lengths, so filter state runs on from block to block; 37 and 3 are
        // not multiples of a power-of-two lane width.
        for (const int length : {256, 37, 3, 64})
        {
            juce::AudioBuffer<float> actual (outputs, length);
            for (int c = 0; c < outputs; ++c)
                for (int i = 0; i < length; ++i)
                    actual.setSample (c, i, random.nextFloat() - 0.5f);
            // Copied before either run, because both filter in place.
            juce::AudioBuffer<float> expected (actual);
            for (int c = 0; c < outputs; ++c)
            {
                crossovers.first[(std::size_t)c].processSamples (expected.getWritePointer (c), length);
                crossovers.second[(std::size_t)c].processSamples (expected.getWritePointer (c), length);
            }
            crossovers.process (actual);
            for (int c = 0; c < outputs; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i))
                        << "output " << c << ", sample " << i << ", block of " << length;
        }
    }
    // The flag outlives the test, so it is put back for whatever runs next.
    zk::lanes::baseline_only = false;
}
} // namespace
