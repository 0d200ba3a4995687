#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "orvn_math/Vec.h"

namespace zk::triangulation
{
// One triangle of a speaker layout: a panning triangle of the speaker shell or a
// face of the listener's safe zone. The loudspeaker mixer shoots rays against it.
//
// Plane convention: for a point p, dot(normal, p) - offset is its signed distance
// from the plane, positive on the side the normal points to. The normal follows
// the vertex order (counter-clockwise seen from the side it points to), so
// producers orient triangles by the order in which they store the indices.
struct Triangle
{
    // Vertex indices into the point list that was triangulated, in vertex order.
    std::array<std::size_t, 3> indices{};
    // (v1 - v0) x (v2 - v0), of unit length unless the triangle is degenerate
    // (collinear or coincident vertices), when it stays the zero vector.
    Vec3f normal{};
    // dot(normal, v0).
    float offset = 0.0f;
    // v0, v1, v2: the positions of the indexed points.
    std::array<Vec3f, 3> vertices{};

    Triangle() = default;

    // Looks the three vertices up in `points` and derives normal and offset from
    // them. Throws std::out_of_range when an index is outside `points`.
    Triangle (std::size_t i0, std::size_t i1, std::size_t i2, const std::vector<Vec3f>& points);

    // The signed distance of p from the plane (see above).
    float signed_distance (const Vec3f& p) const { return glm::dot (normal, p) - offset; }
};
} // namespace zk::triangulation
