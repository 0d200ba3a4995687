#pragma once

#include <optional>

#include <juce_graphics/juce_graphics.h>

#include "orvn_math/Matrix44d.h"

namespace zk::scene_view
{
// The segment a to b through m into normalised device coordinates, cut at the near plane: an
// end in front of it (z < -w) moves onto it; when both are, the line lies far outside the view
// at (0, -1000).
juce::Line<float> project (const zk::math::Matrix44d& m, const zk::math::Vec3d& a, const zk::math::Vec3d& b);

// The outline a-b-c-d through m and the screen mapping; edges cut by the near plane are
// joined by straight lines.
juce::Path quad (const zk::math::Matrix44d& m,
                 const juce::AffineTransform& screen,
                 const zk::math::Vec3d& a,
                 const zk::math::Vec3d& b,
                 const zk::math::Vec3d& c,
                 const zk::math::Vec3d& d);

// Whether what lies there can be drawn: far off the view (a scene transform or a position of
// any size may put it there) the rasteriser's fixed-point coordinates would overflow long
// before, and nothing of it would show.
inline bool drawable (juce::Point<float> p)
{
    constexpr float limit = 1.0e5f;
    return std::abs (p.x) < limit && std::abs (p.y) < limit;
}
inline bool drawable (const juce::Rectangle<float>& area)
{
    return drawable (area.getTopLeft()) && drawable (area.getBottomRight());
}
inline bool drawable (const juce::Line<float>& line)
{
    return drawable (line.getStart()) && drawable (line.getEnd());
}

// The part of line that can be drawn (see drawable), exactly where it was; none when no part
// of it can. A line that ends just in front of the camera reaches far off the view, while
// its other end may be in it.
std::optional<juce::Line<float>> drawable_part (const juce::Line<float>& line);

// Normalised device coordinates to the pixels of a width x height view, y pointing down.
juce::AffineTransform screen_mapping (float width, float height);

// The same mapping in double precision.
inline juce::Point<double> ndc_to_pixel (double x, double y, double width, double height)
{
    return {x * width / 2.0 + width / 2.0, -y * height / 2.0 + height / 2.0};
}
} // namespace zk::scene_view
