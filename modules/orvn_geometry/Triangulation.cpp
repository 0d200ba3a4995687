#include "Triangulation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <glm/common.hpp>

#include <juce_core/juce_core.h>

#include "orvn_geometry/Convex_hull.h"
#include "orvn_geometry/Delaunay.h"
#include "orvn_geometry/Outline.h"

namespace zk::triangulation
{
namespace
{
    // Just above the floor of the extruded speakers (-1 m): directions to floor
    // speakers stay distinct, and upper speakers spread over the unrolled plane.
    constexpr float projection_height = -0.9f;

    // How far outside a plane a safe-zone corner may lie: 1 mm.
    constexpr float plane_tolerance = 0.001f;

    // Unrolls directions q (length 2 around the projection centre) into the plane,
    // as seen from one unit below the sphere centre: u turns about the front/back
    // axis from straight up towards +x, v is the elevation towards +z.
    std::vector<Vec2f> unroll (const std::vector<Vec3f>& directions)
    {
        std::vector<Vec2f> unrolled;
        unrolled.reserve (directions.size());
        for (const auto& q : directions)
        {
            const Vec3f lifted = q + Vec3f (0.0f, 1.0f, 0.0f);
            const float squared = math::length_squared (lifted);
            const float r = squared == 0.0f ? 0.0f : std::sqrt (squared);
            // Rounding can put |q.z| a hair above r; asin must not see that.
            const float sine = std::clamp (q.z / r, -1.0f, 1.0f);
            unrolled.emplace_back (std::atan2 (q.x, q.y + 1.0f), std::asin (sine));
        }
        return unrolled;
    }

    // Stretches u and v separately onto [-1, 1], unless either of them has no extent.
    void rescale (std::vector<Vec2f>& points)
    {
        Vec2f lowest (std::numeric_limits<float>::max());
        Vec2f highest (-std::numeric_limits<float>::max());
        for (const auto& p : points)
        {
            lowest = glm::min (lowest, p);
            highest = glm::max (highest, p);
        }
        if (lowest.x == highest.x || lowest.y == highest.y)
            return;
        for (auto& p : points)
            p = 2.0f * (p - lowest) / (highest - lowest) - 1.0f;
    }

    // The triangulated floor under the outline of the directions in the horizontal plane.
    std::vector<std::array<std::size_t, 3>> floor_cap (const std::vector<Vec3f>& directions)
    {
        std::vector<Vec2f> horizontal;
        horizontal.reserve (directions.size());
        for (const auto& q : directions)
            horizontal.emplace_back (q.x, q.z);
        const auto outline = walk_outline (horizontal);

        std::vector<Vec2f> outline_points;
        for (const auto index : outline.indices)
            outline_points.push_back (horizontal[index]);
        auto cap = delaunay::triangulate (outline_points);
        for (auto& triangle : cap)
            for (auto& k : triangle)
                k = outline.indices[k];
        return cap;
    }

    float round_to_millimetres (float value)
    {
        const float rounded = std::round (value * 1000.0f) / 1000.0f;
        return std::abs (rounded) < 0.001f ? 0.0f : rounded;
    }

    bool lexicographically_less (const Vec3f& a, const Vec3f& b)
    {
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        return a.z < b.z;
    }
} // namespace

std::vector<Triangle> _triangulate (const std::vector<Vec3f>& points, Vec3f center)
{
    const Vec3f projection_centre (center.x, projection_height, center.z);

    std::vector<Vec3f> directions;
    directions.reserve (points.size());
    for (const auto& p : points)
        directions.push_back (math::normalized_or_zero (p - projection_centre) * 2.0f);

    auto unrolled = unroll (directions);
    rescale (unrolled);
    auto index_triples = delaunay::triangulate (unrolled);

    jassert (points.size() > 2);
    const auto cap = floor_cap (directions);
    index_triples.insert (index_triples.end(), cap.begin(), cap.end());

    std::vector<Triangle> triangles;
    triangles.reserve (index_triples.size());
    for (const auto& [i0, i1, i2] : index_triples)
    {
        const Vec3f& a = points[i0];
        const Vec3f normal = math::normalized_or_zero (glm::cross (points[i1] - a, points[i2] - a));
        const bool faces_the_centre = glm::dot (normal, projection_centre) - glm::dot (normal, a) > 0.0f;
        if (faces_the_centre)
            triangles.emplace_back (i1, i0, i2, points);
        else
            triangles.emplace_back (i0, i1, i2, points);
    }
    return triangles;
}

Safe_zone find_safe_zone (const std::vector<Triangle>& triangles)
{
    Safe_zone zone;
    if (triangles.size() <= 3)
        return zone;

    // A candidate is almost always outside, and the planes that put the last ones outside
    // usually put the next one out too: the planes are asked from the last that did on, round
    // the list, which ends most checks after a plane or two.
    std::size_t last_outside = 0;
    const auto inside_every_plane = [&] (const Vec3f& corner)
    {
        const std::size_t count = triangles.size();
        for (std::size_t step = 0, m = last_outside; step < count; ++step, m = m + 1 == count ? 0 : m + 1)
            if (!(triangles[m].signed_distance (corner) <= plane_tolerance))
            {
                last_outside = m;
                return false;
            }
        return true;
    };

    // Every three planes in their order in the list; the corners are sorted below, so the
    // order they are found in does not matter. For each pair of planes the corners with every
    // later third plane are worked out in one pass over plain arrays (which the compiler runs
    // several at a time), each value by the very operations glm's cross and dot use, in their
    // order: the same bits as the corner of three planes taken one by one.
    const std::size_t count = triangles.size();
    std::vector<float> nx (count), ny (count), nz (count), offsets (count);
    for (std::size_t k = 0; k < count; ++k)
    {
        nx[k] = triangles[k].normal.x;
        ny[k] = triangles[k].normal.y;
        nz[k] = triangles[k].normal.z;
        offsets[k] = triangles[k].offset;
    }
    std::vector<float> cx (count), cy (count), cz (count), dets (count), distances (count);
    std::vector<Vec3f> corners;
    for (std::size_t i = 0; i + 2 < count; ++i)
    {
        const Vec3f a = triangles[i].normal;
        const float o1 = triangles[i].offset;
        for (std::size_t j = i + 1; j + 1 < count; ++j)
        {
            const Vec3f b = triangles[j].normal;
            const float o2 = triangles[j].offset;
            const Vec3f n12 = glm::cross (a, b);
            // The plane that put the last candidate outside is asked in the same pass.
            const Triangle& first_plane = triangles[last_outside];
            for (std::size_t k = j + 1; k < count; ++k)
            {
                // n23 = cross (b, c), det = dot (a, n23), n31 = cross (c, a)
                const float n23x = b.y * nz[k] - ny[k] * b.z;
                const float n23y = b.z * nx[k] - nz[k] * b.x;
                const float n23z = b.x * ny[k] - nx[k] * b.y;
                const float det = a.x * n23x + a.y * n23y + a.z * n23z;
                const float n31x = ny[k] * a.z - a.y * nz[k];
                const float n31y = nz[k] * a.x - a.z * nx[k];
                const float n31z = nx[k] * a.y - a.x * ny[k];
                dets[k] = det;
                cx[k] = (o1 * n23x + o2 * n31x + offsets[k] * n12.x) / det;
                cy[k] = (o1 * n23y + o2 * n31y + offsets[k] * n12.y) / det;
                cz[k] = (o1 * n23z + o2 * n31z + offsets[k] * n12.z) / det;
                // signed_distance: dot (normal, corner) - offset
                distances[k] = first_plane.normal.x * cx[k] + first_plane.normal.y * cy[k] +
                               first_plane.normal.z * cz[k] - first_plane.offset;
            }
            for (std::size_t k = j + 1; k < count; ++k)
            {
                if (dets[k] == 0.0f || !(distances[k] <= plane_tolerance))
                    continue;
                const Vec3f corner (cx[k], cy[k], cz[k]);
                if (inside_every_plane (corner))
                    corners.push_back (corner);
            }
        }
    }

    for (auto& corner : corners)
        for (int c = 0; c < 3; ++c)
            corner[c] = round_to_millimetres (corner[c]);
    std::sort (corners.begin(), corners.end(), lexicographically_less);
    corners.erase (std::unique (corners.begin(), corners.end()), corners.end());
    if (corners.size() < 4)
        return zone;

    zone.triangles = find_convex_hull (corners);
    jassert (!corners.empty());
    Vec3f sum (0.0f);
    for (const auto& corner : corners)
        sum += corner;
    zone.center = sum * (1.0f / static_cast<float> (corners.size()));
    return zone;
}
} // namespace zk::triangulation
