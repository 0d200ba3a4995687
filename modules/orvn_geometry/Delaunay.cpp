/*
 * Builds a Delaunay triangulation by inserting the points one at a time into a huge enclosing
 * triangle. Each insertion removes the triangles whose circumcircle holds the new point, keeps the
 * outline of the hole they leave, and joins every outline edge to the point. Circles are computed
 * once, when a triangle is made, and stored with its corner indices. Triangles that still touch
 * the enclosing triangle are dropped at the end.
 */
#include "Delaunay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

#include <juce_core/juce_core.h>

namespace zk::delaunay
{
namespace
{
    constexpr float epsilon = std::numeric_limits<float>::epsilon();

    // Working in coordinates scaled up by this factor lets the fixed float epsilon
    // act as a tolerance far below the spacing of real layouts.
    constexpr float coordinate_scale = 1024.0f;

    // Distance of the super-triangle's vertices from the centre of the points, in
    // multiples of the larger side of their bounding box.
    constexpr float super_triangle_reach = 1.0e5f;

    using Edge = std::pair<std::size_t, std::size_t>;

    // Triangles are stored without a fixed winding, so two neighbours may list their common edge
    // in either direction.
    bool same_edge (const Edge& a, const Edge& b)
    {
        return (a.first == b.first && a.second == b.second) || (a.first == b.second && a.second == b.first);
    }

    // Edges shared by two removed triangles are inner edges of the cavity: both
    // copies go. Of an edge seen three times the first copy stays.
    void remove_doubled_edges (std::vector<Edge>& edges)
    {
        // Signed, so that an empty list starts at -1 and the loop can end by stepping below zero.
        auto current = static_cast<std::ptrdiff_t> (edges.size()) - 1;
        while (current >= 0)
        {
            auto match = current - 1;
            while (match >= 0 &&
                   !same_edge (edges[static_cast<std::size_t> (match)], edges[static_cast<std::size_t> (current)]))
                --match;

            if (match < 0)
            {
                --current;
                continue;
            }
            // The higher index goes first, so that match still names the right element. With
            // current 5 and match 2, old element 4 moves to index 3, which is where current -= 2
            // continues.
            edges.erase (edges.begin() + current);
            edges.erase (edges.begin() + match);
            current -= 2;
        }
    }
} // namespace

Circumcircle circumcircle (const std::vector<Vec2f>& points, std::size_t i, std::size_t j, std::size_t k)
{
    jassert (i < points.size());
    jassert (j < points.size());
    jassert (k < points.size());
    // jassert only stops debug builds; this check also holds in release builds, before any point
    // is read.
    if (i >= points.size() || j >= points.size() || k >= points.size())
        throw std::out_of_range ("circumcircle: point index out of range");

    const double x1 = points[i].x, y1 = points[i].y;
    const double x2 = points[j].x, y2 = points[j].y;
    const double x3 = points[k].x, y3 = points[k].y;

    // A bisector's slope divides by the pair's height difference, so a level pair needs its own
    // branch: its bisector is vertical and the centre takes the pair's middle x.
    const bool first_pair_level = std::abs (y1 - y2) < epsilon;
    const bool second_pair_level = std::abs (y2 - y3) < epsilon;
    // Three points at one height have no circumcircle, even when they are distinct. triangulate
    // lets this exception through to its caller.
    if (first_pair_level && second_pair_level)
        throw std::runtime_error ("Eek! Coincident points!");

    const double mx1 = (x1 + x2) / 2.0;
    const double my1 = (y1 + y2) / 2.0;
    const double mx2 = (x2 + x3) / 2.0;
    const double my2 = (y2 + y3) / 2.0;

    double xc = 0.0;
    double yc = 0.0;
    // For (0,0), (2,0), (0,2) the first pair is level: xc = 1, m2 = 1 and yc = 1, which gives a
    // squared radius of 2.
    if (first_pair_level)
    {
        const double m2 = -(x3 - x2) / (y3 - y2);
        xc = mx1;
        yc = m2 * (xc - mx2) + my2;
    }
    else if (second_pair_level)
    {
        const double m1 = -(x2 - x1) / (y2 - y1);
        xc = mx2;
        yc = m1 * (xc - mx1) + my1;
    }
    else
    {
        const double m1 = -(x2 - x1) / (y2 - y1);
        const double m2 = -(x3 - x2) / (y3 - y2);
        xc = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
        // The height comes from the bisector of the pair further apart in y, whose slope has the
        // larger divisor and suffers less from rounding.
        yc = std::abs (y1 - y2) > std::abs (y2 - y3) ? m1 * (xc - mx1) + my1 : m2 * (xc - mx2) + my2;
    }

    const double dx = x2 - xc;
    const double dy = y2 - yc;
    return {i, j, k, xc, yc, dx * dx + dy * dy};
}

std::vector<std::array<std::size_t, 3>> triangulate (std::vector<Vec2f> points)
{
    // The points are the function's own copy, and a power of two as the factor changes only their
    // exponents, so the scaling itself adds no rounding.
    for (auto& point : points)
        point *= coordinate_scale;

    const std::size_t n = points.size();
    if (n < 3)
        return {};

    // Sorting indices instead of points keeps the caller's numbering for the result. The loop
    // below walks them backwards: x values 3, 1, 3 are inserted as points 2, 0, 1.
    std::vector<std::size_t> order (n);
    std::iota (order.begin(), order.end(), std::size_t{0});
    std::stable_sort (
        order.begin(), order.end(), [&] (std::size_t a, std::size_t b) { return points[a].x < points[b].x; });

    float min_x = std::numeric_limits<float>::max(), max_x = -std::numeric_limits<float>::max();
    float min_y = std::numeric_limits<float>::max(), max_y = -std::numeric_limits<float>::max();
    for (const auto& point : points)
    {
        min_x = std::min (min_x, point.x);
        max_x = std::max (max_x, point.x);
        min_y = std::min (min_y, point.y);
        max_y = std::max (max_y, point.y);
    }
    const float dx = max_x - min_x;
    const float dy = max_y - min_y;
    // Zero when all points coincide; the three outer vertices then coincide too, and the first
    // circumcircle call throws.
    const float dmax = std::max (dx, dy);
    const float xmid = min_x + dx / 2.0f;
    const float ymid = min_y + dy / 2.0f;

    // Far enough out that no circumcircle through a super vertex reaches past a
    // hull edge of the points: a smaller super-triangle loses thin triangles along
    // the boundary, leaving gaps in the cover of the convex hull.
    points.emplace_back (xmid - super_triangle_reach * dmax, ymid - super_triangle_reach * dmax);
    points.emplace_back (xmid, ymid + super_triangle_reach * dmax);
    points.emplace_back (xmid + super_triangle_reach * dmax, ymid - super_triangle_reach * dmax);

    std::vector<Circumcircle> working{circumcircle (points, n, n + 1, n + 2)};
    std::vector<Edge> edges;

    for (auto position = order.rbegin(); position != order.rend(); ++position)
    {
        const std::size_t p = *position;
        const float px = points[p].x;
        const float py = points[p].y;

        edges.clear();
        // Walking backwards lets erase shift only triangles that were tested already. The corners
        // are copied into edges first, since erase invalidates circle.
        for (auto index = static_cast<std::ptrdiff_t> (working.size()) - 1; index >= 0; --index)
        {
            const auto& circle = working[static_cast<std::size_t> (index)];
            const double ex = px - circle.center_x;
            const double ey = py - circle.center_y;
            // A point on the circle counts as inside, so a fourth point on a common circle
            // replaces the triangle rather than leaving it in place.
            if (ey * ey + ex * ex - circle.radius_squared <= epsilon)
            {
                edges.emplace_back (circle.i, circle.j);
                edges.emplace_back (circle.j, circle.k);
                edges.emplace_back (circle.k, circle.i);
                working.erase (working.begin() + index);
            }
        }

        // What remains is the outline of the hole: two removed triangles with a common edge give
        // six edges, of which four stay and form four new triangles.
        remove_doubled_edges (edges);

        for (auto edge = edges.rbegin(); edge != edges.rend(); ++edge)
            working.push_back (circumcircle (points, edge->first, edge->second, p));
    }

    std::vector<std::array<std::size_t, 3>> triangles;
    // Indices from n upwards belong to the enclosing triangle and do not exist in the caller's
    // vector.
    for (const auto& circle : working)
        if (circle.i < n && circle.j < n && circle.k < n)
            triangles.push_back ({circle.i, circle.j, circle.k});
    return triangles;
}
} // namespace zk::delaunay
