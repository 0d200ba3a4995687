#include "Scene_projection.h"

namespace zk::scene_view
{
using zk::math::Matrix44d;
using zk::math::Vec3d;
using zk::math::Vec4d;

juce::Line<float> project (const Matrix44d& m, const Vec3d& a, const Vec3d& b)
{
    Vec4d p = m * Vec4d (a, 1.0);
    Vec4d q = m * Vec4d (b, 1.0);
    const double sp = p.z + p.w;
    const double sq = q.z + q.w;
    const bool p_cut = sp < 0.0;
    const bool q_cut = sq < 0.0;
    if (p_cut && q_cut)
        return {0.0f, -1000.0f, 0.0f, -1000.0f};
    if (p_cut)
        p = q + (p - q) * (sq / (sq - sp));
    else if (q_cut)
        q = p + (q - p) * (sp / (sp - sq));
    return {static_cast<float> (p.x / p.w),
            static_cast<float> (p.y / p.w),
            static_cast<float> (q.x / q.w),
            static_cast<float> (q.y / q.w)};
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
    return {width / 2.0f, 0.0f, width / 2.0f, 0.0f, -height / 2.0f, height / 2.0f};
}
} // namespace zk::scene_view
