/*
 * Checks three gain formulas of the renderer against worked values: the weight for a panning
 * parameter, the fall of a source with distance, and the turning down of speakers nearer than the
 * farthest one. Each result depends on the arguments alone, so the cases need no setup or order.
 * The tables lean on the edges: parameters out of range, zero distances and an infinite exponent.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "DSP/Renderer/Panning_law.h"

namespace
{
struct Law_case
{
    float t;
    float gain;
};

void PrintTo (const Law_case& c, std::ostream* os)
{
    *os << "t " << c.t;
}

class Panning_law : public ::testing::TestWithParam<Law_case>
{
};

// At 0.5 the gain is the constant-power sqrt (0.5) = 0.70711. At 0.25 it lies between the linear
// 0.25 and sqrt (0.25) = 0.5, at 0.25 + 0.25 * 0.70711 = 0.42678. Parameters outside 0 to 1 are
// held to the ends: -0.5 gives 0 and 1.5 gives 1.
TEST_P (Panning_law, Blends_constant_power_into_linear_at_the_ends)
{
    EXPECT_NEAR (zk::panning_law (GetParam().t), GetParam().gain, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Weights,
                          Panning_law,
                          ::testing::Values (Law_case{0.0f, 0.0f},
                                             Law_case{0.5f, 0.70710677f},
                                             Law_case{1.0f, 1.0f},
                                             Law_case{0.25f, 0.42677669f},
                                             Law_case{-0.5f, 0.0f},
                                             Law_case{1.5f, 1.0f}));

// Blending two curves could cause a dip between the points of the table, which a fine sweep would
// show. Equal neighbours pass.
TEST (Panning_law, Rises_monotonically)
{
    float previous = 0.0f;
    for (int i = 1; i <= 1000; ++i)
    {
        const float gain = zk::panning_law (static_cast<float> (i) / 1000.0f);
        EXPECT_GE (gain, previous) << i;
        previous = gain;
    }
}

struct Attenuation_case
{
    float distance;
    double volume_attenuation;
    float attenuation;
};

void PrintTo (const Attenuation_case& c, std::ostream* os)
{
    *os << "r " << c.distance << " exponent " << c.volume_attenuation;
}

class Distance_attenuation : public ::testing::TestWithParam<Attenuation_case>
{
};

TEST_P (Distance_attenuation, Falls_with_distance_and_never_boosts)
{
    const auto& c = GetParam();
    EXPECT_NEAR (zk::distance_attenuation (c.distance, c.volume_attenuation), c.attenuation, 1e-6f);
}

// The values fit 1 / (1 + distance)^exponent: distance 3 with exponent 0.5 gives 1 / sqrt (4) =
// 0.5. An exponent of -1 would give 2 at distance 1 and is held to 1.
INSTANTIATE_TEST_SUITE_P (Sources,
                          Distance_attenuation,
                          ::testing::Values (Attenuation_case{1.0f, 1.0, 0.5f},
                                             Attenuation_case{1.0f, 0.0, 1.0f},
                                             Attenuation_case{3.0f, 0.5, 0.5f},
                                             Attenuation_case{0.0f, 4.0, 1.0f},
                                             Attenuation_case{1.0f, -1.0, 1.0f},
                                             Attenuation_case{1.0f, std::numeric_limits<double>::infinity(), 0.0f}));

struct Ratio_case
{
    float distance;
    float max_distance;
    double factor;
    double ratio;
};

void PrintTo (const Ratio_case& c, std::ostream* os)
{
    *os << "d " << c.distance << " max " << c.max_distance << " factor " << c.factor;
}

class Speaker_distance_ratio : public ::testing::TestWithParam<Ratio_case>
{
};

// The ratio is (distance / max_distance)^factor, at most 1: half the reference distance with
// factor 2 gives 0.5^2 = 0.25. A reference of zero must give 1, not a NaN or infinity from the
// division.
TEST_P (Speaker_distance_ratio, Turns_nearer_speakers_down)
{
    const auto& c = GetParam();
    EXPECT_NEAR (zk::speaker_distance_ratio (c.distance, c.max_distance, c.factor), c.ratio, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Speakers,
                          Speaker_distance_ratio,
                          ::testing::Values (Ratio_case{1.0f, 2.0f, 0.0, 1.0},
                                             Ratio_case{1.0f, 2.0f, 1.0, 0.5},
                                             Ratio_case{1.0f, 2.0f, 2.0, 0.25},
                                             Ratio_case{2.0f, 2.0f, 1.5, 1.0},
                                             // A synthesised speaker beyond the farthest given one.
                                             Ratio_case{3.0f, 2.0f, 1.0, 1.0},
                                             // Every given speaker at the reference: 0 / 0.
                                             Ratio_case{0.0f, 0.0f, 1.0, 1.0},
                                             Ratio_case{0.5f, 0.0f, 2.0, 1.0}));
} // namespace
