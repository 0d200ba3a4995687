/*
 * Checks how the normalising gain of a response is computed and written as text, and how a
 * response is brought to another sample rate. ir_gain() takes the response before and after
 * resampling: the gain is the inverse root of the energy, corrected by the ratio of the two level
 * sums. buffer_of() builds small exact buffers for this, while the rate cases use a sine whose
 * values at the new rate can be predicted.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qx_dsp_convolver/Ir_gain.h"
#include "qx_dsp_convolver/Ir_resampling.h"

namespace
{
using qx::dsp::ir_gain;
using qx::dsp::ir_gain_text;

// Sizes the buffer from the first channel, so at least one channel is required and the other lists
// must have the same length.
juce::AudioBuffer<float> buffer_of (std::initializer_list<std::initializer_list<float>> channels)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), static_cast<int> (channels.begin()->size()));
    int channel = 0;
    for (const auto& samples : channels)
    {
        int i = 0;
        for (const float sample : samples)
            buffer.setSample (channel, i++, sample);
        ++channel;
    }
    return buffer;
}

TEST (Ir_gain, same_rate_gain_is_the_inverse_root_sum_of_squares)
{
    const auto ir = buffer_of ({{3.0f, -4.0f}});
    EXPECT_FLOAT_EQ (ir_gain (ir, ir, 1), 1.0f / 5.0f);
}

TEST (Ir_gain, channels_fold_by_absolute_value_onto_the_group_count)
{
    // Channels 0 and 2 fold together: |3| + |-1| = 4 and 0 + 3 = 3 give energy 5; channel 1 has 1.
    const auto ir = buffer_of ({{3.0f, 0.0f}, {1.0f, 0.0f}, {-1.0f, 3.0f}});
    // The loudest group decides, 5 against 1. Adding the energies of both groups would give sqrt
    // (26) instead.
    EXPECT_FLOAT_EQ (ir_gain (ir, ir, 2), 1.0f / 5.0f);
}

TEST (Ir_gain, level_sum_ratio_compensates_resampling)
{
    const auto given = buffer_of ({{1.0f, 1.0f, 1.0f, 1.0f}});
    const auto resampled = buffer_of ({{1.0f, 1.0f}});
    // Four ones have a root energy of 2, and the sums 4 and 2 give a ratio of 2, hence 2 / 2.
    EXPECT_FLOAT_EQ (ir_gain (given, resampled, 1), 2.0f / 2.0f);
}

// Covers a zero energy and a zero resampled sum, each of which would otherwise end in a division
// by zero.
TEST (Ir_gain, silent_response_gets_zero_not_infinity)
{
    const auto silent = buffer_of ({{0.0f, 0.0f, 0.0f}});
    const auto some = buffer_of ({{1.0f, 0.0f}});
    EXPECT_EQ (ir_gain (silent, silent, 1), 0.0f);
    EXPECT_EQ (ir_gain (some, silent, 1), 0.0f);
    EXPECT_EQ (ir_gain (silent, some, 1), 0.0f);
}

TEST (Ir_gain, text_reads_decibels_with_two_decimals_and_minus_infinity)
{
    EXPECT_EQ (ir_gain_text (0.5f), "IR Gain: -6.02 dB");
    EXPECT_EQ (ir_gain_text (1.0f), "IR Gain: +0.00 dB");
    EXPECT_EQ (ir_gain_text (0.0f), "IR Gain: -INF dB");
    // 1e-9 is -180 dB, which already reads as minus infinity.
    EXPECT_EQ (ir_gain_text (1e-9f), "IR Gain: -INF dB");
}

TEST (Ir_resampling, equal_rates_copy_the_samples)
{
    const auto ir = buffer_of ({{0.25f, -0.5f, 1.0f}});
    const auto copy = qx::dsp::resample_ir (ir, 44100.0, 44100.0);
    ASSERT_EQ (copy.getNumSamples(), 3);
    EXPECT_EQ (copy.getSample (0, 1), -0.5f);
}

struct Rate_case
{
    double from;
    double to;
    int length;
    int expected_length;
};

class Ir_resampling_lengths : public ::testing::TestWithParam<Rate_case>
{
};

TEST_P (Ir_resampling_lengths, output_has_the_truncated_rate_ratio_length_and_keeps_a_low_tone)
{
    const auto [from, to, length, expected_length] = GetParam();
    juce::AudioBuffer<float> ir (2, length);
    for (int i = 0; i < length; ++i)
        for (int channel = 0; channel < 2; ++channel)
            ir.setSample (channel, i, static_cast<float> (std::sin (2.0 * M_PI * 500.0 * i / from)));

    const auto result = qx::dsp::resample_ir (ir, from, to);
    ASSERT_EQ (result.getNumChannels(), 2);
    ASSERT_EQ (result.getNumSamples(), expected_length);
    // Away from the edges the tone is the same tone at the new rate.
    for (int i = expected_length / 4; i < 3 * expected_length / 4; ++i)
        EXPECT_NEAR (result.getSample (1, i), std::sin (2.0 * M_PI * 500.0 * i / to), 1e-3) << i;
}

// In the last case 1001 * 44100 / 48000 is 919.67, which tells truncation to 919 from rounding to
// 920.
INSTANTIATE_TEST_SUITE_P (Rates,
                          Ir_resampling_lengths,
                          ::testing::Values (Rate_case{96000.0, 48000.0, 4800, 2400},
                                             Rate_case{44100.0, 48000.0, 4410, 4800},
                                             Rate_case{48000.0, 44100.0, 1001, 919}));
} // namespace
