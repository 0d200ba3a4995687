/*
 * Tests the glide that carries a position towards its latest target over several blocks, and the
 * step count that VBAP_mixer::ramp_steps derives from sample rate and block size. The smoother is
 * driven through glide_block, one call per block. As the step count restarts each time, a block
 * covers a fixed share of the distance left, and the position nears its goal ever more slowly;
 * with zero steps it jumps.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "DSP/Renderer/Position_smoother.h"
#include "DSP/Renderer/VBAP_mixer.h"

namespace
{
struct Steps_case
{
    float sample_rate;
    int block_size;
    int steps;
};

void PrintTo (const Steps_case& c, std::ostream* os)
{
    *os << c.sample_rate << " Hz, " << c.block_size << " samples";
}

class Ramp_steps : public ::testing::TestWithParam<Steps_case>
{
};

TEST_P (Ramp_steps, Give_a_glide_of_about_a_tenth_of_a_second)
{
    const auto& c = GetParam();
    EXPECT_EQ (zk::VBAP_mixer::ramp_steps (c.sample_rate, c.block_size), c.steps);
}

// The count is a tenth of the blocks per second, rounded down: 48000 / 512 = 93.75 gives 9, and
// 48000 / 8192 = 5.86 gives 0, no glide. A rate that is zero, negative or NaN also gives 0.
INSTANTIATE_TEST_SUITE_P (Devices,
                          Ramp_steps,
                          ::testing::Values (Steps_case{48000.0f, 512, 9},
                                             Steps_case{44100.0f, 512, 8},
                                             Steps_case{48000.0f, 64, 75},
                                             Steps_case{48000.0f, 4800, 1},
                                             Steps_case{48000.0f, 8192, 0},
                                             Steps_case{0.0f, 512, 0},
                                             Steps_case{-48000.0f, 512, 0},
                                             Steps_case{std::numeric_limits<float>::quiet_NaN(), 512, 0}));

// One block of the mixer's glide: a step, a restart, the latest position.
void glide_block (zk::Position_smoother& smoother, int steps, const Vec3f& position)
{
    // The step comes first, so it still heads for the target of the block before; a new target
    // shows one block later unless steps is 0.
    smoother.advance();
    smoother.restart (steps);
    smoother.set_target (position);
}

TEST (Position_smoother, Covers_one_nth_of_the_remaining_distance_per_block)
{
    zk::Position_smoother smoother;
    const Vec3f goal (0.0f, 0.0f, -0.9f);
    glide_block (smoother, 9, goal);
    EXPECT_EQ (smoother.current(), Vec3f (0.0f));

    float expected = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        glide_block (smoother, 9, goal);
        // A ninth of the remaining distance per block: 0, -0.1, -0.18889 and so on.
        expected += (-0.9f - expected) / 9.0f;
        EXPECT_NEAR (smoother.current().z, expected, 1e-6f) << i;
    }
}

TEST (Position_smoother, With_one_step_lags_one_block)
{
    zk::Position_smoother smoother;
    glide_block (smoother, 1, Vec3f (1.0f, 0.0f, 0.0f));
    glide_block (smoother, 1, Vec3f (0.0f, 1.0f, 0.0f));
    EXPECT_EQ (smoother.current(), Vec3f (1.0f, 0.0f, 0.0f));
    glide_block (smoother, 1, Vec3f (0.0f, 1.0f, 0.0f));
    EXPECT_EQ (smoother.current(), Vec3f (0.0f, 1.0f, 0.0f));
}

TEST (Position_smoother, Without_steps_follows_at_once)
{
    zk::Position_smoother smoother;
    glide_block (smoother, 0, Vec3f (0.5f, 0.25f, -1.0f));
    EXPECT_EQ (smoother.current(), Vec3f (0.5f, 0.25f, -1.0f));
    EXPECT_FALSE (smoother.is_smoothing());
}

TEST (Position_smoother, A_source_that_arrived_changes_nothing)
{
    zk::Position_smoother smoother;
    glide_block (smoother, 0, Vec3f (0.5f, 0.0f, 0.0f));
    // The target equals the current position, so even nine steps must not start a glide.
    glide_block (smoother, 9, Vec3f (0.5f, 0.0f, 0.0f));
    EXPECT_EQ (smoother.current(), Vec3f (0.5f, 0.0f, 0.0f));
    EXPECT_EQ (smoother.target(), Vec3f (0.5f, 0.0f, 0.0f));
    EXPECT_FALSE (smoother.is_smoothing());
}

TEST (Position_smoother, A_step_too_large_for_a_float_jumps_and_stays_finite)
{
    zk::Position_smoother smoother;
    glide_block (smoother, 0, Vec3f (-3e38f, 0.0f, 0.0f));
    // The distance of 6e38 exceeds the largest float, about 3.4e38, and would become infinite. The
    // smoother must then go straight to the target, since a glide with an infinite step would
    // spoil the position for good.
    glide_block (smoother, 9, Vec3f (3e38f, 0.0f, 0.0f));
    EXPECT_EQ (smoother.current().x, 3e38f);
    glide_block (smoother, 9, Vec3f (3e38f, 0.0f, 0.0f));
    EXPECT_TRUE (std::isfinite (smoother.current().x));
}
} // namespace
