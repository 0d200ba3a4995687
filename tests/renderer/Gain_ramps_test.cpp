#include <gtest/gtest.h>

#include "DSP/Renderer/Gain_ramps.h"
#include "Mixer_test_support.h"

namespace
{
using mixer_test::filled;

TEST (Gain_ramps, A_channel_that_loses_and_regains_the_source_ramps_from_old_to_new)
{
    zk::Gain_ramps ramps (2);
    ramps.add (1, 0.8f, 0.0f);
    ramps.add (0, 0.5f, 0.0f);
    ramps.add (1, 0.0f, 0.4f);
    const auto in = filled (1, 8, 1.0f);
    auto out = filled (2, 8, 0.0f);
    ramps.apply (in.getReadPointer (0), 8, out);
    for (int i = 0; i < 8; ++i)
    {
        const float t = static_cast<float> (i) / 8.0f;
        EXPECT_NEAR (out.getSample (1, i), 0.8f + (0.4f - 0.8f) * t, 1e-6f) << i;
        EXPECT_NEAR (out.getSample (0, i), 0.5f * (1.0f - t), 1e-6f) << i;
    }
}

TEST (Gain_ramps, A_steady_gain_scales_and_adds)
{
    zk::Gain_ramps ramps (1);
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
    EXPECT_NEAR (out.getSample (0, 3), 0.75f, 1e-6f);
}
} // namespace
