/*
 * Checks triangulate by two properties of a Delaunay triangulation: no other point lies inside a
 * triangle's circumcircle, and the triangles tile the convex hull. Random points from fixed seeds
 * go through triangulate, and the result is measured in double precision against a hull built here
 * independently by convex_hull. expect_exact_cover joins the area and boundary checks for both
 * random suites. Small fixed cases pin the results for few points, the exceptions, and
 * circumcircle called directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "common/Log_capture.h"
#include "orvn_geometry/Delaunay.h"

namespace
{
using Triangles = std::vector<std::array<std::size_t, 3>>;

// Half the cross product of b - a and c - a: positive when a, b, c turn counter-clockwise. (0,0),
// (1,0), (0,1) gives 0.5, and swapping the last two gives -0.5. Converting to double before
// subtracting avoids rounding the differences to float.
double signed_area (const Vec2f& a, const Vec2f& b, const Vec2f& c)
{
    return 0.5 * ((double (b.x) - a.x) * (double (c.y) - a.y) - (double (b.y) - a.y) * (double (c.x) - a.x));
}

// Corners of the convex hull, counter-clockwise (monotone chain).
std::vector<Vec2f> convex_hull (std::vector<Vec2f> points)
{
    // Sorts the function's own copy by x, then y. The chain below relies on this sweep order, and
    // the input must hold at least one point for the pop_back after each pass.
    std::sort (points.begin(),
               points.end(),
               [] (const Vec2f& a, const Vec2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vec2f> hull;
    // The first pass builds the lower chain from left to right, the second the upper chain over
    // the reversed points.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Marks where this pass begins, so the second pass cannot remove corners of the finished
        // lower chain.
        const auto start = hull.size();
        for (const auto& p : points)
        {
            // Drops the middle point on a right turn and also on a straight line: for (0,0),
            // (1,0), (2,0) the area is 0, so (1,0) goes and only true corners remain.
            while (hull.size() >= start + 2 && signed_area (hull[hull.size() - 2], hull.back(), p) <= 0.0)
                hull.pop_back();
            hull.push_back (p);
        }
        // The last point of one pass is the first of the next, so it is removed here to avoid
        // listing it twice.
        hull.pop_back();
        std::reverse (points.begin(), points.end());
    }
    return hull;
}

// Adds up a fan of triangles from the first corner. The corners run counter-clockwise, so the
// terms are positive; fewer than three corners give 0.
double convex_hull_area (const std::vector<Vec2f>& points)
{
    const auto hull = convex_hull (points);
    double area = 0.0;
    for (std::size_t i = 1; i + 1 < hull.size(); ++i)
        area += signed_area (hull[0], hull[i], hull[i + 1]);
    return area;
}

// The triangles' areas add up to the hull's area, none is degenerate, and every
// hull edge is an edge of a triangle.
void expect_exact_cover (const std::vector<Vec2f>& points, const Triangles& triangles)
{
    double area = 0.0;
    // Edges are stored by coordinates, not by index, because the hull below returns points without
    // their indices.
    std::set<std::pair<Vec2f, Vec2f>, bool (*) (const std::pair<Vec2f, Vec2f>&, const std::pair<Vec2f, Vec2f>&)> edges (
        [] (const std::pair<Vec2f, Vec2f>& a, const std::pair<Vec2f, Vec2f>& b)
        {
            const auto key = [] (const std::pair<Vec2f, Vec2f>& e)
            { return std::make_tuple (e.first.x, e.first.y, e.second.x, e.second.y); };
            return key (a) < key (b);
        });
    for (const auto& t : triangles)
    {
        const double a = signed_area (points[t[0]], points[t[1]], points[t[2]]);
        EXPECT_NE (a, 0.0);
        // The absolute value accepts either winding of a triangle.
        area += std::abs (a);
        for (std::size_t v = 0; v < 3; ++v)
        {
            // Both directions go in, so a hull edge is found whichever way its triangle is wound.
            edges.insert ({points[t[v]], points[t[(v + 1) % 3]]});
            edges.insert ({points[t[(v + 1) % 3]], points[t[v]]});
        }
    }
    const double hull_area = convex_hull_area (points);
    // A gap lowers the sum and an overlap raises it. The tolerance is relative, so it stays strict
    // for tiny sets whose hull covers at most 0.0004.
    EXPECT_NEAR (area, hull_area, 1e-9 * hull_area);

    const auto hull = convex_hull (points);
    // A missing sliver on the boundary may be too thin to show in the area, but its hull edge
    // would then belong to no triangle.
    for (std::size_t i = 0; i < hull.size(); ++i)
    {
        const auto& a = hull[i];
        const auto& b = hull[(i + 1) % hull.size()];
        EXPECT_EQ (edges.count ({a, b}), 1u)
            << "hull edge (" << a.x << ", " << a.y << ") - (" << b.x << ", " << b.y << ") is no triangle edge";
    }
}

std::vector<Vec2f> random_points (unsigned seed, std::size_t count)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> coordinate (-1.0f, 1.0f);
    std::vector<Vec2f> points;
    for (std::size_t i = 0; i < count; ++i)
        points.emplace_back (coordinate (generator), coordinate (generator));
    return points;
}

TEST (Delaunay, fewer_than_three_points_give_nothing)
{
    EXPECT_TRUE (zk::delaunay::triangulate ({}).empty());
    EXPECT_TRUE (zk::delaunay::triangulate ({{0.0f, 0.0f}}).empty());
    EXPECT_TRUE (zk::delaunay::triangulate ({{0.0f, 0.0f}, {1.0f, 1.0f}}).empty());
}

TEST (Delaunay, three_points_give_one_triangle)
{
    const auto triangles = zk::delaunay::triangulate ({{0.0f, 0.0f}, {1.0f, 0.2f}, {0.3f, 1.0f}});
    ASSERT_EQ (triangles.size(), 1u);
    // Only the set of corners is fixed, not the starting corner or the winding.
    EXPECT_THAT (triangles[0], testing::UnorderedElementsAre (0u, 1u, 2u));
}

TEST (Delaunay, square_splits_into_two_triangles)
{
    const std::vector<Vec2f> square{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const auto triangles = zk::delaunay::triangulate (square);
    ASSERT_EQ (triangles.size(), 2u);
    double area = 0.0;
    // The four corners share one circle, so either diagonal is valid and the test does not ask
    // which one was chosen.
    for (const auto& t : triangles)
        area += std::abs (signed_area (square[t[0]], square[t[1]], square[t[2]]));
    EXPECT_DOUBLE_EQ (area, 1.0);
}

TEST (Delaunay, callers_points_stay_unchanged)
{
    const std::vector<Vec2f> original{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.3f}};
    // A non-const copy, so the test would still compile, and notice changes, if triangulate took a
    // mutable reference.
    auto points = original;
    zk::delaunay::triangulate (points);
    EXPECT_EQ (points, original);
}

TEST (Delaunay, identical_points_throw)
{
    const std::vector<Vec2f> same (4, Vec2f (0.5f, 0.5f));
    // Written out instead of EXPECT_THROW because the message is checked too.
    try
    {
        zk::delaunay::triangulate (same);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Eek! Coincident points!");
    }
}

TEST (Delaunay, circumcircle_of_three_level_points_throws)
{
    // With equal y the perpendicular bisectors are parallel, so no centre exists.
    const std::vector<Vec2f> points{{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
    EXPECT_THROW (zk::delaunay::circumcircle (points, 0, 1, 2), std::runtime_error);
}

TEST (Delaunay, circumcircle_of_a_level_pair_uses_the_other_bisector)
{
    // Points 0 and 1 are level, so their bisector is the vertical line x = 1, which has no finite
    // slope. Points 1 and 2 have the bisector y = x; the two meet at (1, 1), at squared distance 2
    // from each point.
    const std::vector<Vec2f> points{{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}};
    const auto circle = zk::delaunay::circumcircle (points, 0, 1, 2);
    EXPECT_FLOAT_EQ (circle.center_x, 1.0f);
    EXPECT_FLOAT_EQ (circle.center_y, 1.0f);
    EXPECT_FLOAT_EQ (circle.radius_squared, 2.0f);
    EXPECT_EQ (circle.i, 0u);
    EXPECT_EQ (circle.k, 2u);
}

TEST (Delaunay, circumcircle_index_out_of_range_is_reported_and_throws)
{
    Juce_log_capture log;
    const std::vector<Vec2f> points{{0.0f, 0.0f}, {2.0f, 0.0f}};
    // Index 2 is one past the end of two points. The bad access must both throw and leave exactly
    // one assertion in the log.
    EXPECT_THROW (zk::delaunay::circumcircle (points, 0, 1, 2), std::out_of_range);
    EXPECT_EQ (log.count_containing ("JUCE Assertion failure in "), 1u);
}

class Delaunay_random : public testing::TestWithParam<unsigned>
{
};

TEST_P (Delaunay_random, no_point_lies_inside_a_circumcircle)
{
    const auto points = random_points (GetParam(), 40);
    const auto triangles = zk::delaunay::triangulate (points);
    // Without this, an empty result would pass the loop below unchecked.
    ASSERT_FALSE (triangles.empty());

    for (const auto& t : triangles)
    {
        const auto& a = points[t[0]];
        const auto& b = points[t[1]];
        const auto& c = points[t[2]];
        // Four times the signed area, and the divisor for the centre below, so a flat triangle has
        // to stop the test first.
        const double d = 2.0 * (a.x * (double (b.y) - c.y) + b.x * (double (c.y) - a.y) + c.x * (double (a.y) - b.y));
        ASSERT_NE (d, 0.0);
        const double aa = double (a.x) * a.x + double (a.y) * a.y;
        const double bb = double (b.x) * b.x + double (b.y) * b.y;
        const double cc = double (c.x) * c.x + double (c.y) * c.y;
        // The centre from the standard determinant formula. For (0,0), (1,0), (0,1): d = 2, ux =
        // uy = 0.5 and r2 = 0.5.
        const double ux = (aa * (double (b.y) - c.y) + bb * (double (c.y) - a.y) + cc * (double (a.y) - b.y)) / d;
        const double uy = (aa * (double (c.x) - b.x) + bb * (double (a.x) - c.x) + cc * (double (b.x) - a.x)) / d;
        const double r2 = (a.x - ux) * (a.x - ux) + (a.y - uy) * (a.y - uy);
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            // A triangle's own corners lie on its circle, where rounding could put them on either
            // side.
            if (i == t[0] || i == t[1] || i == t[2])
                continue;
            const double e2 = (points[i].x - ux) * (points[i].x - ux) + (points[i].y - uy) * (points[i].y - uy);
            // The slack is relative to the squared radius, so large circles of thin triangles get
            // the same proportional margin as small ones.
            EXPECT_GE (e2, r2 * (1.0 - 1e-4)) << "point " << i << " inside the circumcircle of a triangle";
        }
    }
}

// The triangles cover the convex hull exactly, without overlap: no gap along
// the boundary, where thin triangles are easily lost.
TEST_P (Delaunay_random, triangles_tile_the_convex_hull_exactly)
{
    const auto points = random_points (GetParam(), 40);
    const auto triangles = zk::delaunay::triangulate (points);
    expect_exact_cover (points, triangles);
}

INSTANTIATE_TEST_SUITE_P (Delaunay, Delaunay_random, testing::Values (1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

struct Cover_case
{
    const char* name;
    // First of fifty consecutive seeds. The cases start 100 apart, so their seed ranges do not
    // overlap.
    unsigned seed;
    std::size_t count;
    // Half extents, since the drawn coordinates run from -1 to 1: a height of 0.1 gives y from
    // -0.1 to 0.1.
    float width;
    float height;
};

class Delaunay_cover : public testing::TestWithParam<Cover_case>
{
};

// Many random sets of different sizes and shapes (wide, flat, tiny, large).
TEST_P (Delaunay_cover, triangles_tile_the_convex_hull_exactly)
{
    const auto& set = GetParam();
    for (unsigned seed = set.seed; seed < set.seed + 50; ++seed)
    {
        auto points = random_points (seed, set.count);
        for (auto& p : points)
            p = Vec2f (p.x * set.width, p.y * set.height);
        // Adds the seed to failures raised inside the helper, which otherwise would not say which
        // of the fifty sets failed.
        SCOPED_TRACE (seed);
        expect_exact_cover (points, zk::delaunay::triangulate (points));
    }
}

INSTANTIATE_TEST_SUITE_P (Delaunay,
                          Delaunay_cover,
                          testing::Values (Cover_case{"few", 100, 5, 1.0f, 1.0f},
                                           Cover_case{"square", 200, 30, 1.0f, 1.0f},
                                           Cover_case{"many", 300, 80, 1.0f, 1.0f},
                                           Cover_case{"flat", 400, 40, 1.0f, 0.1f},
                                           Cover_case{"tall", 500, 40, 0.05f, 2.0f},
                                           Cover_case{"tiny", 600, 40, 0.01f, 0.01f},
                                           Cover_case{"wide", 700, 40, 3.0f, 3.0f}),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
