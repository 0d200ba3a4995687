#include "Convex_hull.h"

#include <cfloat>
#include <iostream>

#include "orvn_geometry/Quick_hull.h"

namespace zk::triangulation
{
namespace
{
    // Room coordinates (metres) are scaled up before the hull is built.
    constexpr float hull_scale = 1002.4f;
    // Singular determinants are detected with an absolute threshold; distances use
    // a tolerance scaled to the points, as rounding noise grows with them.
    constexpr float pivot_tolerance = FLT_EPSILON;
} // namespace

std::vector<Triangle> find_convex_hull (const std::vector<Vec3f>& points)
{
    std::vector<Vec3f> scaled (points);
    for (auto& point : scaled)
        point *= hull_scale;

    using Hull = quick_hull<std::vector<Vec3f>::const_iterator>;
    Hull hull (3, Hull::relative_tolerance (scaled.cbegin(), scaled.cend(), 3), pivot_tolerance);
    if (!hull.build_simplex (scaled.cbegin(), scaled.cend()) || hull.facets.size() != 4)
    {
        std::clog << "empty simplex" << std::endl;
        return {};
    }
    hull.expand_hull();
    hull.compact_facets();
    if (!hull.verify_hull())
        std::clog << "empty convex hull" << std::endl;

    std::vector<Triangle> triangles;
    triangles.reserve (hull.facets.size());
    for (const auto& facet : hull.facets)
    {
        const auto index = [&] (std::size_t k)
        { return static_cast<std::size_t> (facet.vertices[k] - scaled.cbegin()); };
        triangles.emplace_back (index (0), index (1), index (2), points);
    }
    return triangles;
}
} // namespace zk::triangulation
