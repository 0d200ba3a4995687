/*
 * Checks the filter models at three levels: the coefficients a band gets, the lanes they are
 * written to, and the samples a cascade makes with them. A model with N bands and one channel has
 * 2N lanes, where band b uses lane b as its main lane and lane b + N as its reference. Expected
 * samples come from tick_lane or process_main, run one sample at a time, and the block functions
 * tick and tick_audition must agree with them.
 */
#include "Filter_analysis.h"

#include "AnalogEQ/Source/DSP/AudtitionableIIRFilterCascade.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

namespace
{
using namespace eq_test;
using AnalogEQ::Type;

struct Biquad_edge
{
    const char* name;
    Type type;
    float frequency; // Hz at 48 kHz
    float q;
    float gain_db;
    std::array<float, 5> expected; // b0 b1 b2 a1 a2
};

// About 1.995, the amplitude ratio for 6 dB.
const float six_db = std::pow (10.0f, 6.0f / 20.0f);

class Biquad_edges : public ::testing::TestWithParam<Biquad_edge>
{
};

TEST_P (Biquad_edges, give_the_plain_coefficients)
{
    const auto& c = GetParam();
    AnalogEQ::Biquad<8, 1> biquad;
    biquad.set (2, 0, c.type, c.frequency, 48000.0f, c.q, c.gain_db);
    const std::array<float, 5> actual{biquad.b0[2], biquad.b1[2], biquad.b2[2], biquad.a1[2], biquad.a2[2]};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (actual[i], c.expected[i], 1e-6f) << c.name << " coefficient " << i;
}

// Each case sits where the usual formulas collapse: a frequency at 0, at Nyquist (24000 Hz here)
// or above it, or a Q of 0, which is a divisor in the standard design. The filter then becomes a
// single factor and only b0 is left: 1 passes, 0 is silent and six_db is the gain alone. A low
// shelf at Nyquist covers the whole spectrum and gets the gain, while a high shelf there covers
// nothing and gets 1.
INSTANTIATE_TEST_SUITE_P (
    Filter_models,
    Biquad_edges,
    ::testing::Values (
        Biquad_edge{"low pass at Nyquist passes", AnalogEQ::LowPass, 24000, 0.5f, 0, {1, 0, 0, 0, 0}},
        Biquad_edge{"low pass above Nyquist passes", AnalogEQ::LowPass, 30000, 0.5f, 0, {1, 0, 0, 0, 0}},
        Biquad_edge{"high pass at Nyquist is silent", AnalogEQ::HighPass, 24000, 0.5f, 0, {0, 0, 0, 0, 0}},
        Biquad_edge{"high pass at 0 Hz passes", AnalogEQ::HighPass, 0, 0.5f, 0, {1, 0, 0, 0, 0}},
        Biquad_edge{"band pass with Q 0 passes", AnalogEQ::BandPass, 1000, 0.0f, 0, {1, 0, 0, 0, 0}},
        Biquad_edge{"notch with Q 0 is silent", AnalogEQ::Notch, 1000, 0.0f, 0, {0, 0, 0, 0, 0}},
        Biquad_edge{"bell with Q 0 is a plain gain", AnalogEQ::Bell, 1000, 0.0f, 6, {six_db, 0, 0, 0, 0}},
        Biquad_edge{"low shelf at Nyquist is a plain gain", AnalogEQ::LowShelf, 24000, 0.5f, 6, {six_db, 0, 0, 0, 0}},
        Biquad_edge{"high shelf at 0 Hz is a plain gain", AnalogEQ::HighShelf, 0, 0.5f, 6, {six_db, 0, 0, 0, 0}},
        Biquad_edge{"high shelf at Nyquist passes", AnalogEQ::HighShelf, 24000, 0.5f, 6, {1, 0, 0, 0, 0}},
        Biquad_edge{"band pass at 0 Hz is silent", AnalogEQ::BandPass, 0, 0.5f, 0, {0, 0, 0, 0, 0}},
        Biquad_edge{"notch at Nyquist passes", AnalogEQ::Notch, 24000, 0.5f, 0, {1, 0, 0, 0, 0}}));

TEST (Filter_models, setting_a_band_writes_its_main_and_reference_lanes_only)
{
    AnalogEQ::Biquad<8, 1> biquad;
    biquad.set (5, 0, AnalogEQ::Bell, 3000.0f, 48000.0f, 0.5f, 4.0f);
    // Band 5 of eight owns lanes 5 and 5 + 8 = 13. The arrays start at zero and this bell's b0 is
    // not zero, so a non-zero b0 marks exactly the written lanes.
    for (size_t lane = 0; lane < 16; ++lane)
    {
        const bool written = lane == 5 || lane == 13;
        EXPECT_EQ (biquad.b0[lane] != 0.0f, written) << lane;
    }
    EXPECT_EQ (biquad.a1[5], biquad.a1[13]);

    AnalogEQ::SvfLinearTrapezoidalSin<8, 1> svf;
    svf.set (7, 0, AnalogEQ::HighShelf, 3000.0f, 48000.0f, 0.5f, 4.0f);
    EXPECT_EQ (svf.g1[7], svf.g1[15]);
    EXPECT_EQ (svf.m0[6], 0.0f);

    AnalogEQ::SkfLinearTrapezoidalSin<8, 1> skf;
    skf.set (0, 0, AnalogEQ::LowShelf, 3000.0f, 48000.0f, 0.5f, 4.0f);
    EXPECT_EQ (skf.u2[0], skf.u2[8]);
    EXPECT_EQ (skf.d[1], 0.0f);
}

TEST (Filter_models, bands_outside_the_model_are_ignored)
{
    AnalogEQ::Biquad<3, 1> biquad;
    // Lane 3 does exist in a three-band model, as the reference lane of band 0, so an unchecked
    // band 3 would overwrite another band's coefficients. The next two calls try a negative band
    // and a second channel where the model has one.
    biquad.set (3, 0, AnalogEQ::Bell, 3000.0f, 48000.0f, 0.5f, 4.0f);
    biquad.set (-1, 0, AnalogEQ::Bell, 3000.0f, 48000.0f, 0.5f, 4.0f);
    biquad.set (2, 1, AnalogEQ::Bell, 3000.0f, 48000.0f, 0.5f, 4.0f);
    for (size_t lane = 0; lane < 6; ++lane)
        EXPECT_EQ (biquad.b0[lane], 0.0f);
}

template <typename Model> void expect_pass_through_without_a_sample_rate()
{
    // NaN is in the list because every ordered comparison with it is false, so a check such as fs
    // <= 0 would not catch it.
    for (const float fs : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        Model model;
        model.set (0, 0, AnalogEQ::LowPass, 1000.0f, fs, 0.5f, 0.0f);
        const auto ss = probe (model, 0);
        EXPECT_EQ (std::abs (response (ss, 0.3)), 1.0) << fs;
    }
}

TEST (Filter_models, no_sample_rate_gives_a_pass_through_band)
{
    expect_pass_through_without_a_sample_rate<AnalogEQ::Biquad<8, 1>>();
    expect_pass_through_without_a_sample_rate<AnalogEQ::SvfLinearTrapezoidalSin<8, 1>>();
    expect_pass_through_without_a_sample_rate<AnalogEQ::SkfLinearTrapezoidalSin<8, 1>>();
}

// The renderer's presence filter: a low shelf whose slope term is -2^-23 (q = 0.5 is S = 1.0000001).
TEST (Filter_models, three_band_low_shelf_matches_the_presence_filter_design)
{
    // w is the cutoff as a fraction of Nyquist: 240 Hz at 48 kHz gives 0.01, and the angle w0 is
    // pi times that.
    for (const double w : {240.0 * 2 / 48000, 600.0 * 2 / 44100, 0.7})
    {
        for (const double gain_db : {-100.0, -20.0, -3.0, 0.0, 6.0206})
        {
            AnalogEQ::Biquad<3, 1> biquad;
            biquad.setLowShelf (1, 0, w, 0.5, gain_db);

            const double A = std::pow (10.0, gain_db / 40.0);
            const double w0 = std::numbers::pi * w;
            const double cs = std::cos (w0);
            // At 0 dB, A is 1 and the root is taken of 2 - 2^-22. At -100 dB, A + 1 / A is about
            // 316, yet the slope term takes only about 0.00004 off the 2, so the root stays real.
            const double alpha = std::sin (w0) / 2 * std::sqrt ((A + 1 / A) * -std::ldexp (1.0, -23) + 2);
            const double beta = 2 * std::sqrt (A) * alpha;
            const double a0 = (A + 1) + (A - 1) * cs + beta;
            const std::array<double, 5> expected{A * ((A + 1) - (A - 1) * cs + beta) / a0,
                                                 2 * A * ((A - 1) - (A + 1) * cs) / a0,
                                                 A * ((A + 1) - (A - 1) * cs - beta) / a0,
                                                 -2 * ((A - 1) + (A + 1) * cs) / a0,
                                                 ((A + 1) + (A - 1) * cs - beta) / a0};
            // With three bands, band 1 owns lanes 1 and 1 + 3 = 4.
            for (const size_t lane : {size_t (1), size_t (4)})
            {
                const std::array<float, 5> actual{
                    biquad.b0[lane], biquad.b1[lane], biquad.b2[lane], biquad.a1[lane], biquad.a2[lane]};
                for (size_t i = 0; i < 5; ++i)
                    EXPECT_NEAR (actual[i], expected[i], 1e-6 * std::max (1.0, std::abs (expected[i])))
                        << "w " << w << " gain " << gain_db << " coefficient " << i;
            }
            // Band 0 keeps its zeros, and setting coefficients leaves the filter memory of band 1
            // alone.
            EXPECT_EQ (biquad.b0[0], 0.0f);
            EXPECT_EQ (biquad.x1[1], 0.0f);
        }
    }

    // At w = 1 the shelf covers the whole spectrum and leaves a plain gain of about 1.995. At w =
    // 0 it covers nothing and b0 becomes 1.
    AnalogEQ::Biquad<3, 1> biquad;
    biquad.setLowShelf (0, 0, 1.0, 0.5, 6.0);
    EXPECT_NEAR (biquad.b0[0], std::pow (10.0, 6.0 / 20.0), 1e-6);
    biquad.setLowShelf (0, 0, 0.0, 0.5, 6.0);
    EXPECT_EQ (biquad.b0[0], 1.0f);
}

// length must be at least 1, since the first sample is written.
std::vector<float> impulse (int length)
{
    std::vector<float> samples ((size_t)length, 0.0f);
    samples[0] = 1.0f;
    return samples;
}

TEST (Filter_models, tick_runs_the_bands_in_series_and_leaves_the_reference_lanes_alone)
{
    AnalogEQ::AudtitionableIIRFilterCascade<AnalogEQ::Biquad<8, 1>> cascade{};
    AnalogEQ::Biquad<8, 1> single_a, single_b;
    // A band that is never set keeps zero coefficients and would silence the whole series, so all
    // eight are made neutral before two of them get a real filter.
    for (int band = 0; band < 8; ++band)
        cascade.model.set (band, 0, AnalogEQ::Bell, 0.0f, 48000.0f, 0.5f, 0.0f); // pass-through
    cascade.model.set (2, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 6.0f);
    cascade.model.set (6, 0, AnalogEQ::LowPass, 5000.0f, 48000.0f, 0.3f, 0.0f);
    single_a.set (0, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 6.0f);
    single_b.set (0, 0, AnalogEQ::LowPass, 5000.0f, 48000.0f, 0.3f, 0.0f);

    auto samples = impulse (256);
    float* channels[] = {samples.data()};
    cascade.tick (channels, 256);

    // Band 2 comes before band 6 in the series, so the bell is the inner call and the low pass the
    // outer one.
    auto expected = impulse (256);
    for (auto& x : expected)
        x = single_b.tick_lane (0, single_a.tick_lane (0, x));
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_FLOAT_EQ (samples[i], expected[i]) << i;
    for (size_t lane = 8; lane < 16; ++lane)
        EXPECT_EQ (cascade.model.y1[lane], 0.0f);
}

// Blocks of any length, including ones shorter than the eight-band wavefront, give exactly what
// running the bands in series sample by sample gives, and leave the same states behind.
template <typename Model> void expect_block_processing_equals_series()
{
    AnalogEQ::AudtitionableIIRFilterCascade<Model> blocked{};
    const AnalogEQ::Type types[] = {AnalogEQ::LowShelf,
                                    AnalogEQ::Bell,
                                    AnalogEQ::Notch,
                                    AnalogEQ::Peak,
                                    AnalogEQ::BandPass,
                                    AnalogEQ::Bell,
                                    AnalogEQ::LowPass,
                                    AnalogEQ::HighShelf};
    // Frequencies rise from 90 Hz to 90 * 64 = 5760 Hz, Q rises from 0.3 to 0.79 and the gain
    // alternates between -4 and 5 dB, so no two bands are alike and a mix-up shows.
    for (int band = 0; band < 8; ++band)
        blocked.model.set (band,
                           0,
                           types[band],
                           90.0f * float (band + 1) * float (band + 1),
                           44100.0f,
                           0.3f + 0.07f * float (band),
                           band % 2 ? 5.0f : -4.0f);
    // Copied after the bands are set and before any sample runs, so both cascades start with equal
    // coefficients and states.
    auto series = blocked;

    juce::Random random (17);
    // Both cascades keep their states from one length to the next, so each block also tests what
    // the one before left behind. The 3 after 257 tries a very short block while the filters are
    // still ringing.
    for (const int length : {0, 1, 5, 7, 8, 13, 64, 257, 3})
    {
        std::vector<float> samples ((size_t)length);
        for (auto& x : samples)
            x = random.nextFloat() * 2 - 1;
        auto expected = samples;
        for (auto& x : expected)
            x = series.process_main (x);
        float* channels[] = {samples.data()};
        blocked.tick (channels, length);
        ASSERT_EQ (samples, expected) << "block of " << length;
    }
    // Comparing bytes covers coefficients and states at once and is stricter than ==, as even a
    // zero of the other sign fails.
    EXPECT_EQ (std::memcmp (&blocked.model, &series.model, sizeof (Model)), 0);
}

TEST (Filter_models, block_processing_equals_the_bands_in_series)
{
    expect_block_processing_equals_series<AnalogEQ::Biquad<8, 1>>();
    expect_block_processing_equals_series<AnalogEQ::SvfLinearTrapezoidalSin<8, 1>>();
    expect_block_processing_equals_series<AnalogEQ::SkfLinearTrapezoidalSin<8, 1>>();
}

template <typename Model> void expect_flat_bell_audition_settles_to_silence()
{
    AnalogEQ::AudtitionableIIRFilterCascade<Model> cascade{};
    // Band 4 is the only flat bell, while each of the others boosts by 5 dB. A boost that leaked
    // into the audition would keep the output from falling silent.
    for (int band = 0; band < 8; ++band)
        cascade.model.set (band, 0, AnalogEQ::Bell, 300.0f * float (band + 1), 48000.0f, 0.5f, band == 4 ? 0.0f : 5.0f);
    std::vector<float> noise (4096);
    juce::Random random (7);
    for (auto& x : noise)
        x = random.nextFloat() * 2 - 1;
    float* channels[] = {noise.data()};
    cascade.tick_audition (channels, 4096, 4, 0);
    // The first half of the block is skipped to give the filter states time to settle.
    for (size_t i = 2048; i < noise.size(); ++i)
        ASSERT_NEAR (noise[i], 0.0f, 1e-4f) << i; // below -80 dB of the signal
}

TEST (Filter_models, auditioning_a_flat_bell_is_silent)
{
    expect_flat_bell_audition_settles_to_silence<AnalogEQ::Biquad<8, 1>>();
    expect_flat_bell_audition_settles_to_silence<AnalogEQ::SvfLinearTrapezoidalSin<8, 1>>();
    expect_flat_bell_audition_settles_to_silence<AnalogEQ::SkfLinearTrapezoidalSin<8, 1>>();
}

TEST (Filter_models, audition_gives_what_the_band_adds)
{
    using Model = AnalogEQ::SvfLinearTrapezoidalSin<8, 1>;
    AnalogEQ::AudtitionableIIRFilterCascade<Model> cascade{};
    for (int band = 0; band < 8; ++band)
        cascade.model.set (band, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 0.0f);
    cascade.model.set (3, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 9.0f);

    auto audition = impulse (512);
    float* channels[] = {audition.data()};
    cascade.tick_audition (channels, 512, 3, 0);

    Model single{};
    single.set (0, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 9.0f);
    auto expected = impulse (512);
    // What the band adds is its output minus its input. Near its centre a 9 dB bell multiplies by
    // about 2.82, so about 1.82 times the input remains, and a flat band would leave 0.
    for (auto& x : expected)
        x = single.tick_lane (0, x) - x;
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (audition[i], expected[i], 1e-6f) << i;
}

TEST (Filter_models, zero_samples_change_nothing)
{
    AnalogEQ::AudtitionableIIRFilterCascade<AnalogEQ::SkfLinearTrapezoidalSin<8, 1>> cascade{};
    cascade.model.set (0, 0, AnalogEQ::LowPass, 100.0f, 48000.0f, 0.5f, 0.0f);
    // The state starts at 0.25 so that a single stray step, or a reset to zero, would show.
    cascade.model.ic1[0] = 0.25f;
    float sample = 1.0f;
    float* channels[] = {&sample};
    cascade.tick (channels, 0);
    cascade.tick_audition (channels, 0, 0, 0);
    EXPECT_EQ (sample, 1.0f);
    EXPECT_EQ (cascade.model.ic1[0], 0.25f);
}
} // namespace
