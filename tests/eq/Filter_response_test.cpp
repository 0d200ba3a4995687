/*
 * Checks three equaliser filter models against closed-form analogue responses, and the biquad also
 * against JUCE's designs. A band case goes two ways: a prototype function turns it into a
 * normalised second-order analogue filter, and a model is set with the same values and probed into
 * a state space. Both are evaluated at the same digital frequencies as complex numbers, so phase
 * counts as well as level. The remaining tests pin single facts, such as the level at the centre
 * of a bell.
 */
#include "Filter_analysis.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <string>

namespace
{
using namespace eq_test;
using AnalogEQ::Type;

constexpr double pi = std::numbers::pi;

struct Band_case
{
    Type type;
    double frequency;
    double q;
    double gain_db;
};

std::string describe (const Band_case& c, double fs)
{
    return "type " + std::to_string (int (c.type)) + " at " + std::to_string (c.frequency) + " Hz, q " +
           std::to_string (c.q) + ", " + std::to_string (c.gain_db) + " dB, fs " + std::to_string (fs);
}

// Gives numerator, then denominator, each from the s^2 term down to the constant, for a corner at
// s = j. Peak and Bell share one response here, unlike in svf_prototype.
Prototype biquad_prototype (const Band_case& c)
{
    const double A = std::pow (10.0, c.gain_db / 40.0);
    switch (c.type)
    {
    case AnalogEQ::LowPass:
    case AnalogEQ::HighPass:
    {
        // q sets the height of the resonance in dB, and d is the damping for which 1 / (s^2 + d s
        // + 1) peaks at g. 0 dB gives d = sqrt (2); 18 dB gives g = 7.94 and d = 0.126. A g below
        // 1 would leave the inner root without a real value.
        const double g = std::pow (10.0, skewed (c.q, 0, 18, 0.13347833) / 20.0);
        const double d = std::sqrt ((4.0 - std::sqrt (16.0 - 16.0 / (g * g))) / 2.0);
        return c.type == AnalogEQ::LowPass ? Prototype{0, 0, 1, 1, d, 1} : Prototype{1, 0, 0, 1, d, 1};
    }
    case AnalogEQ::BandPass:
    case AnalogEQ::Notch:
    case AnalogEQ::Peak:
    case AnalogEQ::Bell:
    {
        const double Q = skewed (c.q, 0, 18, 0.2141362);
        if (c.type == AnalogEQ::BandPass)
            return {0, 1 / Q, 0, 1, 1 / Q, 1};
        if (c.type == AnalogEQ::Notch)
            return {1, 0, 1, 1, 1 / Q, 1};
        // At s = j the s^2 and constant terms cancel, which leaves (A / Q) / (1 / (A * Q)) = A *
        // A. For 6 dB, A is 1.413 and the centre gain 1.995.
        return {1, A / Q, 1, 1, 1 / (A * Q), 1};
    }
    case AnalogEQ::LowShelf:
    case AnalogEQ::HighShelf:
    {
        const double S = skewed (c.q, 0.1, 3.0, 0.5923974);
        // The sum under the root must stay positive: at S = 3 and -9 dB it is still 0.48, and a
        // larger S or more gain brings it closer to zero.
        const double w = std::sqrt (A) * std::sqrt ((A + 1 / A) * (1 / S - 1) + 2);
        return c.type == AnalogEQ::LowShelf ? Prototype{A, A * w, A * A, A, w, 1} : Prototype{A * A, A * w, A, 1, w, A};
    }
    default:
        return {};
    }
}

Prototype svf_prototype (const Band_case& c)
{
    const double A = std::pow (10.0, c.gain_db / 40.0);
    const double k = 1.0 / skewed (c.q, 0.17, 6.0, 0.2906795);
    // The type is the row index, so the rows must stand in the order of the Type values. A new or
    // moved type needs its row in the same place here and in skf_prototype.
    const std::array<std::array<double, 3>, 8> numerators{{
        {0, 0, 1},         // low pass 1 / D
        {0, 1, 0},         // band pass s / D
        {1, 0, 0},         // high pass s^2 / D
        {1, 0, 1},         // notch
        {1, 0, -1},        // peak (no gain)
        {1, k * A * A, 1}, // bell, A^2 at the centre
        {1, k * A, A * A}, // low shelf, A^2 at DC
        {A * A, k * A, 1}, // high shelf, A^2 at the top
    }};
    const auto& n = numerators[(size_t)c.type];
    return {n[0], n[1], n[2], 1, k, 1};
}

Prototype skf_prototype (const Band_case& c)
{
    // The whole gain, not its square root as in the other two prototypes, since each weight scales
    // its response just once.
    const double A = std::pow (10.0, c.gain_db / 20.0);
    const bool shaped = c.type == AnalogEQ::Bell || c.type == AnalogEQ::LowShelf || c.type == AnalogEQ::HighShelf;
    const double k = skewed (c.q, -1.9, 1.9, shaped ? 2.5644543 : 1.8397577);
    // With k between -1.9 and 1.9 the damping runs from 3.9 down to 0.1 and stays above zero.
    const double damping = 2.0 - k;
    // Weights of the low-pass, band-pass and high-pass responses.
    const std::array<std::array<double, 3>, 8> weights{{
        {1, 0, 0},
        {0, 1, 0},
        {0, 0, 1},
        {1, 0, 1},
        {-1, 0, 1},
        {1, A, 1},
        {A, 1, 1},
        {1, 1, A},
    }};
    // The weights run from low pass to high pass while Prototype starts at s^2, so they are handed
    // over in reverse. In a bell at s = j the low and high pass cancel, and A * damping / damping
    // = A remains.
    const auto& w = weights[(size_t)c.type];
    // Band pass alone is s / D, peaking at 1 / damping; in bells and shelves it is scaled to unity.
    return {w[2], w[1] * (shaped ? damping : 1.0), w[0], 1, damping, 1};
}

template <typename Model, typename Make_prototype>
void expect_matches_prototype (const Band_case& c, double fs, Make_prototype make_prototype)
{
    Model model;
    model.set (1, 0, c.type, float (c.frequency), float (fs), float (c.q), float (c.gain_db));
    const auto ss = probe (model, 1);
    const auto prototype = make_prototype (c);
    // Half the band's digital angle, as the bilinear transform uses it: 1 kHz at 48 kHz gives
    // 0.0654. It ties the band's frequency to the prototype's corner.
    const double half_angle = pi * c.frequency / fs;
    for (const double f : {20.0, 95.0, 440.0, 1000.0, 2000.0, 5100.0, 9000.0, 15000.0, 21000.0})
    {
        if (f >= fs / 2)
            continue;
        const double omega = 2 * pi * f / fs;
        const Complex expected = prototype.at (warped (omega, half_angle));
        const Complex actual = response (ss, omega);
        // Single-precision coefficients of a direct form lose accuracy for poles close to z = 1.
        const double tolerance = c.frequency < 100.0 ? 1e-2 : 2e-4;
        // The tolerance is relative above a magnitude of 1 and absolute below, so a notch's zero
        // does not ask for endless precision: an expected 2 allows 4e-4, an expected 0.001 allows
        // 2e-4.
        EXPECT_LT (std::abs (actual - expected), tolerance * std::max (1.0, std::abs (expected)))
            << describe (c, fs) << " at " << f << " Hz: " << actual << " vs " << expected;
    }
}

// Makes 27 settings for each type. Types whose prototype ignores the gain, such as the low pass,
// get all three gains too, so a model that lets gain leak into them fails.
std::vector<Band_case> band_cases()
{
    std::vector<Band_case> cases;
    for (int t = 0; t < AnalogEQ::Count; ++t)
        for (const double frequency : {60.0, 1000.0, 7000.0})
            for (const double q : {0.2, 0.5, 0.9})
                for (const double gain : {-9.0, 0.0, 6.0})
                    cases.push_back ({Type (t), frequency, q, gain});
    return cases;
}

TEST (Filter_response, biquad_matches_its_analogue_prototypes)
{
    for (const auto& c : band_cases())
        for (const double fs : {44100.0, 96000.0})
            expect_matches_prototype<AnalogEQ::Biquad<8, 1>> (c, fs, biquad_prototype);
}

TEST (Filter_response, svf_matches_its_analogue_prototypes)
{
    for (const auto& c : band_cases())
        for (const double fs : {44100.0, 96000.0})
            expect_matches_prototype<AnalogEQ::SvfLinearTrapezoidalSin<8, 1>> (c, fs, svf_prototype);
}

TEST (Filter_response, skf_matches_its_analogue_prototypes)
{
    for (const auto& c : band_cases())
        for (const double fs : {44100.0, 96000.0})
            expect_matches_prototype<AnalogEQ::SkfLinearTrapezoidalSin<8, 1>> (c, fs, skf_prototype);
}

// The framework's designs of the same cookbook filters, for the biquad model.
juce::dsp::IIR::Coefficients<double>::Ptr juce_design (const Band_case& c, double fs)
{
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    // JUCE takes the gain as a factor. A is its square root, the same value as in
    // biquad_prototype.
    const double gain = std::pow (10.0, c.gain_db / 20.0);
    const double A = std::sqrt (gain);
    switch (c.type)
    {
    case AnalogEQ::LowPass:
    case AnalogEQ::HighPass:
    {
        const double g = std::pow (10.0, skewed (c.q, 0, 18, 0.13347833) / 20.0);
        const double d = std::sqrt ((4.0 - std::sqrt (16.0 - 16.0 / (g * g))) / 2.0);
        return c.type == AnalogEQ::LowPass ? Coefficients::makeLowPass (fs, c.frequency, 1 / d)
                                           : Coefficients::makeHighPass (fs, c.frequency, 1 / d);
    }
    case AnalogEQ::BandPass:
        return Coefficients::makeBandPass (fs, c.frequency, skewed (c.q, 0, 18, 0.2141362));
    case AnalogEQ::Notch:
        return Coefficients::makeNotch (fs, c.frequency, skewed (c.q, 0, 18, 0.2141362));
    case AnalogEQ::Peak:
    case AnalogEQ::Bell:
        return Coefficients::makePeakFilter (fs, c.frequency, skewed (c.q, 0, 18, 0.2141362), gain);
    case AnalogEQ::LowShelf:
    case AnalogEQ::HighShelf:
    {
        const double S = skewed (c.q, 0.1, 3.0, 0.5923974);
        // In JUCE's shelves sqrt (A) / Q takes the place of w in biquad_prototype, so Q is w's
        // second root inverted. S = 1 gives 0.707.
        const double Q = 1.0 / std::sqrt ((A + 1 / A) * (1 / S - 1) + 2);
        return c.type == AnalogEQ::LowShelf ? Coefficients::makeLowShelf (fs, c.frequency, Q, gain)
                                            : Coefficients::makeHighShelf (fs, c.frequency, Q, gain);
    }
    default:
        return nullptr;
    }
}

TEST (Filter_response, biquad_coefficients_agree_with_the_framework_designs)
{
    for (const auto& c : band_cases())
    {
        for (const double fs : {22050.0, 48000.0, 96000.0})
        {
            AnalogEQ::Biquad<8, 1> biquad;
            biquad.set (3, 0, c.type, float (c.frequency), float (fs), float (c.q), float (c.gain_db));
            const auto expected = juce_design (c, fs);
            ASSERT_NE (expected, nullptr);
            const auto* e = expected->coefficients.begin();
            // JUCE keeps b0, b1, b2, a1, a2 with a0 divided out, so the model's values are lined
            // up in that order.
            const std::array<float, 5> actual{biquad.b0[3], biquad.b1[3], biquad.b2[3], biquad.a1[3], biquad.a2[3]};
            for (size_t i = 0; i < 5; ++i)
                EXPECT_NEAR (actual[i], e[i], 1.5e-6 * std::max (1.0, std::abs (e[i])))
                    << describe (c, fs) << " coefficient " << i;
        }
    }
}

double magnitude_db (const State_space& ss, double frequency, double fs)
{
    return 20.0 * std::log10 (std::abs (response (ss, 2 * pi * frequency / fs)));
}

TEST (Filter_response, a_six_decibel_bell_at_one_kilohertz_measures_six_decibels_in_every_model)
{
    AnalogEQ::Biquad<8, 1> biquad;
    AnalogEQ::SvfLinearTrapezoidalSin<8, 1> svf;
    AnalogEQ::SkfLinearTrapezoidalSin<8, 1> skf;
    // The models map q to different dampings, but the damping cancels at the centre of a bell, so
    // one level is expected of all three.
    biquad.set (0, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 6.0f);
    svf.set (0, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 6.0f);
    skf.set (0, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 6.0f);
    EXPECT_NEAR (magnitude_db (probe (biquad, 0), 1000, 48000), 6.0, 1e-4);
    EXPECT_NEAR (magnitude_db (probe (svf, 0), 1000, 48000), 6.0, 1e-4);
    EXPECT_NEAR (magnitude_db (probe (skf, 0), 1000, 48000), 6.0, 1e-4);
}

TEST (Filter_response, resonance_of_the_low_passes_follows_the_normalised_q)
{
    AnalogEQ::Biquad<8, 1> biquad;
    biquad.set (0, 0, AnalogEQ::LowPass, 1000.0f, 48000.0f, 1.0f, 0.0f);
    double peak = -1000;
    // The peak lies below the corner, at about 996 Hz for d = 0.126, so a range is searched
    // instead of reading the level at 1 kHz.
    for (double f = 500; f < 1500; f += 1)
        peak = std::max (peak, magnitude_db (probe (biquad, 0), f, 48000));
    EXPECT_NEAR (peak, 18.0, 0.05);

    biquad.set (0, 0, AnalogEQ::LowPass, 1000.0f, 48000.0f, 0.0f, 0.0f);
    EXPECT_NEAR (magnitude_db (probe (biquad, 0), 1000, 48000), -3.0103, 1e-3);

    AnalogEQ::SkfLinearTrapezoidalSin<8, 1> skf;
    skf.set (0, 0, AnalogEQ::LowPass, 1000.0f, 48000.0f, 1.0f, 0.0f);
    // The least damping, 0.1, gives a gain of 1 / 0.1 = 10, which is 20 dB.
    EXPECT_NEAR (magnitude_db (probe (skf, 0), 1000, 48000), 20.0, 0.1);
    EXPECT_NEAR (magnitude_db (probe (skf, 0), 1e-3, 48000), 0.0, 1e-4);
}

TEST (Filter_response, svf_and_skf_peak_differs_from_bell)
{
    AnalogEQ::SvfLinearTrapezoidalSin<8, 1> svf;
    svf.set (0, 0, AnalogEQ::Peak, 1000.0f, 48000.0f, 0.5f, 12.0f);
    svf.set (1, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 12.0f);
    EXPECT_NE (svf.m2[0], svf.m2[1]);
    AnalogEQ::Biquad<8, 1> biquad;
    biquad.set (0, 0, AnalogEQ::Peak, 1000.0f, 48000.0f, 0.5f, 12.0f);
    biquad.set (1, 0, AnalogEQ::Bell, 1000.0f, 48000.0f, 0.5f, 12.0f);
    EXPECT_EQ (biquad.b0[0], biquad.b0[1]);
    EXPECT_EQ (biquad.a2[0], biquad.a2[1]);
}

TEST (Filter_response, flat_gain_shaped_bands_pass_the_signal)
{
    for (const Type type : {AnalogEQ::Bell, AnalogEQ::LowShelf, AnalogEQ::HighShelf})
    {
        AnalogEQ::SvfLinearTrapezoidalSin<8, 1> svf;
        svf.set (0, 0, type, 2000.0f, 48000.0f, 0.3f, 0.0f);
        // At 0 dB numerator and denominator are equal, so the mix must be the bare input, compared
        // exactly.
        EXPECT_EQ (svf.m0[0], 1.0f);
        EXPECT_EQ (svf.m1[0], 0.0f);
        EXPECT_EQ (svf.m2[0], 0.0f);
        AnalogEQ::SkfLinearTrapezoidalSin<8, 1> skf;
        skf.set (0, 0, type, 2000.0f, 48000.0f, 0.3f, 0.0f);
        for (const double f : {50.0, 2000.0, 15000.0})
            EXPECT_NEAR (std::abs (response (probe (skf, 0), 2 * pi * f / 48000)), 1.0, 1e-5);
    }
}
} // namespace
