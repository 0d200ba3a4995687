#pragma once

#include <vector>

#include "orvn_geometry/Triangle.h"
#include "orvn_math/Vec.h"

namespace zk::triangulation
{
// The listener's safe zone of a triangle shell: the points on the inner side of
// every triangle's plane (within 1 mm), a convex polytope.
struct Safe_zone
{
    // Faces of the polytope, normals pointing out of it. Their `indices` refer to
    // an internal corner list that is not returned: use vertices, normal, offset.
    std::vector<Triangle> triangles;
    // Centroid of the polytope's corners; (0, 0, 0) when there is no safe zone.
    Vec3f center{};
};

// A closed shell of panning triangles over `points` (speaker positions in room
// space, y up). The directions of the points seen from a projection centre just
// above the floor, (center.x, -0.9, center.z), are unrolled into a plane and
// triangulated there, the horizontal outline is triangulated once more as a floor
// cap, and every triangle is oriented with its normal pointing away from the
// projection centre. Only x and z of `center` are used. Fewer than three points
// give no triangle. Throws std::runtime_error("Eek! Coincident points!") when the
// planar triangulation meets coincident points.
std::vector<Triangle> _triangulate (const std::vector<Vec3f>& points, Vec3f center);

// The safe zone of a shell made by _triangulate: the common points of every three
// triangle planes that lie inside all planes (within 1 mm), rounded to millimetres
// and de-duplicated, and their convex hull. No safe zone (empty triangles, centre
// (0, 0, 0)) for three triangles or fewer, or fewer than four such corners.
Safe_zone find_safe_zone (const std::vector<Triangle>& triangles);
} // namespace zk::triangulation
