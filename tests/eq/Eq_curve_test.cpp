/*
 * Checks the arithmetic behind an equaliser's curve display: frequencies and gains mapped to
 * pixels, pixels to spectrum bins, the key and cache for finished paths, and the points of a
 * curve. Most pixel values are compared after int() has cut off the fraction. The parameterised
 * tests at the end compute real responses for three filter models and read them with the same
 * binOf and decibelsOf that the earlier tests pin down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AnalogEQ/Source/UI/EqCurveGeometry.h"
#include "AnalogEQ/Source/UI/EqResponse.h"
#include "AnalogEQ/Source/UI/LRUCache.h"

namespace
{
namespace Curve = AnalogEQ::Curve;

constexpr double fmax = 22000.0;
// Four times fmax, the rate that binOf assumes; with another value a band's peak would not lie in
// the bin the tests read.
constexpr float fs = 88000.0f;

// The program's default bands: a low shelf, six bells and a high shelf, all flat.
std::array<Curve::Band, 8> flat_bands()
{
    // Bands take type, frequency, Q and gain in that order. Tests change single bands by index, so
    // index 3 has to stay the 1 kHz bell.
    const float frequencies[] = {30, 100, 200, 1000, 2500, 5000, 10000, 18000};
    std::array<Curve::Band, 8> bands;
    for (std::size_t b = 0; b < 8; ++b)
        bands[b] = {b == 0   ? AnalogEQ::LowShelf
                    : b == 7 ? AnalogEQ::HighShelf
                             : AnalogEQ::Bell,
                    frequencies[b],
                    0.5f,
                    0.0f};
    return bands;
}

double decibels_at (const std::vector<float>& magnitudes, int bin)
{
    return Curve::decibelsOf (magnitudes.at (std::size_t (bin)));
}

TEST (Unit, frequencies_fall_on_a_log_scale_from_30_hz_at_the_left_edge_to_the_top_of_the_range_at_the_right)
{
    // For 1000 Hz, ln(1000/30) / ln(22000/30) is 0.5315, which over 600 pixels gives 318.9, cut to
    // 318.
    const std::pair<double, int> cases[] = {{30, 0}, {100, 109}, {1000, 318}, {10000, 528}, {18000, 581}, {22000, 600}};
    for (const auto& [frequency, x] : cases)
        EXPECT_EQ (int (Curve::frequencyToX (frequency, fmax, 600)), x) << frequency;

    EXPECT_NEAR (Curve::xToFrequency (Curve::frequencyToX (1000.0, fmax, 600), 600.0, fmax), 1000.0, 1e-6);
    // Positions beyond either edge are held at the ends of the range.
    EXPECT_EQ (Curve::xToFrequency (-50.0, 600.0, fmax), 30.0);
    EXPECT_EQ (Curve::xToFrequency (650.0, 600.0, fmax), fmax);
}

TEST (Unit, gains_and_qs_map_onto_the_height_with_the_top_of_the_range_at_the_top)
{
    EXPECT_EQ (int (Curve::valueToY (0.0, -15, 15, 400)), 200);
    // The top is zero and y grows downwards: a gain of 6 lies 9 of 30 dB below the top, and 9/30
    // of 398 is 119.4.
    const std::pair<double, int> grid[] = {{-12, 358}, {-6, 278}, {0, 199}, {6, 119}, {12, 39}};
    for (const auto& [gain, y] : grid)
        EXPECT_EQ (int (Curve::valueToY (gain, -15, 15, 398)), y) << gain;
    EXPECT_EQ (Curve::valueToY (15.0, -15, 15, 400), 0.0);
}

TEST (Unit, a_frequency_reads_the_bin_of_the_first_half_of_the_spectrum_at_four_times_the_top_frequency)
{
    EXPECT_EQ (Curve::usedBins, 8193u);
    // Bins up to index 8192 cover 0 to 22000 Hz, so 1000 Hz falls at 1000 * 8192 / 22000 = 372.4,
    // cut to 372.
    EXPECT_EQ (Curve::binOf (1000.0, fmax), 372);
    EXPECT_EQ (Curve::binOf (30.0, fmax), 11);
}

TEST (Unit, magnitudes_of_zero_or_not_a_number_sit_at_minus_100_db)
{
    EXPECT_EQ (Curve::decibelsOf (0.0f), -100.0);
    EXPECT_EQ (Curve::decibelsOf (-1.0f), -100.0);
    EXPECT_EQ (Curve::decibelsOf (std::nanf ("")), -100.0);
    // The floor holds for small positive values too: 1e-9 would be -180 dB.
    EXPECT_EQ (Curve::decibelsOf (1e-9f), -100.0);
    EXPECT_NEAR (Curve::decibelsOf (2.0f), 6.0206, 1e-4);
}

TEST (Unit, a_curve_key_holds_size_bands_to_two_decimals_model_and_audition)
{
    const std::vector<Curve::Band> bands = {{AnalogEQ::LowShelf, 30.0f, 0.5f, 0.0f},
                                            {AnalogEQ::Bell, 1000.004f, 0.25f, -3.5f}};
    // 1000.004 is written as 1000.00. The key ends in X with audition off, and in A and the band
    // number with it on.
    EXPECT_EQ (Curve::curveKey (600, 400, bands, 2, false, 8),
               "6004006030.000.500.0051"
               "1000.000.25-3.502X");
    EXPECT_EQ (Curve::curveKey (600, 400, bands, 2, true, 3)
                   .substr (std::string ("6004006030.000.500.0051"
                                         "1000.000.25-3.502")
                                .size()),
               "A3");
    // Changes below the last decimal share a curve; a resize does not.
    auto nudged = bands;
    // -3.499 still rounds to -3.50, so the key is unchanged.
    nudged[1].gain += 0.001f;
    EXPECT_EQ (Curve::curveKey (600, 400, nudged, 2, false, 8), Curve::curveKey (600, 400, bands, 2, false, 8));
    EXPECT_NE (Curve::curveKey (601, 400, bands, 2, false, 8), Curve::curveKey (600, 400, bands, 2, false, 8));
}

TEST (Unit, the_path_cache_drops_its_oldest_insertion_even_when_it_was_looked_up_since)
{
    AnalogEQ::LRUCache<int, 64> cache;
    for (int i = 0; i < 64; ++i)
        cache.insert ("key" + std::to_string (i), i);
    // A lookup does not renew an entry: key0 is found here and is still the first to go when a
    // 65th entry comes in.
    ASSERT_NE (cache.find ("key0"), nullptr);
    EXPECT_EQ (*cache.find ("key0"), 0);

    cache.insert ("key64", 64);
    EXPECT_EQ (cache.size(), 64u);
    EXPECT_EQ (cache.find ("key0"), nullptr);
    ASSERT_NE (cache.find ("key1"), nullptr);
    ASSERT_NE (cache.find ("key64"), nullptr);

    // The same for key1, which was looked up just before.
    cache.insert ("key65", 65);
    EXPECT_EQ (cache.find ("key1"), nullptr);
}

TEST (Unit, collected_points_take_one_column_per_bin_and_draw_unity_at_the_0_db_line)
{
    // A magnitude of 1 is 0 dB, and y is 199 because the curve is laid out over 398 pixels, two
    // fewer than the height passed in.
    const std::vector<float> unity (Curve::fftSize / 2 + 2, 1.0f);
    const auto points = Curve::curvePoints (unity, 600, 400, fmax, -15, 15);
    ASSERT_FALSE (points.empty());
    EXPECT_EQ (points.front().x, 0.0f);
    // At the low end several columns share a bin: fewer points than columns.
    EXPECT_LT (points.size(), 600u);
    int previous = -1;
    for (const auto& point : points)
    {
        EXPECT_FLOAT_EQ (point.y, 199.0f);
        // Turns x back into a frequency on the log scale: x = 0 gives 30 Hz and x = 600 gives
        // fmax. Neighbouring points must then fall into different bins.
        const double frequency = std::pow (fmax, point.x / 600.0) * std::pow (30.0, 1.0 - point.x / 600.0);
        const int bin = Curve::binOf (frequency, fmax);
        EXPECT_NE (bin, previous);
        previous = bin;
    }
    // A width of zero gives no points, with no division by it.
    EXPECT_TRUE (Curve::curvePoints (unity, 0, 400, fmax, -15, 15).empty());
}

class Eq_response : public ::testing::TestWithParam<int>
{
protected:
    Curve::Response<8> response;
};

TEST_P (Eq_response, a_6_db_bell_at_1_khz_reads_6_db_at_its_bin_and_a_flat_eq_reads_0_db)
{
    auto bands = flat_bands();
    // The last argument is the band to audition; -1 gives the curve of the whole EQ.
    const auto& flat = response.compute (GetParam(), bands, fs, -1);
    for (const int bin : {11, 100, 372, 2000, 8000})
        EXPECT_NEAR (decibels_at (flat, bin), 0.0, 0.05) << bin;

    bands[3].gain = 6.0f;
    const auto& bell = response.compute (GetParam(), bands, fs, -1);
    EXPECT_NEAR (decibels_at (bell, Curve::binOf (1000.0, fmax)), 6.0, 0.05);
    EXPECT_NEAR (decibels_at (bell, 11), 0.0, 0.1);
}

TEST_P (Eq_response, a_curve_is_the_same_whatever_was_computed_before_it)
{
    auto bands = flat_bands();
    bands[3].gain = 6.0f;
    // Held as a copy, so later calls to compute cannot change it.
    const auto fresh = response.compute (GetParam(), bands, fs, -1);

    // A resonant low band rings far past the impulse's length; its tail must not reach the next curve.
    auto ringing = flat_bands();
    ringing[0] = {AnalogEQ::LowPass, 30.0f, 1.0f, 0.0f};
    response.compute (GetParam(), ringing, fs, -1);
    // Run with the band auditioned as well, so that path too has a chance to leave state behind.
    response.compute (GetParam(), ringing, fs, 0);

    // Compared exactly, not within a tolerance, so the faintest remainder of the ringing fails the
    // test.
    EXPECT_EQ (response.compute (GetParam(), bands, fs, -1), fresh);
}

TEST_P (Eq_response, auditioning_a_band_gives_what_that_band_adds)
{
    auto bands = flat_bands();
    bands[3].gain = 12.0f;
    // 10^(12/20) is 3.98, so about 2.98 is expected in bin 372, the one for 1 kHz. The flat band
    // has to stay below -60 dB, a magnitude of 0.001.
    const auto& audition = response.compute (GetParam(), bands, fs, 3);
    // At its centre the +12 dB bell adds 10^(12/20) - 1 of the signal.
    EXPECT_NEAR (audition.at (372), std::pow (10.0, 12.0 / 20.0) - 1.0, 0.05);
    // A flat band adds nothing.
    EXPECT_LT (decibels_at (response.compute (GetParam(), bands, fs, 4), 372), -60.0);
}

// Runs the tests above once per model number, with the model's name in the test's name so a
// failure shows which one broke.
INSTANTIATE_TEST_SUITE_P (Models,
                          Eq_response,
                          ::testing::Values (0, 1, 2),
                          [] (const auto& info) {
                              return std::string (info.param == 0 ? "svf" : info.param == 1 ? "skf" : "biquad");
                          });
} // namespace
