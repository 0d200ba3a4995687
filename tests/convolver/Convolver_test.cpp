/*
 * Checks the whole convolver against a direct double-precision convolution with the normalised
 * response. Most tests load a response with set_ir, send noise followed by silence through
 * process_block in equal calls, and compare the collected output within 1e-5 of the expected peak.
 * The silence has to outlast the response, or its tail would go unchecked. Other tests cover
 * latency, channel groups, resampling, gain, rejected responses and the printed report. Some also
 * read the convolver's plan and stages directly, so they depend on its inner layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Convolution_reference.h"
#include "qx_dsp_convolver/Convolver.h"

namespace
{
using namespace convolver_test;
using qx::dsp::Convolver;

// A block of 64 samples lasts 64 / 48000 s = 1.33333 ms at this rate, the figure the report test
// expects in its text.
constexpr double rate = 48000.0;

// Runs a one-channel signal through the convolver in calls of call_size samples.
std::vector<float>
run_mono (Convolver& convolver, const std::vector<float>& signal, size_t call_size, int input_count = 1)
{
    std::vector<float> output;
    juce::AudioBuffer<float> buffer (1, static_cast<int> (call_size));
    for (size_t start = 0; start < signal.size(); start += call_size)
    {
        // The last call is shorter when call_size does not divide the signal, so the output is
        // always as long as the signal.
        const size_t count = std::min (call_size, signal.size() - start);
        buffer.setSize (1, static_cast<int> (count), false, false, true);
        buffer.copyFrom (0, 0, signal.data() + start, static_cast<int> (count));
        // Works in place: the buffer holds the input before this call and the output after it,
        // which is why it is filled again on each pass.
        convolver.process_block (buffer, input_count);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + count);
    }
    return output;
}

std::vector<float> burst_then_silence (size_t burst, size_t total, unsigned seed)
{
    return burst_then_silence_like (burst, total, seed);
}

// Integer division drops the remainder: 65 with 64 gives 128 / 64 * 64 = 128, while 64 gives 127 /
// 64 * 64 = 64 and stays as it is. multiple must not be 0.
size_t round_up (size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

struct Length_case
{
    size_t block_size;
    size_t ir_length;
};

class Convolver_against_direct_convolution : public ::testing::TestWithParam<Length_case>
{
};

TEST_P (Convolver_against_direct_convolution, full_blocks_give_the_convolution_without_latency)
{
    const auto [block_size, ir_length] = GetParam();
    const auto ir = random_samples (ir_length, 17);
    Convolver convolver (rate, block_size);
    ASSERT_TRUE (convolver.set_ir (to_buffer ({ir}), rate, 1, 1.0f));
    // The plan may be longer than the response but never shorter, and it ends on a whole block.
    EXPECT_GE (convolver.plan.length, ir_length);
    EXPECT_EQ (convolver.plan.length % block_size, 0u);

    // The cap keeps the direct convolution affordable: its cost is burst times response length,
    // 1500 * 48000 = 72 million products for the longest response.
    const size_t burst = std::min<size_t> (ir_length + 2 * block_size, 1500);
    // Rounded up so that every call is a full block, the condition for output without lag. With
    // blocks of 8 and a response of 1, the burst is 17 samples and the signal 26 rounded up to 32.
    const auto signal = burst_then_silence (burst, round_up (burst + ir_length + block_size, block_size), 5);
    const auto output = run_mono (convolver, signal, block_size);
    const auto expected = direct_convolution (signal, normalised (ir), signal.size());

    EXPECT_LE (worst_error (output, expected, 0), 1e-5 * peak (expected));
}

// Seven lengths for each of four block sizes, 28 cases, with lengths on and just past a block
// edge. A pair must not occur twice, since the test name is built from it and GoogleTest wants
// unique names.
std::vector<Length_case> length_cases()
{
    std::vector<Length_case> cases;
    for (const size_t block_size : {8u, 64u, 256u, 1024u})
        for (const size_t ir_length :
             {size_t{1}, size_t{31}, size_t{83}, block_size, block_size + 1, 8 * block_size + 3, size_t{48000}})
            cases.push_back ({block_size, ir_length});
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Lengths_and_block_sizes,
                          Convolver_against_direct_convolution,
                          ::testing::ValuesIn (length_cases()),
                          [] (const auto& info)
                          {
                              // Gives names such as B64_L515, as GoogleTest takes only letters,
                              // digits and underscores here.
                              std::string name = "B";
                              name += std::to_string (info.param.block_size);
                              name += "_L";
                              name += std::to_string (info.param.ir_length);
                              return name;
                          });

// call_size must divide block_size and be no larger, or the lag computed from the two would not
// hold.
struct Call_case
{
    size_t block_size;
    size_t call_size;
};

class Convolver_short_calls : public ::testing::TestWithParam<Call_case>
{
};

TEST_P (Convolver_short_calls, output_lags_by_the_block_size_minus_the_call_size)
{
    const auto [block_size, call_size] = GetParam();
    const auto ir = random_samples (5 * block_size + 7, 23);
    Convolver convolver (rate, block_size);
    ASSERT_TRUE (convolver.set_ir (to_buffer ({ir}), rate, 1, 1.0f));

    // With blocks of 64 the burst is 192 samples and the response 327, so the last of it leaves at
    // 519 plus a lag of at most 63, well inside the 640 samples.
    const auto signal = burst_then_silence (3 * block_size, 10 * block_size, 9);
    const auto output = run_mono (convolver, signal, call_size);
    const auto expected = direct_convolution (signal, normalised (ir), signal.size());
    const size_t lag = block_size - call_size;

    // Blocks of 64 in calls of 16 lag by 48 samples. Those must be exactly zero, which is stricter
    // than the tolerance worst_error is given for the rest.
    for (size_t i = 0; i < lag; ++i)
        EXPECT_EQ (output[i], 0.0f) << i;
    EXPECT_LE (worst_error (output, expected, lag), 1e-5 * peak (expected));
}

INSTANTIATE_TEST_SUITE_P (
    Divisors_of_the_block,
    Convolver_short_calls,
    ::testing::Values (Call_case{64, 32}, Call_case{64, 16}, Call_case{64, 1}, Call_case{256, 128}));

TEST (Convolver, calls_of_several_blocks_are_processed_a_block_at_a_time_without_latency)
{
    const size_t block_size = 64;
    const auto ir = random_samples (1000, 31);
    Convolver convolver (rate, block_size);
    ASSERT_TRUE (convolver.set_ir (to_buffer ({ir}), rate, 1, 1.0f));

    const auto signal = burst_then_silence (700, 4096, 3);
    // Each call carries 256 samples, four whole blocks, so nothing waits for a later call and the
    // lag stays 0.
    const auto output = run_mono (convolver, signal, 4 * block_size);
    const auto expected = direct_convolution (signal, normalised (ir), signal.size());
    EXPECT_LE (worst_error (output, expected, 0), 1e-5 * peak (expected));
}

TEST (Convolver, unit_impulse_returns_the_input_unchanged_in_the_same_call)
{
    Convolver convolver (rate, 64);
    // A single sample of 1 has a sum of squares of 1, so normalising leaves it alone and the
    // output must equal the input.
    ASSERT_TRUE (convolver.set_ir (to_buffer ({{1.0f}}), rate, 1, 1.0f));
    EXPECT_EQ (convolver.plan.blocks.size(), 1u);
    EXPECT_EQ (convolver.plan.blocks[0].size, 1);
    // Asserted, not just expected: the next line reads stages[0], which must exist.
    ASSERT_EQ (convolver.stages.size(), 1u);
    EXPECT_EQ (convolver.stages[0].size(), 1u);

    const auto signal = random_samples (640, 4);
    const auto output = run_mono (convolver, signal, 64);
    for (size_t i = 0; i < signal.size(); ++i)
        EXPECT_NEAR (output[i], signal[i], 1e-6f) << i;
}

TEST (Convolver, mono_response_with_two_groups_in_one_channel_gives_twice_the_convolution)
{
    const auto ir = random_samples (300, 41);
    Convolver convolver (rate, 64);
    // One response channel is asked for in two groups, while run_mono has only one buffer channel.
    // Both groups read and add to that channel, hence twice the convolution.
    ASSERT_TRUE (convolver.set_ir (to_buffer ({ir}), rate, 2, 1.0f));
    EXPECT_EQ (convolver.stages.size(), 2u);

    const auto signal = burst_then_silence (200, 640, 8);
    const auto output = run_mono (convolver, signal, 64);
    auto expected = direct_convolution (signal, normalised (ir), signal.size());
    for (auto& sample : expected)
        sample *= 2.0;
    EXPECT_LE (worst_error (output, expected, 0), 1e-5 * peak (expected));
}

TEST (Convolver, stereo_response_convolves_each_input_channel_with_its_own_channel)
{
    const size_t block_size = 64;
    auto left_ir = random_samples (500, 51);
    // to_buffer sizes each channel by the first one, so both must have the same length. The zeros
    // add nothing to the left channel's energy.
    left_ir.resize (900, 0.0f);
    const auto right_ir = random_samples (900, 52);
    Convolver convolver (rate, block_size);
    ASSERT_TRUE (convolver.set_ir (to_buffer ({left_ir, right_ir}), rate, 2, 1.0f));

    const auto left = burst_then_silence (300, 1536, 1);
    const auto right = burst_then_silence (300, 1536, 2);
    std::vector<float> left_out, right_out;
    juce::AudioBuffer<float> buffer (2, static_cast<int> (block_size));
    for (size_t start = 0; start < left.size(); start += block_size)
    {
        buffer.copyFrom (0, 0, left.data() + start, static_cast<int> (block_size));
        buffer.copyFrom (1, 0, right.data() + start, static_cast<int> (block_size));
        convolver.process_block (buffer, 2);
        left_out.insert (left_out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block_size);
        right_out.insert (right_out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block_size);
    }

    // Both channels share one normalisation: the larger of their energies.
    const auto left_h = normalised (left_ir);
    const auto right_h = normalised (right_ir);
    double left_energy = 0.0, right_energy = 0.0;
    for (const float s : left_ir)
        left_energy += double (s) * s;
    for (const float s : right_ir)
        right_energy += double (s) * s;
    // normalised() divides each channel by its own root energy, the convolver both by the larger
    // one. The weaker channel therefore has to come down by the root of the ratio: energies 4 and
    // 9 give sqrt (4 / 9) = 2 / 3. The stronger channel keeps its own normalisation.
    const double scale = std::sqrt (std::min (left_energy, right_energy) / std::max (left_energy, right_energy));
    auto scaled = [] (std::vector<double> h, double factor)
    {
        for (auto& sample : h)
            sample *= factor;
        return h;
    };
    const auto expected_left =
        direct_convolution (left, left_energy > right_energy ? left_h : scaled (left_h, scale), left.size());
    const auto expected_right =
        direct_convolution (right, right_energy > left_energy ? right_h : scaled (right_h, scale), right.size());
    EXPECT_LE (worst_error (left_out, expected_left, 0), 1e-5 * peak (expected_left));
    EXPECT_LE (worst_error (right_out, expected_right, 0), 1e-5 * peak (expected_right));
}

// The same smooth response sampled at 48 and 96 kHz.
std::vector<float> decaying_bump (double sample_rate)
{
    // 20 ms of response: 1920 samples at 96 kHz, 960 at 48 kHz.
    std::vector<float> ir (static_cast<size_t> (0.02 * sample_rate));
    for (size_t i = 0; i < ir.size(); ++i)
    {
        const double t = static_cast<double> (i) / sample_rate;
        // Rises from 0 to about 0.37 at 1 ms and is down to some 4e-8 at 20 ms, so cutting it
        // there loses next to nothing. Being smooth, it has little content that halving the rate
        // would remove.
        ir[i] = static_cast<float> (t / 0.001 * std::exp (-t / 0.001));
    }
    return ir;
}

// A constant input of 1 settles at the sum of the response's samples once the whole response has
// passed. 9600 samples are 150 full blocks, far more than the 1920 of the longest response used
// here, so the last sample is the settled level.
double steady_level (Convolver& convolver)
{
    const std::vector<float> constant (9600, 1.0f);
    const auto output = run_mono (convolver, constant, 64);
    return output.back();
}

TEST (Convolver, response_at_twice_the_rate_keeps_its_level)
{
    Convolver at_its_rate (96000.0, 64);
    ASSERT_TRUE (at_its_rate.set_ir (to_buffer ({decaying_bump (96000.0)}), 96000.0, 1, 1.0f));
    // Normalising the 48 kHz version by itself would not do: half the samples give half the sum
    // but only half the energy, so the level would fall by sqrt (2), from about 19.6 to 13.9.
    Convolver resampled (48000.0, 64);
    ASSERT_TRUE (resampled.set_ir (to_buffer ({decaying_bump (96000.0)}), 96000.0, 1, 1.0f));

    // 1920 / 2 + 64 = 1024, already a multiple of 64: the resampled response may take at most one
    // block more than its 960 samples.
    EXPECT_LE (resampled.plan.length, round_up (decaying_bump (96000.0).size() / 2 + 64, 64));
    const double reference = steady_level (at_its_rate);
    // The tolerance is relative, so two outputs near zero would otherwise agree without proving
    // anything.
    EXPECT_GT (reference, 1.0);
    EXPECT_NEAR (steady_level (resampled), reference, 0.01 * reference);
}

TEST (Convolver, without_a_response_outputs_silence)
{
    // set_ir is not called at all, so process_block has to overwrite the noise in the buffer with
    // zeros by itself.
    Convolver convolver (rate, 64);
    const auto output = run_mono (convolver, random_samples (256, 1), 64);
    for (const float sample : output)
        EXPECT_EQ (sample, 0.0f);
    EXPECT_EQ (convolver.plan.length, 0u);
}

TEST (Convolver, silent_response_gives_silence_and_no_invalid_numbers)
{
    Convolver convolver (rate, 64);
    // Silence is accepted as a response, not rejected. Its sum of squares is 0, so dividing by the
    // root would give 0 / 0.
    EXPECT_TRUE (convolver.set_ir (to_buffer ({std::vector<float> (200, 0.0f)}), rate, 1, 1.0f));
    const auto output = run_mono (convolver, random_samples (512, 2), 64);
    // Also catches invalid numbers, since NaN compares unequal to 0.
    for (const float sample : output)
        EXPECT_EQ (sample, 0.0f);
}

// An empty ir stands for a buffer without channels. Each case has one thing wrong with it, so a
// failure points at a single check.
struct Rejected_case
{
    const char* name;
    std::vector<std::vector<float>> ir;
    double ir_rate;
    int channel_count;
};

class Convolver_rejects : public ::testing::TestWithParam<Rejected_case>
{
};

TEST_P (Convolver_rejects, unusable_response_and_keeps_the_previous_one)
{
    Convolver convolver (rate, 64);
    // The unit impulse passes its input through, so after the refused set_ir any change to the
    // stored response or its stages shows up in the output.
    ASSERT_TRUE (convolver.set_ir (to_buffer ({{1.0f}}), rate, 1, 1.0f));
    const auto& bad = GetParam();
    // to_buffer reads channels[0], so it cannot be called without a channel.
    const juce::AudioBuffer<float> ir = bad.ir.empty() ? juce::AudioBuffer<float>() : to_buffer (bad.ir);

    EXPECT_FALSE (convolver.set_ir (ir, bad.ir_rate, bad.channel_count, 1.0f));
    const auto signal = random_samples (128, 6);
    const auto output = run_mono (convolver, signal, 64);
    for (size_t i = 0; i < signal.size(); ++i)
        EXPECT_NEAR (output[i], signal[i], 1e-6f);
}

// In the last case one sample at 480 kHz amounts to a tenth of a sample at 48 kHz, so no response
// remains although the input itself is valid.
INSTANTIATE_TEST_SUITE_P (Cases,
                          Convolver_rejects,
                          ::testing::Values (Rejected_case{"no_channels", {}, rate, 1},
                                             Rejected_case{"zero_rate", {{0.5f, 0.25f}}, 0.0, 1},
                                             Rejected_case{"negative_rate", {{0.5f, 0.25f}}, -48000.0, 1},
                                             Rejected_case{"not_a_number", {{0.5f, std::nanf ("")}}, rate, 1},
                                             Rejected_case{"infinite", {{0.5f, INFINITY}}, rate, 1},
                                             Rejected_case{"no_group", {{0.5f}}, rate, 0},
                                             Rejected_case{"nothing_left_after_resampling", {{0.5f}}, 10 * rate, 1}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Convolver, second_response_replaces_the_first_and_starts_from_silence)
{
    Convolver convolver (rate, 64);
    ASSERT_TRUE (convolver.set_ir (to_buffer ({random_samples (3000, 1)}), rate, 1, 1.0f));
    // Fills the old stages with noise, whose tail would spoil the comparison below if anything of
    // it survived the second set_ir.
    run_mono (convolver, random_samples (6400, 2), 64);

    const auto ir = random_samples (200, 3);
    ASSERT_TRUE (convolver.set_ir (to_buffer ({ir}), rate, 1, 1.0f));
    const auto signal = burst_then_silence (100, 640, 4);
    const auto output = run_mono (convolver, signal, 64);
    const auto expected = direct_convolution (signal, normalised (ir), signal.size());
    EXPECT_LE (worst_error (output, expected, 0), 1e-5 * peak (expected));
}

TEST (Convolver, set_up_reports_the_estimate_the_stages_and_the_channel_levels_when_asked)
{
    // Fixed costs make the estimate the same on every machine, so the report can be compared word
    // for word.
    const auto constant = [] (size_t) { return 1.0; };
    Convolver convolver (rate, 64, {constant, constant, constant});
    std::vector<float> left (50, 0.0f), right (50, 0.0f);
    left[0] = 1.0f;
    right[3] = 0.5f;

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Set up once before reports are switched on: nothing may reach stdout or stderr by default.
    ASSERT_TRUE (convolver.set_ir (to_buffer ({left, right}), rate, 2, 1.0f));
    EXPECT_EQ (::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ (::testing::internal::GetCapturedStderr(), "") << "a renderer build says nothing by default";

    convolver.set_reports (true);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE (convolver.set_ir (to_buffer ({left, right}), rate, 2, 1.0f));
    // The share is the estimate over the length of a block: 5 / 1.33333 = 3.75, or 375%. The match
    // is exact, so a change to the wording or number format of the report has to be made here too.
    EXPECT_EQ (::testing::internal::GetCapturedStdout(),
               "estimated duration = 5 ms of 1.33333 ms, 375%\n"
               "2 convolvers.\n"
               "levels (squared):\n0: 1\n1: 0.5\n");
}

TEST (Convolver, gain_scales_the_normalised_response)
{
    const auto ir = random_samples (100, 7);
    Convolver convolver (rate, 64);
    ASSERT_TRUE (convolver.set_ir (to_buffer ({ir}), rate, 1, 0.5f));
    const auto signal = burst_then_silence (64, 256, 8);
    const auto output = run_mono (convolver, signal, 64);
    // normalised() knows nothing of the gain, so the expected samples are halved afterwards; the
    // gain must act after normalisation, which would otherwise cancel it.
    auto expected = direct_convolution (signal, normalised (ir), signal.size());
    for (auto& sample : expected)
        sample *= 0.5;
    EXPECT_LE (worst_error (output, expected, 0), 1e-5 * peak (expected));
}
} // namespace
