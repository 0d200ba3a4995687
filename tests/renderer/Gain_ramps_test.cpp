/*
 * Checks how zk::Gain_ramps mixes one mono input into several output channels while each channel's
 * gain moves from a start to an end value over the block. The tests register ramps with add
 * (channel, start, end) and then call apply, which adds the scaled input to what the output
 * already holds. The first tests use values worked by hand; the later ones compare the baseline
 * and wide paths with a scalar loop, bit for bit. Those switch the global zk::lanes::baseline_only
 * and end by setting it to false, since it outlives the test.
 */
#include <gtest/gtest.h>

#include "DSP/Renderer/Gain_ramps.h"
#include "Mixer_test_support.h"
#include "orvn_math/Channel_lanes.h"

namespace
{
using mixer_test::filled;

TEST (Gain_ramps, A_channel_that_loses_and_regains_the_source_ramps_from_old_to_new)
{
    zk::Gain_ramps ramps (2);
    // Channel 1 is added twice, fading out and fading in. The two must merge into one ramp from
    // 0.8 to 0.4, so at sample 4 (t = 0.5) its output is 0.6.
    ramps.add (1, 0.8f, 0.0f);
    ramps.add (0, 0.5f, 0.0f);
    ramps.add (1, 0.0f, 0.4f);
    const auto in = filled (1, 8, 1.0f);
    auto out = filled (2, 8, 0.0f);
    ramps.apply (in.getReadPointer (0), 8, out);
    for (int i = 0; i < 8; ++i)
    {
        // Divided by 8 and not 7: the end gain falls one sample past the block, where the next
        // block can start with it without repeating a value.
        const float t = static_cast<float> (i) / 8.0f;
        EXPECT_NEAR (out.getSample (1, i), 0.8f + (0.4f - 0.8f) * t, 1e-6f) << i;
        EXPECT_NEAR (out.getSample (0, i), 0.5f * (1.0f - t), 1e-6f) << i;
    }
}

TEST (Gain_ramps, A_steady_gain_scales_and_adds)
{
    zk::Gain_ramps ramps (1);
    // Fading out of 0.25 and into 0.25 leaves a constant gain. The buffer already holds 1.0, so
    // the result is 1.0 + 2.0 * 0.25 = 1.5; a result of 0.5 would mean that apply overwrote the
    // output.
    ramps.add (0, 0.25f, 0.0f);
    ramps.add (0, 0.0f, 0.25f);
    const auto in = filled (1, 5, 2.0f);
    auto out = filled (1, 5, 1.0f);
    ramps.apply (in.getReadPointer (0), 5, out);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (out.getSample (0, i), 1.5f);
}

TEST (Gain_ramps, Channels_outside_the_buffer_and_silent_ramps_write_nothing)
{
    zk::Gain_ramps ramps (2);
    // Channel 2 is one past the end of the two-channel output, and no_device_output is no channel
    // of it either. Both must be skipped, not written out of bounds.
    ramps.add (2, 1.0f, 1.0f);
    ramps.add (zk::VBAP_mixer::no_device_output, 1.0f, 1.0f);
    ramps.add (0, 0.0f, 0.0f);
    const auto in = filled (1, 4, 1.0f);
    auto out = filled (2, 4, 0.0f);
    ramps.apply (in.getReadPointer (0), 4, out);
    EXPECT_EQ (out.getMagnitude (0, 0, 4), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 4), 0.0f);
}

TEST (Gain_ramps, Ramps_span_only_the_samples_the_output_has)
{
    zk::Gain_ramps ramps (1);
    ramps.add (0, 0.0f, 1.0f);
    const auto in = filled (1, 16, 1.0f);
    auto out = filled (1, 4, 0.0f);
    ramps.apply (in.getReadPointer (0), 16, out);
    // The ramp spans the 4 samples of the output, not the 16 asked for: sample 3 has gain 3 / 4 =
    // 0.75, where a ramp over 16 would give 0.1875.
    EXPECT_NEAR (out.getSample (0, 3), 0.75f, 1e-6f);
}
} // namespace

namespace
{
// Ramps over lengths with and without a tail past the last full vector, on either path, against
// the scalar formula: the same arithmetic, so the same bits.
TEST (Gain_ramps, Either_path_gives_the_scalar_result_to_the_bit)
{
    for (const bool baseline : {true, false})
        for (const int length : {256, 61, 7, 1})
        {
            SCOPED_TRACE (std::string (baseline ? "baseline, " : "wide, ") + std::to_string (length));
            zk::lanes::baseline_only = baseline;
            zk::Gain_ramps ramps (3);
            ramps.add (0, 0.8f, 0.1f);
            ramps.add (1, 0.3f, 0.3f);
            ramps.add (2, 0.0f, 0.7f);
            juce::AudioBuffer<float> in (1, length), out (3, length);
            // The fixed seed gives the same samples on each run, so a mismatch can be reproduced.
            juce::Random random (5);
            for (int i = 0; i < length; ++i)
                in.setSample (0, i, random.nextFloat() - 0.5f);
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < length; ++i)
                    out.setSample (c, i, random.nextFloat() - 0.5f);
            // Copied before apply runs, so that the scalar loop adds to the same non-zero output.
            auto expected = out;
            const float starts[] = {0.8f, 0.3f, 0.0f}, ends[] = {0.1f, 0.3f, 0.7f};
            for (int c = 0; c < 3; ++c)
            {
                // The gain is worked out afresh from the index as start + step * i. Summing step
                // from sample to sample would round differently and break the exact comparison.
                const float step = (ends[c] - starts[c]) / static_cast<float> (length);
                for (int i = 0; i < length; ++i)
                    expected.getWritePointer (c)[i] +=
                        in.getSample (0, i) * (starts[c] + step * static_cast<float> (i));
            }
            ramps.apply (in.getReadPointer (0), length, out);
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << c << " " << i;
        }
    zk::lanes::baseline_only = false;
}
} // namespace

namespace
{
// One to six channels mixed in one pass (a source changing triangles fades three out and three
// in), steady and ramped gains side by side: each channel gets the bits of its own scalar formula.
TEST (Gain_ramps, Every_count_of_channels_gives_the_scalar_result_to_the_bit)
{
    // Channels 1 and 3 hold their gain while the others ramp; channel 2 starts from zero, channel
    // 4 ends there, and channel 3 covers a negative gain. The count loop runs up to max_ramps, so
    // both tables need at least that many entries.
    const float starts[] = {0.8f, 0.3f, 0.0f, -0.25f, 0.6f, 0.9f};
    const float ends[] = {0.1f, 0.3f, 0.7f, -0.25f, 0.0f, 0.45f};
    for (const bool baseline : {true, false})
        for (int count = 1; count <= zk::Gain_ramps::max_ramps; ++count)
            for (const int length : {256, 61, 7})
            {
                SCOPED_TRACE (std::string (baseline ? "baseline, " : "wide, ") + std::to_string (count) +
                              " channels, " + std::to_string (length));
                zk::lanes::baseline_only = baseline;
                zk::Gain_ramps ramps (count);
                // Added in reverse channel order: the result must not depend on it.
                for (int c = count - 1; c >= 0; --c)
                    ramps.add (static_cast<unsigned> (c), starts[c], ends[c]);
                juce::AudioBuffer<float> in (1, length), out (count, length);
                juce::Random random (7);
                for (int i = 0; i < length; ++i)
                    in.setSample (0, i, random.nextFloat() - 0.5f);
                for (int c = 0; c < count; ++c)
                    for (int i = 0; i < length; ++i)
                        out.setSample (c, i, random.nextFloat() - 0.5f);
                auto expected = out;
                for (int c = 0; c < count; ++c)
                {
                    const float step = (ends[c] - starts[c]) / static_cast<float> (length);
                    for (int i = 0; i < length; ++i)
                        expected.getWritePointer (c)[i] +=
                            in.getSample (0, i) * (starts[c] + step * static_cast<float> (i));
                }
                ramps.apply (in.getReadPointer (0), length, out);
                for (int c = 0; c < count; ++c)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << c << " " << i;
            }
    zk::lanes::baseline_only = false;
}
} // namespace
