#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>

namespace zk::triangulation
{
struct Outline
{
    // Point indices in walk order, starting at the first point with the smallest x.
    std::vector<std::size_t> indices;
    // False when the walk was stopped after visiting every point once without
    // getting back to its start (possible for degenerate point sets).
    bool closed = true;
};

// The outline of points in a plane by gift wrapping (points given as (x, z)). From
// the current point p the next one starts as the first index other than p and is
// replaced by every later index i other than p that lies strictly to the right of
// the line from p through it: (xq - xp)(zi - zp) - (zq - zp)(xi - xp) < 0. Points
// on that line do not replace it, so collinear points are skipped. The walk visits
// at most as many points as there are.
template <typename T> Outline walk_outline (const std::vector<glm::vec<2, T>>& points)
{
    Outline outline;
    const std::size_t n = points.size();
    if (n == 0)
        return outline;

    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (points[i].x < points[start].x)
            start = i;

    std::size_t current = start;
    do
    {
        if (outline.indices.size() == n)
        {
            outline.closed = false;
            break;
        }
        outline.indices.push_back (current);

        const auto& p = points[current];
        std::size_t next = (current == 0 && n > 1) ? 1 : 0;
        for (std::size_t i = next + 1; i < n; ++i)
        {
            if (i == current)
                continue;
            const auto& q = points[next];
            const auto& r = points[i];
            if ((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x) < T (0))
                next = i;
        }
        current = next;
    } while (current != start);
    return outline;
}
} // namespace zk::triangulation
