/*
 * Takes 3D segments and outlines to 2D lines and paths. A matrix brings points into clip space,
 * the near plane cuts them there, the division by w gives normalised coordinates, and an affine
 * map turns those into pixels. quad runs project on each edge, while drawable_part trims a
 * finished line that may reach far off the view.
 */
#include "Scene_projection.h"

#include <algorithm>
#include <cmath>

namespace zk::scene_view
{
using zk::math::Matrix44d;
using zk::math::Vec3d;
using zk::math::Vec4d;

juce::Line<float> project (const Matrix44d& m, const Vec3d& a, const Vec3d& b)
{
    Vec4d p = m * Vec4d (a, 1.0);
    Vec4d q = m * Vec4d (b, 1.0);
    // z + w is zero on the near plane and changes linearly along the segment, so the ratio of both
    // ends' values locates the crossing.
    const double sp = p.z + p.w;
    const double sq = q.z + q.w;
    const bool p_cut = sp < 0.0;
    const bool q_cut = sq < 0.0;
    if (p_cut && q_cut)
        return {0.0f, -1000.0f, 0.0f, -1000.0f};
    // The cut must come before the division by w, which is not linear. With sp = -1 and sq = 3 the
    // factor is 3/4, giving 3 + 3/4 * (-4) = 0, on the plane. The signs differ here, so the
    // divisor is never zero.
    if (p_cut)
        p = q + (p - q) * (sq / (sq - sp));
    else if (q_cut)
        q = p + (q - p) * (sp / (sp - sq));
    return {static_cast<float> (p.x / p.w),
            static_cast<float> (p.y / p.w),
            static_cast<float> (q.x / q.w),
            static_cast<float> (q.y / q.w)};
}

std::optional<juce::Line<float>> drawable_part (const juce::Line<float>& line)
{
    // Cut against a square well inside the drawable range (Liang and Barsky), in double.
    constexpr double limit = 5.0e4;
    const double x0 = line.getStartX(), y0 = line.getStartY();
    const double dx = static_cast<double> (line.getEndX()) - x0, dy = static_cast<double> (line.getEndY()) - y0;
    // A NaN would pass the comparisons in keep without narrowing anything and come out as an end
    // point.
    if (!std::isfinite (x0) || !std::isfinite (y0) || !std::isfinite (dx) || !std::isfinite (dy))
        return std::nullopt;
    double from = 0.0, to = 1.0;
    // Keeps the part where p t <= q.
    auto keep = [&] (double p, double q)
    {
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        // A negative p means the line enters through this side, a positive one that it leaves.
        // From x0 = 0 with dx = 200000, the right side gives t = 0.25, so the line stops at x =
        // 50000.
        if (p < 0.0)
            from = std::max (from, t);
        else
            to = std::min (to, t);
        return from <= to;
    };
    if (!keep (-dx, x0 + limit) || !keep (dx, limit - x0) || !keep (-dy, y0 + limit) || !keep (dy, limit - y0))
        return std::nullopt;
    return juce::Line<float> (static_cast<float> (x0 + from * dx),
                              static_cast<float> (y0 + from * dy),
                              static_cast<float> (x0 + to * dx),
                              static_cast<float> (y0 + to * dy));
}

juce::Path quad (const Matrix44d& m,
                 const juce::AffineTransform& screen,
                 const Vec3d& a,
                 const Vec3d& b,
                 const Vec3d& c,
                 const Vec3d& d)
{
    const juce::Line<float> edges[] = {project (m, a, b), project (m, b, c), project (m, c, d), project (m, d, a)};
    juce::Path path;
    const auto first = edges[0].getStart().transformedBy (screen);
    path.startNewSubPath (first);
    // Each edge is cut on its own, so one may not start where the last ended; adding both ends
    // keeps the outline connected.
    for (const auto& edge : edges)
    {
        path.lineTo (edge.getStart().transformedBy (screen));
        path.lineTo (edge.getEnd().transformedBy (screen));
    }
    path.lineTo (first);
    return path;
}

juce::AffineTransform screen_mapping (float width, float height)
{
    // For 800 x 600, (-1, 1) maps to (0, 0) and (1, -1) to (800, 600).
    return {width / 2.0f, 0.0f, width / 2.0f, 0.0f, -height / 2.0f, height / 2.0f};
}
} // namespace zk::scene_view
