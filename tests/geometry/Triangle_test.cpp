/*
 * Checks how Triangle derives its unit normal and plane offset from three indices into a point
 * list, and how signed_distance uses them. The order of the indices decides which side is
 * positive.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "orvn_geometry/Triangle.h"

namespace
{
using zk::triangulation::Triangle;

TEST (Triangle, normal_and_offset_follow_the_vertex_order)
{
    const std::vector<Vec3f> points{{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

    const Triangle counter_clockwise (0, 1, 2, points);
    EXPECT_EQ (counter_clockwise.normal, Vec3f (0.0f, 0.0f, 1.0f));
    EXPECT_EQ (counter_clockwise.offset, 0.0f);

    // Swapping two indices flips the normal, and the vertices must follow the new order as well.
    const Triangle clockwise (0, 2, 1, points);
    EXPECT_EQ (clockwise.normal, Vec3f (0.0f, 0.0f, -1.0f));
    EXPECT_EQ (clockwise.indices, (std::array<std::size_t, 3>{0, 2, 1}));
    EXPECT_EQ (clockwise.vertices[1], points[2]);
}

TEST (Triangle, offset_is_the_plane_distance_from_the_origin)
{
    const std::vector<Vec3f> points{{0.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 2.0f}};
    const Triangle t (0, 1, 2, points);
    EXPECT_EQ (t.offset, 2.0f);
    // Distance is the dot product with the normal minus the offset: 3 - 2 = 1, whatever x and y
    // are. The origin lies behind the plane at -2.
    EXPECT_EQ (t.signed_distance (Vec3f (5.0f, 5.0f, 3.0f)), 1.0f);
    EXPECT_EQ (t.signed_distance (Vec3f (0.0f, 0.0f, 0.0f)), -2.0f);
}

// The cross product is zero here, so normalising it would give NaN. A zero normal and offset are
// expected instead, also when one index is used three times.
TEST (Triangle, degenerate_triangles_have_no_normal)
{
    const std::vector<Vec3f> collinear{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}};
    const Triangle line (0, 1, 2, collinear);
    EXPECT_EQ (line.normal, Vec3f (0.0f));
    EXPECT_EQ (line.offset, 0.0f);

    const std::vector<Vec3f> coincident{{1.0f, 2.0f, 3.0f}};
    const Triangle point (0, 0, 0, coincident);
    EXPECT_EQ (point.normal, Vec3f (0.0f));
    EXPECT_EQ (point.offset, 0.0f);
}

TEST (Triangle, index_outside_the_points_throws)
{
    const std::vector<Vec3f> points{{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    EXPECT_THROW (Triangle (0, 1, 2, points), std::out_of_range);
}
} // namespace
