/*
 * Runs walk_outline on small 2D point sets, in float and in double, and checks which point indices
 * it visits, in what order, and whether it got back to its start. The result is a list of indices
 * into the input plus a closed flag, so a walk that gives up can still be told from a finished
 * one.
 */
#include <gtest/gtest.h>

#include "orvn_geometry/Outline.h"

namespace
{
using zk::triangulation::walk_outline;

TEST (Outline, walks_the_hull_from_the_leftmost_point)
{
    const std::vector<glm::dvec2> points{{0.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}, {0.0, -1.0}};
    const auto outline = walk_outline (points);
    EXPECT_TRUE (outline.closed);
    // Counter-clockwise with y up: left, bottom, right, top. Index 0 lies in the middle and is
    // left out.
    EXPECT_EQ (outline.indices, (std::vector<std::size_t>{1, 4, 3, 2}));
}

TEST (Outline, collinear_points_visit_only_the_first_two)
{
    const std::vector<glm::vec2> points{{-1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    const auto outline = walk_outline (points);
    EXPECT_TRUE (outline.closed);
    EXPECT_EQ (outline.indices, (std::vector<std::size_t>{0, 1}));
}

TEST (Outline, single_point_and_no_point)
{
    EXPECT_EQ (walk_outline (std::vector<glm::vec2>{{2.0f, 3.0f}}).indices, (std::vector<std::size_t>{0}));
    EXPECT_TRUE (walk_outline (std::vector<glm::vec2>{}).indices.empty());
}

struct Stuck_case
{
    const char* name;
    std::vector<glm::dvec2> points;
};

class Outline_stuck : public testing::TestWithParam<Stuck_case>
{
};

// Coincident points can send the walk round a loop that misses its start: it
// stops after visiting as many points as there are.
TEST_P (Outline_stuck, stops_after_as_many_steps_as_points)
{
    const auto& points = GetParam().points;
    const auto outline = walk_outline (points);
    EXPECT_FALSE (outline.closed);
    EXPECT_EQ (outline.indices.size(), points.size());
}

// Indices 0 and 1 coincide in pair and five, 0 and 2 in square. The leftmost point is another one
// in each case, so a loop among the duplicates does not meet the start.
INSTANTIATE_TEST_SUITE_P (Outline,
                          Outline_stuck,
                          testing::Values (Stuck_case{"pair", {{1, 0}, {1, 0}, {0, 2}}},
                                           Stuck_case{"square", {{1, 2}, {2, 2}, {1, 2}, {0, 2}}},
                                           Stuck_case{"five", {{2, 0}, {2, 0}, {0, 2}, {0, 1}, {1, 1}}}),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
