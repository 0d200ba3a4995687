// Headroom of the default set as it is heard: a sine at -6 dBFS from each of the set's
// directions, rendered by the binaural mixer, must stay below -1 dBFS at both ears, and the
// loudest of them must still come near it: -5.3 dBFS on the full grid, -6.0 on the default one.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include <gtest/gtest.h>

#include "DSP/HRTF/HRTF_mixer.h"
#include "hrtf/Binaural_test_support.h"

namespace binaural_headroom_test
{
using zk::HRTF_mixer;
using zk::orvane::model::HRTFSettings;

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr float input_level = 0.5f; // -6 dBFS
const double ceiling = std::pow (10.0, -1.0 / 20.0);
const double floor_of_loudest = std::pow (10.0, -7.0 / 20.0);
constexpr double frequencies[] = {250.0, 1000.0, 3000.0, 8000.0};

struct Layout
{
    const char* name;
    HRTFSettings settings;
};

HRTFSettings settings (int azimuths, int elevations, bool negative)
{
    HRTFSettings result;
    result.num_azimuths = azimuths;
    result.num_elevations = elevations;
    result.use_negative_elevations = negative;
    return result;
}

struct Peaks
{
    double ears[std::size (frequencies)][2] = {};
};

// Steady-state sample peaks of both ears for a source at the direction, one frequency after the other.
Peaks peaks_at (const HRTFSettings& layout, double azimuth, double elevation)
{
    HRTF_mixer mixer (layout, rate, block, 1, *HRTFDatabase::getInstance());
    // On the sphere of the virtual speakers around the listener, where the mixer places them.
    const auto listener = layout.use_negative_elevations ? Vec3f (0.0f, 2.5f, 0.0f) : Vec3f (0.0f);
    const double radius = layout.use_negative_elevations ? 2.5 : 5.0;
    const double a = juce::degreesToRadians (azimuth), e = juce::degreesToRadians (elevation);
    const auto sources = orvn::test::make_sources (1,
                                                   listener.x + radius * std::cos (e) * std::sin (a),
                                                   listener.y + radius * std::sin (e) + 0.1,
                                                   listener.z - radius * std::cos (e) * std::cos (a));

    Peaks peaks;
    const int settle = 1 << 14, measured = 1 << 12;
    juce::AudioBuffer<float> in (1, block), out (2, block);
    long long phase = 0;
    for (std::size_t f = 0; f < std::size (frequencies); ++f)
    {
        for (int start = 0; start < settle + measured; start += block)
        {
            for (int i = 0; i < block; ++i, ++phase)
                in.setSample (0,
                              i,
                              input_level * static_cast<float> (std::sin (2.0 * M_PI * frequencies[f] *
                                                                          static_cast<double> (phase) / rate)));
            out.clear();
            mixer.render (in, out, sources, Matrix44f(), 1.0f, Matrix44f());
            if (start >= settle)
                for (int ear = 0; ear < 2; ++ear)
                    peaks.ears[f][ear] =
                        std::max (peaks.ears[f][ear], static_cast<double> (out.getMagnitude (ear, 0, block)));
        }
    }
    return peaks;
}

double dbfs (double peak)
{
    return 20.0 * std::log10 (std::max (peak, 1e-9));
}

TEST (Binaural_headroom,
      a_sine_at_minus_6_dbfs_from_any_direction_of_the_default_set_peaks_between_minus_7_and_minus_1_dbfs)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP()
        << "one thread of arithmetic: nothing for the thread sanitizer to check, and over ten minutes under it";
#endif
    // Every direction of the set is a virtual speaker on the full grid; the default grid pans
    // the directions between its speakers.
    const Layout layouts[] = {{"full grid", settings (24, 10, true)}, {"default grid", HRTFSettings()}};
    const auto loaded = HRTFDatabase::getInstance()->loadDataset ("MIT-KEMAR-NRM");
    const auto& set = loaded.dataset;
    ASSERT_EQ (set.data.size(), 187u);

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        std::ostringstream table;
        table << layout.name << ": peak dBFS at the left | right ear\n  azimuth elevation";
        for (const double f : frequencies)
            table << std::setw (14) << f << " Hz";
        table << "\n" << std::fixed << std::setprecision (1);
        double loudest = 0.0;
        for (const auto& hrir : set.data)
        {
            const auto& position = hrir.position;
            const Peaks peaks = peaks_at (layout.settings, position.azimuth, position.elevation);
            table << std::setw (9) << position.azimuth << std::setw (10) << position.elevation;
            for (std::size_t f = 0; f < std::size (frequencies); ++f)
            {
                table << std::setw (10) << dbfs (peaks.ears[f][0]) << " |" << std::setw (6) << dbfs (peaks.ears[f][1]);
                for (int ear = 0; ear < 2; ++ear)
                {
                    loudest = std::max (loudest, peaks.ears[f][ear]);
                    EXPECT_LT (peaks.ears[f][ear], ceiling)
                        << "azimuth " << position.azimuth << ", elevation " << position.elevation << ", "
                        << frequencies[f] << " Hz, " << (ear == 0 ? "left" : "right") << " ear";
                }
            }
            table << "\n";
        }
        table << "loudest: " << dbfs (loudest) << " dBFS\n";
        EXPECT_GT (loudest, floor_of_loudest) << "the loudest direction and frequency: " << dbfs (loudest) << " dBFS";
        std::cout << table.str();
        ::testing::Test::RecordProperty (std::string (layout.name) + " loudest dBFS x10",
                                         static_cast<int> (std::lround (10.0 * dbfs (loudest))));
    }
}
} // namespace binaural_headroom_test
