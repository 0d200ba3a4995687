#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "DSP/Geometry/Delaunay.h"
#include "Log_capture.h"

namespace
{
using Triangles = std::vector<std::array<std::size_t, 3>>;

double signed_area (const Vec2f& a, const Vec2f& b, const Vec2f& c)
{
    return 0.5 * ((double (b.x) - a.x) * (double (c.y) - a.y) - (double (b.y) - a.y) * (double (c.x) - a.x));
}

double convex_hull_area (std::vector<Vec2f> points)
{
    std::sort (points.begin(),
               points.end(),
               [] (const Vec2f& a, const Vec2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vec2f> hull;
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto start = hull.size();
        for (const auto& p : points)
        {
            while (hull.size() >= start + 2 && signed_area (hull[hull.size() - 2], hull.back(), p) <= 0.0)
                hull.pop_back();
            hull.push_back (p);
        }
        hull.pop_back();
        std::reverse (points.begin(), points.end());
    }
    double area = 0.0;
    for (std::size_t i = 1; i + 1 < hull.size(); ++i)
        area += signed_area (hull[0], hull[i], hull[i + 1]);
    return area;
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

TEST (Delaunay, FewerThanThreePointsGiveNothing)
{
    EXPECT_TRUE (zk::delaunay::triangulate ({}).empty());
    EXPECT_TRUE (zk::delaunay::triangulate ({{0.0f, 0.0f}}).empty());
    EXPECT_TRUE (zk::delaunay::triangulate ({{0.0f, 0.0f}, {1.0f, 1.0f}}).empty());
}

TEST (Delaunay, ThreePointsGiveOneTriangle)
{
    const auto triangles = zk::delaunay::triangulate ({{0.0f, 0.0f}, {1.0f, 0.2f}, {0.3f, 1.0f}});
    ASSERT_EQ (triangles.size(), 1u);
    EXPECT_THAT (triangles[0], testing::UnorderedElementsAre (0u, 1u, 2u));
}

TEST (Delaunay, SquareSplitsIntoTwoTriangles)
{
    const std::vector<Vec2f> square{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const auto triangles = zk::delaunay::triangulate (square);
    ASSERT_EQ (triangles.size(), 2u);
    double area = 0.0;
    for (const auto& t : triangles)
        area += std::abs (signed_area (square[t[0]], square[t[1]], square[t[2]]));
    EXPECT_DOUBLE_EQ (area, 1.0);
}

TEST (Delaunay, CallersPointsStayUnchanged)
{
    const std::vector<Vec2f> original{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.3f}};
    auto points = original;
    zk::delaunay::triangulate (points);
    EXPECT_EQ (points, original);
}

TEST (Delaunay, IdenticalPointsThrow)
{
    const std::vector<Vec2f> same (4, Vec2f (0.5f, 0.5f));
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

TEST (Delaunay, CircumcircleOfThreeLevelPointsThrows)
{
    const std::vector<Vec2f> points{{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
    EXPECT_THROW (zk::delaunay::circumcircle (points, 0, 1, 2), std::runtime_error);
}

TEST (Delaunay, CircumcircleOfALevelPairUsesTheOtherBisector)
{
    const std::vector<Vec2f> points{{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}};
    const auto circle = zk::delaunay::circumcircle (points, 0, 1, 2);
    EXPECT_FLOAT_EQ (circle.center_x, 1.0f);
    EXPECT_FLOAT_EQ (circle.center_y, 1.0f);
    EXPECT_FLOAT_EQ (circle.radius_squared, 2.0f);
    EXPECT_EQ (circle.i, 0u);
    EXPECT_EQ (circle.k, 2u);
}

TEST (Delaunay, CircumcircleIndexOutOfRangeIsReportedAndThrows)
{
    Juce_log_capture log;
    const std::vector<Vec2f> points{{0.0f, 0.0f}, {2.0f, 0.0f}};
    EXPECT_THROW (zk::delaunay::circumcircle (points, 0, 1, 2), std::out_of_range);
    EXPECT_EQ (log.count_containing ("JUCE Assertion failure in "), 1u);
}

class Delaunay_random : public testing::TestWithParam<unsigned>
{
};

TEST_P (Delaunay_random, NoPointLiesInsideACircumcircle)
{
    const auto points = random_points (GetParam(), 40);
    const auto triangles = zk::delaunay::triangulate (points);
    ASSERT_FALSE (triangles.empty());

    for (const auto& t : triangles)
    {
        const auto& a = points[t[0]];
        const auto& b = points[t[1]];
        const auto& c = points[t[2]];
        const double d = 2.0 * (a.x * (double (b.y) - c.y) + b.x * (double (c.y) - a.y) + c.x * (double (a.y) - b.y));
        ASSERT_NE (d, 0.0);
        const double aa = double (a.x) * a.x + double (a.y) * a.y;
        const double bb = double (b.x) * b.x + double (b.y) * b.y;
        const double cc = double (c.x) * c.x + double (c.y) * c.y;
        const double ux = (aa * (double (b.y) - c.y) + bb * (double (c.y) - a.y) + cc * (double (a.y) - b.y)) / d;
        const double uy = (aa * (double (c.x) - b.x) + bb * (double (a.x) - c.x) + cc * (double (b.x) - a.x)) / d;
        const double r2 = (a.x - ux) * (a.x - ux) + (a.y - uy) * (a.y - uy);
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            if (i == t[0] || i == t[1] || i == t[2])
                continue;
            const double e2 = (points[i].x - ux) * (points[i].x - ux) + (points[i].y - uy) * (points[i].y - uy);
            EXPECT_GE (e2, r2 * (1.0 - 1e-4)) << "point " << i << " inside the circumcircle of a triangle";
        }
    }
}

// The triangles never overlap. The finite super-triangle may cost a few thin
// triangles along the hull boundary, so the cover is nearly, not exactly, complete.
TEST_P (Delaunay_random, TrianglesNearlyTileTheConvexHullWithoutOverlap)
{
    const auto points = random_points (GetParam(), 40);
    const auto triangles = zk::delaunay::triangulate (points);
    double area = 0.0;
    for (const auto& t : triangles)
    {
        const double a = signed_area (points[t[0]], points[t[1]], points[t[2]]);
        EXPECT_NE (a, 0.0);
        area += std::abs (a);
    }
    const double hull = convex_hull_area (points);
    EXPECT_LE (area, hull + 1e-5);
    EXPECT_GE (area, 0.99 * hull);
}

INSTANTIATE_TEST_SUITE_P (Delaunay, Delaunay_random, testing::Values (1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));
} // namespace
