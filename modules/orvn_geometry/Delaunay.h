#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "orvn_math/Vec.h"

// Delaunay triangulation of points in the plane by incremental insertion
// (Bowyer-Watson): a super-triangle holds every point, and each inserted point
// replaces the triangles whose circumcircle contains it by a fan over the cavity.
namespace zk::delaunay
{
// One triangle of the working list, with its circumcircle in scaled coordinates.
// Double precision: circles through the far-out super-triangle vertices are huge,
// and in float their rounding would decide which triangles a point removes.
struct Circumcircle
{
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t k = 0;
    double center_x = 0.0;
    double center_y = 0.0;
    // Squared distance from the centre to vertex j.
    double radius_squared = 0.0;
};

// Index triples into `points`, orientation not normalised. Fewer than three points
// give no triangle. Points are taken by value: the caller's vector is unchanged.
// Throws std::runtime_error("Eek! Coincident points!") when three points of a
// triangle share (within float epsilon) one y value, which includes coincident
// points and an input whose points are all identical.
std::vector<std::array<std::size_t, 3>> triangulate (std::vector<Vec2f> points);

// The circle through points i, j and k, found by intersecting perpendicular
// bisectors. Throws std::out_of_range for an index outside `points` and
// std::runtime_error("Eek! Coincident points!") as above.
Circumcircle circumcircle (const std::vector<Vec2f>& points, std::size_t i, std::size_t j, std::size_t k);
} // namespace zk::delaunay
