/*
 * Feeds find_convex_hull known solids, random clouds, degenerate sets and speaker rings, then
 * checks the returned triangles against written-out values, a brute-force hull, or properties such
 * as paired edges and points lying below the facets. Small helpers reduce the triangles to faces,
 * vertices or directed edges, so the checks built on them do not depend on the order in which the
 * hull was found. The hull search reports trouble as text, so the captures are created before the
 * call and read after it. Where points are scaled, the distance tolerances are scaled with them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "Hull_checks.h"
#include "Standard_layouts.h"
#include "common/Log_capture.h"
#include "orvn_geometry/Convex_hull.h"
#include "orvn_geometry/Speaker_post_processing.h"

namespace
{
using zk::triangulation::find_convex_hull;
using zk::triangulation::Triangle;

// Sorting the indices drops winding and starting corner, so {2, 3, 1} and {1, 2, 3} count as one
// face. The set also swallows a triangle returned twice, so callers that care about duplicates
// must check the list's size as well.
std::set<hull_checks::Face> faces_of (const std::vector<Triangle>& triangles)
{
    std::set<hull_checks::Face> faces;
    for (const auto& t : triangles)
        faces.insert (hull_checks::sorted (t.indices));
    return faces;
}

// Counts the distinct points the triangles use, not the points passed to the hull. Points inside
// the hull belong to no triangle and must stay out of the 2V - 4 rule.
std::size_t vertex_count (const std::vector<Triangle>& triangles)
{
    std::set<std::size_t> vertices;
    for (const auto& t : triangles)
        vertices.insert (t.indices.begin(), t.indices.end());
    return vertices.size();
}

// Every point lies inside the plane of every triangle or on it.
void expect_all_points_inside (const std::vector<Triangle>& triangles, const std::vector<Vec3f>& points)
{
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (std::size_t p = 0; p < points.size(); ++p)
            EXPECT_LE (triangles[t].signed_distance (points[p]), 1e-5f) << "point " << p << " above triangle " << t;
}

TEST (Convex_hull, unit_tetrahedron_gives_its_four_faces_in_search_order)
{
    // Both captures must exist before the hull call, or text written during it would be missed.
    Stream_capture clog;
    Juce_log_capture log;
    const auto points = hull_checks::unit_tetrahedron();
    const auto triangles = find_convex_hull (points);

    // A fatal check, because the loop below reads triangles[0] to triangles[3].
    ASSERT_EQ (triangles.size(), 4u);
    // Compared in exact order, so this pins both the search order and the winding. Seen from
    // outside, the corners run counter-clockwise: with corner 0 at the origin, 1 on x and 2 on y,
    // the face {0, 2, 1} has the normal y cross x = -z.
    const std::array<std::array<std::size_t, 3>, 4> indices{{{2, 3, 1}, {1, 3, 0}, {0, 2, 1}, {3, 2, 0}}};
    // About 0.577. It serves twice for the slanted face x + y + z = 1: as each component of its
    // unit normal and as its distance from the origin. The other three faces pass through the
    // origin, so their offsets are 0.
    const float third = 1.0f / std::sqrt (3.0f);
    const std::array<Vec3f, 4> normals{
        Vec3f (third, third, third), Vec3f (0.0f, -1.0f, 0.0f), Vec3f (0.0f, 0.0f, -1.0f), Vec3f (-1.0f, 0.0f, 0.0f)};
    const std::array<float, 4> offsets{third, 0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (triangles[i].indices, indices[i]) << "triangle " << i;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR (triangles[i].normal[c], normals[i][c], 1e-6f) << "triangle " << i;
        EXPECT_NEAR (triangles[i].offset, offsets[i], 1e-6f) << "triangle " << i;
        for (std::size_t v = 0; v < 3; ++v)
            EXPECT_EQ (triangles[i].vertices[v], points[indices[i][v]]);
    }
    EXPECT_EQ (clog.text(), "");
    EXPECT_TRUE (log.lines.empty());
}

struct Solid_case
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<Vec3f> points;
    // Expected count after flat faces are split into triangles: the cube's 6 squares give 12, the
    // octahedron's 8 faces stay 8.
    std::size_t triangles;
};

class Convex_hull_solids : public testing::TestWithParam<Solid_case>
{
};

TEST_P (Convex_hull_solids, faces_point_away_from_the_centre)
{
    Stream_capture clog;
    const auto& solid = GetParam();
    const auto triangles = find_convex_hull (solid.points);
    EXPECT_EQ (triangles.size(), solid.triangles);
    expect_all_points_inside (triangles, solid.points);
    // The origin must lie clearly below each facet. A collapsed triangle with a zero normal and
    // offset would have distance 0 to every point and pass the containment check above, but it
    // fails here.
    for (const auto& t : triangles)
        EXPECT_LT (t.signed_distance (Vec3f (0.0f)), -0.1f);
    EXPECT_EQ (clog.text(), "");
}

INSTANTIATE_TEST_SUITE_P (Convex_hull,
                          Convex_hull_solids,
                          testing::Values (Solid_case{"cube", hull_checks::cube_corners(), 12},
                                           Solid_case{"octahedron", hull_checks::octahedron_corners(), 8}),
                          [] (const auto& info) { return std::string (info.param.name); });

struct Cloud_case
{
    const char* name;
    std::vector<Vec3f> points;
};

class Convex_hull_clouds : public testing::TestWithParam<Cloud_case>
{
};

TEST_P (Convex_hull_clouds, matches_brute_force)
{
    Stream_capture clog;
    Juce_log_capture log;
    const auto& points = GetParam().points;
    const auto triangles = find_convex_hull (points);

    // Comparing whole sets finds missing faces as well as extra ones.
    EXPECT_EQ (faces_of (triangles), hull_checks::brute_force_faces (points));
    // Euler's formula for a closed triangulated surface: 20 corners need 36 triangles. The left
    // side counts the list itself, so a duplicate hidden by faces_of shows up here. An empty
    // result fails too, since 0 - 4 wraps round to a huge unsigned number.
    EXPECT_EQ (triangles.size(), 2 * vertex_count (triangles) - 4);
    expect_all_points_inside (triangles, points);
    EXPECT_EQ (clog.text(), "");
    EXPECT_TRUE (log.lines.empty());
}

// The second argument is the point count and matches the name; the first differs per case to give
// different clouds. Ball clouds can leave points inside the hull, while points on a sphere are
// corners.
INSTANTIATE_TEST_SUITE_P (Convex_hull,
                          Convex_hull_clouds,
                          testing::Values (Cloud_case{"ball_10", hull_checks::random_in_ball (11, 10)},
                                           Cloud_case{"ball_40", hull_checks::random_in_ball (12, 40)},
                                           Cloud_case{"ball_120", hull_checks::random_in_ball (13, 120)},
                                           Cloud_case{"sphere_20", hull_checks::random_on_sphere (14, 20)},
                                           Cloud_case{"sphere_80", hull_checks::random_on_sphere (15, 80)},
                                           Cloud_case{"sphere_150", hull_checks::random_on_sphere (16, 150)}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Convex_hull, indices_follow_the_callers_order)
{
    auto points = hull_checks::random_in_ball (21, 30);
    const auto original = faces_of (find_convex_hull (points));
    // Point i moves to position 29 - i, so the same hull must come back under renumbered indices.
    std::reverse (points.begin(), points.end());
    const auto reversed = faces_of (find_convex_hull (points));

    // Translates the reversed indices back. A face {0, 5, 12} becomes {29, 24, 17}, which is out
    // of order and has to be sorted again before it can equal {17, 24, 29}. The 29 is tied to the
    // 30 points drawn above.
    std::set<hull_checks::Face> mapped;
    for (const auto& face : reversed)
        mapped.insert (hull_checks::sorted ({29 - face[0], 29 - face[1], 29 - face[2]}));
    EXPECT_EQ (mapped, original);
}

struct Degenerate_case
{
    const char* name;
    std::vector<Vec3f> points;
};

class Convex_hull_degenerate : public testing::TestWithParam<Degenerate_case>
{
};

TEST_P (Convex_hull_degenerate, no_simplex_gives_nothing)
{
    Stream_capture clog;
    EXPECT_TRUE (find_convex_hull (GetParam().points).empty());
    // The exact text, newline included, shows that the search stopped for want of a starting
    // simplex and printed nothing else.
    EXPECT_EQ (clog.text(), "empty simplex\n");
}

// None of these sets holds four points that span a volume: there are too few points, they all
// coincide, or they lie on one line. Points spread over a plane have their own test, because
// rounding may let them through this stage.
INSTANTIATE_TEST_SUITE_P (
    Convex_hull,
    Convex_hull_degenerate,
    testing::Values (Degenerate_case{"none", {}},
                     Degenerate_case{"one", {{1.0f, 2.0f, 3.0f}}},
                     Degenerate_case{"two", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}},
                     Degenerate_case{"three", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}},
                     Degenerate_case{"copies", std::vector<Vec3f> (6, Vec3f (0.5f, -0.25f, 2.0f))},
                     Degenerate_case{"line",
                                     {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}}}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Convex_hull, flat_points_never_pass_as_a_hull)
{
    Stream_capture clog;
    // The corners of a unit square and one point inside it, all at z = 0.
    const std::vector<Vec3f> flat{
        {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.3f, 0.6f, 0.0f}};
    // Two outcomes are accepted: no simplex at all, or a flattened one that the final check
    // reports. In both the caller can tell from the text that this is no hull.
    const auto triangles = find_convex_hull (flat);
    if (triangles.empty())
    {
        EXPECT_EQ (clog.text(), "empty simplex\n");
        return;
    }
    // A simplex flattened by rounding: its facets are returned, but the check fails.
    EXPECT_EQ (triangles.size(), 4u);
    // The message comes although the list is not empty, so a non-empty result alone does not prove
    // success.
    EXPECT_EQ (clog.text(), "empty convex hull\n");
    // With every z at 0, the cross product of two edges has no x or y part, so its unit vector is
    // exactly 1 or -1 in z. A zero normal would fail.
    for (const auto& t : triangles)
        EXPECT_EQ (std::abs (t.normal.z), 1.0f);
}

// Every edge runs once in each direction: the triangles close up into one
// consistently oriented surface.
void expect_closed_surface (const std::vector<Triangle>& triangles)
{
    // Keyed by direction: {1, 0} and {0, 1} are separate entries.
    std::map<std::pair<std::size_t, std::size_t>, int> edges;
    // The triangle {0, 2, 1} adds 0-2, 2-1 and 1-0; its neighbour {1, 3, 0} adds 0-1, the partner
    // of 1-0.
    for (const auto& t : triangles)
        for (std::size_t v = 0; v < 3; ++v)
            ++edges[{t.indices[v], t.indices[(v + 1) % 3]}];
    // An empty list passes this loop, so callers check the triangle count themselves.
    for (const auto& [edge, count] : edges)
    {
        // A count of 2 means a repeated triangle or a neighbour wound the wrong way; a missing
        // reverse edge below means a hole.
        EXPECT_EQ (count, 1) << "edge " << edge.first << "-" << edge.second;
        EXPECT_EQ (edges.count ({edge.second, edge.first}), 1u) << "edge " << edge.first << "-" << edge.second;
    }
}

// Keeps the speakers' order, so a point number in a failure message is also the index of the
// processed speaker.
std::vector<Vec3f> positions_of (const std::vector<zk::orvane::model::Speaker>& speakers)
{
    std::vector<Vec3f> positions;
    for (const auto& s : speakers)
        positions.emplace_back (s.position.x, s.position.y, s.position.z);
    return positions;
}

struct Layout_case
{
    const char* name;
    std::vector<zk::orvane::model::Speaker> speakers;
};

class Convex_hull_layouts : public testing::TestWithParam<Layout_case>
{
};

// Speaker layouts are full of points sharing a plane (rings, their floor twins),
// at coordinates of metres and beyond. Their hull must still be the exact hull.
TEST_P (Convex_hull_layouts, processed_speakers_give_a_closed_hull_around_all_of_them)
{
    const auto processed = zk::orvane::model::post_process_speakers (GetParam().speakers, false);
    for (const float scale : {1.0f, 1000.0f})
    {
        // Built afresh for each scale, so the factors 1 and 1000 do not multiply up.
        auto points = positions_of (processed.speakers);
        for (auto& p : points)
            p *= scale;

        Stream_capture clog;
        Juce_log_capture log;
        const auto triangles = find_convex_hull (points);
        // Four triangles are the fewest that can enclose a volume. Stopping here keeps the loops
        // below from passing on an empty list.
        ASSERT_GE (triangles.size(), 4u) << "scale " << scale;
        EXPECT_EQ (clog.text(), "") << "scale " << scale;
        EXPECT_TRUE (log.lines.empty()) << "scale " << scale;
        expect_closed_surface (triangles);
        // A unit normal has length 1 and a collapsed triangle's is near 0, so 0.5 separates them
        // clearly.
        for (const auto& t : triangles)
            EXPECT_GT (glm::length (t.normal), 0.5f) << "degenerate triangle at scale " << scale;

        // Inside or on every facet, by a margin of rounding relative to the size.
        const auto planes = hull_checks::supporting_planes (points, 1e-6 * scale);
        // Coplanar points can be split into triangles in several valid ways, so facets are
        // compared by plane and distance here, not index by index as for the random clouds.
        for (std::size_t t = 0; t < triangles.size(); ++t)
            for (std::size_t p = 0; p < points.size(); ++p)
                EXPECT_LE (triangles[t].signed_distance (points[p]), 1e-5f * scale)
                    << "point " << p << " above triangle " << t << " at scale " << scale;
        // And the triangles reach every corner of the brute-force hull.
        for (const auto& plane : planes)
            for (const auto& t : triangles)
                for (const auto& v : t.vertices)
                    EXPECT_LE (plane.distance (v), 1e-5 * scale);
    }
}

INSTANTIATE_TEST_SUITE_P (Convex_hull,
                          Convex_hull_layouts,
                          testing::Values (Layout_case{"stereo", standard_layouts::stereo()},
                                           Layout_case{"ring_5_0", standard_layouts::ring_5_0()},
                                           Layout_case{"ring_8", standard_layouts::ring_8()},
                                           Layout_case{"layout_7_1_4", standard_layouts::layout_7_1_4()},
                                           Layout_case{"dome_24", standard_layouts::dome_24()},
                                           Layout_case{"dome_64", standard_layouts::dome_64()}),
                          [] (const auto& info) { return std::string (info.param.name); });

struct Prism_case
{
    const char* name;
    int speakers;
    float elevation_degrees;
    // Distance from the origin to a speaker, not the ring's own radius: at 2.5 and 35 degrees the
    // ring is about 2.05 wide from its axis and 1.43 high.
    float radius;
};

class Convex_hull_ring_prisms : public testing::TestWithParam<Prism_case>
{
};

// A ring of speakers above its floor twins: two flat caps of many coplanar
// points and side facets parallel to the self-check's ray.
TEST_P (Convex_hull_ring_prisms, pass_the_self_check_at_every_scale)
{
    const auto& ring = GetParam();
    for (const float scale : {0.1f, 1.0f, 17.8f, 1000.0f})
    {
        std::vector<Vec3f> points;
        const float elevation = ring.elevation_degrees * 3.14159265f / 180.0f;
        for (int i = 0; i < ring.speakers; ++i)
        {
            // Steps evenly round the circle from -z towards +x; ten speakers stand 36 degrees
            // apart.
            const float azimuth = 2.0f * 3.14159265f * static_cast<float> (i) / static_cast<float> (ring.speakers);
            const Vec3f p (ring.radius * std::sin (azimuth) * std::cos (elevation),
                           ring.radius * std::sin (elevation),
                           -ring.radius * std::cos (azimuth) * std::cos (elevation));
            points.push_back (p * scale);
            // Takes x and z from the unscaled p and scales once, so the twin stays exactly below
            // its speaker and the floor lies at -scale. Speaker i has index 2i and its twin 2i +
            // 1.
            points.push_back (Vec3f (p.x, -1.0f, p.z) * scale);
        }

        Stream_capture clog;
        Juce_log_capture log;
        const auto triangles = find_convex_hull (points);
        EXPECT_EQ (clog.text(), "") << "scale " << scale;
        EXPECT_TRUE (log.lines.empty()) << "scale " << scale;
        // Every point is a vertex: 2V - 4 triangles.
        EXPECT_EQ (triangles.size(), 2 * points.size() - 4) << "scale " << scale;
        expect_closed_surface (triangles);
        for (std::size_t t = 0; t < triangles.size(); ++t)
            for (std::size_t p = 0; p < points.size(); ++p)
                EXPECT_LE (triangles[t].signed_distance (points[p]), 1e-5f * scale)
                    << "point " << p << " above triangle " << t << " at scale " << scale;
    }
}

// For five speakers, V = 10 and 16 triangles are expected: 3 for each five-sided cap and 2 for
// each of the 5 side faces.
INSTANTIATE_TEST_SUITE_P (Convex_hull,
                          Convex_hull_ring_prisms,
                          testing::Values (Prism_case{"ring_5_low", 5, 3.0f, 1.4f},
                                           Prism_case{"ring_8_level", 8, 0.0f, 2.0f},
                                           Prism_case{"ring_10", 10, 20.0f, 1.7f},
                                           Prism_case{"ring_16_raised", 16, 35.0f, 2.5f},
                                           Prism_case{"ring_22", 22, 12.0f, 2.9f}),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
