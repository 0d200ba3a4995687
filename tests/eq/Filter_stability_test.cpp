/*
 * Sweeps the three filter models over type, frequency, q, gain and sample rate, and requires each
 * pole to lie inside the unit circle. The sweep is shared, while a callable passed in by each test
 * knows how to get the pole radius from its model. A last test runs noise through two models set
 * above half the sample rate and bounds their output.
 */
#include "Filter_analysis.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
using namespace eq_test;

std::vector<float> swept_frequencies (float fs)
{
    std::vector<float> frequencies;
    for (float f = 30.0f; f < 22000.0f; f *= 1.3f)
        frequencies.push_back (f);
    // These edges are added for each rate. At 22050 Hz the 22 kHz entry and the upper steps of the
    // loop lie far above half the rate, on purpose.
    for (const float f : {22000.0f, fs * 0.4995f, fs * 0.5f, fs * 0.499f, fs * 0.25f})
        frequencies.push_back (f);
    return frequencies;
}

const std::vector<float> qs{0.0f, 0.0005f, 0.005f, 0.02f, 0.05f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f};
const std::vector<float> gains{-15.0f, -7.5f, -0.5f, 0.0f, 0.5f, 7.5f, 15.0f};
const std::vector<float> rates{22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f};

template <typename Model, typename Radius> void sweep (const char* name, Radius radius)
{
    int failures = 0;
    for (const float fs : rates)
        for (int type = 0; type < AnalogEQ::Count; ++type)
            for (const float f : swept_frequencies (fs))
                for (const float q : qs)
                    for (const float gain : gains)
                    {
                        Model model{};
                        model.set (0, 0, AnalogEQ::Type (type), f, fs, q, gain);
                        const double r = radius (model);
                        // Written as a negated comparison so that a NaN radius counts as a failure
                        // too. The counter rises for each failure, but just the first ten are
                        // reported in detail.
                        if (!(r < 1.0) && failures++ < 10)
                            ADD_FAILURE() << name << " type " << type << " at " << f << " Hz, fs " << fs << ", q " << q
                                          << ", " << gain << " dB: pole radius " << r;
                    }
    EXPECT_EQ (failures, 0);
}

TEST (Filter_stability, every_biquad_pole_lies_inside_the_unit_circle)
{
    using Model = AnalogEQ::Biquad<8, 1>;
    sweep<Model> ("biquad", [] (const Model& m) { return pole_radius (m, 0); });
}

TEST (Filter_stability, every_svf_pole_lies_inside_the_unit_circle)
{
    using Model = AnalogEQ::SvfLinearTrapezoidalSin<8, 1>;
    sweep<Model> ("svf", [] (const Model& m) { return pole_radius (probe (m, 0)); });
}

TEST (Filter_stability, every_skf_pole_lies_inside_the_unit_circle)
{
    using Model = AnalogEQ::SkfLinearTrapezoidalSin<8, 1>;
    sweep<Model> ("skf", [] (const Model& m) { return pole_radius (probe (m, 0)); });
}

// Band 8's default (18 kHz) above half of 32 kHz once left the output NaN for good.
TEST (Filter_stability, a_band_above_half_the_sample_rate_stays_bounded)
{
    AnalogEQ::SvfLinearTrapezoidalSin<8, 1> svf{};
    AnalogEQ::SkfLinearTrapezoidalSin<8, 1> skf{};
    svf.set (0, 0, AnalogEQ::HighShelf, 18000.0f, 32000.0f, 0.5f, 0.0f);
    skf.set (0, 0, AnalogEQ::HighShelf, 18000.0f, 32000.0f, 0.5f, 3.0f);
    juce::Random random (3);
    float peak = 0.0f;
    // Five seconds of noise at 32 kHz, from a fixed seed so that a failure repeats.
    for (int i = 0; i < 32000 * 5; ++i)
    {
        const float x = random.nextFloat() * 2 - 1;
        peak = std::max ({peak, std::abs (svf.tick_lane (0, x)), std::abs (skf.tick_lane (0, x))});
    }
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 10.0f);
}
} // namespace
