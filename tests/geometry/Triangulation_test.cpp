/*
 * Checks _triangulate, which spans a shell of triangles over speaker positions, and
 * find_safe_zone, which derives from such a shell the region behind all its planes. The first
 * tests state properties: orientation, coverage, degenerate input and the zone of simple shapes.
 * The reference section at the end holds a plain version of the zone search and demands identical
 * results from the real one on realistic layouts. Those shells go through post_process_speakers
 * and _triangulate first, so a change in either also changes the input of the comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "Hull_checks.h"
#include "Standard_layouts.h"
#include "common/Log_capture.h"
#include "orvn_geometry/Combinations.h"
#include "orvn_geometry/Convex_hull.h"
#include "orvn_geometry/Speaker_post_processing.h"
#include "orvn_geometry/Triangulation.h"

namespace
{
using zk::triangulation::_triangulate;
using zk::triangulation::find_safe_zone;
using zk::triangulation::Triangle;

// Starts at the front and turns to the right: with 8 points, index 0 is at -z and index 2 at +x.
std::vector<Vec3f> ring (int count, float radius, float height)
{
    std::vector<Vec3f> points;
    for (int i = 0; i < count; ++i)
    {
        const float angle = 6.2831853f * static_cast<float> (i) / static_cast<float> (count);
        points.emplace_back (radius * std::sin (angle), height, -radius * std::cos (angle));
    }
    return points;
}

// A ring at ear height with floor twins under it and one speaker overhead.
std::vector<Vec3f> closed_layout()
{
    // Indices 0 to 7 are the ring, 8 to 15 the floor twins and 16 the top.
    auto points = ring (8, 2.0f, 0.0f);
    const auto floor = ring (8, 2.0f, -1.0f);
    points.insert (points.end(), floor.begin(), floor.end());
    points.emplace_back (0.0f, 2.0f, 0.0f);
    return points;
}

TEST (Triangulation, triangles_face_away_from_the_projection_centre)
{
    const auto points = closed_layout();
    const Vec3f centre (0.3f, 5.0f, -0.2f);
    const auto triangles = _triangulate (points, centre);
    ASSERT_FALSE (triangles.empty());
    // Only x and z of the given centre are used. The height is -0.9 here, just above the floor
    // twins at -1, although the centre passed in has a y of 5.
    const Vec3f projection_centre (centre.x, -0.9f, centre.z);
    for (const auto& t : triangles)
    {
        // The normals must point away from this point, so it lies behind each plane or on it.
        EXPECT_LE (t.signed_distance (projection_centre), 0.0f);
        EXPECT_FLOAT_EQ (glm::length (t.normal), 1.0f);
        for (std::size_t v = 0; v < 3; ++v)
            EXPECT_EQ (t.vertices[v], points[t.indices[v]]);
    }
}

TEST (Triangulation, shell_covers_every_point)
{
    const auto points = closed_layout();
    const auto triangles = _triangulate (points, Vec3f (0.0f));
    std::vector<bool> used (points.size(), false);
    for (const auto& t : triangles)
        for (const auto i : t.indices)
            used[i] = true;
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_TRUE (used[i]) << "point " << i;
}

// Too few points count as a caller's mistake: each of the two calls logs one JUCE assertion and
// still returns an empty list. The capture must exist before the calls.
TEST (Triangulation, fewer_than_three_points_give_nothing)
{
    Juce_log_capture log;
    EXPECT_TRUE (_triangulate ({}, Vec3f (0.0f)).empty());
    EXPECT_TRUE (_triangulate ({{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}}, Vec3f (0.0f)).empty());
    EXPECT_EQ (log.count_containing ("JUCE Assertion failure in "), 2u);
}

// The last point, index 6, coincides with the projection centre and so has no direction as seen
// from it. It must still become a vertex.
TEST (Triangulation, point_at_the_projection_centre_takes_part)
{
    auto points = ring (6, 2.0f, 0.5f);
    points.emplace_back (0.0f, -0.9f, 0.0f);
    const auto triangles = _triangulate (points, Vec3f (0.0f));
    bool used = false;
    for (const auto& t : triangles)
        for (const auto i : t.indices)
            used = used || i == 6;
    EXPECT_TRUE (used);
}

// Enough points in number but without any extent: this throws, unlike too few points, which give
// an empty result.
TEST (Triangulation, identical_points_throw)
{
    const std::vector<Vec3f> points (4, Vec3f (1.0f, 0.0f, 1.0f));
    EXPECT_THROW (_triangulate (points, Vec3f (0.0f)), std::runtime_error);
}

TEST (Safe_zone, three_triangles_or_fewer_give_none)
{
    const std::vector<Vec3f> points = hull_checks::unit_tetrahedron();
    // Three faces of a tetrahedron leave the fourth side open, so they enclose no volume.
    const std::vector<Triangle> three{
        Triangle (2, 3, 1, points), Triangle (1, 3, 0, points), Triangle (0, 2, 1, points)};
    const auto zone = find_safe_zone (three);
    EXPECT_TRUE (zone.triangles.empty());
    EXPECT_EQ (zone.center, Vec3f (0.0f));
}

// Two triangles share each side of the cube, so the same corner turns up from several triples of
// planes. The corners must be merged, or the count of 12 and the centre would not come out.
TEST (Safe_zone, of_a_convex_shell_is_the_shell_itself)
{
    auto corners = hull_checks::cube_corners();
    for (auto& c : corners)
        c += Vec3f (1.0f, 0.5f, -2.0f);
    const auto shell = zk::triangulation::find_convex_hull (corners);
    ASSERT_EQ (shell.size(), 12u);

    const auto zone = find_safe_zone (shell);
    EXPECT_EQ (zone.triangles.size(), 12u);
    EXPECT_EQ (zone.center, Vec3f (1.0f, 0.5f, -2.0f));
    for (const auto& t : zone.triangles)
        EXPECT_NEAR (t.signed_distance (zone.center), -1.0f, 1e-5f);
}

// A corner may lie up to 0.001 outside a plane and is then rounded to 0.001 on each axis, which
// moves it by at most about 0.0009. The limit of 0.0021 leaves room for both. The centre must be
// strictly inside.
TEST (Safe_zone, is_the_intersection_of_the_inner_half_spaces)
{
    const auto points = closed_layout();
    const auto shell = _triangulate (points, Vec3f (0.0f));
    const auto zone = find_safe_zone (shell);
    ASSERT_FALSE (zone.triangles.empty());
    for (const auto& face : zone.triangles)
        for (const auto& corner : face.vertices)
            for (const auto& t : shell)
                EXPECT_LE (t.signed_distance (corner), 0.0021f);
    for (const auto& t : shell)
        EXPECT_LT (t.signed_distance (zone.center), 0.0f);
}

TEST (Safe_zone, planes_meeting_in_fewer_than_four_corners_give_none)
{
    // Four triangles in one plane: no three planes meet in a point.
    const std::vector<Vec3f> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}};
    // Four triangles, so the early exit for three or fewer does not apply and the search itself
    // has to come up empty.
    const std::vector<Triangle> flat{
        Triangle (0, 1, 2, points), Triangle (1, 3, 2, points), Triangle (1, 4, 3, points), Triangle (0, 4, 2, points)};
    const auto zone = find_safe_zone (flat);
    EXPECT_TRUE (zone.triangles.empty());
    EXPECT_EQ (zone.center, Vec3f (0.0f));
}
} // namespace

// The safe zone as first written: every three planes taken in turn by the in-place
// combination walk, each candidate checked against the planes in list order. The search
// was made cheaper; its answer must stay the same to the bit.
namespace safe_zone_reference
{
using zk::triangulation::Safe_zone;
using zk::triangulation::Triangle;

Safe_zone find (const std::vector<Triangle>& triangles)
{
    Safe_zone zone;
    // Fewer than four planes cannot enclose a volume; the zone stays empty with its centre at the
    // origin.
    if (triangles.size() <= 3)
        return zone;
    // The combination walk reorders its range in place. Working on pointers leaves the list itself
    // in order for the check of each corner.
    std::vector<const Triangle*> planes;
    for (const auto& t : triangles)
        planes.push_back (&t);
    std::vector<Vec3f> corners;
    const auto collect_corner = [&] (auto first, auto)
    {
        const Triangle& t1 = *first[0];
        const Triangle& t2 = *first[1];
        const Triangle& t3 = *first[2];
        // Cramer's rule for the point on three planes. With normals along x, y and z and offsets
        // 1, 2 and 3, the determinant is 1 and the corner is (1, 2, 3).
        const Vec3f n23 = glm::cross (t2.normal, t3.normal);
        const float det = glm::dot (t1.normal, n23);
        // Zero means that the planes share no single point. Only an exact zero is skipped; nearly
        // parallel planes go on, and their corner is judged by the check below.
        if (det == 0.0f)
            return;
        const Vec3f n31 = glm::cross (t3.normal, t1.normal);
        const Vec3f n12 = glm::cross (t1.normal, t2.normal);
        const Vec3f corner = (t1.offset * n23 + t2.offset * n31 + t3.offset * n12) / det;
        // Written as a negated comparison so that a NaN distance rejects the corner too. The
        // tolerance keeps corners that float error puts slightly outside their own planes.
        for (const auto& t : triangles)
            if (!(t.signed_distance (corner) <= 0.001f))
                return;
        corners.push_back (corner);
    };
    // The middle iterator at begin() + 3 asks for triples.
    orvn::detail::for_each_combination (planes.begin(), planes.begin() + 3, planes.end(), collect_corner);

    // Brings copies of one corner, found through different triples, to the same value: 0.9996 and
    // 1.0004 both become 1. The second step turns -0 into 0.
    for (auto& corner : corners)
        for (int c = 0; c < 3; ++c)
        {
            const float rounded = std::round (corner[c] * 1000.0f) / 1000.0f;
            corner[c] = std::abs (rounded) < 0.001f ? 0.0f : rounded;
        }
    // std::unique only removes equal neighbours, so the corners must be sorted first. The order
    // also fixes the indices that the hull's triangles refer to.
    std::sort (corners.begin(),
               corners.end(),
               [] (const Vec3f& a, const Vec3f& b)
               {
                   if (a.x != b.x)
                       return a.x < b.x;
                   if (a.y != b.y)
                       return a.y < b.y;
                   return a.z < b.z;
               });
    corners.erase (std::unique (corners.begin(), corners.end()), corners.end());
    // A solid needs at least four corners.
    if (corners.size() < 4)
        return zone;
    zone.triangles = zk::triangulation::find_convex_hull (corners);
    Vec3f sum (0.0f);
    for (const auto& corner : corners)
        sum += corner;
    // The mean is taken after merging; otherwise a corner shared by many planes would pull the
    // centre towards itself.
    zone.center = sum * (1.0f / static_cast<float> (corners.size()));
    return zone;
}

// The shell the program triangulates for a layout: its speakers with their copies and
// floor twins, seen from their centroid, as the first of its safe-zone rounds does.
std::vector<Triangle> shell_of (const std::vector<zk::orvane::model::Speaker>& layout)
{
    const auto processed = zk::orvane::model::post_process_speakers (layout, false);
    std::vector<Vec3f> points;
    Vec3f sum (0.0f);
    for (const auto& s : processed.speakers)
    {
        points.emplace_back (s.position.x, s.position.y, s.position.z);
        sum += points.back();
    }
    // Divides by the number of points, so the layout must not be empty.
    return zk::triangulation::_triangulate (points, sum * (1.0f / static_cast<float> (points.size())));
}

// A lopsided room: speakers scattered over a squashed half-sphere by a fixed seed.
std::vector<zk::orvane::model::Speaker> scattered (int count, unsigned seed)
{
    std::mt19937 random (seed);
    // Elevations start at 0, so no speaker is placed below ear height. The varying radius is what
    // makes the room lopsided.
    std::uniform_real_distribution<double> azimuth (-180.0, 180.0), elevation (0.0, 80.0), radius (1.5, 4.0);
    std::vector<zk::orvane::model::Speaker> layout;
    for (int i = 0; i < count; ++i)
        layout.push_back (standard_layouts::speaker_towards (azimuth (random), elevation (random), radius (random), i));
    return layout;
}

// Compares with exact equality and no tolerance, since a faster search that adds, drops or
// reorders one corner would change centre, indices or planes.
TEST (Safe_zone, the_quick_search_finds_exactly_the_zone_of_the_plain_one)
{
    const std::vector<std::pair<const char*, std::vector<zk::orvane::model::Speaker>>> layouts{
        {"7.1.4", standard_layouts::layout_7_1_4()},
        {"dome 24", standard_layouts::dome_24()},
        {"dome 64", standard_layouts::dome_64()},
        {"ring 8", standard_layouts::ring_8()},
        {"scattered 12", scattered (12, 7)},
        {"scattered 40", scattered (40, 11)}};
    for (const auto& [name, layout] : layouts)
    {
        const auto shell = shell_of (layout);
        const auto expected = find (shell);
        const auto zone = zk::triangulation::find_safe_zone (shell);
        // Without this, two empty zones would agree and the case would prove nothing.
        EXPECT_FALSE (expected.triangles.empty()) << name;
        EXPECT_EQ (zone.center, expected.center) << name;
        // Must stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ (zone.triangles.size(), expected.triangles.size()) << name;
        for (std::size_t t = 0; t < zone.triangles.size(); ++t)
        {
            // Indices refer to the sorted corner list, so they match only if both searches found
            // the corners in the same order.
            EXPECT_EQ (zone.triangles[t].indices, expected.triangles[t].indices) << name << " face " << t;
            EXPECT_EQ (zone.triangles[t].vertices, expected.triangles[t].vertices) << name << " face " << t;
            EXPECT_EQ (zone.triangles[t].normal, expected.triangles[t].normal) << name << " face " << t;
            EXPECT_EQ (zone.triangles[t].offset, expected.triangles[t].offset) << name << " face " << t;
        }
    }
}
} // namespace safe_zone_reference
