/*
 * Checks the sound of the EQ by running noise, sines and constant signals through it and comparing
 * the result with the input, with a computed level or with another EQ's output. Exact comparisons
 * are used where two settings must take the same path or leave the same filter states, and
 * tolerances where rounding in the filters is expected. The later tests turn to difficult
 * conditions: low sample rates, non-finite samples, empty buffers and parameter changes from
 * another thread.
 */
#include "Eq_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace eq_test;

// A failed assertion leaves only this helper, so the calling test goes on, for instance to its
// next model. The sizes are compared first because the loop indexes both vectors.
void expect_same (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
}

// Single-precision biquads at 0 dB are flat up to this: their normalised b0 is 1 within one ulp,
// and the 30 Hz shelf's poles near z = 1 lift that ulp at the lowest frequencies.
constexpr float flat_tolerance = 5e-4f;

// Plays one second of a sine and compares levels over the second half, after the filters have
// settled. At 1000 Hz and 48 kHz that is 24000 samples, or 500 whole cycles. The EQ keeps its
// settings and states, so it can be measured again after a change.
double gain_db_at (Eq_instance& eq, double frequency, double sample_rate = 48000.0)
{
    auto samples = sine ((size_t)sample_rate, frequency, sample_rate);
    const auto input = samples;
    eq.run (samples);
    return 20.0 * std::log10 (rms (samples, samples.size() / 2) / rms (input, input.size() / 2));
}

TEST (Eq_processing, the_defaults_pass_the_signal_unchanged)
{
    // A new EQ for each model, so that no filter state is shared between them.
    for (const int model : {0, 1, 2})
    {
        SCOPED_TRACE (model);
        Eq_instance eq;
        eq.set ("EQ Model", float (model));
        auto samples = noise (48000);
        const auto input = samples;
        eq.run (samples);
        expect_same (samples, input, flat_tolerance);
    }
}

TEST (Eq_processing, a_band_shapes_the_signal_in_every_model)
{
    for (const int model : {0, 1, 2})
    {
        Eq_instance eq;
        eq.set ("EQ Model", float (model));
        eq.set ("EQ Gain Band 30", 6.0f);
        EXPECT_NEAR (gain_db_at (eq, 1000.0), 6.0, 0.05) << "model " << model;
    }
}

TEST (Eq_processing, a_changed_band_or_sample_rate_reaches_the_filters)
{
    Eq_instance eq;
    eq.set ("EQ Gain Band 30", 6.0f);
    EXPECT_NEAR (gain_db_at (eq, 1000.0), 6.0, 0.05);
    eq.set ("EQ Frequency Band 30", 4000.0f);
    EXPECT_NEAR (gain_db_at (eq, 4000.0), 6.0, 0.05);
    // The bell has moved away from 1000 Hz, so little of its gain may remain there; the check at
    // 4000 Hz alone would not show that.
    EXPECT_LT (gain_db_at (eq, 1000.0), 1.0);
    // Coefficients kept from 48 kHz would put the bell at 8000 Hz once the rate doubles, so this
    // passes only if they are computed again.
    eq.processor.setRateAndBufferSizeDetails (96000.0, 64);
    EXPECT_NEAR (gain_db_at (eq, 4000.0, 96000.0), 6.0, 0.05);
}

// Each call uses a new EQ and the same noise, so two results can differ only through the
// arguments. The boost and the low pass make sure the bands really alter the signal.
std::vector<float> processed (float mode, float edit, float audition, float audition_band, float model = 2)
{
    Eq_instance eq;
    eq.set ("EQ Model", model);
    eq.set ("EQ Mode", mode);
    eq.set ("EQ Edit", edit);
    eq.set ("EQ Audition", audition);
    eq.set ("auditionIndex", audition_band);
    eq.set ("EQ Gain Band 20", 9.0f);
    eq.set ("EQ Type 60", 0.0f); // low pass at 10 kHz
    auto samples = noise (4096, 5);
    eq.run (samples);
    return samples;
}

TEST (Eq_processing, left_right_processes_as_stereo_and_edit_b_as_a)
{
    for (const float model : {0.0f, 1.0f, 2.0f})
    {
        const auto stereo = processed (0, 0, 0, 8, model);
        EXPECT_EQ (processed (1, 0, 0, 8, model), stereo);
        EXPECT_EQ (processed (0, 1, 0, 8, model), stereo);
        EXPECT_EQ (processed (1, 1, 0, 8, model), stereo);
        // Mid-side gives another sound than stereo, so here edit A and B are compared with each
        // other within that mode.
        EXPECT_EQ (processed (2, 1, 0, 8, model), processed (2, 0, 0, 8, model));
        EXPECT_EQ (processed (2, 1, 1, 2, model), processed (2, 0, 1, 2, model));
        EXPECT_EQ (processed (1, 1, 1, 2, model), processed (0, 0, 1, 2, model));
    }
}

TEST (Eq_processing, audition_needs_both_the_switch_and_a_band)
{
    const auto normal = processed (0, 0, 0, 8);
    // Band 8 is one past the last band, so the switch is on but nothing is selected.
    EXPECT_EQ (processed (0, 0, 1, 8), normal);
    EXPECT_EQ (processed (0, 0, 0, 3), normal);
    EXPECT_NE (processed (0, 0, 1, 2), normal);
}

// An auditioned band is heard as what it adds to the signal, and a bell at 0 dB adds nothing. The
// first 2048 samples are left out as settling time.
TEST (Eq_processing, auditioning_a_flat_bell_settles_to_silence)
{
    for (const float mode : {0.0f, 2.0f})
    {
        const auto samples = processed (mode, 0, 1, 4);
        for (size_t i = 2048; i < samples.size(); ++i)
            ASSERT_NEAR (samples[i], 0.0f, 1e-4f) << "mode " << mode << " sample " << i;
    }
}

TEST (Eq_processing, audition_in_mid_side_hears_half_of_what_the_band_adds)
{
    const auto stereo = processed (0, 0, 1, 2);
    const auto mid_side = processed (2, 0, 1, 2);
    // The band is linear: auditioning x / 2 gives half the stereo audition.
    for (size_t i = 0; i < stereo.size(); ++i)
        ASSERT_NEAR (mid_side[i], stereo[i] * 0.5f, 1e-5f) << i;
}

// Half of the signal is filtered and half is not; with flat bands the two halves must add up to
// the input again.
TEST (Eq_processing, mid_side_with_flat_bands_returns_the_input)
{
    for (const float model : {0.0f, 1.0f, 2.0f})
    {
        SCOPED_TRACE (model);
        Eq_instance eq;
        eq.set ("EQ Model", model);
        eq.set ("EQ Mode", 2.0f);
        auto samples = noise (8192);
        const auto input = samples;
        eq.run (samples);
        expect_same (samples, input, flat_tolerance);
    }
}

TEST (Eq_processing, mid_side_filters_half_the_signal)
{
    Eq_instance eq;
    eq.set ("EQ Mode", 2.0f);
    eq.set ("EQ Gain Band 30", 12.0f);
    // A boost of 12 dB is a factor of 3.98. Applied to half the signal it gives 0.5 * 3.98 + 0.5 =
    // 2.49, or about 7.9 dB instead of 12.
    const double expected = 20.0 * std::log10 (0.5 * std::pow (10.0, 12.0 / 20.0) + 0.5);
    EXPECT_NEAR (gain_db_at (eq, 1000.0), expected, 0.05);
}

// A constant input of 1 passes the flat bands unchanged, so the output shows the gain itself,
// sample by sample.
TEST (Eq_processing, the_output_gain_ramps_over_one_block_then_holds)
{
    Eq_instance eq;
    std::vector<float> ones (64, 1.0f);
    eq.run (ones); // settles at 1
    eq.set ("post", 6.0f);
    std::vector<float> ramp (64, 1.0f), held (64, 1.0f);
    eq.run (ramp);
    eq.run (held);
    const float target = std::pow (10.0f, 6.0f / 20.0f);
    EXPECT_NEAR (ramp.front(), 1.0f, 1e-4f);
    // The gain climbs by 1/64 of the difference per sample, from 1 towards 1.9953: about 1.498 at
    // sample 32 and 1.980 at sample 63. The target itself is first reached in the next block.
    EXPECT_NEAR (ramp.back(), 1.0f + 63.0f * (target - 1.0f) / 64.0f, 1e-4f);
    EXPECT_NEAR (ramp[32], 1.0f + 32.0f * (target - 1.0f) / 64.0f, 1e-4f);
    for (const float x : held)
        ASSERT_NEAR (x, 1.9953f, 1e-4f);
}

TEST (Eq_processing, further_channels_get_the_gain_but_no_filtering)
{
    Eq_instance eq;
    eq.set ("EQ Gain Band 30", 6.0f);
    eq.set ("post", -6.0f);
    std::vector<float> first (64, 1.0f), second (64, 1.0f);
    std::vector<float> prime (64, 0.0f);
    float* channels[] = {first.data(), second.data()};
    juce::MidiBuffer midi;
    {
        // Both channels may share one array because it holds only zeros. The block uses up the
        // gain ramp, so the next one runs at a steady -6 dB, a factor of 0.501.
        float* warm_up[] = {prime.data(), prime.data()};
        juce::AudioBuffer<float> buffer (warm_up, 2, 64);
        eq.processor.processBlock (buffer, midi);
    }
    juce::AudioBuffer<float> buffer (channels, 2, 64);
    eq.processor.processBlock (buffer, midi);
    for (const float x : second)
        ASSERT_FLOAT_EQ (x, std::pow (10.0f, -6.0f / 20.0f));
    // The first channel also passes through the boosted band, so the two must differ although
    // their input is equal.
    EXPECT_NE (first[10], second[10]);
}

TEST (Eq_processing, switching_back_to_a_model_resumes_its_filter_states)
{
    Eq_instance switching, svf_only;
    for (auto* eq : {&switching, &svf_only})
    {
        eq->set ("EQ Model", 0.0f);
        eq->set ("EQ Gain Band 10", 9.0f);
        eq->set ("EQ Q Band 10", 0.9f);
    }
    auto a = noise (640, 1), b = noise (640, 2), c = noise (640, 3);
    auto a_only = a, c_only = c;
    switching.run (a);
    switching.set ("EQ Model", 2.0f);
    switching.run (b);
    switching.set ("EQ Model", 0.0f);
    switching.run (c);
    svf_only.run (a_only);
    svf_only.run (c_only);
    // The second EQ never sees the middle noise. Equal output shows that the states of model 0
    // were neither cleared nor advanced while model 2 was running.
    EXPECT_EQ (c, c_only);
}

TEST (Eq_processing, bands_above_half_a_low_sample_rate_stay_finite)
{
    // The default top band at 18 kHz lies above half of 32 kHz and 22.05 kHz.
    for (const double rate : {22050.0, 32000.0})
    {
        for (const float model : {0.0f, 1.0f, 2.0f})
        {
            Eq_instance eq (nullptr, rate);
            eq.set ("EQ Model", model);
            eq.set ("EQ Gain Band 70", 6.0f);
            auto samples = noise ((size_t)rate * 3);
            eq.run (samples);
            float peak = 0.0f;
            for (const float x : samples)
                peak = std::max (peak, std::abs (x));
            EXPECT_TRUE (std::isfinite (peak)) << rate << " model " << model;
            // The input stays within 1 and the top shelf adds 6 dB, about a factor of 2, so a
            // limit of 4 leaves room for peaks.
            EXPECT_LT (peak, 4.0f) << rate << " model " << model;
        }
    }
}

TEST (Eq_processing, a_non_finite_input_costs_one_silent_block_and_no_more)
{
    for (const float model : {0.0f, 1.0f, 2.0f})
    {
        Eq_instance broken, fresh;
        broken.set ("EQ Model", model);
        fresh.set ("EQ Model", model);
        broken.set ("EQ Gain Band 30", 6.0f);
        fresh.set ("EQ Gain Band 30", 6.0f);

        auto poisoned = noise (64, 9);
        poisoned[10] = std::numeric_limits<float>::quiet_NaN();
        broken.run (poisoned);
        // The samples before the bad one are silenced as well: the whole block is dropped, not
        // just its end.
        for (const float x : poisoned)
            ASSERT_EQ (x, 0.0f) << "model " << model;

        auto after = noise (4096, 4), expected = after;
        broken.run (after);
        fresh.run (expected);
        // The fresh EQ has run nothing before, so equality to the bit means the bad block left no
        // trace in the filter states.
        EXPECT_EQ (after, expected) << "model " << model;
    }
}

TEST (Eq_processing, an_empty_block_changes_nothing)
{
    Eq_instance eq;
    // One buffer has a channel but no samples, the other has samples but no channels; either may
    // reach the processor before real sound does.
    juce::AudioBuffer<float> empty (1, 0);
    juce::MidiBuffer midi;
    eq.processor.processBlock (empty, midi);
    juce::AudioBuffer<float> no_channels (0, 64);
    eq.processor.processBlock (no_channels, midi);
    auto samples = noise (256);
    const auto input = samples;
    eq.run (samples);
    expect_same (samples, input, flat_tolerance);
}

TEST (Eq_processing, the_snapshot_follows_the_band_parameters_and_the_output_gain)
{
    Eq_instance eq;
    eq.set ("EQ Frequency Band 20", 440.0f);
    eq.set ("post", 3.0f);
    eq.set ("EQ Model", 1.0f);
    std::vector<float> block (64, 0.0f);
    // The block is run before reading, so that the changed values have been taken over by the
    // processing.
    eq.run (block);
    EXPECT_NEAR (eq.processor.getParameterRecord (Eq::frequencyIndex (2)).value, 440.0f, 1e-2f);
    EXPECT_NEAR (eq.processor.getParameterRecord (Eq::postIndex).value, 3.0f, 1e-5f);
    EXPECT_EQ (eq.processor.getModel(), 1);
    // The record of the model keeps its default of 2 although model 1 is in use, so the current
    // model has to be read through getModel().
    EXPECT_EQ (eq.processor.getParameterRecord (Eq::modelIndex).value, 2.0f);
}
// The editor and presets change values on the message thread while the audio thread filters.
TEST (Eq_processing, parameters_change_while_the_audio_thread_runs)
{
    Eq_instance eq;
    std::atomic<bool> finite{true};
    std::thread audio (
        [&]
        {
            // 400 blocks, the same number as the rounds of changes below. How the two threads
            // interleave varies from run to run, so only finiteness can be checked, not exact
            // samples.
            auto samples = noise (64 * 400, 3);
            eq.run (samples);
            for (const float x : samples)
                if (!std::isfinite (x))
                    finite = false;
        });
    juce::Random random (5);
    for (int i = 0; i < 400; ++i)
    {
        eq.set ("EQ Gain Band " + juce::String (random.nextInt (8)) + "0", random.nextFloat() * 30.0f - 15.0f);
        eq.set ("EQ Frequency Band " + juce::String (random.nextInt (8)) + "0", 30.0f + random.nextFloat() * 21000.0f);
        eq.set ("EQ Model", float (random.nextInt (3)));
        eq.set ("EQ Mode", float (random.nextInt (3)));
        eq.set ("post", random.nextFloat() * 6.0f);
        // Replaces the whole tree in rounds 0, 100, 200 and 300, while the other thread may be
        // filtering.
        if (i % 100 == 0)
            eq.parameters->replaceState (juce::ValueTree ("STATE"));
    }
    // The thread uses the EQ and the flag by reference, so it must end before the result is read
    // and both are destroyed.
    audio.join();
    EXPECT_TRUE (finite);
}
} // namespace
