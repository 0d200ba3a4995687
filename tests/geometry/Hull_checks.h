#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "orvn_math/Vec.h"

// Reference computations for hull tests, in double precision and by brute force.
namespace hull_checks
{
using Face = std::array<std::size_t, 3>;

inline Face sorted (Face face)
{
    std::sort (face.begin(), face.end());
    return face;
}

// An oriented plane through three of the points with no point above it.
struct Supporting_plane
{
    Face indices;
    glm::dvec3 normal;
    glm::dvec3 origin;

    double distance (const Vec3f& p) const { return glm::dot (normal, glm::dvec3 (p) - origin); }
};

// Every plane through three of the points that has all points on one side
// (within `tolerance`), by brute force in double precision. For points in general
// position these are exactly the hull faces.
inline std::vector<Supporting_plane> supporting_planes (const std::vector<Vec3f>& points, double tolerance = 1e-6)
{
    std::vector<Supporting_plane> planes;
    const auto n = points.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k)
            {
                const glm::dvec3 a (points[i]), b (points[j]), c (points[k]);
                glm::dvec3 normal = glm::cross (b - a, c - a);
                const double length = glm::length (normal);
                if (length < 1e-9)
                    continue;
                normal /= length;
                bool above = false;
                bool below = false;
                for (std::size_t m = 0; m < n && !(above && below); ++m)
                {
                    const double s = glm::dot (normal, glm::dvec3 (points[m]) - a);
                    above = above || s > tolerance;
                    below = below || s < -tolerance;
                }
                if (!(above && below))
                    planes.push_back ({{i, j, k}, above ? -normal : normal, a});
            }
    return planes;
}

inline std::set<Face> brute_force_faces (const std::vector<Vec3f>& points)
{
    std::set<Face> faces;
    for (const auto& plane : supporting_planes (points, 1e-9))
        faces.insert (plane.indices);
    return faces;
}

// Whether p lies within `margin` inside every plane; a negative margin asks for
// p to lie that far inside.
inline bool inside (const std::vector<Supporting_plane>& planes, const Vec3f& p, double margin = 0.0)
{
    for (const auto& plane : planes)
        if (plane.distance (p) > margin)
            return false;
    return true;
}

inline std::vector<Vec3f> random_in_ball (unsigned seed, std::size_t count)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> coordinate (-1.0f, 1.0f);
    std::vector<Vec3f> points;
    while (points.size() < count)
    {
        const Vec3f p (coordinate (generator), coordinate (generator), coordinate (generator));
        if (glm::dot (p, p) <= 1.0f)
            points.push_back (p);
    }
    return points;
}

inline std::vector<Vec3f> random_on_sphere (unsigned seed, std::size_t count)
{
    auto points = random_in_ball (seed, count);
    for (auto& p : points)
        p = glm::normalize (p);
    return points;
}

inline std::vector<Vec3f> cube_corners()
{
    std::vector<Vec3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back (i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    return corners;
}

inline std::vector<Vec3f> octahedron_corners()
{
    return {{1.0f, 0.0f, 0.0f},
            {-1.0f, 0.0f, 0.0f},
            {0.0f, 1.0f, 0.0f},
            {0.0f, -1.0f, 0.0f},
            {0.0f, 0.0f, 1.0f},
            {0.0f, 0.0f, -1.0f}};
}

inline std::vector<Vec3f> unit_tetrahedron()
{
    return {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
}
} // namespace hull_checks
