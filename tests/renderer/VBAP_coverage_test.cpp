#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DSP/Renderer/VBAP_mixer.h"
#include "Mixer_test_support.h"
#include "geometry/Standard_layouts.h"

namespace
{
using namespace mixer_test;
using zk::VBAP_mixer;

constexpr int step_degrees = 2;
constexpr int elevations = 180 / step_degrees - 1; // -88 .. 88
constexpr int azimuths = 360 / step_degrees;

Vec3f direction (int elevation_index, int azimuth_index)
{
    constexpr float degrees = 3.14159265f / 180.0f;
    const float e = static_cast<float> (-88 + elevation_index * step_degrees) * degrees;
    const float a = static_cast<float> (azimuth_index * step_degrees) * degrees;
    return {std::sin (a) * std::cos (e), std::sin (e), -std::cos (a) * std::cos (e)};
}

struct Layout_case
{
    const char* name;
    std::function<std::vector<Speaker>()> make;
};

void PrintTo (const Layout_case& c, std::ostream* os)
{
    *os << c.name;
}

class Coverage : public ::testing::TestWithParam<Layout_case>
{
};

struct Shell_hits
{
    int hits = 0;
    // The largest of the hit triangles' smallest corner weights: near 0 when every
    // hit lies on an edge of its triangle.
    float deepest = 0.0f;
};

Shell_hits count_hits (const VBAP_mixer& mixer, const Vec3f& listener, const Vec3f& towards)
{
    const Vec3f source = listener + 2.0f * towards;
    const Rayf ray{source + 1024.0f * (source - listener), listener - source};
    Shell_hits result;
    for (const auto& triangle : mixer.processed_speakers.triangles)
    {
        Vec3f weights{};
        if (!mixer.does_intersect (triangle, ray, weights))
            continue;
        ++result.hits;
        result.deepest = std::max (result.deepest, std::min ({weights[0], weights[1], weights[2]}));
    }
    return result;
}

// Every direction from the listener enters the speaker shell through a triangle.
TEST_P (Coverage, Every_direction_hits_a_triangle)
{
    const auto speakers = GetParam().make();
    VBAP_mixer mixer;
    mixer.set_speakers (speakers, straight_map (static_cast<int> (speakers.size())), true);
    ASSERT_FALSE (mixer.processed_speakers.triangles.empty());
    const Vec3f listener = mixer.processed_speakers.center;
    for (int e = 0; e < elevations; ++e)
        for (int a = 0; a < azimuths; ++a)
            ASSERT_GE (count_hits (mixer, listener, direction (e, a)).hits, 1)
                << GetParam().name << " elevation " << e << " azimuth " << a;
}

// ... and through one triangle only: a direction that two triangles claim lies on
// their shared edge (the 1 mm enlargement makes neighbours overlap there).
TEST_P (Coverage, Every_direction_hits_one_triangle_or_a_shared_edge)
{

    const auto speakers = GetParam().make();
    VBAP_mixer mixer;
    mixer.set_speakers (speakers, straight_map (static_cast<int> (speakers.size())), true);
    const Vec3f listener = mixer.processed_speakers.center;
    int shared = 0;
    for (int e = 0; e < elevations; ++e)
        for (int a = 0; a < azimuths; ++a)
        {
            const auto hits = count_hits (mixer, listener, direction (e, a));
            if (hits.hits <= 1)
                continue;
            ++shared;
            EXPECT_LT (hits.deepest, 5e-3f) << GetParam().name << " elevation " << e << " azimuth " << a;
        }
    EXPECT_LT (shared, elevations * azimuths / 20) << GetParam().name;
}

// Panned over the layout, every direction gets finite, non-negative gains whose
// total energy changes little between neighbouring directions. Near a speaker the
// energy moves fastest, and a floor seen at a grazing angle sweeps past a speaker
// within a few degrees, so the bound is loose enough for that and tight enough to
// catch a jump into another triangle or a dropped channel.
TEST_P (Coverage, Gains_are_finite_and_their_energy_varies_smoothly)
{
    const auto speakers = GetParam().make();
    const int outputs = static_cast<int> (speakers.size());
    VBAP_mixer mixer;
    mixer.sample_rate = 80.0f; // positions follow at once
    mixer.set_speakers (speakers, straight_map (outputs), true);
    const Vec3f listener = mixer.processed_speakers.center;
    const auto in = filled (1, 16, 1.0f);
    juce::AudioBuffer<float> out (outputs, 16);

    std::vector<std::vector<float>> energy (elevations, std::vector<float> (azimuths));
    for (int e = 0; e < elevations; ++e)
        for (int a = 0; a < azimuths; ++a)
        {
            const std::vector<Source> sources{source_on (0, listener + 2.0f * direction (e, a))};
            out.clear();
            mixer.processBlock (in, out, sources, Matrix44f{}, Matrix44f{}, listener, 1.0f, false);
            ASSERT_TRUE (mixer.has_state (0)) << GetParam().name;
            const auto& gains = mixer.state (0).gains;
            float sum = 0.0f;
            for (const float g : gains)
            {
                ASSERT_TRUE (std::isfinite (g)) << GetParam().name;
                ASSERT_GE (g, 0.0f) << GetParam().name;
                sum += g * g;
            }
            // The panning law keeps the energy between about 0.87 (inside a triangle)
            // and 1 (at a speaker or on an edge).
            ASSERT_GT (sum, 0.5f) << GetParam().name << " elevation " << e << " azimuth " << a;
            ASSERT_LT (sum, 1.01f) << GetParam().name << " elevation " << e << " azimuth " << a;
            energy[e][a] = sum;
        }

    for (int e = 0; e < elevations; ++e)
        for (int a = 0; a < azimuths; ++a)
        {
            EXPECT_LT (std::abs (energy[e][a] - energy[e][(a + 1) % azimuths]), 0.25f)
                << GetParam().name << " elevation " << e << " azimuth " << a;
            if (e + 1 < elevations)
            {
                EXPECT_LT (std::abs (energy[e][a] - energy[e + 1][a]), 0.25f)
                    << GetParam().name << " elevation " << e << " azimuth " << a;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (Layouts,
                          Coverage,
                          ::testing::Values (Layout_case{"stereo", standard_layouts::stereo},
                                             Layout_case{"5.0", standard_layouts::ring_5_0},
                                             Layout_case{"8-ring with floor", standard_layouts::ring_8},
                                             Layout_case{"7.1.4", standard_layouts::layout_7_1_4},
                                             Layout_case{"24-speaker dome", standard_layouts::dome_24},
                                             Layout_case{"64-speaker dome", standard_layouts::dome_64}),
                          [] (const auto& info) { return std::string ("layout_") + std::to_string (info.index); });
} // namespace
