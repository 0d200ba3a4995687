#pragma once

#include <vector>

#include "orvn_geometry/Triangle.h"
#include "orvn_math/Vec.h"

namespace zk::triangulation
{
// The triangles of the convex hull of `points`, one per hull facet, with indices
// into `points`, normals pointing out of the hull and vertices counter-clockwise
// seen from outside. Which of the possible splits a face of four or more coplanar
// points gets depends on the order of `points`.
//
// Logs "empty simplex" and returns nothing when the points span no volume
// (fewer than four points, or all on one plane, line or point). Logs
// "empty convex hull" when the finished hull fails its self-check, and returns
// its triangles all the same.
std::vector<Triangle> find_convex_hull (const std::vector<Vec3f>& points);
} // namespace zk::triangulation
